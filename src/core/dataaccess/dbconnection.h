#pragma once

#include "core/packedtable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

// RecordSet is the result of one statement run through DbConnection::Execute. A
// query's rows are read in full, so RecordCount() is the true number of rows and
// no read transaction stays open while a window walks them. Fields are read by
// 0-based position (select-list order, or table order for "select *") or by column
// name, always as text (NULL reads as an empty text).
//
// A record set of a plain query on one table is updatable: SetField() assigns a
// value to the current row, and the row is written back to its table at the write
// points MoveNext, MoveFirst, Update and Close, and nowhere else. A failed write
// throws DbError from that call, leaves the cursor where it was and keeps the row's
// assignments pending, so the caller can correct them, write again or drop them
// (CancelUpdate). Each row is one UPDATE on the shared connection: inside a caller's
// Transaction the whole write-back belongs to it and rolls back with it.
//
// The destructor never writes: assignments still pending when a record set is
// destroyed without Close were never stored and are dropped (with a warning in the
// log). Close the record set to store them and to hear of a failure.
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(RecordSet&&) noexcept;
    RecordSet& operator=(RecordSet&&) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool Eof() const;
    void MoveFirst();
    void MoveNext();
    int RecordCount() const;
    void Close();
    bool IsOpen() const;

    int FieldCount() const;
    QString FieldName(int position) const;
    int FieldIndex(const QString& name) const; // -1 when there is no such column
    QString Field(int position) const;
    QString Field(const QString& name) const;
    QStringList Row() const; // every field of the current row

    bool IsUpdatable() const;
    void SetField(int position, const QString& value);
    void SetField(const QString& name, const QString& value);
    // Writes the current row's assignments now; MoveNext, MoveFirst and Close call it.
    // Throws DbError when the write fails or the row is no longer in its table.
    void Update();
    // Drops the current row's assignments that are not written yet.
    void CancelUpdate();
    // True while assignments of the current row wait for a write point.
    bool HasPendingChanges() const;

    // Rows changed by an insert, update or delete statement.
    int RowsAffected() const;

    // Every row at once, compactly, for a window that shows the whole result (a list of
    // the catalogue): no text is made until a cell is read.
    std::shared_ptr<const PackedTable> Table() const;

private:
    friend class DbConnection;
    struct Data;
    std::unique_ptr<Data> d;
};

// DbConnection runs SQL against the program's database. Values that come from a
// user, a file or any other outside source are passed as bound values (the "?"
// placeholders of the text), never pasted into it. The few forms of other desktop
// databases that older statements used ("delete * from") are accepted. Each call runs
// one statement: a text of several is refused whole, on the file as on the server.
// Every failure throws DbError.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();

    RecordSet Execute(const QString& sql, const QVariantList& values = {});
    // Ends this object's use of the database for the current action. The connection
    // itself is shared and stays open; the same object can Execute again later.
    void Close();

    // All-or-nothing work over many rows; see Database::begin().
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
};
