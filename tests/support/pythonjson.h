#pragma once

// Runs a Python script (Debian's /usr/bin/python3, where openpyxl lives) on a file and
// reads what it printed as one JSON object: how the tests read workbooks back.

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// The object the script printed; an empty one when it failed (its error is logged).
inline QJsonObject RunPythonJson(const QString& script, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
