#pragma once

#include <QString>
#include <vector>

// Helpers shared by the benchmarks: the baseline run of the sqlite3 command-line tool,
// writing a script file, and the median of repeated measurements.

// Runs `sqlite3 db < script` and returns the wall time in seconds (the tool's start
// included); ends the benchmark when the tool fails.
double RunSqliteCli(const QString& db, const QString& script);
void WriteTextFile(const QString& path, const QString& text);
double Median(std::vector<double> values);
// The peak resident memory of this process so far (VmHWM), in KiB; -1 when unknown.
long PeakMemoryKb();
