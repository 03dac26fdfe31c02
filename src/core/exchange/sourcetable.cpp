#include "core/exchange/sourcetable.h"

#include <algorithm>

// A row's cells in m_bytes, one after the other: the column (two bytes), the kind (one
// byte), the length of the text (7 bits a byte, the high bit saying that more follow)
// and the text's UTF-8 bytes.

void SourceTable::beginRow(qint64 fileRow) {
    m_pending.clear();
    m_pendingBytes.clear();
    m_pendingRow = fileRow;
}

void SourceTable::addCell(int column, CellKind kind, QByteArrayView utf8) {
    if (column < 0 || column > 0xFFFF || kind == CellKind::Empty)
        return;
    if (utf8.isEmpty() && kind != CellKind::Unreadable)
        return;
    m_pending.push_back({column, kind, m_pendingBytes.size(), utf8.size()});
    m_pendingBytes.append(utf8.data(), utf8.size());
}

void SourceTable::endRow() {
    if (m_pending.empty())
        return;
    // Mostly in order already; a column given twice keeps the last one given.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Pending& a, const Pending& b) { return a.column < b.column; });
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

std::vector<SourceTable::Cell> SourceTable::cells(int row) const {
    std::vector<Cell> out;
    const QByteArrayView bytes = rowBytes(row);
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    while (p < end) {
        Cell c;
        c.column = int(p[0]) | (int(p[1]) << 8);
        c.kind = CellKind(p[2]);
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
        out.push_back(c);
    }
    return out;
}

SourceTable::Cell SourceTable::cell(int row, int column) const {
    for (const Cell& c : cells(row))
        if (c.column == column)
            return c;
    Cell none;
    none.column = column;
    return none;
}

int SourceTable::rowOfFileRow(qint64 fileRow) const {
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), fileRow,
                                     [](const Row& r, qint64 n) { return r.fileRow < n; });
    if (it == m_rows.end() || it->fileRow != fileRow)
        return -1;
    return int(it - m_rows.begin());
}

QString SourceTable::headerText(int row, int column) const {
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
