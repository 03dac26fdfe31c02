#pragma once

#include <QSqlDatabase>

// The tables of the program's database and their migration from older versions.
namespace Schema {
// Creates missing tables and indexes and brings an older file up to the current
// version; throws DbError when the file is of a newer version or cannot be written.
void ensure(QSqlDatabase db);

inline constexpr const char16_t* AccountTable = u"系统帐户";
} // namespace Schema
