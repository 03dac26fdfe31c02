/*
 * Baselines and helpers for the benchmarks. The command-line baseline times a whole script run as
 * a child process. The C-interface helpers open the file with the program's journal and sync
 * settings, start the clock only after opening, and stop it before closing. Any failure prints a
 * message and ends the process with exit code 1, so timings are printed only from runs that
 * completed.
 */
#include "benchtools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

// The clock starts before the process does, so the tool's start-up and its parsing of the whole
// script count toward the time; output goes to the null device, so result rows are not collected.
double RunSqliteCli(const QString& db, const QString& script) {
    QProcess p;
    p.setStandardInputFile(script);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {db});
    // A timeout of -1 waits as long as the tool runs; a tool that could not be started also lands
    // here.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e9;
}

void WriteTextFile(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write(text.toUtf8());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // No averaging: after sorting, the element at index size/2 is taken, so for four values it is
    // the third smallest, the upper of the two middle ones.
    return values[values.size() / 2];
}

long PeakMemoryKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmHWM:   12345 kB": mid(6) drops the label, trimming and the first
    // space-separated field leave "12345", returned as 12345.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}


namespace {
sqlite3* openLikeTheProgram(const QString& db) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(db));
        std::exit(1);
    }
    sqlite3_exec(handle, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr,
                 nullptr, nullptr);
    return handle;
}

// Ends the run with SQLite's last error message whenever a result code differs from the one
// expected.
void check(sqlite3* handle, int rc, int wanted) {
    if (rc != wanted) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(handle));
        std::exit(1);
    }
}
} // namespace

double CApiStepAll(const QString& db, const QString& sql, qint64* rows) {
    sqlite3* handle = openLikeTheProgram(db);
    const QByteArray text = sql.toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* stmt = nullptr;
    check(handle, sqlite3_prepare_v2(handle, text.constData(), -1, &stmt, nullptr), SQLITE_OK);
    const int columns = sqlite3_column_count(stmt);
    qint64 n = 0;
    size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Asking for the text first makes SQLite convert each field to text, so the byte count
            // that follows measures the text form.
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        ++n;
    }
    check(handle, rc, SQLITE_DONE);
    sqlite3_finalize(stmt);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(handle);
    // The row count is written only when the caller passed a place for it.
    if (rows)
        *rows = n;
    return seconds;
}

double CApiInsert(const QString& db, const QString& insertSql,
                  const std::vector<QStringList>& rows) {
    sqlite3* handle = openLikeTheProgram(db);
    const QByteArray text = insertSql.toUtf8();
    QElapsedTimer t;
    t.start();
    // BEGIN IMMEDIATE takes the write lock at once, and every row commits together at the end.
    check(handle, sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    check(handle, sqlite3_prepare_v2(handle, text.constData(), -1, &stmt, nullptr), SQLITE_OK);
    for (const QStringList& row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            const QByteArray value = row[c].toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because `value` is
            // destroyed at the end of each turn of the loop.
            sqlite3_bind_text(stmt, c + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        check(handle, sqlite3_step(stmt), SQLITE_DONE);
        // Resetting makes the same prepared statement ready for the next row; the next row's
        // bindings replace these.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    check(handle, sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(handle);
    return seconds;
}

double CApiExecute(const QString& db, const QString& sql) {
    sqlite3* handle = openLikeTheProgram(db);
    const QByteArray text = sql.toUtf8();
    QElapsedTimer t;
    t.start();
    check(handle, sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    check(handle, sqlite3_exec(handle, text.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    check(handle, sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(handle);
    return seconds;
}
