#pragma once

#include <QString>

// DatabaseBackup copies the program's database file out and back in. A backup is a
// consistent, complete snapshot of the live database (SQLite's VACUUM INTO), written
// to a temporary file beside the chosen name and renamed over it only once it is
// whole, so a failed copy never leaves a half-written file under that name. A
// restore accepts only a file that is a database of this program; it keeps the
// current file as a safety copy beside it, closes the connection, puts the chosen
// file in place byte for byte and opens it again, and it puts the safety copy back
// when the restored file does not open. Nothing is done while a transaction is open.
// Every operation answers true or false; errorText() then says why, in Chinese.
// On a database server (Database::onServer()) both are refused: that is the server
// administrator's work (pg_dump / pg_restore).
class DatabaseBackup {
public:
    // Works on AppFolders::databasePath().
    DatabaseBackup();

    // Writes a snapshot of the open database to `target`, replacing a file of that name.
    bool backupTo(const QString& target);

    // Replaces the database by the program database `source`. On success
    // safetyCopyPath() names the copy of the database as it was before.
    bool restoreFrom(const QString& source);

    // Writes a snapshot of the database beside it, named after `occasion` (ASCII,
    // such as "before-reset") and the current time; answers its path, or an empty
    // text when it could not be written.
    QString writeSafetyCopy(const QString& occasion);

    QString errorText() const { return m_error; }
    QString safetyCopyPath() const { return m_safetyCopy; }

    // A free name beside the database for a copy made on `occasion`.
    static QString safetyCopyName(const QString& occasion);

private:
    bool fail(const QString& why);

    QString m_databasePath;
    QString m_error;
    QString m_safetyCopy;
};
