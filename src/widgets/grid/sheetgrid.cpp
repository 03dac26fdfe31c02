/*
 * SheetGrid is a QTableView over a SheetModel whose header rows appear in a second QTableView
 * (m_frozen) laid over the horizontal header's rectangle, while the main view hides those rows and
 * keeps its header exactly as tall as them. layoutViews copies the column widths, row heights,
 * hidden columns and spans to both views and returns early while the model is in a batch
 * (setAutoRedraw(false)). During a batch the cursor lives in m_savedRow/m_savedCol. Moving the
 * cursor either goes through allowMove, which lets leaveCell handlers cancel, or through
 * moveCurrentWithoutAsking. The key, mouse and editor overrides share per-gesture flags
 * (m_refusedGesture, m_closedByFocusOut, m_reopenWhenFocusReturns) so an editor closed by a
 * refused move or a lost focus is opened again on the same cell.
 */
#include "widgets/grid/sheetgrid.h"

#include "widgets/grid/sheetdelegate.h"
#include "widgets/grid/sheetexcelexport.h"
#include "widgets/grid/sheetprinter.h"
#include "widgets/grid/sheetselectionmodel.h"
#include "widgets/filedialogservice.h"
#include "widgets/printservice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// Shared setup for both views: fixed, unclickable, unmovable headers, so section sizes change only
// when this class sets them. A minimum section size of 1 allows very small sizes, while a width of
// 0 is handled by hiding the column in layoutViews.
void configureView(QTableView* view) {
    view->verticalHeader()->hide();
    for (QHeaderView* h : {view->horizontalHeader(), view->verticalHeader()}) {
        h->setSectionResizeMode(QHeaderView::Fixed);
        h->setMinimumSectionSize(1);
        h->setSectionsClickable(false);
        h->setSectionsMovable(false);
        h->setHighlightSections(false);
    }
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

} // namespace

SheetGrid::SheetGrid(QWidget* parent) : QTableView(parent) {
    m_model = new SheetModel(this);
    setModel(m_model);
    // QAbstractItemView::setSelectionModel does not delete the model it replaces, so the stock one
    // is deleted by hand after the swap.
    QItemSelectionModel* stock = selectionModel();
    m_selection = new SheetSelectionModel(m_model, this);
    setSelectionModel(m_selection);
    delete stock;
    m_delegate = new SheetDelegate(this, true);
    setItemDelegate(m_delegate);

    configureView(this);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);

    // The header rows: a second view over the same model lies on the horizontal header's
    // place, which the main view keeps as tall as the header rows.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("sheetHeaderRows"));
    m_frozen->setAccessibleName(QStringLiteral("表头"));
    m_frozen->setModel(m_model);
    m_frozenDelegate = new SheetDelegate(this, false);
    m_frozen->setItemDelegate(m_frozenDelegate);
    configureView(m_frozen);
    // The frozen view sits where the main view's horizontal header is, so it needs no header of
    // its own.
    m_frozen->horizontalHeader()->hide();
    m_frozen->verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    // The header rows take no focus, selection or edits, and their scroll bars stay off. The wheel
    // and mouse events on their viewport go through eventFilter.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setSelectionMode(QAbstractItemView::NoSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setAutoScroll(false);
    m_frozen->viewport()->installEventFilter(this);
    // Horizontal scrolling of the main view drags the header rows along, so the columns stay
    // aligned.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_frozen->horizontalScrollBar(),
            &QScrollBar::setValue);
    // Anything that scrolls the frozen view vertically, such as a scrollTo, is undone at once, so
    // the header rows always start at row 0.
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (v != 0)
            m_frozen->verticalScrollBar()->setValue(0);
    });

    connect(m_selection, &QItemSelectionModel::currentChanged, this, &SheetGrid::onCurrentChanged);
    connect(m_model, &SheetModel::userEdited, this, &SheetGrid::cellChanged);
    connect(m_model, &SheetModel::layoutNeeded, this, &SheetGrid::layoutViews);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.row(), i.column()); });

    applyCommonScheme();
    // Runs after the colour scheme so the header height and frozen geometry match the initial
    // model from the start.
    layoutViews();
}

SheetGrid::~SheetGrid() = default;

// ---- shape -----------------------------------------------------------------------

int SheetGrid::rows() const {
    return m_model->rowCount();
}
void SheetGrid::setRows(int rows) {
    m_model->setRowTotal(rows);
}
int SheetGrid::cols() const {
    return m_model->columnCount();
}

void SheetGrid::setCols(int cols) {
    m_model->setColumnTotal(cols);
    // New columns start at -1, which means the header's default width. Dropped columns lose their
    // stored widths.
    m_columnWidths.resize(m_model->columnCount(), -1);
    layoutViews();
}

int SheetGrid::fixedRows() const {
    return m_model->fixedRows();
}
void SheetGrid::setFixedRows(int rows) {
    m_model->setFixedRows(rows);
}
int SheetGrid::fixedCols() const {
    return m_model->fixedCols();
}
void SheetGrid::setFixedCols(int cols) {
    m_model->setFixedCols(cols);
}

void SheetGrid::insertRow(int before, int count) {
    m_model->insertSheetRows(before, count);
}
void SheetGrid::removeRow(int row, int count) {
    m_model->removeSheetRows(row, count);
}

int SheetGrid::appendRow(const QStringList& values, int firstCol) {
    m_model->appendSheetRows({values}, firstCol);
    // The new row is taken to be the last one, so the index returned is always rows() - 1.
    return rows() - 1;
}

void SheetGrid::appendRows(const QList<QStringList>& rows, int firstCol) {
    m_model->appendSheetRows(rows, firstCol);
}

void SheetGrid::appendRows(std::shared_ptr<const PackedTable> table, int firstField, int firstCol) {
    m_model->appendPackedRows(std::move(table), firstField, firstCol);
}

void SheetGrid::clearDataRows() {
    // Only rows below the header rows are removed. With no data rows, nothing happens.
    if (rows() > fixedRows())
        m_model->removeSheetRows(fixedRows(), rows() - fixedRows());
}

void SheetGrid::clearAll() {
    m_model->clearAll();
}

void SheetGrid::applyLayout(const SheetLayout& layout) {
    // The whole layout is applied inside one batch. The earlier auto-redraw state is restored at
    // the end rather than forced on, so a caller already batching stays batched.
    const bool redraw = m_autoRedraw;
    setAutoRedraw(false);
    clearDataRows();
    clearAll();
    setCols(layout.cols());
    // Every stored width returns to -1 (the default width). A later setColumnWidth can only store
    // 0 or more.
    m_columnWidths.fill(-1);
    setFixedRows(layout.fixedRows);
    setFixedCols(layout.fixedCols);
    setRows(layout.rows);
    clearAll();
    applyCommonScheme();
    setRowNumbers(layout.rowNumbers);
    setStretchLastColumn(layout.stretchLastColumn);
    if (layout.defaultRowHeight > 0)
        setDefaultRowHeight(layout.defaultRowHeight);
    for (const CellRange& range : layout.merges)
        mergeCells(range.row1, range.col1, range.row2, range.col2);
    for (const SheetCellText& text : layout.texts)
        setCellText(text.row, text.col, text.text);
    for (int c = 0; c < layout.cols(); ++c) {
        const SheetColumn& column = layout.columns.at(c);
        if (column.width >= 0)
            setColumnWidth(c, column.width);
        if (column.locked)
            setColumnLocked(c, true);
        if (column.alignment)
            setColumnAlignment(c, column.alignment);
    }
    for (const SheetCellStyle& style : layout.cellStyles) {
        const CellRange& r = style.range;
        if (style.alignment)
            setRangeAlignment(r.row1, r.col1, r.row2, r.col2, style.alignment);
        if (style.locked)
            setRangeLocked(r.row1, r.col1, r.row2, r.col2, true);
        // There is no range setter for bold, so every cell of the range is set one by one.
        if (style.bold)
            for (int row = r.row1; row <= r.row2; ++row)
                for (int col = r.col1; col <= r.col2; ++col)
                    setCellBold(row, col, true);
    }
    for (const SheetRowHeight& height : layout.rowHeights)
        setRowHeight(height.row, height.height);
    setAutoRedraw(redraw);
}

// ---- cells -----------------------------------------------------------------------

QString SheetGrid::cellText(int row, int col) const {
    return m_model->text(row, col);
}

void SheetGrid::setCellText(int row, int col, const QString& text) {
    m_model->setText(row, col, text);
}

bool SheetGrid::setCellTextAsUser(int row, int col, const QString& text) {
    return m_model->setTextAsUser(row, col, text);
}

void SheetGrid::clearRange(int row1, int col1, int row2, int col2) {
    // Rows and columns are clamped to the sheet, so out-of-range parts are skipped. For example,
    // clearRange(-5, 0, 2, 100) on a 10×4 sheet clears rows 0–2 and columns 0–3. It uses the plain
    // setText, not setTextAsUser.
    for (int r = std::max(0, row1); r <= std::min(row2, rows() - 1); ++r)
        for (int c = std::max(0, col1); c <= std::min(col2, cols() - 1); ++c)
            m_model->setText(r, c, QString());
}

bool SheetGrid::isCellLocked(int row, int col) const {
    return m_model->isLocked(row, col);
}
void SheetGrid::setCellLocked(int row, int col, bool locked) {
    m_model->setLocked(row, col, locked);
}

void SheetGrid::setRangeLocked(int row1, int col1, int row2, int col2, bool locked) {
    // Clamped to the sheet like clearRange. A reversed range (row1 > row2) locks nothing.
    for (int r = std::max(0, row1); r <= std::min(row2, rows() - 1); ++r)
        for (int c = std::max(0, col1); c <= std::min(col2, cols() - 1); ++c)
            m_model->setLocked(r, c, locked);
}

void SheetGrid::setColumnLocked(int col, bool locked) {
    m_model->setColumnLocked(col, locked);
}

void SheetGrid::setCellAlignment(int row, int col, Qt::Alignment alignment) {
    m_model->setAlignment(row, col, alignment);
}

void SheetGrid::setRangeAlignment(int row1, int col1, int row2, int col2, Qt::Alignment alignment) {
    // Clamped to the sheet like clearRange.
    for (int r = std::max(0, row1); r <= std::min(row2, rows() - 1); ++r)
        for (int c = std::max(0, col1); c <= std::min(col2, cols() - 1); ++c)
            m_model->setAlignment(r, c, alignment);
}

void SheetGrid::setColumnAlignment(int col, Qt::Alignment alignment) {
    m_model->setColumnAlignment(col, alignment);
}

Qt::Alignment SheetGrid::cellAlignment(int row, int col) const {
    return m_model->alignment(row, col);
}

void SheetGrid::setCellBold(int row, int col, bool bold) {
    m_model->setBold(row, col, bold);
}

bool SheetGrid::mergeCells(int row1, int col1, int row2, int col2) {
    return m_model->addMerge({row1, col1, row2, col2});
}

void SheetGrid::unmergeCell(int row, int col) {
    m_model->removeMergeAt(row, col);
}
void SheetGrid::clearMerges() {
    m_model->clearMerges();
}
QList<CellRange> SheetGrid::merges() const {
    return m_model->merges();
}

// ---- sizes -----------------------------------------------------------------------

void SheetGrid::setColumnWidth(int col, int width) {
    // A negative width is stored as 0, just like 0, and so hides the column in layoutViews. Only
    // applyLayout puts a column back to -1, the default width.
    if (col < 0 || col >= cols())
        return;
    // Catches up with column count changes that did not pass through setCols.
    m_columnWidths.resize(cols(), -1);
    m_columnWidths[col] = std::max(0, width);
    layoutViews();
}

int SheetGrid::columnWidth(int col) const {
    if (col < 0 || col >= cols())
        return 0;
    const int set = m_columnWidths.value(col, -1);
    // A hidden column has a width of 0.
    if (set == 0)
        return 0;
    // In a batch, or while the header's section count has not caught up with the model, the
    // header's sizes are not the sheet's. The stored width, or the header's default when the width
    // is unset, is returned instead.
    if (m_model->inBatch() || horizontalHeader()->count() != cols())
        return set < 0 ? horizontalHeader()->defaultSectionSize() : set;
    // Otherwise the header's real size, which for a stretched last column is its stretched width.
    return horizontalHeader()->sectionSize(col);
}

void SheetGrid::setRowHeight(int row, int height) {
    m_model->setRowHeight(row, height);
    // layoutViews only applies positive heights, so a reset (height 0 or less) has to shrink both
    // views' sections back to the default itself. In a batch this step is skipped.
    if (height <= 0 && !m_model->inBatch() && row >= 0 && row < rows()) {
        verticalHeader()->resizeSection(row, m_defaultRowHeight);
        m_frozen->verticalHeader()->resizeSection(row, m_defaultRowHeight);
        layoutViews();
    }
}

int SheetGrid::rowHeight(int row) const {
    const int h = m_model->rowHeight(row);
    // An unset height (0 or less) reads as the default row height.
    return h > 0 ? h : m_defaultRowHeight;
}

void SheetGrid::setDefaultRowHeight(int height) {
    // Kept at 1 pixel or more.
    m_defaultRowHeight = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    m_frozen->verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    layoutViews();
}

bool SheetGrid::stretchLastColumn() const {
    return m_stretchLast;
}

void SheetGrid::setStretchLastColumn(bool on) {
    m_stretchLast = on;
    horizontalHeader()->setStretchLastSection(on);
    m_frozen->horizontalHeader()->setStretchLastSection(on);
    layoutViews();
}

void SheetGrid::layoutViews() {
    // All layout work waits for the batch to end. Calls during a batch change only the stored
    // values.
    if (m_model->inBatch())
        return;
    const int nCols = cols();
    const int nRows = rows();
    const int fixed = std::min(fixedRows(), nRows);
    m_columnWidths.resize(nCols, -1);
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        for (int c = 0; c < nCols; ++c) {
            const int w = m_columnWidths.at(c);
            // Width 0 hides the column. A negative width leaves the section at whatever size the
            // header gives it.
            view->setColumnHidden(c, w == 0);
            if (w > 0)
                view->horizontalHeader()->resizeSection(c, w);
        }
        for (int r = 0; m_model->hasRowHeights() && r < nRows; ++r) {
            const int h = m_model->rowHeight(r);
            if (h > 0)
                view->verticalHeader()->resizeSection(r, h);
        }
    }
    // The main view hides the header rows that the frozen view shows.
    for (int r = 0; r < nRows && r < std::max(fixed, m_hiddenHeaderRows); ++r)
        setRowHidden(r, r < fixed);
    // The hide loop above runs up to the larger of the new and old header row counts, so rows that
    // have stopped being header rows are shown again. For example, when the fixed rows go from 3
    // to 1, row 0 is hidden and rows 1–2 are shown. This count records how far the next pass must
    // reach.
    m_hiddenHeaderRows = fixed;

    clearSpans();
    m_frozen->clearSpans();
    for (const CellRange& m : m_model->merges()) {
        // A merge whose top row is a header row is spanned in the frozen view, and every other
        // merge in the main view.
        QTableView* view = m.row1 < fixed ? m_frozen : static_cast<QTableView*>(this);
        view->setSpan(m.row1, m.col1, m.rowCount(), m.colCount());
    }

    const int headerHeight = fixedRowsHeight();
    // The main view's horizontal header only serves as the space the frozen view covers, so its
    // height is the total height of the header rows. With no header rows it is hidden.
    if (headerHeight > 0) {
        horizontalHeader()->setFixedHeight(headerHeight);
        horizontalHeader()->show();
    } else {
        horizontalHeader()->hide();
    }
    updateGeometries();
}

int SheetGrid::fixedRowsHeight() const {
    // Sums the heights of the header rows that exist, counting unset ones at the default height.
    // For example, rows of 30 and unset with a default of 24 give 54.
    int h = 0;
    for (int r = 0; r < std::min(fixedRows(), rows()); ++r)
        h += rowHeight(r);
    return h;
}

void SheetGrid::updateGeometries() {
    // Qt calls this whenever headers or scroll bars are laid out again, so the frozen view follows
    // the header's rectangle every time.
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

void SheetGrid::updateFrozenGeometry() {
    // Returns while the frozen view has not been created yet.
    if (!m_frozen)
        return;
    if (horizontalHeader()->isHidden() || fixedRows() == 0) {
        m_frozen->hide();
        return;
    }
    // Covers the header exactly, scrolled like the main view and at the top, and is raised above
    // the header so it paints over it.
    m_frozen->setGeometry(horizontalHeader()->geometry());
    m_frozen->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_frozen->verticalScrollBar()->setValue(0);
    m_frozen->show();
    m_frozen->raise();
}

// ---- behaviour ---------------------------------------------------------------------

bool SheetGrid::rowNumbers() const {
    return m_model->rowNumbers();
}
void SheetGrid::setRowNumbers(bool on) {
    m_model->setRowNumbers(on);
}

void SheetGrid::setSelectRows(bool on) {
    m_selectRows = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void SheetGrid::setShowFocusRect(bool on) {
    m_showFocusRect = on;
    // Repaints so the new setting shows at once.
    viewport()->update();
}

void SheetGrid::setAutoRedraw(bool on) {
    if (on == m_autoRedraw)
        return;
    m_autoRedraw = on;
    if (!on) {
        // Saved before the batch starts, because from then on currentRow and currentCol return
        // these saved values.
        m_savedRow = currentRow();
        m_savedCol = currentCol();
        setUpdatesEnabled(false);
        m_model->beginBatch();
        return;
    }
    m_model->endBatch();
    if (m_savedRow >= 0 && rows() > 0 && cols() > 0) {
        // The sheet may have shrunk during the batch, so the saved cell is first capped to the
        // last row and column, then moved into the data area. For example, saved row 40 in a
        // 10-row sheet with 1 header row becomes row 9.
        const QModelIndex want = clampToData(
            m_model->index(std::min(m_savedRow, rows() - 1), std::min(m_savedCol, cols() - 1)));
        if (want.isValid())
            moveCurrentWithoutAsking(want);
    }
    m_savedRow = m_savedCol = -1;
    setUpdatesEnabled(true);
    refresh();
}

void SheetGrid::refresh() {
    viewport()->update();
    m_frozen->viewport()->update();
}

// ---- cursor --------------------------------------------------------------------------

int SheetGrid::currentRow() const {
    // In a batch, the saved cursor is reported, including one set by setCurrentCell during the
    // batch.
    if (m_model->inBatch())
        return m_savedRow;
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int SheetGrid::currentCol() const {
    if (m_model->inBatch())
        return m_savedCol;
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void SheetGrid::setCurrentCell(int row, int col) {
    // In a batch the cell is only recorded, and setAutoRedraw(true) moves there later.
    if (m_model->inBatch()) {
        m_savedRow = row;
        m_savedCol = col;
        return;
    }
    const QModelIndex target = clampToData(m_model->index(row, col));
    // A cell that clamps to nothing, such as one past the last row, leaves the cursor where it is.
    if (target.isValid())
        moveCurrentWithoutAsking(target);
}

void SheetGrid::editCurrentCell() {
    const QModelIndex i = currentIndex();
    // AllEditTriggers passes the edit override's check, which blocks user gestures on cells that
    // are not current.
    if (i.isValid() && state() != EditingState)
        QTableView::edit(i, AllEditTriggers, nullptr);
}

void SheetGrid::reopenEditor() {
    if (state() == EditingState || !currentIndex().isValid())
        return;
    QTableView::edit(currentIndex(), AllEditTriggers, nullptr);
    // The caret goes to the end without a selection, so typing continues the text instead of
    // replacing it.
    if (auto* line = qobject_cast<QLineEdit*>(m_editor.data())) {
        line->deselect();
        line->end(false);
    }
}

bool SheetGrid::isEditing() const {
    return state() == EditingState;
}

QModelIndex SheetGrid::clampToData(const QModelIndex& index) const {
    if (!index.isValid())
        return index;
    // The index moves below the header rows and right of the fixed columns, then right past hidden
    // (width 0) columns. For example, with 1 fixed row and 1 fixed column, (0,0) becomes (1,1), or
    // (1,2) when column 1 is hidden.
    int r = std::max(index.row(), fixedRows());
    int c = std::max(index.column(), fixedCols());
    while (c < cols() && m_columnWidths.value(c, -1) == 0)
        ++c;
    if (r >= rows() || c >= cols())
        return {};
    // Inside a merge, the index moves to the merge's top row and left column, but never left into
    // the fixed columns.
    if (const CellRange* m = m_model->mergeAt(r, c)) {
        r = m->row1;
        c = std::max(m->col1, fixedCols());
    }
    return m_model->index(r, c);
}

void SheetGrid::moveCurrentWithoutAsking(const QModelIndex& index) {
    // The flag is set only for the duration of the setCurrentIndex call.
    m_bypassVeto = true;
    m_selection->dropSelects = false;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (m_selectRows)
        flags |= QItemSelectionModel::Rows;
    m_selection->setCurrentIndex(index, flags);
    m_bypassVeto = false;
    scrollTo(index);
}

bool SheetGrid::allowMove(const QModelIndex& from, const QModelIndex& to) {
    bool cancel = false;
    // Handlers cancel the move by setting the referenced bool. Only handlers that run during the
    // emit, that is direct connections, can do so.
    emit leaveCell(from.row(), from.column(), to.row(), to.column(), cancel);
    return !cancel;
}

void SheetGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    const int row = current.isValid() ? current.row() : -1;
    const int col = current.isValid() ? current.column() : -1;
    const int prow = previous.isValid() ? previous.row() : -1;
    const int pcol = previous.isValid() ? previous.column() : -1;
    emit currentCellChanged(row, col, prow, pcol);
    // currentRowChanged fires only when the row differs, with -1 standing for no cell.
    if (row != prow)
        emit currentRowChanged(row, prow);
}

void SheetGrid::showLater(std::function<void()> show) {
    // Calls are coalesced. While one function is queued, later calls and their functions are
    // dropped, so of three calls in one event-loop pass only the first function runs.
    if (m_flushQueued || !show)
        return;
    m_flushQueued = true;
    QTimer::singleShot(0, this, [this, show] {
        show();
        m_flushQueued = false;
    });
}

// ---- keys ----------------------------------------------------------------------------

QString SheetGrid::filterTyped(const QString& text) {
    QString out;
    // Each character is offered to keyTyped handlers, which may change its code. A code of 0 or
    // less, or 13 (carriage return), is dropped. For example, a handler setting 'a' to 'A' yields
    // "A", and one setting it to 0 removes it.
    for (char32_t ch : text.toUcs4()) {
        int code = int(ch);
        emit keyTyped(code);
        if (code > 0 && code != 13)
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    return out;
}

void SheetGrid::handleEnter() {
    int code = 13;
    // Handlers see Enter as code 13. Any other value they leave in it discards the key.
    emit keyTyped(code);
    if (code != 13)
        return; // discarded
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    QModelIndex target;
    switch (m_enterKey) {
    case EnterKeyBehavior::MoveRight:
        target = moveCursor(MoveNext, Qt::NoModifier);
        break;
    case EnterKeyBehavior::MoveDown:
        target = moveCursor(MoveDown, Qt::NoModifier);
        break;
    case EnterKeyBehavior::Stay:
        break;
    }
    // Stay gives an invalid target, which only closes the editor. A target that clamps back onto
    // the current cell does the same.
    target = clampToData(target);
    QWidget* editor = (m_editor && m_editorIndex == cur) ? m_editor.data() : nullptr;
    if (!target.isValid() || target == cur) {
        if (editor)
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    if (!allowMove(cur, target)) {
        // Remembered so that a double click or an edit trigger from this gesture is ignored.
        m_refusedGesture = true;
        return; // the cursor stays and an open editor stays open
    }
    if (editor)
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    moveCurrentWithoutAsking(target);
    setFocus();
}

void SheetGrid::keyPressEvent(QKeyEvent* event) {
    // Each key starts a new gesture, so a refusal or a pending reopen from before no longer
    // counts.
    m_reopenWhenFocusReturns = QPersistentModelIndex();
    m_refusedGesture = false;
    m_selection->dropSelects = false;
    if (state() == EditingState) {
        // Keys the editor passed on (Up, Down, Page keys): the view takes the focus, which
        // closes the editor, before the move is asked for.
        const QPersistentModelIndex edited = m_editorIndex;
        QTableView::keyPressEvent(event);
        if (m_refusedGesture && edited.isValid() && edited == currentIndex())
            reopenEditor();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        handleEnter();
        event->accept();
        return;
    case Qt::Key_Delete: {
        const QModelIndex i = currentIndex();
        // Delete clears only an editable current cell, and does it as a user edit.
        if (i.isValid() && (m_model->flags(i) & Qt::ItemIsEditable))
            m_model->setTextAsUser(i.row(), i.column(), QString());
        event->accept();
        return;
    }
    default:
        break;
    }
    const QString text = event->text();
    // Only printable text without Ctrl, Alt or Meta counts as typing. Everything else, such as
    // arrows and shortcuts, goes to QTableView unchanged.
    const bool typed =
        !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!typed) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QString filtered = filterTyped(text);
    // When every typed character was dropped, the key is consumed and no editor opens.
    if (filtered.isEmpty()) {
        event->accept();
        return;
    }
    // The flag is set only while the forwarded key is handled.
    m_forwardingFiltered = true;
    if (filtered == text) {
        QTableView::keyPressEvent(event);
    } else {
        // Changed text goes on in a new event with Key_unknown, so AnyKeyPressed can still open
        // the editor with the filtered text. Its accepted state is copied back.
        QKeyEvent changed(QEvent::KeyPress, Qt::Key_unknown, event->modifiers(), filtered);
        QTableView::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
    }
    m_forwardingFiltered = false;
}

void SheetGrid::keyboardSearch(const QString&) {
    // Typing never jumps to a cell that starts with the typed text.
}

// ---- mouse ---------------------------------------------------------------------------

void SheetGrid::mousePressEvent(QMouseEvent* event) {
    m_reopenWhenFocusReturns = QPersistentModelIndex();
    m_refusedGesture = false;
    m_selection->dropSelects = false;
    // Captured before the base handler, which may close the editor through focus-out and start a
    // new record.
    const QPersistentModelIndex closed = m_closedByFocusOut;
    QTableView::mousePressEvent(event);
    if (m_refusedGesture && closed.isValid() && closed == currentIndex())
        reopenEditor(); // the click closed the editor before it was refused
    if (event->button() == Qt::RightButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        // A right click outside any cell reports row and column -1.
        emit cellRightClicked(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1,
                              event->globalPosition().toPoint());
    }
}

void SheetGrid::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton)
        return; // no drag-selecting: one cell (or row) is selected at a time
    QTableView::mouseMoveEvent(event);
}

void SheetGrid::mouseReleaseEvent(QMouseEvent* event) {
    // dropSelects is reset after the base handler has finished with the release.
    QTableView::mouseReleaseEvent(event);
    m_selection->dropSelects = false;
}

void SheetGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // A double click is also ignored when the clicked cell does not clamp to the current one, such
    // as a click in a fixed column of a row other than the cursor's.
    if (!at.isValid() || m_refusedGesture || clampToData(at) != currentIndex())
        return; // the press before was refused or missed the sheet
    QTableView::mouseDoubleClickEvent(event);
    emit cellDoubleClicked(currentRow(), currentCol());
}

bool SheetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // User triggers open an editor only on the current cell and only while the gesture has not
    // been refused. AllEditTriggers and NoEditTriggers, used by this class, skip the check.
    if (trigger != AllEditTriggers && trigger != NoEditTriggers &&
        (m_refusedGesture || index != currentIndex()))
        return false; // only the current cell is edited
    return QTableView::edit(index, trigger, event);
}

void SheetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        // Tab or Backtab inside the editor: ask before leaving, and keep the editor open
        // when the move is refused.
        const QModelIndex cur = currentIndex();
        const QModelIndex target = clampToData(moveCursor(
            hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier));
        // A target that is invalid or the current cell itself, such as Tab on the last data cell,
        // falls through as a plain close.
        if (target.isValid() && target != cur) {
            if (!allowMove(cur, target)) {
                m_refusedGesture = true;
                return;
            }
            // The window's focus was in the editor even when the window is not the active
            // one (as after a message box on a desktop without a window manager): the
            // sheet takes it back, or the next keys would go nowhere.
            QWidget* focused = window()->focusWidget();
            const bool editorHadFocus =
                focused && (focused == editor || editor->isAncestorOf(focused));
            // NoHint stops the base class from moving on by itself, since the move was already
            // asked for and is made below.
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            moveCurrentWithoutAsking(target);
            if (editorHadFocus)
                setFocus();
            return;
        }
        // QTableView::closeEditor would otherwise move the cursor without asking.
        hint = QAbstractItemDelegate::NoHint;
    }
    // Only for a plain close of the tracked editor on the current cell.
    if (editor == m_editor && m_editorIndex.isValid() && m_editorIndex == currentIndex() &&
        hint == QAbstractItemDelegate::NoHint) {
        // Remembered for a click that closed the editor through focus-out.
        m_closedByFocusOut = m_editorIndex;
        // Cleared once control returns to the event loop, so only a press handled before then can
        // use it.
        QTimer::singleShot(0, this, [this] { m_closedByFocusOut = QPersistentModelIndex(); });
        // The focus went to no widget of this window but the window itself (blocked by a
        // message box), or to another window: nobody moved on from the cell.
        const QWidget* now = QApplication::focusWidget();
        // An ancestor of the sheet holding the focus counts like the window itself.
        if (!now || now->window() != window() || (now != this && now->isAncestorOf(this)))
            m_reopenWhenFocusReturns = m_editorIndex;
    }
    QTableView::closeEditor(editor, hint);
}

void SheetGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Once the window is active again with the sheet holding its focus; queued, so that
    // whatever the window does with the focus right after its message comes first (the
    // focus may pass through the sheet and come back with the window's activation).
    if (!m_reopenWhenFocusReturns.isValid() || !isActiveWindow())
        return;
    QTimer::singleShot(0, this, [this] {
        // If the cursor moved in the meantime, nothing reopens. Otherwise, with the focus still on
        // the sheet, the editor reopens once, and exchange clears the record.
        if (m_reopenWhenFocusReturns != currentIndex())
            m_reopenWhenFocusReturns = QPersistentModelIndex();
        else if (hasFocus() && std::exchange(m_reopenWhenFocusReturns, {}).isValid())
            reopenEditor();
    });
}

void SheetGrid::editorOpened(QWidget* editor, const QModelIndex& index) {
    // The current editor and its cell are kept so closeEditor, handleEnter and reopenEditor know
    // which editor and cell are involved.
    m_editor = editor;
    m_editorIndex = index;
}

void SheetGrid::editorClosed(QWidget* editor) {
    // Only clears when the closing editor is the tracked one, so a late close of an older editor
    // does not forget a newer one.
    if (m_editor == editor) {
        m_editor = nullptr;
        m_editorIndex = QPersistentModelIndex();
    }
}

bool SheetGrid::eventFilter(QObject* watched, QEvent* event) {
    // Events on the header rows: the wheel scrolls the main view, and a right click is reported
    // with the frozen view's cell. Every other press, release, double click and mouse move is
    // eaten.
    if (watched == m_frozen->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel:
            QCoreApplication::sendEvent(viewport(), event);
            return true;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton) {
                const QModelIndex at = m_frozen->indexAt(me->position().toPoint());
                emit cellRightClicked(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1,
                                      me->globalPosition().toPoint());
            }
            return true; // header cells are never current
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// ---- colours -------------------------------------------------------------------------

void SheetGrid::applyCommonScheme() {
    // All colours return to SheetColors' defaults. Background and border are applied through
    // palettes because they are not painted only at refresh.
    m_colors = SheetColors{};
    setBackgroundColor(m_colors.background);
    setBorderColor(m_colors.border);
}

void SheetGrid::setFixedBackColor(const QColor& c) {
    m_colors.fixedBack = c;
    refresh();
}

void SheetGrid::setBackgroundColor(const QColor& c) {
    m_colors.background = c;
    // Both viewports fill their background with the palette's Base colour, so the area beyond the
    // last row and column matches too.
    for (QWidget* w : {viewport(), m_frozen->viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    refresh();
}

void SheetGrid::setCellBackColor(const QColor& c) {
    m_colors.cellBack = c;
    refresh();
}

void SheetGrid::setAlternateBackColor(const QColor& c) {
    m_colors.alternateBack = c;
    refresh();
}

void SheetGrid::setSelectionBackColor(const QColor& c) {
    m_colors.selectionBack = c;
    refresh();
}

void SheetGrid::setGridColor(const QColor& c) {
    m_colors.grid = c;
    refresh();
}

void SheetGrid::setFixedGridColor(const QColor& c) {
    m_colors.fixedGrid = c;
    refresh();
}

void SheetGrid::setBorderColor(const QColor& c) {
    m_colors.border = c;
    // The Plain box frame set in the constructor is drawn in the palette's WindowText colour.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
    update();
}

// ---- printing and export -------------------------------------------------------------

int SheetGrid::printTo(QPrinter* printer) {
    // Returns whatever SheetPrinter::render returns for this sheet.
    return SheetPrinter::render(*this, printer);
}

void SheetGrid::printPreview() {
    QPrinter printer(QPrinter::HighResolution);
    // Takes its orientation from the page setup. The callback re-renders the sheet whenever the
    // preview asks.
    printer.setPageOrientation(m_pageSetup.orientation);
    PrintService::preview(this, printer, [this](QPrinter* p) { return printTo(p); });
}

bool SheetGrid::printDirect() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(m_pageSetup.orientation);
    QString error;
    // m_lastError holds the reason after a failure and is emptied after success, as it is for PDF
    // and Excel export.
    if (!PrintService::printDirect(printer, [this](QPrinter* p) { return printTo(p); }, &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

bool SheetGrid::printToPdf(const QString& fileName) {
    QString error;
    if (!SheetPrinter::writePdf(*this, fileName, &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

bool SheetGrid::exportToExcel(const QString& fileName, bool includeFixedRows,
                              bool includeFixedCols) {
    QString path = fileName;
    // With no file name the user is asked for one. A cancel returns false with a cancel message in
    // m_lastError.
    if (path.isEmpty()) {
        path = FileDialogService::askSave(this, QStringLiteral("导出 Excel"), QString(),
                                          QStringLiteral("Excel 工作簿 (*.xlsx)"));
        if (path.isEmpty()) {
            m_lastError = QStringLiteral("已取消导出");
            return false;
        }
        // The .xlsx extension is added only to a path chosen in the dialog, never to a given
        // fileName.
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
    }
    QString error;
    if (!SheetExcelExport::write(*this, path, includeFixedRows, includeFixedCols, &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}
