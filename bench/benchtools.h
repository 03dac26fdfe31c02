#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Helpers shared by the benchmarks: the baselines (the sqlite3 command-line tool, and the
// same work through SQLite's C interface, the limit a store can reach), writing a script
// file, and the median of repeated measurements.

// Runs `sqlite3 db < script` and returns the wall time in seconds (the tool's start
// included); ends the benchmark when the tool fails.
double RunSqliteCli(const QString& db, const QString& script);
void WriteTextFile(const QString& path, const QString& text);
double Median(std::vector<double> values);
// The peak resident memory of this process so far (VmHWM), in KiB; -1 when unknown.
long PeakMemoryKb();

// The limits a store is measured against: the same work through SQLite's C interface
// alone, on a file kept as the program keeps its own (rollback journal, full sync). Each
// answers the seconds it took, the file's opening excluded.
//
// Every row of `sql` stepped, each field read as text.
double CApiStepAll(const QString& db, const QString& sql, qint64* rows = nullptr);
// `rows` inserted by one prepared statement with `columns` text values each, bound one row
// at a time, in one transaction.
double CApiInsert(const QString& db, const QString& insertSql,
                  const std::vector<QStringList>& rows);
// One statement run once in one transaction (an UPDATE that rewrites many rows).
double CApiExecute(const QString& db, const QString& sql);
