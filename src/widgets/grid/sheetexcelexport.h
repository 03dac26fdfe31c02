#pragma once

#include <QString>

class SheetGrid;

// SheetExcelExport writes a sheet into an .xlsx workbook with libxlsxwriter: the texts
// as shown (row numbers included), merged ranges, column widths and row heights in
// pixels, the header rows' look, frozen and repeated header rows, and the page setup's
// orientation, margins, title and footer for printing from Excel.
class SheetExcelExport {
public:
    // True only when the workbook was written completely; otherwise error says why.
    static bool write(const SheetGrid& grid, const QString& path, bool includeFixedRows,
                      bool includeFixedCols, QString* error);

    // A header or footer text in Excel's notation: "&" doubled except in "&P" and "&N",
    // line breaks as LF.
    static QString excelHeaderText(const QString& text);
};
