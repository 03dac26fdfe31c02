#pragma once

class DatabaseEngine;
class QWidget;

// Module DataMaintenance: the whole-database commands of the "系统管理" menu. Backup writes a
// consistent copy of the live database to a file the user names; restore puts such a
// copy back (only a database of this program, keeping the current file as a safety
// copy); the reset empties the catalogue after a confirmation and a safety copy. The
// file logic lives in DatabaseBackup; these routines ask through MessageService, name the
// file through FileDialogService (a Save dialog for the backup, an Open dialog that
// takes any name for the restore) and report the outcome through MessageService.
// On a database server the backup is the server's dump (pg_dump), the reset keeps such
// a dump beside the data folder as its safety copy, and the restore is not offered: the
// message says how the server's administrator restores a backup. The dump runs beside
// the program's windows, which go on drawing, with a window whose 取消 ends pg_dump and
// leaves the file of the chosen name as it was.
namespace DataMaintenance {

void BackupDatabase(QWidget* parent, DatabaseEngine& engine);
void RestoreDatabase(QWidget* parent, DatabaseEngine& engine);
void resetAllDataAsked(QWidget* parent, DatabaseEngine& engine);

} // namespace DataMaintenance

using DataMaintenance::BackupDatabase;
using DataMaintenance::resetAllDataAsked;
using DataMaintenance::RestoreDatabase;
