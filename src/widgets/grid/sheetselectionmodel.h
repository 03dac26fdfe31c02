#pragma once

#include <QItemSelectionModel>

class SheetGrid;

// SheetSelectionModel is the selection model of a SheetGrid. Every move of the current
// cell in a Qt item view ends in setCurrentIndex, so this is where the grid asks its
// leaveCell handler before a user's move; a refused move leaves the current cell and the
// selection as they were, and the selection requests that follow the refused gesture are
// dropped. Moves into header rows or the row-header column are redirected to the
// nearest data cell. A request to select a cell other than the current one (as an
// assistive tool makes it) moves the current cell there, as a click would.
class SheetSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    SheetSelectionModel(QAbstractItemModel* model, SheetGrid* grid);

    void setCurrentIndex(const QModelIndex& index,
                         QItemSelectionModel::SelectionFlags command) override;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection,
                QItemSelectionModel::SelectionFlags command) override;

    // Set after a refused move until the next gesture starts.
    bool dropSelects = false;

private:
    // True when the selection asked for leaves out the current cell: a selection that
    // is not the cursor's own.
    bool selectsAnotherCell(const QItemSelection& selection,
                            QItemSelectionModel::SelectionFlags command) const;

    SheetGrid* m_grid;
};
