#pragma once

#include <QString>
#include <QStringList>

class DatabaseEngine;
class QTextStream;

// The command line's way to copy a seat's house.vdp into the server, without windows:
//
//     kestrova --server URI --import-file PATH
//
// (also --import-file=PATH; the server may come from KESTROVA_SERVER or the settings as
// usual). It prints the progress and the outcome in Chinese and answers the program's
// exit code: 0 when the catalogue was copied, 1 when the copy was refused or failed
// (nothing written), 2 when no file or no server is named.
namespace CatalogueTransferCommand {

inline constexpr const char* Option = "--import-file";

// The file named by --import-file; empty when the option is absent.
QString requestedFile(const QStringList& arguments);
// True when the arguments ask for the command (argv as main() receives it).
bool isRequested(int argc, char* argv[]);

// Runs the copy into `server` (the engine main() made from the settings; a file engine
// is refused as no server named); progress goes to `out`, errors to `err`.
int run(const QStringList& arguments, DatabaseEngine& server, QTextStream& out, QTextStream& err);
// The same on the standard output and error.
int run(const QStringList& arguments, DatabaseEngine& server);

} // namespace CatalogueTransferCommand
