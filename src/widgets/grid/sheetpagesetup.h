#pragma once

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QString>

// One block of text printed between the page title and the sheet, such as the company,
// sender and recipient lines of a quotation. Lines are separated by CR LF or LF; runs of
// blanks are kept, so a block laid out in columns with spaces prints in columns when its
// font is monospaced (the default font is).
struct SheetTitleBlock {
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool everyPage = true; // false: printed on the first page only
    QFont font = defaultFont();

    static QFont defaultFont();
};

// Page setup of a sheet's printout. Margins are in centimetres. The title is printed
// at the header distance from the top edge of every page, then the title blocks, then
// the sheet starts no higher than the top margin; the footer ends at the footer distance
// from the bottom edge and the sheet stops above both the footer and the bottom margin.
// In the title, the footer and the blocks, "&P" is replaced by the page number and "&N"
// by the number of pages.
struct SheetPageSetup {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double leftMargin = 1.0;
    double rightMargin = 1.0;
    double topMargin = 1.5;
    double bottomMargin = 1.5;
    double headerMargin = 0.8;
    double footerMargin = 0.8;

    QString title;
    QFont titleFont = SheetTitleBlock::defaultFont();
    Qt::Alignment titleAlignment = Qt::AlignHCenter;

    QString footer;
    QFont footerFont = SheetTitleBlock::defaultFont();
    Qt::Alignment footerAlignment = Qt::AlignHCenter;

    QList<SheetTitleBlock> titleBlocks;

    // The six margins in the order the windows give them: left, right, top, bottom,
    // then the distances of the title from the top edge and of the footer from the
    // bottom edge.
    void setMargins(double left, double right, double top, double bottom, double header,
                    double footerDistance) {
        leftMargin = left;
        rightMargin = right;
        topMargin = top;
        bottomMargin = bottom;
        headerMargin = header;
        footerMargin = footerDistance;
    }
};
