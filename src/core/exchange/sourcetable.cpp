#include "core/exchange/sourcetable.h"

#include <QDir>
#include <algorithm>
#include <mutex>

// A row's cells in m_bytes, one after the other: the column (two bytes), the kind (one
// byte), the length of the text (7 bits a byte, the high bit saying that more follow)
// and the text's UTF-8 bytes.

struct SourceTable::HeaderCache {
    std::mutex mutex;
    int row = -1;
    size_t rows = 0;   // the table's rows and merges when the texts were made
    size_t merges = 0;
    QStringList texts;
};

SourceTable::SourceTable(QString name)
    : m_headerCache(std::make_unique<HeaderCache>()), m_name(std::move(name)) {}

SourceTable::SourceTable(const SourceTable& other)
    : m_headerCache(std::make_unique<HeaderCache>()), m_name(other.m_name), m_bytes(other.m_bytes),
      m_rows(other.m_rows), m_merges(other.m_merges), m_columns(other.m_columns),
      m_pending(other.m_pending), m_pendingBytes(other.m_pendingBytes),
      m_pendingRow(other.m_pendingRow), m_full(other.m_full) {}

SourceTable& SourceTable::operator=(const SourceTable& other) {
    if (this != &other) {
        SourceTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SourceTable::SourceTable(SourceTable&&) noexcept = default;
SourceTable& SourceTable::operator=(SourceTable&&) noexcept = default;
SourceTable::~SourceTable() = default;

QString SourceTable::tooLongText() {
    return QStringLiteral("文字超过 %1 个字符，表格的单元格最多容纳 %1 个字符").arg(MaxCellLength);
}

QString SourceTable::tooLargeText(const QString& shownPath) {
    return QStringLiteral("文件“%1”的内容超过了一次导入能容纳的 %2 MB（单元格的文字、行和合并区域），"
                          "无法导入。请把它分成几个较小的文件，再分别导入。")
        .arg(shownPath)
        .arg(MaxBytes >> 20);
}

qint64 SourceTable::heldBytes() const {
    return qint64(m_bytes.size()) + qint64(m_pendingBytes.size()) +
           qint64(m_pending.size() * sizeof(Pending)) + qint64(m_rows.size() * sizeof(Row)) +
           qint64(m_merges.size() * sizeof(Range));
}

void SourceTable::beginRow(qint64 fileRow) {
    m_pending.clear();
    m_pendingBytes.clear();
    m_pendingRow = fileRow;
}

void SourceTable::addCell(int column, CellKind kind, QByteArrayView utf8) {
    if (m_full || column < 0 || column > 0xFFFF || kind == CellKind::Empty)
        return;
    if (utf8.isEmpty() && kind != CellKind::Unreadable)
        return;
    if (heldBytes() + utf8.size() + qint64(sizeof(Pending)) > MaxBytes) {
        m_full = true;
        m_pending.clear();
        m_pendingBytes.clear();
        return;
    }
    m_pending.push_back({column, kind, m_pendingBytes.size(), utf8.size()});
    m_pendingBytes.append(utf8.data(), utf8.size());
}

void SourceTable::addMerge(const Range& range) {
    if (m_full)
        return;
    if (heldBytes() + qint64(sizeof(Range)) > MaxBytes) {
        m_full = true;
        return;
    }
    m_merges.push_back(range);
}

void SourceTable::endRow() {
    if (m_pending.empty() || m_full)
        return;
    // Mostly in order already; a column given twice keeps the last one given.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Pending& a, const Pending& b) { return a.column < b.column; });
    // Grown in steps that never reach far beyond what the table may hold.
    const qsizetype need = m_pendingBytes.size() + qsizetype(m_pending.size()) * 13;
    if (m_bytes.size() + need > m_bytes.capacity())
        m_bytes.reserve(std::max(m_bytes.size() + need,
                                 std::min(m_bytes.capacity() * 2, qsizetype(MaxBytes))));
    m_rows.push_back({m_pendingRow, quint64(m_bytes.size())});
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const Pending& p = m_pending[i];
        if (i + 1 < m_pending.size() && m_pending[i + 1].column == p.column)
            continue;
        char head[3] = {char(p.column & 0xFF), char(p.column >> 8), char(p.kind)};
        m_bytes.append(head, 3);
        quint64 n = quint64(p.size);
        do {
            const char b = char((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
            m_bytes.append(b);
            n >>= 7;
        } while (n);
        m_bytes.append(m_pendingBytes.constData() + p.begin, p.size);
        m_columns = std::max(m_columns, p.column + 1);
    }
    m_pending.clear();
    m_pendingBytes.clear();
}

QByteArrayView SourceTable::rowBytes(int row) const {
    const quint64 begin = m_rows[size_t(row)].offset;
    const quint64 end = size_t(row) + 1 < m_rows.size() ? m_rows[size_t(row) + 1].offset
                                                         : quint64(m_bytes.size());
    return QByteArrayView(m_bytes.constData() + begin, qsizetype(end - begin));
}

namespace {
// Walks the packed cells of a row; `visit` answers false to stop.
template <class Visit>
void walkCells(QByteArrayView bytes, Visit visit) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    while (p < end) {
        SourceTable::Cell c;
        c.column = int(p[0]) | (int(p[1]) << 8);
        c.kind = SourceTable::CellKind(p[2]);
        p += 3;
        quint64 n = 0;
        int shift = 0;
        for (;;) {
            const uchar b = *p++;
            n |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
        }
        c.utf8 = QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n));
        p += n;
        if (!visit(c))
            return;
    }
}
} // namespace

std::vector<SourceTable::Cell> SourceTable::cells(int row) const {
    std::vector<Cell> out;
    walkCells(rowBytes(row), [&](const Cell& c) {
        out.push_back(c);
        return true;
    });
    return out;
}

SourceTable::Cell SourceTable::cell(int row, int column) const {
    Cell found;
    found.column = column;
    walkCells(rowBytes(row), [&](const Cell& c) {
        if (c.column < column)
            return true;
        if (c.column == column)
            found = c;
        return false; // the cells are in the order of their columns
    });
    return found;
}

int SourceTable::rowOfFileRow(qint64 fileRow) const {
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), fileRow,
                                     [](const Row& r, qint64 n) { return r.fileRow < n; });
    if (it == m_rows.end() || it->fileRow != fileRow)
        return -1;
    return int(it - m_rows.begin());
}

QStringList SourceTable::headerTexts(int row) const {
    const int n = m_columns;
    QStringList texts(n);
    for (const Cell& c : cells(row))
        if (c.column < n)
            texts[c.column] = c.text();
    // Each column inside a merged range takes the text of the range's first cell; where
    // ranges overlap, the first range given wins, as one column at a time would find.
    // `next` skips the columns taken already, so that every column is taken once.
    const qint64 file = fileRow(row);
    std::vector<int> next(size_t(n) + 1);
    for (int c = 0; c <= n; ++c)
        next[size_t(c)] = c;
    auto free = [&](int c) {
        int root = c;
        while (next[size_t(root)] != root)
            root = next[size_t(root)];
        while (next[size_t(c)] != root) {
            const int up = next[size_t(c)];
            next[size_t(c)] = root;
            c = up;
        }
        return root;
    };
    const QStringList own = texts;
    int decodedRow = -2;
    std::vector<Cell> decoded;
    for (const Range& m : m_merges) {
        if (file < m.firstRow || file > m.lastRow || m.firstColumn >= n || m.lastColumn < 0)
            continue;
        const int first = std::max(m.firstRow == file ? m.firstColumn + 1 : m.firstColumn, 0);
        const int last = std::min(m.lastColumn, n - 1);
        if (first > last || free(first) > last)
            continue;
        QString text;
        const int source = rowOfFileRow(m.firstRow);
        if (source == row) {
            text = m.firstColumn >= 0 && m.firstColumn < n ? own[m.firstColumn] : QString();
        } else if (source >= 0) {
            if (source != decodedRow) {
                decoded = cells(source);
                decodedRow = source;
            }
            const auto it = std::lower_bound(decoded.begin(), decoded.end(), m.firstColumn,
                                             [](const Cell& c, int column) { return c.column < column; });
            if (it != decoded.end() && it->column == m.firstColumn)
                text = it->text();
        }
        for (int c = free(first); c <= last; c = free(c)) {
            texts[c] = text;
            next[size_t(c)] = c + 1;
        }
    }
    return texts;
}

QString SourceTable::headerText(int row, int column) const {
    if (column >= 0 && column < m_columns && m_headerCache) {
        HeaderCache& cache = *m_headerCache;
        const std::lock_guard lock(cache.mutex);
        if (cache.row != row || cache.rows != m_rows.size() || cache.merges != m_merges.size()) {
            cache.texts = headerTexts(row);
            cache.row = row;
            cache.rows = m_rows.size();
            cache.merges = m_merges.size();
        }
        return cache.texts[column];
    }
    // A column beyond the cells: only a range reaching out there can give it a text.
    const qint64 file = fileRow(row);
    for (const Range& m : m_merges) {
        if (!m.contains(file, column) || (m.firstRow == file && m.firstColumn == column))
            continue;
        const int first = rowOfFileRow(m.firstRow);
        return first < 0 ? QString() : text(first, m.firstColumn);
    }
    return text(row, column);
}

size_t SourceTable::memoryBytes() const {
    return size_t(m_bytes.capacity()) + m_rows.capacity() * sizeof(Row) +
           m_merges.capacity() * sizeof(Range);
}
