/*
 * Asks for a file name through QFileDialog, or, in scripted mode, through one process-wide Script
 * record. setScripted resets that record's answer queue and request log; ask records each request
 * and hands out the queued answers in order. askSave and askOpen only build a Request and pass it
 * to ask.
 */
#include "widgets/filedialogservice.h"

#include <QFileDialog>
#include <QQueue>

namespace {
struct Script {
    bool on = false;
    QQueue<QString> answers;
    QList<FileDialogService::Request> requests;
};

Script& script() {
    static Script s;
    return s;
}
} // namespace

QString FileDialogService::ask(QWidget* parent, const Request& request) {
    if (script().on) {
        script().requests.append(request);
        // An empty queue answers as a cancel would, with an empty text.
        return script().answers.isEmpty() ? QString() : script().answers.dequeue();
    }
    QFileDialog dialog(parent, request.title);
    dialog.setNameFilter(request.filter);
    dialog.selectFile(request.fileName);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    // A rejected dialog and a dialog with no selection both give the empty text that callers treat
    // as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FileDialogService::askSave(QWidget* parent, const QString& title,
                                   const QString& fileName, const QString& filter) {
    return ask(parent, {true, title, fileName, filter});
}

QString FileDialogService::askOpen(QWidget* parent, const QString& title,
                                   const QString& filter) {
    return ask(parent, {false, title, {}, filter});
}

void FileDialogService::setScripted(bool on) {
    // Resetting drops answers and requests left from earlier use, whichever way the mode is set.
    script() = Script{};
    script().on = on;
}

bool FileDialogService::isScripted() {
    return script().on;
}

void FileDialogService::queueAnswer(const QString& path) {
    script().answers.enqueue(path);
}

QList<FileDialogService::Request> FileDialogService::takeRequests() {
    // exchange hands back the log and leaves it empty in one step.
    return std::exchange(script().requests, {});
}
