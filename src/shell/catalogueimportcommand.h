#pragma once

#include <QString>
#include <QStringList>

class DatabaseEngine;
class QTextStream;

// The command line's import of products and materials from a workbook or CSV file,
// without windows:
//
//     kestrova --import-catalogue FILE [--replace] [--file-prices] [--no-new-materials]
//              [--encoding=UTF-8|GBK] [--check]
//
// (also --import-catalogue=FILE). It reads every sheet of the file, takes the tables whose
// headers name products or a price list (ExchangeLayout), prints what it found (format,
// encoding, columns) and the report of every table (ImportPlan), and stores the rows in
// one transaction into the database of the settings (the data file, or the server named
// by --server, KESTROVA_SERVER or the settings), printing the progress and the outcome.
// --replace replaces the models the catalogue holds (and reprices its materials) instead
// of skipping them; --file-prices keeps the file's unit price where it disagrees with the
// cost formulas; --no-new-materials leaves out the materials the products name but the
// price list lacks; --check prints the report and writes nothing.
//
// Exit code: 0 when the rows were stored (or, with --check, the file was read), 1 when the
// import was refused or failed (the file unreadable, nothing to import; nothing written),
// 2 when no file is named or an option is unknown.
namespace CatalogueImportCommand {

inline constexpr const char* Option = "--import-catalogue";

QString requestedFile(const QStringList& arguments);
bool isRequested(int argc, char* argv[]);

int run(const QStringList& arguments, DatabaseEngine& engine, QTextStream& out, QTextStream& err);
int run(const QStringList& arguments, DatabaseEngine& engine);

} // namespace CatalogueImportCommand
