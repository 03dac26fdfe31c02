#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <utility>

// The tables of the program's database and their migration from older versions.
namespace Schema {
// Creates missing tables and indexes and brings an older file up to the current
// version; throws DbError when the file is of a newer version or cannot be written.
void ensure(QSqlDatabase db);

// Every table of the current version with its columns in order: what a file must hold
// to be taken as a database of this program (a restore checks it).
const QList<std::pair<QString, QStringList>>& Tables();

inline constexpr const char16_t* AccountTable = u"系统帐户";
} // namespace Schema
