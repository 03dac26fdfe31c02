#pragma once

#include <QList>
#include <QStringList>
#include <utility>

class DatabaseEngine;

// The tables of the program's database, as both engines hold them. Each engine creates
// them in its own words and keeps its own schema version (sqliteengine.cpp,
// serverengine.cpp); what is the same on both is here.
namespace Schema {
// Every table of the current version with its columns in order: what a file must hold
// to be taken as a database of this program (a restore checks it).
const QList<std::pair<QString, QStringList>>& tables();

// The CREATE TABLE of 产品表, its running key 序号 of the engine's type `keyType`, the
// model, the eight kind columns, the profit rate and the unit price.
QString productsTable(const QString& keyType);

// Stores the first account (name and password both the initial ones) when there is none.
void addFirstAccount(DatabaseEngine& engine);

inline constexpr const char16_t* AccountTable = u"系统帐户";
} // namespace Schema
