#pragma once

#include "core/packedtable.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class DatabaseEngine;

// RecordSet is the result of one statement run through DbConnection::Execute. A query's
// rows are read in full, so recordCount() is the true number of rows and no read
// transaction stays open while a window walks them. Fields are read by 0-based position
// (select-list order, or table order for "select *") or by column name, always as text
// (NULL reads as an empty text).
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(RecordSet&&) noexcept;
    RecordSet& operator=(RecordSet&&) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool eof() const;
    void moveFirst();
    void moveNext();
    int recordCount() const;
    void Close();
    bool isOpen() const;

    int fieldCount() const;
    QString fieldName(int position) const;
    int fieldIndex(const QString& name) const; // -1 when there is no such column
    QString field(int position) const;
    QString field(const QString& name) const;
    QStringList Row() const; // every field of the current row

    // Rows changed by an insert, update or delete statement.
    int rowsAffected() const;

    // Every row at once, compactly, for a window that shows the whole result (a list of
    // the catalogue): no text is made until a cell is read.
    std::shared_ptr<const PackedTable> table() const;

private:
    friend class DbConnection;
    struct Data;
    std::unique_ptr<Data> d;
};

// DbConnection runs SQL against the program's database through its engine. Values that
// come from a user, a file or any other outside source are passed as bound values (the
// "?" placeholders of the text), never pasted into it. The form of other desktop
// databases that older statements used ("delete * from") is accepted. Each call runs one
// statement: a text of several is refused whole. Every failure throws DbError.
class DbConnection {
public:
    explicit DbConnection(DatabaseEngine& engine);

    RecordSet Execute(const QString& sql, const QVariantList& values = {});

    // All-or-nothing work over many rows; see DatabaseEngine::begin().
    void beginTrans();
    void commitTrans();
    void rollbackTrans();

private:
    DatabaseEngine& m_engine;
};
