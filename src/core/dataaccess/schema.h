#pragma once

#include <QList>
#include <QStringList>
#include <utility>

class DatabaseEngine;

// The tables of the program's database, as both engines hold them. Each engine creates
// them in its own words and keeps its own schema version (sqliteengine.cpp,
// serverengine.cpp); what is the same on both is here.
namespace Schema {
// Every table of the file's schema version `version` (1: the catalogue, the notes and the
// account; 2: also the quotation archive; 3: also the price history, and the metal prices
// a quotation was priced on; 4: also the construction rules) with its columns in order: what a file of that
// version must hold to be taken as a database of this program (a restore checks it; an
// older file is upgraded when it is opened). Without a version: the current one.
QList<std::pair<QString, QStringList>> tables(int version = 0);

// The quotation archive's tables, with their columns in the order both engines create
// them:
//   报价客户      one row per recipient company quoted (its name as first stored, and its
//                 search key: searchKey() of the name), so that a search for part of a
//                 name reads this narrow table and finds the quotations through an index;
//   报价单        one row per stored quotation (number, revision and what it revises, the
//                 day and time, who stored it, sender, recipient, validity, lines, total);
//   报价明细      its lines, keyed by quotation and line number, with the model's search
//                 key indexed so that a search by model reads the index only;
//   报价单号计数  the running numbers: one row per day ("BJ20261216") and one per
//                 quotation that has revisions, counted up in the storing transaction.
// 报价单's last column, 金属价格 (the metal prices the quotation was priced on,
// MetalPrices::storedText), came with the price history; `withMetals` false leaves it out
// (the archive as it was before).
QList<std::pair<QString, QStringList>> archiveTables(bool withMetals = true);
// The statement that adds 金属价格 to an archive from before it, in the engine's words
// (`ifNotExists` where the engine can say so).
QString metalPricesColumn(bool ifNotExists);

// The price history's tables, with their columns in the order both engines create them:
//   调价记录  one row per change of a material (a price change, a rename, an add, a delete,
//             an undo): when, by whom, the kind, the name and price before and after, how
//             many products were repriced, and for an undo the change it undid;
//   调价明细  per product a change repriced: its number and model, the cell of the
//             material's kind and the unit price before and after, so that the change can
//             be undone exactly.
QList<std::pair<QString, QStringList>> historyTables();

// The CREATE statements of the history's tables in the engine's words (as for the archive).
QStringList historyStatements(const QString& keyType, const QString& detailTableSuffix);

// The construction rules' tables (version 4 of the file, 5 of the server), each with its
// columns in order: 序号 (the rows' order), then the fields as ConstructionRuleStore
// describes them. All fields are texts: numbers are kept exactly as written.
QList<std::pair<QString, QStringList>> ruleTables();
// Their CREATE statements, the same on both engines.
QStringList ruleStatements();
// Fills the empty rule tables with ConstructionRules::standard(), inside the
// caller's transaction: done once, when the tables are made (a new database or the upgrade
// that adds them), so that the rows a company edits or empties stay as it left them.
void seedRuleTables(DatabaseEngine& engine);

// The CREATE TABLE of 产品表, its running key 序号 of the engine's type `keyType`, the
// model, the eight kind columns, the profit rate and the unit price.
QString productsTable(const QString& keyType);

// The CREATE statements of the archive's tables and indexes, in the engine's words:
// `keyType` the running key of 报价客户 and 报价单, `byteOrderText` a text type whose
// order is the byte order of its UTF-8 (numbers and search keys are found by range),
// `linesTableSuffix` what follows the lines table's definition.
QStringList archiveStatements(const QString& keyType, const QString& byteOrderText,
                              const QString& linesTableSuffix);

// Stores the first account (name and password both the initial ones) when there is none.
void addFirstAccount(DatabaseEngine& engine);

inline constexpr const char16_t* AccountTable = u"系统帐户";
} // namespace Schema
