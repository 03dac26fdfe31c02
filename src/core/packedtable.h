#pragma once

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

// PackedTable holds many rows of text compactly: the UTF-8 bytes of every cell in one
// buffer and one offset per cell. A query's rows are read into it at the speed of
// copying bytes, and a text becomes a QString only when someone asks for that cell,
// so a list of 100,000 products costs a few megabytes rather than a million strings.
class PackedTable {
    template <typename T>
    class Buffer;

public:
    class Recycler;

    explicit PackedTable(int columns = 0) : m_columns(columns) { m_offsets.append(quint32(0)); }
    // A table that starts in the memory of a large table read before and gives its own back
    // when it goes (see Recycler).
    PackedTable(int columns, std::shared_ptr<Recycler> recycler);
    ~PackedTable();
    PackedTable(const PackedTable&) = default;
    PackedTable& operator=(const PackedTable&) = default;
    PackedTable(PackedTable&&) noexcept = default;
    PackedTable& operator=(PackedTable&&) noexcept = default;

    int columnCount() const { return m_columns; }
    int rowCount() const {
        return m_columns == 0 ? 0 : static_cast<int>((m_offsets.count() - 1) / m_columns);
    }

    void reserveRows(int rows) { m_offsets.reserve((static_cast<size_t>(rows) * m_columns + 1)); }
    // Cells are appended row by row, columnCount() cells to a row.
    void appendCell(const char* utf8, int bytes) {
        if (bytes > 0)
            m_bytes.append(utf8, size_t(bytes));
        m_offsets.append(static_cast<quint32>(m_bytes.size()));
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
    // A cell's UTF-8 bytes, valid while the table is unchanged.
    QByteArrayView bytes(int row, int column) const {
        const size_t i = static_cast<size_t>(row) * m_columns + column;
        return QByteArrayView(m_bytes.data() + m_offsets[i],
                              static_cast<qsizetype>(m_offsets[i + 1] - m_offsets[i]));
    }
    bool isEmpty(int row, int column) const {
        const size_t i = static_cast<size_t>(row) * m_columns + column;
        return m_offsets[i] == m_offsets[i + 1];
    }

private:
    // A growing array of plain values kept with realloc: a large one grows by remapping its
    // pages rather than by copying them into new ones, so reading a whole catalogue costs
    // neither a copy of everything read so far at each doubling nor the page faults of
    // touching that copy.
    template <typename T>
    class Buffer {
    public:
        Buffer() = default;
        ~Buffer() { std::free(m_data); }
        Buffer(const Buffer& other) { append(other.m_data, other.m_size); }
        Buffer& operator=(const Buffer& other) {
            if (this != &other) {
                m_size = 0;
                append(other.m_data, other.m_size);
            }
            return *this;
        }
        Buffer(Buffer&& other) noexcept
            : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
              m_capacity(std::exchange(other.m_capacity, 0)) {}
        Buffer& operator=(Buffer&& other) noexcept {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
            std::swap(m_capacity, other.m_capacity);
            return *this;
        }

        void reserve(size_t capacity) {
            if (capacity <= m_capacity)
                return;
            T* grown = static_cast<T*>(std::realloc(m_data, capacity * sizeof(T)));
            if (!grown)
                throw std::bad_alloc();
            m_data = grown;
            m_capacity = capacity;
        }
        void append(const T* values, size_t count) {
            if (m_size + count > m_capacity)
                reserve(std::max(m_size + count, m_capacity < 64 ? size_t(64) : m_capacity * 2));
            if (count)
                std::memcpy(m_data + m_size, values, count * sizeof(T));
            m_size += count;
        }
        void append(T value) { append(&value, 1); }
        void clear() { m_size = 0; }
        size_t capacityBytes() const { return m_capacity * sizeof(T); }
        const T* data() const { return m_data; }
        size_t size() const { return m_size; }
        size_t count() const { return m_size; }
        const T& operator[](size_t i) const { return m_data[i]; }

    private:
        T* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    int m_columns;
    Buffer<char> m_bytes;
    Buffer<quint32> m_offsets; // cell i spans [m_offsets[i], m_offsets[i + 1])
    std::shared_ptr<Recycler> m_recycler;

public:
    // Recycler keeps the memory of the largest table no longer in use for the next one read.
    // Reading a whole catalogue into memory the process already holds costs about what
    // stepping through the rows costs; into new memory it costs half as much again, the
    // kernel handing out and clearing every page (on a virtual machine especially), and a
    // list is read again after every edit and search. One table's memory is kept, at most.
    class Recycler {
    public:
        // Tables smaller than this are not worth keeping memory for.
        static constexpr size_t Worthwhile = size_t(1) << 20;

        void take(PackedTable& table) {
            const std::lock_guard lock(m_mutex);
            std::swap(table.m_bytes, m_bytes);
            std::swap(table.m_offsets, m_offsets);
            table.m_bytes.clear();
            table.m_offsets.clear();
        }
        void keep(PackedTable& table) {
            const size_t bytes = table.m_bytes.capacityBytes() + table.m_offsets.capacityBytes();
            if (bytes < Worthwhile)
                return;
            const std::lock_guard lock(m_mutex);
            if (bytes <= m_bytes.capacityBytes() + m_offsets.capacityBytes())
                return;
            std::swap(table.m_bytes, m_bytes);
            std::swap(table.m_offsets, m_offsets);
        }

    private:
        std::mutex m_mutex;
        Buffer<char> m_bytes;
        Buffer<quint32> m_offsets;
    };
};

inline PackedTable::PackedTable(int columns, std::shared_ptr<Recycler> recycler)
    : m_columns(columns), m_recycler(std::move(recycler)) {
    if (m_recycler)
        m_recycler->take(*this);
    m_offsets.append(quint32(0));
}

inline PackedTable::~PackedTable() {
    if (m_recycler)
        m_recycler->keep(*this);
}
