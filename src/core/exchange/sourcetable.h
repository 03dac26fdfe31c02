#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

// SourceTable is one table of a file to import (a worksheet, or a CSV file), its cells as
// the file gives them: each cell's text, and whether it was text, a number (written as
// the spreadsheet shows it, e.g. "0.5", "2026-01-31") or a value that could not be read
// (a formula without its result, an error value such as "#DIV/0!", bytes that are not
// text in the file's encoding). Rows without any cell are left out; every row keeps its
// number in the file (the one a spreadsheet program shows, or the CSV record's).
//
// The cells are kept as UTF-8 in one buffer, a few bytes of bookkeeping per cell, so a
// sheet of a million rows costs what its texts cost and no more.
//
// What a spreadsheet can hold bounds what a table holds: a cell of at most 32,767
// characters (a longer one is an unreadable cell, see tooLongText()), 1,048,576 rows and
// 16,384 columns of a sheet (the readers refuse a file beyond them), and MaxBytes of cells
// and bookkeeping in all: past it the table is full() and takes nothing more, and the
// reader refuses the file (tooLargeText()).
class SourceTable {
public:
    enum class CellKind : quint8 { Empty, Text, Number, Unreadable };

    static constexpr qsizetype MaxCellLength = 32767; // characters (UTF-16 code units)
    static constexpr qint64 MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr qint64 MaxBytes = qint64(64) << 20;
    // The text of a cell longer than MaxCellLength: "文字超过 32767 个字符，……".
    static QString tooLongText();
    // Why a file whose table grew past MaxBytes is refused, naming the file as shown.
    static QString tooLargeText(const QString& shownPath);

    // A merged range of cells, in file rows (1 = the first) and columns (0 = A).
    struct Range {
        qint64 firstRow = 0;
        int firstColumn = 0;
        qint64 lastRow = 0;
        int lastColumn = 0;
        bool contains(qint64 row, int column) const {
            return row >= firstRow && row <= lastRow && column >= firstColumn &&
                   column <= lastColumn;
        }
    };

    struct Cell {
        int column = 0;
        CellKind kind = CellKind::Empty;
        QByteArrayView utf8;
        QString text() const { return QString::fromUtf8(utf8); }
    };

    explicit SourceTable(QString name = {});

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // --- Filling, row by row ---------------------------------------------------------
    // Cells of one row come in any order of columns; a column given twice keeps its last
    // value. An empty text of kind Text or Number is no cell.
    void beginRow(qint64 fileRow);
    void addCell(int column, CellKind kind, QByteArrayView utf8);
    void addCell(int column, CellKind kind, const QString& text) {
        addCell(column, kind, QByteArrayView(text.toUtf8()));
    }
    void endRow();
    void addMerge(const Range& range);
    // True once the cells given exceeded MaxBytes: the table then takes none.
    bool full() const { return m_full; }

    // --- Reading ---------------------------------------------------------------------
    int rowCount() const { return int(m_rows.size()); }
    // One more than the largest column holding a cell.
    int columnCount() const { return m_columns; }
    qint64 fileRow(int row) const { return m_rows[size_t(row)].fileRow; }
    // The cells of a row, in the order of their columns.
    std::vector<Cell> cells(int row) const;
    Cell cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).text(); }
    CellKind kind(int row, int column) const { return cell(row, column).kind; }
    // The text of a cell as a header shows it: a cell inside a merged range shows the
    // text of the range's first cell. The texts of the row last asked for are kept, so
    // that asking for every column of a row costs about what reading the row once does.
    QString headerText(int row, int column) const;
    // Those texts of every column (columnCount() of them).
    QStringList headerTexts(int row) const;
    const std::vector<Range>& merges() const { return m_merges; }
    // The table row of a file row; -1 when the file row holds no cell.
    int rowOfFileRow(qint64 fileRow) const;

    // The bytes this table holds, for the benchmark and the tests.
    size_t memoryBytes() const;
    // The bytes its cells, rows and merged ranges take (what MaxBytes bounds).
    qint64 heldBytes() const;

    SourceTable(const SourceTable& other);
    SourceTable& operator=(const SourceTable& other);
    SourceTable(SourceTable&&) noexcept;
    SourceTable& operator=(SourceTable&&) noexcept;
    ~SourceTable();

private:
    struct Row {
        qint64 fileRow;
        quint64 offset; // its cells start here in m_bytes; they end where the next row's start
    };
    QByteArrayView rowBytes(int row) const;
    struct HeaderCache;
    // The header texts of the row last asked for (shared by threads reading the table).
    mutable std::unique_ptr<HeaderCache> m_headerCache;

    QString m_name;
    QByteArray m_bytes;
    std::vector<Row> m_rows;
    std::vector<Range> m_merges;
    int m_columns = 0;
    // The row being filled: its cells in column order once endRow() sorts them.
    struct Pending {
        int column;
        CellKind kind;
        qsizetype begin;
        qsizetype size;
    };
    std::vector<Pending> m_pending;
    QByteArray m_pendingBytes;
    qint64 m_pendingRow = 0;
    bool m_full = false;
};
