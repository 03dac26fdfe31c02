#pragma once

#include <QList>
#include <QString>

class QWidget;

// FileDialogService asks the user for a file name, for every Save and Open of the
// program (backup, restore, exports). Tests script it: the next answers are queued and
// every request is recorded, so no dialog is shown.
class FileDialogService {
public:
    struct Request {
        bool save = false;
        QString title;
        QString fileName; // proposed name (Save) or preselected file (Open)
        QString filter;   // e.g. "*.bll" or "Excel 工作簿 (*.xlsx)"
        // Open only: false lets the user name a file that does not exist (the caller
        // then reports the failure itself, as the restore does).
        bool mustExist = true;
    };

    // The chosen path, or an empty text when the user cancelled. A Save dialog replaces
    // an existing file without asking (the callers write through a temporary file).
    static QString ask(QWidget* parent, const Request& request);
    static QString askSave(QWidget* parent, const QString& title, const QString& fileName,
                           const QString& filter);
    static QString askOpen(QWidget* parent, const QString& title, const QString& filter);

    // Test scripting: in scripted mode no dialog is shown; each request takes the next
    // queued answer (an empty text, a cancel, when the queue is empty).
    static void setScripted(bool on);
    static bool isScripted();
    static void queueAnswer(const QString& path);
    static QList<Request> takeRequests(); // every request since the last call
};
