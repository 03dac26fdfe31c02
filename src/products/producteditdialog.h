#pragma once

#include "core/dataaccess/stores.h"

#include "core/sheets/productsheetrules.h"
#include "widgets/grid/sheetgridcells.h"

#include <QDialog>
#include <QStringList>

class QListWidget;
class SheetGrid;
class SkinnedButton;

// ProductEditDialog is the product edit dialog: a small borderless window with a dark red
// frame that shows one product of the product list as a two-column form (captions on
// the left, values on the right) and lets the user change the model, the eight
// component formulas (with the material pick list) and the profit rate while the unit
// price follows. "确认修改" replaces the product in the catalogue (nothing is stored when
// nothing changed), "重新修改" brings back the values it opened with, "放弃/返回" closes
// it without storing. A model may change its letter case only; any other new model
// must not belong to another product.
class ProductEditDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int DialogWidth = 313;
    static constexpr int DialogHeight = 265;

    // values: the product's eleven column values (model .. unit price) as listed.
    ProductEditDialog(Stores& stores, const QStringList& values, QWidget* parent = nullptr);

    SheetGrid* grid() const { return m_grid; }
    QListWidget* pickList() const { return m_pickList; }

    // Twelve texts, index 0 empty, 1..11 the product as loaded.
    const QStringList& loadedValues() const { return m_loadedValues; }
    // After "确认修改" stored a change: the twelve texts now stored; empty otherwise.
    const QStringList& newValues() const { return m_newValues; }

    // "确认修改", "重新修改", "放弃/返回".
    void confirm();
    void restore();
    // A click on pick-list item `index`.
    void pickItem(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onCellChanged(int row, int col);
    void onKeyTyped(int& code);
    void onLeaveCell(int row, int col, int newRow, int newCol, bool& cancel);
    void onCurrentRowChanged(int row);
    // The checks of leaving a value row; false (the message shown, or on its way when
    // asked from inside a grid handler) when refused.
    bool leaveAllowed(int row, bool showNow);
    void showPickListFor(int row);
    void hidePickList(bool focusGrid);

    SheetGrid* m_grid;
    QListWidget* m_pickList;
    int m_listShownByMove = -1; // the kind row whose list a click's press just opened
    SkinnedButton* m_confirmButton;
    SkinnedButton* m_restoreButton;
    SkinnedButton* m_backButton;
    QStringList m_loadedValues;
    QStringList m_newValues;
    Stores& m_stores;
    ProductFormRules m_rules;
    SheetGridCells m_cells;
};
