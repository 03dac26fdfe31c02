#pragma once

#include <QString>
#include <stdexcept>

// DbError is how the data-access component reports a failure: the file cannot be
// opened or written, the disk is full, a rule of the database (such as a unique
// model) is violated, or a statement is wrong. `message()` is a Chinese sentence a
// window can show as it stands; `detail()` is the database's own text. Nothing in
// the component swallows an error or reports it as success.
class DbError : public std::runtime_error {
public:
    // Changed: the row was changed elsewhere (another seat, a price change) since it was
    // read, and the change asked for was not stored. PasswordRefused: the server wants a
    // password and none was given, or it refused the one given (a seat then asks for it).
    // TimedOut: a server did not answer within the limit set for it, or another seat held
    // the rows longer than the lock limit; the statement was cancelled and its transaction
    // rolled back. Unlike Busy (two seats' transactions waiting on each other) it is not
    // worth trying again at once.
    enum class Kind {
        OpenFailed,
        PasswordRefused,
        NotADatabase,
        Constraint,
        DiskFull,
        ReadOnly,
        Busy,
        TimedOut,
        Changed,
        Other
    };

    DbError(Kind kind, QString message, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // message() and, when there is one, the detail on a second line.
    QString fullText() const;

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
};
