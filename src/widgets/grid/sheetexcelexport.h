#pragma once

#include <QString>
#include <optional>

class SheetGrid;

// SheetExcelExport writes a sheet into an .xlsx workbook with libxlsxwriter: the texts
// as shown (row numbers included), a column of numbers as numbers with a number format
// that shows them as on screen ("￥1,100.00" stays "￥1,100.00" but sums), merged ranges, column widths and row heights in
// pixels, the header rows' look, frozen and repeated header rows, and the page setup's
// orientation, margins, title and footer for printing from Excel.
class SheetExcelExport {
public:
    // True only when the workbook was written completely and put in place as path;
    // otherwise error says why and an earlier file at path is left as it was.
    static bool write(const SheetGrid& grid, const QString& path, bool includeFixedRows,
                      bool includeFixedCols, QString* error);

    // A header or footer text in Excel's notation: "&" doubled except in "&P" and "&N",
    // line breaks as LF, a line's leading tabs left out and other tabs as blanks.
    static QString excelHeaderText(const QString& text);

    // A cell's text read as a number and the number format that shows it the same way:
    // digits grouped in threes or not at all, any number of decimals, a "-" sign, after
    // "￥" or a label ending in "：", before "元". Nothing when the text is no such number,
    // or a workbook would show it otherwise (a leading zero, more than 15 digits).
    struct Number {
        double value = 0;
        QString format; // empty: the workbook's general format
    };
    static std::optional<Number> numberOf(const QString& text);
};
