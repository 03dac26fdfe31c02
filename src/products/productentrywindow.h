#pragma once

#include "core/dataaccess/stores.h"

#include "core/sheets/productsheetrules.h"
#include "widgets/grid/sheetgridcells.h"
#include "widgets/taskwindow.h"

class QListWidget;
class SheetGrid;
class SkinnedButton;

// ProductEntryWindow, "添加基本材料", is the task window where new products are entered, several
// at a time, on one sheet and then stored together. A row is one product: the model,
// the eight component formulas built with the material pick list under the active cell,
// the profit rate and the unit price the window computes. The window checks models
// against the other rows and the catalogue when the cursor leaves a model cell, keeps
// profit rates to three digits before the point, and stores every row in one
// transaction: all rows are stored or, when anything fails, none, and the sheet keeps
// them. New products are entered at the top: Enter in the first row inserts a new one.
class ProductEntryWindow : public TaskWindow {
    Q_OBJECT

public:
    static constexpr int TaskNumber = 2;

    explicit ProductEntryWindow(Stores& stores, QWidget* parent = nullptr);

    SheetGrid* grid() const { return m_grid; }
    QListWidget* pickList() const { return m_pickList; }

    // "保存数据", "新建添加" and "删除选择".
    void save();
    void newSheet();
    void deleteRow();

    // A click on pick-list item `index` (what the mouse does), and Enter on it.
    void pickItem(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetSheet();
    void layoutBody();
    void onCellChanged(int row, int col);
    void onKeyTyped(int& code);
    void onLeaveCell(int row, int col, int newRow, int newCol, bool& cancel);
    void onCellDoubleClicked(int row, int col);
    // The checks made when the cursor leaves (row, col); false (with the message on its
    // way) when the cursor has to stay.
    bool leaveAllowed(int row, int col);
    // Puts the cursor on a cell a save refused and shows why.
    void refuseCell(int row, int col, const SheetMessage& message);
    void showPickListFor(int row, int col);
    void hidePickList(bool focusGrid);
    void setButtonsEnabled(bool on);

    SheetGrid* m_grid;
    QListWidget* m_pickList;
    SkinnedButton* m_saveButton;
    SkinnedButton* m_newSheetButton;
    SkinnedButton* m_deleteButton;
    Stores& m_stores;
    ProductEntryRules m_rules;
    SheetGridCells m_cells;
    bool m_focusedOnce = false;
};
