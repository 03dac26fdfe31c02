#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

struct sqlite3;

// Database is the one place that opens "house.vdp". It holds a single SQLite
// connection shared by every DbConnection, ProductStore, AccountStore and DataReset
// object, creates the tables on first open and migrates older files (the schema
// version is PRAGMA user_version). The file is kept in rollback-journal mode with
// full synchronisation, so it stays one self-contained file and a crash leaves
// either the whole of a transaction or none of it.
//
// Instead of the file, the program can work on a PostgreSQL server (QPSQL): the
// setting Database/Server of kestrova.ini, the option --server or the environment
// variable KESTROVA_SERVER names it (see AppFolders::server()). The tables are the
// same; the schema version is then the one row of the table 数据库版本, and the
// password comes from ~/.pgpass or PGPASSWORD, or from setServerPassword() (typed at
// login, kept in memory only), never from the settings.
//
// Restore closes the connection, replaces the file and opens it again; objects that
// hold no open record set keep working, because they ask for the connection anew.
class Database {
public:
    static constexpr int SchemaVersion = 1;
    // A server's schema version (the one row of 数据库版本): 1 the tables, 2 the
    // announcement of catalogue changes to the other seats (see CatalogueWatch).
    static constexpr int ServerSchemaVersion = 2;

    enum class Engine { Sqlite, Server };

    // Opens the database and creates its tables if needed; throws DbError on failure.
    // For Engine::Sqlite `target` is the file's path (created if missing); for
    // Engine::Server it is a libpq connection string ("host=... dbname=...") or URI
    // ("postgresql://user@host:port/dbname"); one that names no connect_timeout gets ten
    // seconds, so that a server that is down or unreachable is reported, never waited for,
    // and TCP keepalives and a TCP user timeout unless it names its own, so that a server
    // or network that goes silent ends the connection within about a minute. The session
    // then gets the limits of serverLimits().
    // A server that wants a password and has none, or refuses the one given, throws
    // DbError::Kind::PasswordRefused (as libpq tells it, in any language of the server).
    static void open(const QString& target, Engine engine = Engine::Sqlite);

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
    // The statement limit in force on this thread's server connection, in seconds (0: none).
    static double statementLimit();
    // Opens the configured server (AppFolders::server()) or else the default file
    // (AppFolders::databasePath()) if nothing is open yet.
    static void ensureOpen();
    // The engine of the open connection; when nothing is open, the engine ensureOpen()
    // would open.
    static Engine engine();
    static bool onServer() { return engine() == Engine::Server; }

    // The libpq keyword/value pairs of a server named as a connection string or URI;
    // a password in it is dropped (it comes from ~/.pgpass or PGPASSWORD). A key given
    // twice keeps its last value. Throws DbError (OpenFailed) when it cannot be read.
    static QString serverConnectOptions(const QString& server);
    // The server password typed by the user, used by every later opening of a server;
    // kept in this process's memory only (empty: libpq's ~/.pgpass or PGPASSWORD).
    static void setServerPassword(const QString& password);
    static QString serverPassword();
    static void close();
    static bool isOpen();
    // The file's path, or the server as it was named.
    static QString path();

    // The shared connection, opened on demand; throws DbError when it cannot be opened.
    static QSqlDatabase connection();

    // True when `path` is an SQLite file that holds this program's tables.
    static bool isProgramDatabase(const QString& path, QString* why = nullptr);

    // The SQLite handle of the shared connection, for the few statements that run
    // through SQLite directly (reading packed rows, batch writes, snapshots); throws
    // DbError when no connection is available.
    static sqlite3* nativeHandle();

    // Transactions, nestable: the outermost begin starts a transaction, inner ones
    // set savepoints. Commit and rollback undo one level. Throws DbError on failure.
    static void begin();
    static void commit();
    static void rollback();
    static int transactionDepth();

    // A statement prepared once on the shared connection and kept until the
    // connection closes. Bind by position (bindValue(0, ...)) before each exec.
    static QSqlQuery& prepared(const QString& sql);
};

// LongStatements gives the statements of the current transaction on a server the longer
// limit (Database::ServerLimits::longStatementSeconds) until it goes out of scope or the
// transaction ends, for a change that reads and writes much of the catalogue in one
// statement; the lock limit stays as it is. Nothing happens on the file or outside a
// transaction. Throws DbError when the server refuses it.
class LongStatements {
public:
    LongStatements();
    ~LongStatements();
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;

private:
    double m_before = -1; // the limit before, or -1 when nothing was changed
};

// Transaction makes a block all-or-nothing: it begins on construction and rolls
// back on destruction unless commit() was called.
class Transaction {
public:
    Transaction();
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    bool m_done = false;
};
