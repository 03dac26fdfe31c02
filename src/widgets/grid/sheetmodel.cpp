/*
 * SheetModel keeps the sheet as a list of rows. Each row either holds its own texts or points at
 * one row of a shared packed table, whose text is read only when asked for. Merges, column-wide
 * locks and alignments, and per-cell styles sit beside the rows. Reads of a merged cell resolve to
 * its top-left cell. Between beginBatch and endBatch the model sends no insert, remove or
 * dataChanged signals; one model reset covers every change instead. layoutNeeded is still emitted
 * after each change of shape, size or merges.
 */
#include "widgets/grid/sheetmodel.h"

#include "core/packedtable.h"

#include <QFont>
#include <algorithm>

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

bool SheetModel::isValidCell(int row, int col) const {
    return row >= 0 && row < m_rows.size() && col >= 0 && col < m_cols;
}

// DisplayRole and AccessibleTextRole get the shown text, including a running row number. EditRole
// gets the stored text, so an editor never starts with the row number in it.
QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !isValidCell(index.row(), index.column()))
        return {};
    const int r = index.row();
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(r, c);
    case Qt::EditRole:
        return text(r, c);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(r, c));
    case Qt::FontRole:
        // Only bold cells return a font; the empty answer otherwise leaves the view's own font in
        // place.
        if (isBold(r, c)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case FixedRole:
        return isFixed(r, c);
    case LockedRole:
        return isLocked(r, c);
    default:
        return {};
    }
}

// Accepted edits go through setTextAsUser, so the user's edits raise userEdited. The call returns
// true for any editable cell, even when the text stayed the same.
bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid())
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    setTextAsUser(index.row(), index.column(), value.toString());
    return true;
}

// Fixed cells are enabled but neither selectable nor editable. Locked data cells can still be
// selected, just not edited.
Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !isValidCell(index.row(), index.column()))
        return Qt::NoItemFlags;
    if (isFixed(index.row(), index.column()))
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isLocked(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        // Data rows are numbered from 1. With 2 fixed rows, section 2 gives 1 and section 5 gives
        // 4. Header rows get no number.
        if (section >= m_fixedRows)
            return section - m_fixedRows + 1;
        return {};
    }
    // A column's name for screen readers: the lowest header text above it.
    for (int r = m_fixedRows - 1; r >= 0; --r) {
        const QString t = text(r, section);
        if (!t.trimmed().isEmpty())
            return t;
    }
    return {};
}

// ---- shape ---------------------------------------------------------------------

void SheetModel::setRowTotal(int rows) {
    // A negative total counts as 0. Growing appends rows at the end, and shrinking cuts from the
    // end.
    rows = std::max(0, rows);
    const int now = int(m_rows.size());
    if (rows > now)
        insertSheetRows(now, rows - now);
    else if (rows < now)
        removeSheetRows(rows, now - rows);
}

void SheetModel::setColumnTotal(int cols) {
    cols = std::max(0, cols);
    if (cols == m_cols)
        return;
    if (cols > m_cols) {
        // Inside a batch the reset opened by beginBatch already covers the change, so the column
        // signals are skipped.
        if (!m_batch)
            beginInsertColumns({}, m_cols, cols - 1);
        m_cols = cols;
        m_columnLocked.resize(cols);
        m_columnAlignment.resize(cols);
        if (!m_batch)
            endInsertColumns();
    } else {
        if (!m_batch)
            beginRemoveColumns({}, cols, m_cols - 1);
        m_cols = cols;
        m_columnLocked.resize(cols);
        m_columnAlignment.resize(cols);
        for (Row& row : m_rows) {
            if (row.texts.size() > cols)
                row.texts.resize(cols); // packed rows are cut where they are read
            if (row.styles.size() > cols)
                row.styles.resize(cols);
        }
        // A merge reaching past the new last column is dropped whole, not shrunk.
        m_merges.erase(std::remove_if(m_merges.begin(), m_merges.end(),
                                      [cols](const CellRange& m) { return m.col2 >= cols; }),
                       m_merges.end());
        if (!m_batch)
            endRemoveColumns();
    }
    emit layoutNeeded();
}

void SheetModel::setFixedRows(int rows) {
    rows = std::max(0, rows);
    if (rows == m_fixedRows)
        return;
    if (!m_batch)
        beginResetModel();
    // Every cell's fixed state may change, so this is a full reset rather than a ranged signal.
    m_fixedRows = rows;
    // A merge may not mix header rows and data rows.
    m_merges.erase(
        std::remove_if(m_merges.begin(), m_merges.end(),
                       [rows](const CellRange& m) { return m.row1 < rows && m.row2 >= rows; }),
        m_merges.end());
    if (!m_batch)
        endResetModel();
    emit layoutNeeded();
}

void SheetModel::setFixedCols(int cols) {
    cols = std::max(0, cols);
    if (cols == m_fixedCols)
        return;
    if (!m_batch)
        beginResetModel();
    m_fixedCols = cols;
    if (!m_batch)
        endResetModel();
    emit layoutNeeded();
}

void SheetModel::insertSheetRows(int before, int count) {
    if (count <= 0)
        return;
    // An out-of-range position is clamped, so insertion lands at the start or the end.
    before = std::clamp(before, 0, int(m_rows.size()));
    if (!m_batch)
        beginInsertRows({}, before, before + count - 1);
    m_rows.insert(before, count, Row{});
    shiftMergesForInsert(before, count);
    if (!m_batch)
        endInsertRows();
    emit layoutNeeded();
}

void SheetModel::removeSheetRows(int row, int count) {
    if (row < 0 || row >= m_rows.size() || count <= 0)
        return;
    count = std::min(count, int(m_rows.size()) - row);
    if (!m_batch)
        beginRemoveRows({}, row, row + count - 1);
    // The count of rows with their own height is corrected before those rows vanish.
    for (int r = row; r < row + count; ++r)
        if (m_rows.at(r).height > 0)
            --m_rowsWithHeight;
    m_rows.remove(row, count);
    // Packed tables stay referenced while any remaining row still reads from one.
    dropUnusedSources();
    shiftMergesForRemove(row, count);
    if (!m_batch)
        endRemoveRows();
    emit layoutNeeded();
}

void SheetModel::appendSheetRows(const QList<QStringList>& rows, int firstCol) {
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    if (!m_batch)
        beginInsertRows({}, first, first + int(rows.size()) - 1);
    const qsizetype needed = first + rows.size();
    // Doubling the capacity keeps repeated single-row appends from reallocating each time.
    if (m_rows.capacity() < needed) // grow geometrically: rows are often added one by one
        m_rows.reserve(std::max(needed, m_rows.capacity() * 2));
    firstCol = std::max(0, firstCol);
    for (const QStringList& values : rows) {
        Row row;
        // Values beyond the last column are dropped. With 5 columns, firstCol 1 and 6 values, n is
        // 4 and texts holds 5 entries. If firstCol is at or past the column count, the row stays
        // empty.
        const int n = std::min(int(values.size()), m_cols - firstCol);
        if (n > 0) {
            row.texts.resize(firstCol + n);
            for (int i = 0; i < n; ++i)
                row.texts[firstCol + i] = values.at(i);
        }
        m_rows.append(std::move(row));
    }
    if (!m_batch)
        endInsertRows();
    emit layoutNeeded();
}

// The new rows store only a source index and a row number. All of them share one entry in
// m_sources, and rowText fetches their texts lazily.
void SheetModel::appendPackedRows(std::shared_ptr<const PackedTable> table, int firstField,
                                  int firstCol) {
    if (!table || table->rowCount() == 0)
        return;
    const int first = int(m_rows.size());
    const int count = table->rowCount();
    if (!m_batch)
        beginInsertRows({}, first, first + count - 1);
    const int source = int(m_sources.size());
    // Negative field and column offsets are clamped to 0.
    m_sources.append({std::move(table), std::max(0, firstField), std::max(0, firstCol)});
    m_rows.reserve(first + count);
    for (int r = 0; r < count; ++r) {
        Row row;
        row.source = source;
        row.sourceRow = r;
        m_rows.append(std::move(row));
    }
    if (!m_batch)
        endInsertRows();
    emit layoutNeeded();
}

// Own rows read their list, where value() yields an empty text past its end. Packed rows map the
// column to a field. With firstCol 1 and firstField 2, column 3 reads field 4, while columns
// before firstCol and fields past the table's end read empty.
QString SheetModel::rowText(const Row& row, int col) const {
    if (row.source < 0)
        return row.texts.value(col);
    const PackedSource& src = m_sources.at(row.source);
    const int field = col - src.firstCol + src.firstField;
    if (col < src.firstCol || field >= src.table->columnCount())
        return {};
    return src.table->text(row.sourceRow, field);
}

// Before the first write to a packed row, all m_cols texts are copied into the row and the link to
// the table is cut. The table itself stays in m_sources until dropUnusedSources finds it unused.
QStringList& SheetModel::writableTexts(int row) {
    Row& r = m_rows[row];
    if (r.source >= 0) {
        QStringList texts;
        texts.reserve(m_cols);
        for (int c = 0; c < m_cols; ++c)
            texts << rowText(r, c);
        r.texts = std::move(texts);
        r.source = -1;
    }
    return r.texts;
}

// Sources are addressed by their position in m_sources, so a single one cannot be removed. The
// list is cleared only when no row refers to any of them.
void SheetModel::dropUnusedSources() {
    if (m_sources.isEmpty())
        return;
    for (const Row& r : m_rows)
        if (r.source >= 0)
            return;
    m_sources.clear();
}

// The number of rows and columns is kept. Each row becomes empty, including its height and styles,
// and column locks and alignments are reset.
void SheetModel::clearAll() {
    if (!m_batch)
        beginResetModel();
    for (Row& row : m_rows)
        row = Row{};
    m_sources.clear();
    m_rowsWithHeight = 0;
    std::fill(m_columnLocked.begin(), m_columnLocked.end(), false);
    std::fill(m_columnAlignment.begin(), m_columnAlignment.end(), Qt::Alignment{});
    m_merges.clear();
    if (!m_batch)
        endResetModel();
    emit layoutNeeded();
}

// For a merge over rows 3..5, inserting 2 rows before row 3 gives 5..7. Inserting them before row
// 4 widens it to 3..7. Before row 6 it stays as it was.
void SheetModel::shiftMergesForInsert(int before, int count) {
    for (CellRange& m : m_merges) {
        if (m.row1 >= before) {
            m.row1 += count;
            m.row2 += count;
        } else if (m.row2 >= before) {
            m.row2 += count; // the new rows fall inside the merge
        }
    }
}

// A merge loses the rows removed from inside it. For merge 3..6 with rows 5..8 removed, overlap is
// 2 and the result is 3..4. For merge 4..6 with rows 2..4 removed, overlap is 1 and newRow1 is 2,
// giving 2..3. Merges left empty or reduced to one cell are dropped.
void SheetModel::shiftMergesForRemove(int row, int count) {
    const int last = row + count - 1;
    QList<CellRange> kept;
    for (CellRange m : m_merges) {
        if (m.row1 > last) {
            m.row1 -= count;
            m.row2 -= count;
        } else if (m.row2 >= row) {
            const int overlap = std::min(m.row2, last) - std::max(m.row1, row) + 1;
            const int newRow1 = m.row1 < row ? m.row1 : row;
            m.row2 = newRow1 + m.rowCount() - overlap - 1;
            m.row1 = newRow1;
            if (m.row2 < m.row1 || (m.rowCount() == 1 && m.colCount() == 1))
                continue;
        }
        kept.append(m);
    }
    m_merges = kept;
}

// ---- cells ---------------------------------------------------------------------

const CellRange* SheetModel::mergeAt(int row, int col) const {
    for (const CellRange& m : m_merges)
        if (m.contains(row, col))
            return &m;
    return nullptr;
}

QString SheetModel::text(int row, int col) const {
    if (!isValidCell(row, col))
        return {};
    if (const CellRange* m = mergeAt(row, col)) {
        row = m->row1;
        col = m->col1;
    }
    return rowText(m_rows.at(row), col);
}

// The row number shows only in an empty, unmerged column-0 cell of a data row, and only with fixed
// columns present. With 2 fixed rows, row 4 shows "3".
QString SheetModel::displayText(int row, int col) const {
    QString t = text(row, col);
    if (t.isEmpty() && m_rowNumbers && col == 0 && row >= m_fixedRows && m_fixedCols > 0 &&
        !mergeAt(row, col))
        return QString::number(row - m_fixedRows + 1);
    return t;
}

// dataChanged spans the whole merged range, so every cell that shows the top-left text is
// repainted. In a batch nothing is emitted; the final reset repaints everything.
void SheetModel::cellChanged(int row, int col) {
    if (m_batch)
        return;
    int r2 = row;
    int c2 = col;
    if (const CellRange* m = mergeAt(row, col)) {
        row = m->row1;
        col = m->col1;
        r2 = m->row2;
        c2 = m->col2;
    }
    emit dataChanged(index(row, col), index(r2, c2));
}

// Writes to a merge go to its top-left cell. An invalid cell or unchanged text returns false and
// emits nothing.
bool SheetModel::setText(int row, int col, const QString& text) {
    if (!isValidCell(row, col))
        return false;
    if (const CellRange* m = mergeAt(row, col)) {
        row = m->row1;
        col = m->col1;
    }
    if (rowText(m_rows.at(row), col) == text)
        return false;
    QStringList& texts = writableTexts(row);
    // Own text lists may be shorter than the column count, so the list grows to reach col.
    if (texts.size() <= col)
        texts.resize(col + 1);
    texts[col] = text;
    cellChanged(row, col);
    return true;
}

bool SheetModel::setTextAsUser(int row, int col, const QString& text) {
    if (!setText(row, col, text))
        return false;
    // userEdited reports the merge's top-left cell, the cell that actually changed.
    if (const CellRange* m = mergeAt(row, col)) {
        row = m->row1;
        col = m->col1;
    }
    emit userEdited(row, col);
    return true;
}

SheetModel::CellStyle SheetModel::style(int row, int col) const {
    if (!isValidCell(row, col))
        return {};
    // value() gives a default style past the list's end, so rows without styles need no storage.
    return m_rows.at(row).styles.value(col);
}

// Expects a valid cell, which the callers check. On the first write the list grows to the full
// column count.
SheetModel::CellStyle& SheetModel::styleRef(int row, int col) {
    QList<CellStyle>& styles = m_rows[row].styles;
    if (styles.size() <= col)
        styles.resize(m_cols);
    return styles[col];
}

// Invalid and fixed cells count as locked. A column lock holds whatever the cell's own flag says.
bool SheetModel::isLocked(int row, int col) const {
    if (!isValidCell(row, col))
        return true;
    if (isFixed(row, col))
        return true;
    return m_columnLocked.value(col) || style(row, col).locked;
}

void SheetModel::setLocked(int row, int col, bool locked) {
    if (!isValidCell(row, col))
        return;
    styleRef(row, col).locked = locked;
    cellChanged(row, col);
}

void SheetModel::setColumnLocked(int col, bool locked) {
    if (col < 0 || col >= m_cols)
        return;
    m_columnLocked[col] = locked;
    // The lock applies to every row of the column, so the whole column is repainted.
    if (!m_batch && !m_rows.isEmpty())
        emit dataChanged(index(0, col), index(int(m_rows.size()) - 1, col));
}

// The cell's own alignment comes first. For data cells only, the column alignment follows. Without
// either, fixed cells centre and data cells align left and vertically centred. A missing axis is
// filled in, so AlignRight becomes AlignRight | AlignVCenter.
Qt::Alignment SheetModel::alignment(int row, int col) const {
    Qt::Alignment a = style(row, col).alignment;
    if (!a && !isFixed(row, col))
        a = m_columnAlignment.value(col);
    if (!a)
        return isFixed(row, col) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= Qt::AlignLeft;
    return a;
}

void SheetModel::setAlignment(int row, int col, Qt::Alignment alignment) {
    if (!isValidCell(row, col))
        return;
    styleRef(row, col).alignment = alignment;
    cellChanged(row, col);
}

void SheetModel::setColumnAlignment(int col, Qt::Alignment alignment) {
    if (col < 0 || col >= m_cols)
        return;
    m_columnAlignment[col] = alignment;
    if (!m_batch && !m_rows.isEmpty())
        emit dataChanged(index(0, col), index(int(m_rows.size()) - 1, col));
}

// Merged cells take the top-left cell's bold, matching the text they show.
bool SheetModel::isBold(int row, int col) const {
    if (const CellRange* m = mergeAt(row, col))
        return style(m->row1, m->col1).bold;
    return style(row, col).bold;
}

void SheetModel::setBold(int row, int col, bool bold) {
    if (!isValidCell(row, col))
        return;
    if (const CellRange* m = mergeAt(row, col)) {
        row = m->row1;
        col = m->col1;
    }
    styleRef(row, col).bold = bold;
    cellChanged(row, col);
}

// 0 means the row has no height of its own, and the view's default applies.
int SheetModel::rowHeight(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).height : 0;
}

void SheetModel::setRowHeight(int row, int height) {
    if (row < 0 || row >= m_rows.size())
        return;
    height = std::max(0, height);
    int& h = m_rows[row].height;
    // Keeps m_rowsWithHeight exact. Going from 0 to 30 adds 1, from 30 to 0 subtracts 1, and from
    // 30 to 40 leaves it unchanged.
    m_rowsWithHeight += (height > 0 ? 1 : 0) - (h > 0 ? 1 : 0);
    h = height;
    emit layoutNeeded();
}

void SheetModel::setRowNumbers(bool on) {
    if (on == m_rowNumbers)
        return;
    m_rowNumbers = on;
    // Row numbers appear only in column 0, so only that column is repainted.
    if (!m_batch && !m_rows.isEmpty() && m_cols > 0)
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}

// ---- merges --------------------------------------------------------------------

bool SheetModel::addMerge(const CellRange& range) {
    if (!isValidCell(range.row1, range.col1) || !isValidCell(range.row2, range.col2))
        return false;
    if (range.row2 < range.row1 || range.col2 < range.col1)
        return false;
    if (range.rowCount() == 1 && range.colCount() == 1)
        return false;
    if (range.row1 < m_fixedRows && range.row2 >= m_fixedRows)
        return false;
    for (const CellRange& m : m_merges)
        if (m.intersects(range))
            return false;
    m_merges.append(range);
    if (!m_batch)
        emit dataChanged(index(range.row1, range.col1), index(range.row2, range.col2));
    emit layoutNeeded();
    return true;
}

// Because merges never overlap, the first merge holding the cell is the only one.
void SheetModel::removeMergeAt(int row, int col) {
    for (qsizetype i = 0; i < m_merges.size(); ++i) {
        if (m_merges.at(i).contains(row, col)) {
            const CellRange m = m_merges.takeAt(i);
            if (!m_batch)
                emit dataChanged(index(m.row1, m.col1), index(m.row2, m.col2));
            emit layoutNeeded();
            return;
        }
    }
}

void SheetModel::clearMerges() {
    if (m_merges.isEmpty())
        return;
    m_merges.clear();
    if (!m_batch && !m_rows.isEmpty() && m_cols > 0)
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, m_cols - 1));
    emit layoutNeeded();
}

// This opens one model reset for the whole batch. Calls are not counted, so a second beginBatch is
// ignored and the first endBatch ends the batch.
void SheetModel::beginBatch() {
    if (m_batch)
        return;
    beginResetModel();
    m_batch = true;
}

void SheetModel::endBatch() {
    if (!m_batch)
        return;
    // m_batch is cleared before endResetModel, so slots reacting to the reset see the model
    // outside batch mode.
    m_batch = false;
    endResetModel();
    emit layoutNeeded();
}
