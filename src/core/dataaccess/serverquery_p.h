#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <libpq-fe.h>
#include <vector>

// Waiting for the server. Every statement is sent without waiting (the connection is
// in libpq's nonblocking mode) and its answer awaited here, never longer than the
// statement limit the server keeps plus a few seconds: a server whose process is
// stopped, or a network that drops what it carries without a word, keeps no limit of
// its own. At the deadline the statement is cancelled; when even the cancel brings no
// answer the connection is cut (the server rolls back what was not committed once it
// runs again) and the wait throws DbError (Kind::TimedOut) saying the server does not
// answer. With no statement limit (0) it waits as long as the server takes.
namespace ServerWait {
// Seconds past the statement limit before the seat gives up on the server, and how long
// the cancel then has to be answered.
constexpr int GraceMilliseconds = 5000;
constexpr int CancelMilliseconds = 3000;

// What the seat does not know when the server stops answering: a COMMIT sent may still
// be carried out when the server runs again.
enum class Outcome { NotDone, Unknown };

// The next result of what was sent on `conn` (nullptr when the statement's results are
// all read), after sending what libpq still holds. Throws as above.
PGresult* next(PGconn* conn, double statementLimit, Outcome outcome = Outcome::NotDone);
// Sends what libpq still holds (a pipeline's statements), within the same deadline.
void flush(PGconn* conn, double statementLimit);
// Every result of the statement(s) sent, the last one kept (the first error, if any).
PGresult* last(PGconn* conn, double statementLimit, Outcome outcome = Outcome::NotDone);
} // namespace ServerWait

// ServerQuery runs one statement straight through libpq on a server connection.
// Parameters are always sent apart from the text ($1, $2, ... in the statement), never
// pasted into it. A failure throws DbError (throwServerError).
class ServerQuery {
public:
    // Several: without parameters the text may hold several statements, the last one's
    // result is kept. One: the text is one statement; the server refuses more.
    enum class Statements { Several, One };

    // Runs `sql` with `params` as text values ($1 ... $n; a null QByteArray is SQL NULL).
    // A connection lost meanwhile throws throwConnectionLost's error.
    // `statementLimit` (seconds, 0: none) words the message of a statement timed out.
    ServerQuery(PGconn* conn, const QByteArray& sql, const std::vector<QByteArray>& params = {},
                Statements statements = Statements::Several, double statementLimit = 0);
    ~ServerQuery();
    ServerQuery(const ServerQuery&) = delete;
    ServerQuery& operator=(const ServerQuery&) = delete;

    PGresult* result() const { return m_result; }
    bool hasRows() const { return PQresultStatus(m_result) == PGRES_TUPLES_OK; }
    int rows() const { return PQntuples(m_result); }
    int columns() const { return PQnfields(m_result); }
    const char* value(int row, int column) const { return PQgetvalue(m_result, row, column); }
    int length(int row, int column) const { return PQgetlength(m_result, row, column); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }
    QString text(int row, int column) const;
    qint64 int64(int row, int column) const;
    // Rows changed by an insert, update or delete.
    int rowsAffected() const;

    // A text array literal ({"a","b"}) of `values`, for one $n::text[] parameter.
    static QByteArray textArray(const QStringList& values);
    // A bigint array literal ({1,2,3}).
    static QByteArray int64Array(const std::vector<qint64>& values);
    // `sql` with its "?" placeholders outside quotes, identifiers and comments numbered
    // "$1", "$2", ... in order; `count` receives how many there are.
    static QString numberPlaceholders(const QString& sql, int* count = nullptr);

private:
    PGresult* m_result = nullptr;
};

// ServerProbe is one connection attempt through libpq. It tells why a server refuses a
// seat in libpq's own terms (a password wanted and none given, or the one given refused:
// SQLSTATE 28P01), whatever the language of the server's messages, and it can be stepped
// on without waiting (a seat that reconnects by itself while its windows go on). The
// server engine takes the connection once it is made (take()); otherwise it is closed
// again when the probe goes.
class ServerProbe {
public:
    enum class State { Pending, Connected, Failed };

    // Starts connecting to `options` (libpq keyword/value pairs) with `password` (empty:
    // from ~/.pgpass or PGPASSWORD).
    ServerProbe(const QString& options, const QString& password);
    ~ServerProbe();
    ServerProbe(const ServerProbe&) = delete;
    ServerProbe& operator=(const ServerProbe&) = delete;

    // Goes on as far as it can without waiting.
    State step();
    // Goes on until connected or failed; Failed when `milliseconds` pass first (-1: no
    // limit).
    State wait(int milliseconds);
    State state() const { return m_state; }
    // After Connected: the connection, now the caller's to finish (PQfinish).
    PGconn* take();

    // After Failed: the server asked for a password and none was there, or refused the
    // one given.
    bool passwordRefused() const;
    // After Failed: the SQLSTATE of the server's refusal, empty when the server gave none
    // (it was not reached).
    const QString& sqlState() const { return m_sqlState; }
    // libpq's message of the failure.
    const QString& errorText() const { return m_error; }

private:
    void fail();

    PGconn* m_conn = nullptr;
    State m_state = State::Pending;
    int m_polling = 0; // the last PostgresPollingStatusType
    QString m_sqlState;
    QString m_error;
};
