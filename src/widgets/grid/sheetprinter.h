#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class SheetGrid;

// SheetPrinter lays a sheet out on printed pages: the title at the header distance, the
// title blocks under it, the header rows repeated at the top of every page's part of
// the sheet, the data rows split over as many pages as they need (a merged range is
// never split), and the footer at the bottom, with "&P" and "&N" replaced by the page
// number and the page count. Column widths follow the screen; a sheet wider than the
// page is scaled down, and the stretching last column takes the rest of the page.
class SheetPrinter {
public:
    // Renders onto a printer (preview or a real printer) or a PDF writer; returns the
    // number of pages, 0 when the device could not be opened.
    static int render(const SheetGrid& grid, QPagedPaintDevice* device);
    // Writes the sheet's pages (A4) into a PDF file, put in place only when complete;
    // otherwise false, with why in *error, and an earlier file left as it was.
    static bool writePdf(const SheetGrid& grid, const QString& path, QString* error);

    // "&P" and "&N" replaced.
    static QString expandPageFields(QString text, int page, int pageCount);

    // Splits data rows over pages: heights of the rows in order, the rows that must stay
    // with the row before them (inside a merged range), and the height a page offers on
    // the first and on the following pages. Returns the first row index of every page.
    static QList<int> paginate(const QList<double>& heights, const QList<bool>& keepWithPrevious,
                               double firstPage, double otherPages);

    // The family list a font of the program is drawn with on this machine (the Chinese
    // Windows families map to the installed Ming and Kai faces).
    static QFont withFallbacks(const QFont& font);
};
