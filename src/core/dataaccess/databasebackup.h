#pragma once

#include <QObject>
#include <QString>
#include <memory>

class DatabaseEngine;
class QProcess;
class QTemporaryFile;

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
// On a database server (an engine that is not one file) a backup is the server's own dump:
// pg_dump in its custom format (-Fc), run with an argument list (no shell) and the
// connection options of the open database; a password typed at login reaches it only
// through its environment (PGPASSWORD), never its command line. It is written beside
// the chosen name and renamed over it only when pg_dump succeeded; a missing pg_dump,
// a failure or a pg_dump older than the server is reported with pg_dump's reason.
// A restore is refused there with what to do instead (serverRestoreAdvice()). A window
// runs that dump through ServerDump, which does not wait for pg_dump and can stop it.
class DatabaseBackup {
public:
    // Works on AppFolders::databasePath() or on the open server.
    explicit DatabaseBackup(DatabaseEngine& engine);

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

    DatabaseEngine& m_engine;
    QString m_databasePath;
    QString m_error;
    QString m_safetyCopy;
};

// ServerDump is the backup of the open server (pg_dump, as DatabaseBackup describes it)
// run without waiting for it, so that a window goes on drawing and can stop it: start()
// answers at once and finished() comes when the file is in place, when pg_dump failed, or
// after cancel(). pg_dump writes a file beside the target, which is renamed over the
// target only when pg_dump ended with success; otherwise it is removed, so the file of
// that name keeps what it held before. Works in the thread that made it.
class ServerDump : public QObject {
    Q_OBJECT

public:
    explicit ServerDump(DatabaseEngine& engine, QObject* parent = nullptr);
    // A dump still running is cancelled.
    ~ServerDump() override;

    // Starts pg_dump into `target` (the server and password of the calling thread's
    // connection); false, with errorText(), when it could not start: finished() then
    // never comes.
    bool start(const QString& target);
    // Ends pg_dump, removes what it wrote, and leaves the target as it was; finished(false)
    // follows. Nothing when nothing runs.
    void cancel();
    // Waits for the end of a dump (for a caller without an event loop); answers whether
    // the file is in place.
    bool waitForFinished();

    bool isRunning() const;
    bool wasCancelled() const { return m_cancelled; }
    // Why the dump failed, in Chinese; empty after a success.
    QString errorText() const { return m_error; }

signals:
    void finished(bool ok);

private:
    void conclude();
    bool fail(const QString& why);

    DatabaseEngine& m_engine;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryFile> m_part;
    QString m_target;
    QString m_error;
    bool m_cancelled = false;
    bool m_done = false;
};
