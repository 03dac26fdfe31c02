#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <libpq-fe.h>
#include <vector>

// ServerQuery runs one statement straight through libpq on the shared server
// connection (the handle under Qt's driver), for the reads and writes of many rows
// where going value by value through QSqlQuery costs most of the time. Parameters are
// always sent apart from the text ($1, $2, ... in the statement), never pasted into it.
// A failure throws the same DbError as the statement run through Qt would.
class ServerQuery {
public:
    // Runs `sql` with `params` as text values ($1 ... $n; a null QByteArray is SQL NULL);
    // without parameters the text may hold several statements, the last one's result is
    // kept.
    ServerQuery(const QByteArray& sql, const std::vector<QByteArray>& params = {});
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

    // The libpq handle of the shared connection; throws DbError when there is none.
    static PGconn* connection();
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
