#pragma once

#include <QString>
#include <string>
#include <vector>

// PackedTable holds many rows of text compactly: the UTF-8 bytes of every cell in one
// buffer and one offset per cell. A query's rows are read into it at the speed of
// copying bytes, and a text becomes a QString only when someone asks for that cell,
// so a list of 100,000 products costs a few megabytes rather than a million strings.
class PackedTable {
public:
    explicit PackedTable(int columns = 0) : m_columns(columns) { m_offsets.push_back(0); }

    int columnCount() const { return m_columns; }
    int rowCount() const {
        return m_columns == 0 ? 0 : static_cast<int>((m_offsets.size() - 1) / m_columns);
    }

    void reserveRows(int rows) { m_offsets.reserve(static_cast<size_t>(rows) * m_columns + 1); }
    // Cells are appended row by row, columnCount() cells to a row.
    void appendCell(const char* utf8, int bytes) {
        if (bytes > 0)
            m_bytes.append(utf8, bytes);
        m_offsets.push_back(static_cast<quint32>(m_bytes.size()));
    }
    void appendCell(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        appendCell(utf8.constData(), static_cast<int>(utf8.size()));
    }

    QString text(int row, int column) const {
        const size_t i = static_cast<size_t>(row) * m_columns + column;
        const quint32 begin = m_offsets[i];
        const quint32 end = m_offsets[i + 1];
        return end == begin
                   ? QString()
                   : QString::fromUtf8(m_bytes.data() + begin, static_cast<qsizetype>(end - begin));
    }
    bool isEmpty(int row, int column) const {
        const size_t i = static_cast<size_t>(row) * m_columns + column;
        return m_offsets[i] == m_offsets[i + 1];
    }

private:
    int m_columns;
    std::string m_bytes;            // appends far faster than QByteArray's in bulk
    std::vector<quint32> m_offsets; // cell i spans [m_offsets[i], m_offsets[i + 1])
};
