#pragma once

#include "core/dataaccess/dberror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Turns a failed statement of the database into the DbError a window can show.
[[noreturn]] void ThrowSqlError(const QSqlError& error, const QString& action = {});

// A value as it is bound: a null text is bound as an empty text, never as NULL,
// since every value of the program's tables is text.
QVariant BindableValue(const QVariant& value);

// The same for an error code and message of the SQLite library itself.
[[noreturn]] void ThrowSqliteError(int code, const QString& message, const QString& action = {});

// The same for a PostgreSQL server's SQLSTATE ("23505" a unique violation is a
// Constraint, "53100" DiskFull, "25006" ReadOnly, class 40 Busy, a lock waited for
// longer than the lock limit ("55P03") and a statement cancelled at the statement limit
// ("57014") TimedOut, with a message that says so and what to do; a connection lost
// (class 08, the server shutting down or restarting) as ThrowConnectionLost, other
// connection failures OpenFailed; "42501", a user without rights on the tables, is
// ReadOnly with a message that sends the user to the database administrator).
[[noreturn]] void ThrowServerError(const QString& state, const QString& detail,
                                   const QString& action = {});

// The connection to the server broke while a statement ran (the server restarted or was
// stopped, the network went away): OpenFailed, with the message that the work was not
// done and nothing was changed. The server rolls back what the connection had begun.
[[noreturn]] void ThrowConnectionLost(const QString& detail, const QString& action = {});
// True for the SQLSTATEs of a connection ended by the server or the network.
bool IsConnectionLostState(const QString& state);

// Prepares and runs `sql` with `values` bound in order; throws DbError on failure.
void ExecOrThrow(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
// Runs an already prepared query; throws DbError on failure.
void ExecPreparedOrThrow(QSqlQuery& query);
