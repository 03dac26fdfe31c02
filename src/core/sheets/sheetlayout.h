#pragma once

#include <QList>
#include <QString>
#include <Qt>

// A rectangle of cells, both corners included.
struct CellRange {
    int row1 = 0;
    int col1 = 0;
    int row2 = 0;
    int col2 = 0;

    bool contains(int row, int col) const {
        return row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
    bool intersects(const CellRange& o) const {
        return row1 <= o.row2 && o.row1 <= row2 && col1 <= o.col2 && o.col1 <= col2;
    }
    int rowCount() const { return row2 - row1 + 1; }
    int colCount() const { return col2 - col1 + 1; }
    bool operator==(const CellRange&) const = default;
};

// Which characters a cell takes as typed keys.
enum class SheetKeys {
    Any,    // every character
    Number, // only "." and the digits 0 to 9 (Enter and control codes are discarded too)
};

// One column of a sheet: its width in pixels (-1 leaves the default, 0 hides it), and
// what holds for its cells in every data row, rows added later included.
struct SheetColumn {
    int width = -1;
    bool locked = false;
    Qt::Alignment alignment = {};
    SheetKeys keys = SheetKeys::Any;
};

// A text the layout writes, a header caption for example.
struct SheetCellText {
    int row = 0;
    int col = 0;
    QString text;
};

// Settings for a fixed block of cells (a form's value rows, a total row).
struct SheetCellStyle {
    CellRange range;
    Qt::Alignment alignment = {}; // none: unchanged
    bool locked = false;
    bool bold = false;
    SheetKeys keys = SheetKeys::Any; // Any: the column's rule holds
};

struct SheetRowHeight {
    int row = 0;
    int height = 0;
};

// SheetLayout describes a sheet without showing it: its shape, its header texts and
// merged ranges, its columns (widths, locks, alignment, accepted keys) and the styles of
// fixed blocks of cells. The sheet control applies it (SheetGrid::applyLayout); the rules
// of a sheet read from it which keys a cell takes and which cells the user may edit.
// Rows and columns are numbered like the sheet, fixed ones included.
struct SheetLayout {
    int rows = 2;      // all rows at start, fixed ones included
    int fixedRows = 1; // header rows
    int fixedCols = 1; // row-header columns
    bool rowNumbers = true; // column 0 of a data row shows its running number
    bool stretchLastColumn = true;
    int defaultRowHeight = 0;     // 0: the sheet's own default
    bool refuseApostrophe = true; // the apostrophe is discarded in every cell
    QList<SheetColumn> columns;   // one per column; their count is the sheet's
    QList<SheetCellText> texts;
    QList<CellRange> merges;
    QList<SheetCellStyle> cellStyles;
    QList<SheetRowHeight> rowHeights;

    int cols() const { return static_cast<int>(columns.size()); }
    bool isDataRow(int row) const { return row >= fixedRows && row < rows; }
    // The text the layout writes into the cell (a merged range's text at its top-left
    // cell); empty when it writes none.
    QString text(int row, int col) const;
    // The merged range holding the cell, or nullptr.
    const CellRange* mergeAt(int row, int col) const;
    // Whether the user may not edit the cell: fixed cells, locked columns in data rows
    // and locked blocks.
    bool isLocked(int row, int col) const;
    SheetKeys keysAt(int row, int col) const;
    // The key filter: the code to pass on for a character typed into (row, col), or 0
    // to discard it. Data rows beyond `rows` (added later) count as data rows.
    int filterKey(int code, int row, int col) const;
};
