#pragma once

#include "core/sheets/sheetrules.h"
#include "widgets/grid/sheetgrid.h"

// The cells of a shown sheet as its rules see them. Writes are the program's own
// (setCellText): they never fire cellChanged.
class SheetGridCells : public SheetCells {
public:
    explicit SheetGridCells(SheetGrid* grid) : m_grid(grid) {}
    int rowCount() const override { return m_grid->rows(); }
    QString text(int row, int col) const override { return m_grid->cellText(row, col); }
    void setText(int row, int col, const QString& text) override {
        m_grid->setCellText(row, col, text);
    }

private:
    SheetGrid* m_grid;
};
