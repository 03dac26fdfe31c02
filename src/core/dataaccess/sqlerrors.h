#pragma once

#include "core/dataaccess/dberror.h"

#include <QString>

// Turns a failed statement into the DbError a window can show: for an error code and
// message of the SQLite library.
[[noreturn]] void throwSqliteError(int code, const QString& message, const QString& action = {});

// The same for a PostgreSQL server's SQLSTATE ("23505" a unique violation is a
// Constraint, "53100" DiskFull, "25006" ReadOnly, class 40 Busy, a lock waited for
// longer than the lock limit ("55P03") and a statement cancelled at the statement limit
// ("57014") TimedOut, with a message that says so and what to do; a connection lost
// (class 08, the server shutting down or restarting) as throwConnectionLost, other
// connection failures OpenFailed; "42501", a user without rights on the tables, is
// ReadOnly with a message that sends the user to the database administrator).
// `statementLimit` (seconds, 0: none) is the limit the message of a timeout names.
[[noreturn]] void throwServerError(const QString& state, const QString& detail,
                                   const QString& action = {}, double statementLimit = 0);

// The connection to the server broke while a statement ran (the server restarted or was
// stopped, the network went away): OpenFailed, with the message that the work was not
// done and nothing was changed. The server rolls back what the connection had begun.
[[noreturn]] void throwConnectionLost(const QString& detail, const QString& action = {});
// True for the SQLSTATEs of a connection ended by the server or the network.
bool isConnectionLostState(const QString& state);
