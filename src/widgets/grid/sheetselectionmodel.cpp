#include "widgets/grid/sheetselectionmodel.h"

#include "widgets/grid/sheetgrid.h"

SheetSelectionModel::SheetSelectionModel(QAbstractItemModel* model, SheetGrid* grid)
    : QItemSelectionModel(model, grid), m_grid(grid) {}

void SheetSelectionModel::setCurrentIndex(const QModelIndex& index,
                                          QItemSelectionModel::SelectionFlags command) {
    const QModelIndex target = m_grid->clampToData(index);
    if (index.isValid() && !target.isValid())
        return; // nothing but header cells to go to
    const QModelIndex from = currentIndex();
    if (target.isValid() && from.isValid() && target != from && !m_grid->m_bypassVeto) {
        if (dropSelects || !m_grid->allowMove(from, target)) {
            dropSelects = true;
            m_grid->m_refusedGesture = true;
            return;
        }
    }
    if (m_grid->selectRows() && (command & QItemSelectionModel::Select))
        command |= QItemSelectionModel::Rows;
    QItemSelectionModel::setCurrentIndex(target, command);
}

void SheetSelectionModel::select(const QModelIndex& index,
                                 QItemSelectionModel::SelectionFlags command) {
    if (dropSelects)
        return;
    QItemSelectionModel::select(index, command);
}

void SheetSelectionModel::select(const QItemSelection& selection,
                                 QItemSelectionModel::SelectionFlags command) {
    if (dropSelects)
        return;
    QItemSelectionModel::select(selection, command);
}
