#pragma once

#include "core/packedtable.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class CatalogueWatch;

// DatabaseEngine is the program's one door to its database: the SQLite file of one seat
// (sqliteengine.cpp) or a PostgreSQL server shared by several seats (serverengine.cpp).
// What differs between the two lives in those two files alone; everything else runs its
// statements here and asks the engine what it can do, never which engine it is.
//
// One engine is made in main() from the settings and handed to every store, which keeps
// a reference to it; a store is used on the thread that made its engine. A worker thread
// or a second seat in a test makes its own engine with another(): one connection each.
//
// Statements are written with "?" placeholders; values from a user, a file or any other
// outside source are always bound, never pasted into the text. One call runs one
// statement; a text of several is refused whole. Every failure throws DbError.
class DatabaseEngine {
public:
    // The schema version this program writes: the file's PRAGMA user_version, the one
    // row of the server's table 数据库版本. The file's version 2 and the server's version 3
    // add the quotation archive, the file's 3 and the server's 4 the price history (empty
    // after the upgrade), the file's 4 and the server's 5 the construction rules (seeded
    // from ConstructionRules::standard()); an older database is upgraded when it is opened (the file
    // after a safety copy beside it), in one transaction; a newer one is refused unchanged.
    static constexpr int FileSchemaVersion = 4;
    static constexpr int ServerSchemaVersion = 5;

    // How long a seat waits for a server, in seconds (0: no limit), from the settings
    // LockTimeout, StatementTimeout and LongStatementTimeout of kestrova.ini [Database]:
    // for a row or table that another seat holds (10 s), for the answer to any statement
    // (60 s), and for a statement of a change carried into the whole catalogue at once
    // (LongStatements, 300 s). A transaction left idle for five minutes is ended by the
    // server, so that a seat that stopped never keeps other seats' rows locked. Read at
    // each opening of a server connection; a missing or unreadable value is the default.
    struct ServerLimits {
        double lockSeconds = 10;
        double statementSeconds = 60;
        double longStatementSeconds = 300;
    };
    static ServerLimits serverLimits();

    // The engine of the settings: the server AppFolders::server() names, else the file
    // AppFolders::databasePath(). Nothing is opened yet.
    static std::unique_ptr<DatabaseEngine> configured();
    // The engine of an SQLite file (created when first opened if missing).
    static std::unique_ptr<DatabaseEngine> forFile(const QString& path);
    // The engine of an SQLite file that is only read: opened read-only, its tables taken
    // as they are, nothing written (a file to import from).
    static std::unique_ptr<DatabaseEngine> forFileToRead(const QString& path);
    // The engine of a server named as a libpq connection string ("host=... dbname=...")
    // or URI ("postgresql://user@host:port/dbname"). One that names no connect_timeout
    // gets ten seconds, and TCP keepalives and a user timeout unless it names its own, so
    // that a server that is down or goes silent is reported, never waited for. Throws
    // DbError (OpenFailed) when the text cannot be read.
    static std::unique_ptr<DatabaseEngine> forServer(const QString& server);

    // The libpq keyword/value pairs of a server named as a connection string or URI;
    // a password in it is dropped (it comes from ~/.pgpass, PGPASSWORD or setPassword()).
    // A key given twice keeps its last value. Throws DbError (OpenFailed).
    static QString serverConnectOptions(const QString& server);

    // True when `path` is an SQLite file that holds this program's tables.
    static bool isProgramDatabase(const QString& path, QString* why = nullptr);

    virtual ~DatabaseEngine();
    DatabaseEngine(const DatabaseEngine&) = delete;
    DatabaseEngine& operator=(const DatabaseEngine&) = delete;

    // A new engine on the same database, with a connection of its own (the password too).
    virtual std::unique_ptr<DatabaseEngine> another() const = 0;

    // --- Opening -----------------------------------------------------------------------
    // Opens the database and creates or upgrades its tables; throws DbError on failure
    // (DbError::Kind::PasswordRefused when a server wants a password it was not given).
    virtual void open() = 0;
    // Opens it unless it is open. A connection that broke (a server restarted) is opened
    // again outside a transaction; inside one the work is stopped with DbError, because
    // the server has rolled that transaction back.
    void ensureOpen();
    // Ends the connection; an open transaction is rolled back.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The file's path, or the server's connection options.
    virtual QString target() const = 0;
    // The server password typed by the user, kept in this process's memory only.
    void setPassword(const QString& password) { m_password = password; }
    const QString& password() const { return m_password; }

    // --- What this engine can do ----------------------------------------------------------
    // Several seats work on the database at once: rows another seat holds are waited
    // for (within the lock limit), and a seat's own file cannot be imported into it.
    virtual bool sharesSeats() const = 0;
    // The whole database is one file: a copy of it is a backup, and a backup file can be
    // put in its place (restore). Otherwise a backup is a dump made by the server's tool
    // and only the server's administrator restores it.
    virtual bool isSingleFile() const = 0;
    // The opening asks the user for a password when the server wants one.
    virtual bool asksPassword() const = 0;
    // The copy of the file kept before the last opening upgraded it to this program's
    // version; empty when no opening upgraded it (and on a server, which upgrades inside
    // its one transaction).
    virtual QString upgradeCopy() const { return {}; }
    // Other seats' changes (the file's: other programs' commits); nullptr where not heard.
    CatalogueWatch* watch() const { return m_watch.get(); }

    // --- Statements ----------------------------------------------------------------------
    // The rows of a query, each field as its text (NULL reads as an empty text), packed;
    // `columns` receives the column names when given, and `changed` the rows a statement
    // that gives no rows changed.
    std::shared_ptr<PackedTable> read(const QString& sql, const QVariantList& values = {},
                                      QStringList* columns = nullptr, int* changed = nullptr);
    // Runs a statement that writes; answers how many rows it changed.
    int execute(const QString& sql, const QVariantList& values = {});
    // Runs one statement once for every row of values, as one write: inside the caller's
    // transaction, or in one of its own. Answers how many rows each run changed, in order.
    std::vector<int> executeMany(const QString& sql, const std::vector<QVariantList>& rows);
    // The same for `rows` rows whose values `values` puts, row by row, into the one list it
    // is handed: a write of many rows need not hold all their values at once.
    using RowValues = std::function<void(size_t row, QVariantList& values)>;
    std::vector<int> executeMany(const QString& sql, size_t rows, const RowValues& values);

    // Rewrites many rows of one table in one write, each row found by its running number:
    // the row whose `keyColumn` is keys[i] and whose `matchColumn` still holds matches[i]
    // (in any letter case) gets the texts of entry i in `columns` (values holds them entry
    // by entry: entry i, column c at i * columns.size() + c). A number given twice keeps
    // its last values. Inside the caller's transaction or in one of its own.
    struct RowsUpdate {
        QString table;
        QString keyColumn;
        QString matchColumn;
        QStringList columns;
        std::vector<qint64> keys;
        QStringList matches;
        QStringList values;
    };
    // Answers the index of the first entry that found no such row (the row gone, or its
    // match changed), or -1 when every one found its row. The caller decides whether that
    // undoes the write (its transaction).
    qsizetype updateRows(const RowsUpdate& update);

    // Rewrites in one write every row of `table` that `where` selects (its `?` bound to
    // `values`): `rewrite` gets the row's key and the texts of its `readColumns` and puts
    // the new texts
    // of `writeColumns` in `written` (already sized), or answers false to leave that row as
    // it was. Inside the caller's transaction or in one of its own; no other seat changes
    // the rows between their read and their write. `keyColumn` and `matchColumn` find a
    // row again where the engine reads the rows before it writes them. `rewrite` must not
    // use the engine.
    struct RowsRewrite {
        QString table;
        QString keyColumn;
        QString matchColumn;
        QStringList readColumns;
        QStringList writeColumns;
        QString where;
        QVariantList values;
        std::function<bool(qint64 key, const QStringList& read, QStringList& written)> rewrite;
    };
    // Answers how many rows were rewritten.
    qsizetype rewriteRows(const RowsRewrite& rewrite);

    // --- Transactions --------------------------------------------------------------------
    // Nestable: the outermost begin starts a transaction (on the file one that takes the
    // write lock at once), inner ones set savepoints. Commit and rollback undo one level.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // --- The SQL that differs ------------------------------------------------------------
    // A condition: `column` equals the bound text, in any letter case.
    virtual QString sameTextIgnoringCase(const QString& column) const = 0;
    // A condition: `column` holds the bound LIKE pattern (escaped with "\\"), in any
    // letter case.
    virtual QString likeIgnoringCase(const QString& column) const = 0;
    // A condition: the cell in `column` names the material bound as "name)" (the text
    // after the cell's first "(").
    virtual QString cellNamesMaterial(const QString& column) const = 0;
    // An ORDER BY for the order rows were added to `table` (its 序号 column, or the
    // file's own row number).
    virtual QString addingOrder() const = 0;
    // Appended to a SELECT whose rows are to be rewritten from what was read: they stay
    // locked until the transaction ends (the file's transactions lock the whole file).
    virtual QString lockingRows() const = 0;
    // The statement limit in force, in seconds (0: none).
    virtual double statementLimit() const { return 0; }

    // Stops the statement running on this engine's connection, from any thread (a cancel
    // button while a worker writes); it then fails with DbError. Nothing where there is
    // nothing to stop.
    virtual void cancelRunningStatement() {}

protected:
    DatabaseEngine();

    // What each engine does with one statement; both see the connection open.
    virtual std::shared_ptr<PackedTable> readRows(const QString& sql, const QVariantList& values,
                                                  QStringList* columns, int* changed) = 0;
    virtual int executeOne(const QString& sql, const QVariantList& values) = 0;
    virtual std::vector<int> executeRows(const QString& sql, size_t rows,
                                         const RowValues& values) = 0;
    // The engine's own way of updateRows (inside a transaction, the update not empty).
    virtual qsizetype updateManyRows(const RowsUpdate& update) = 0;
    // The engine's own way of rewriteRows (inside a transaction). This one reads the rows
    // (locked where the engine locks rows), rewrites them here and writes them with
    // updateManyRows.
    virtual qsizetype rewriteManyRows(const RowsRewrite& rewrite);
    // Runs a statement of transaction control (BEGIN, SAVEPOINT ..., COMMIT).
    virtual void control(const QString& sql) = 0;
    // The statement that starts the outermost transaction.
    virtual QString beginStatement() const { return QStringLiteral("BEGIN"); }
    // Called by ensureOpen() when the connection was open once and broke.
    virtual void connectionBroke() {}
    // True once open() succeeded, until close().
    virtual bool wasOpened() const = 0;
    // The longer limit of LongStatements on (true) or back to the usual one (false).
    virtual void useLongStatements(bool) {}

    void resetDepth() { m_depth = 0; }
    // A table for a query's rows, in the memory of a large one read before where there is.
    std::shared_ptr<PackedTable> newTable(int columns) const {
        return std::make_shared<PackedTable>(columns, m_tableMemory);
    }
    std::unique_ptr<CatalogueWatch> m_watch;

private:
    friend class LongStatements;
    QString m_password;
    int m_depth = 0;
    std::shared_ptr<PackedTable::Recycler> m_tableMemory =
        std::make_shared<PackedTable::Recycler>();
};

// Transaction makes a block all-or-nothing: it begins on construction and rolls back on
// destruction unless commit() was called.
class Transaction {
public:
    explicit Transaction(DatabaseEngine& engine);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    DatabaseEngine& m_engine;
    bool m_done = false;
};

// LongStatements marks the statements of the current transaction as passes over much of
// the catalogue, until it goes out of scope: on a server they get the longer limit
// (ServerLimits::longStatementSeconds) until then or the transaction's end; on the file
// the pages one of them reads stay in memory for the next. Nothing happens outside a
// transaction.
class LongStatements {
public:
    explicit LongStatements(DatabaseEngine& engine);
    ~LongStatements();
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;

private:
    DatabaseEngine& m_engine;
    bool m_changed = false;
};
