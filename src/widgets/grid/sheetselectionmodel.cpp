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

bool SheetSelectionModel::selectsAnotherCell(const QItemSelection& selection,
                                             QItemSelectionModel::SelectionFlags command) const {
    if (!(command & QItemSelectionModel::Select) || selection.isEmpty())
        return false;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return true;
    const bool rows = m_grid->selectRows() || (command & QItemSelectionModel::Rows);
    for (const QItemSelectionRange& range : selection)
        if (rows ? (current.row() >= range.top() && current.row() <= range.bottom())
                 : range.contains(current))
            return false;
    return true;
}

void SheetSelectionModel::select(const QModelIndex& index,
                                 QItemSelectionModel::SelectionFlags command) {
    select(QItemSelection(index, index), command);
}

void SheetSelectionModel::select(const QItemSelection& selection,
                                 QItemSelectionModel::SelectionFlags command) {
    if (dropSelects)
        return;
    if (selectsAnotherCell(selection, command)) {
        // A cell selected without becoming current (an assistive tool's select action on
        // a cell, or on the hidden half of a merged cell): it is a move of the cursor
        // like a click, asked for and kept to the data cells, so that the cell shown
        // selected is always the one the keys go to.
        QItemSelectionModel::SelectionFlags move = QItemSelectionModel::ClearAndSelect;
        if (command & QItemSelectionModel::Rows)
            move |= QItemSelectionModel::Rows;
        setCurrentIndex(selection.first().topLeft(), move);
        return;
    }
    QItemSelectionModel::select(selection, command);
}
