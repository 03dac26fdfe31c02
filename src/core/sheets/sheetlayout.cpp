#include "core/sheets/sheetlayout.h"

namespace {
bool isNumberKey(int code) {
    return code == '.' || (code >= '0' && code <= '9');
}
} // namespace

QString SheetLayout::text(int row, int col) const {
    for (auto it = texts.crbegin(); it != texts.crend(); ++it)
        if (it->row == row && it->col == col)
            return it->text;
    return {};
}

const CellRange* SheetLayout::mergeAt(int row, int col) const {
    for (const CellRange& range : merges)
        if (range.contains(row, col))
            return &range;
    return nullptr;
}

bool SheetLayout::isLocked(int row, int col) const {
    if (row < fixedRows || col < fixedCols)
        return true;
    if (col < cols() && columns.at(col).locked)
        return true;
    for (const SheetCellStyle& style : cellStyles)
        if (style.locked && style.range.contains(row, col))
            return true;
    return false;
}

SheetKeys SheetLayout::keysAt(int row, int col) const {
    SheetKeys keys = SheetKeys::Any;
    if (row >= fixedRows && col >= 0 && col < cols())
        keys = columns.at(col).keys;
    for (const SheetCellStyle& style : cellStyles)
        if (style.keys != SheetKeys::Any && style.range.contains(row, col))
            keys = style.keys;
    return keys;
}

int SheetLayout::filterKey(int code, int row, int col) const {
    if (refuseApostrophe && code == '\'')
        return 0;
    if (keysAt(row, col) == SheetKeys::Number && !isNumberKey(code))
        return 0;
    return code;
}
