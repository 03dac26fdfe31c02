#pragma once

// The functions the fuzzers drive, shared by the fuzz targets (libFuzzer, clang with
// the address and undefined-behaviour sanitizers) and by the replay of the kept inputs
// that every test run makes (fuzz_replay, built by the normal build).

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace FuzzTargets {

enum class Target {
    Csv,  // the CSV reader
    Xlsx, // the .xlsx reader
    Xls,  // the .xls reader
    Plan, // whatever the file is: its tables read, their columns guessed and planned
};

std::optional<Target> targetNamed(const QString& name); // "csv", "xlsx", "xls", "plan"
QString targetName(Target target);

// Reads the bytes as a file through WorkbookReader (a refusal, ExchangeError, is an
// answer like any other) and checks what every table read must be: cells within a
// sheet's bounds, texts no longer than a cell holds, rows in order, the header texts of a
// row alike when read at once and one by one, a plan whose counts add up. A table that
// breaks one of these aborts the program, naming what was broken.
void run(Target target, const uint8_t* data, size_t size);

} // namespace FuzzTargets
