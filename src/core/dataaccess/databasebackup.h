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
//
// On a database server (Database::onServer()) a backup is the server's own dump:
// pg_dump in its custom format (-Fc), run with an argument list (no shell) and the
// connection options of the open database; a password typed at login reaches it only
// through its environment (PGPASSWORD), never its command line. It is written beside
// the chosen name and renamed over it only when pg_dump succeeded; a missing pg_dump,
// a failure or a pg_dump older than the server is reported with pg_dump's reason.
// A restore is refused there with what to do instead (serverRestoreAdvice()).
class DatabaseBackup {
public:
    // Works on AppFolders::databasePath() or on the open server.
    DatabaseBackup();

    // What a restore on a server takes, said to the user instead of a restore.
    static QString serverRestoreAdvice();

    // The pg_dump to run for a backup on a server; by default the one named by the
    // environment variable KESTROVA_PG_DUMP, else the one on PATH. Empty: the default.
    static void setDumpProgram(const QString& program);
    static QString dumpProgram();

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
    bool dumpServerTo(const QString& target);

    QString m_databasePath;
    QString m_error;
    QString m_safetyCopy;
};
