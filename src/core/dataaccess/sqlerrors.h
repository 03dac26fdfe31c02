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
// ("57014") TimedOut, with a message that says so and what to do; connection failures
// OpenFailed; "42501", a user without rights on the tables, is ReadOnly with a message
// that sends the user to the database administrator).
[[noreturn]] void ThrowServerError(const QString& state, const QString& detail,
                                   const QString& action = {});

// Prepares and runs `sql` with `values` bound in order; throws DbError on failure.
void ExecOrThrow(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
// Runs an already prepared query; throws DbError on failure.
void ExecPreparedOrThrow(QSqlQuery& query);

// True when the server refused a connection for want of a password or for a wrong one
// (libpq's "no password supplied", "password authentication failed"): `detail` is the
// DbError's detail of the failed opening.
bool IsServerPasswordError(const QString& detail);
