#pragma once

#include <QString>
#include <functional>

class QWidget;

// Module DataMaintenance: the whole-database commands of the "系统管理" menu. Backup writes a
// consistent copy of the live database to a file the user names; restore puts such a
// copy back (only a database of this program, keeping the current file as a safety
// copy); the reset empties the catalogue after a confirmation and a safety copy. The
// file logic lives in DatabaseBackup; these routines ask, show the file dialog and
// report the outcome through MessageService.
namespace DataMaintenance {

// What a routine asks of the file dialog: a Save or an Open dialog with a title, an
// offered file name and a name filter in Qt's form ("数据备份 (*.bll)").
struct FileDialogRequest {
    bool save = false;
    QString title;
    QString fileName;
    QString filter;
};

// Shows the file dialog and answers the chosen path, or an empty text when cancelled.
using FileDialogFunction = std::function<QString(QWidget* parent, const FileDialogRequest&)>;

// Replaces the file dialog (tests answer it without a window); an empty function puts
// the real dialog back.
void setFileDialog(FileDialogFunction dialog);

void BackupDatabase(QWidget* parent);
void RestoreDatabase(QWidget* parent);
void ResetAllDataAsked(QWidget* parent);

} // namespace DataMaintenance

using DataMaintenance::BackupDatabase;
using DataMaintenance::ResetAllDataAsked;
using DataMaintenance::RestoreDatabase;
