#pragma once

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QString>

// Where a field of a tabbed text starts: the fields of a line are separated by tabs, and
// field i of every line goes to stop i, so that the fields of all lines stand in columns
// whatever the font's widths are.
struct SheetTabStop {
    enum Kind {
        Text,    // drawn from its place on; shortened with "…" when the next field follows
        Label,   // its characters, blanks left out, spread evenly over the widest label of
                 // the stop, so that labels of any length begin and end (colon) together
        Centred, // centred on its place; it moves no other field
    };
    // The place as a share of the sheet's printed width (0: its left edge); -1: just after
    // the widest field of the stop before it. A field never starts before the end of the
    // one before it; when the line would run past the sheet, a pushed stop gives way.
    double at = -1;
    Kind kind = Text;
};

// One block of text printed between the page title and the sheet, such as the company,
// sender and recipient lines of a quotation. Lines are separated by CR LF or LF. Without
// tab stops the lines are drawn as they are, runs of blanks kept, across the page. With
// tab stops the block is as wide as the printed sheet, its fields stand at the stops, and
// a line of only "-" is drawn as a rule across the sheet's width.
struct SheetTitleBlock {
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool everyPage = true; // false: printed on the first page only
    QFont font = defaultFont();
    QList<SheetTabStop> tabStops;
    double lineSpacing = 1.0; // times the font's line spacing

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
    QList<SheetTabStop> footerTabStops; // as a title block's

    QList<SheetTitleBlock> titleBlocks;

    // Columns whose texts, when wider than their cell, go on over more lines within the
    // cell in the printout (between words where there are blanks, else between any two
    // characters), the row growing to hold them and the rows after it moving down; in
    // any other column a text too wide is cut at the cell's edge.
    QList<int> wrappedColumns;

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
