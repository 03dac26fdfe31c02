#include "core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString g_dataDir;
QString g_settingsDir;
QString g_server;

QString optionValue(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(name + QLatin1Char('=')))
            return args[i].mid(name.size() + 1);
    }
    return {};
}

bool folderIsWritable(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.kestrova-write-XXXXXX"));
    return probe.open();
}

QString ensureFolder(const QString& dir) {
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}
} // namespace

void AppFolders::configure(const QStringList& arguments) {
    QString data = optionValue(arguments, QStringLiteral("--data-dir"));
    if (data.isEmpty())
        data = qEnvironmentVariable("KESTROVA_DATA_DIR");
    if (!data.isEmpty())
        setDataDir(data);
    QString settingsDir = optionValue(arguments, QStringLiteral("--settings-dir"));
    if (settingsDir.isEmpty())
        settingsDir = qEnvironmentVariable("KESTROVA_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        setSettingsDir(settingsDir);
    QString server = optionValue(arguments, QStringLiteral("--server"));
    if (server.isEmpty())
        server = qEnvironmentVariable("KESTROVA_SERVER");
    setServer(server);
}

void AppFolders::setServer(const QString& server) {
    g_server = server.trimmed();
}

QString AppFolders::server() {
    if (!g_server.isEmpty())
        return g_server;
    return settings(QStringLiteral("kestrova"))
        ->value(QStringLiteral("Database/Server"))
        .toString()
        .trimmed();
}

void AppFolders::setDataDir(const QString& dir) {
    g_dataDir = ensureFolder(dir);
}

void AppFolders::setSettingsDir(const QString& dir) {
    g_settingsDir = ensureFolder(dir);
}

QString AppFolders::dataDir() {
    if (g_dataDir.isEmpty()) {
        const QString appDir =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        if (folderIsWritable(appDir))
            g_dataDir = QDir(appDir).absolutePath();
        else
            g_dataDir = ensureFolder(
                QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    }
    return g_dataDir;
}

QString AppFolders::databasePath() {
    return dataDir() + QStringLiteral("/house.vdp");
}

QString AppFolders::recipientsPath() {
    return dataDir() + QStringLiteral("/CM.Dll");
}

QString AppFolders::lockFilePath() {
    return dataDir() + QStringLiteral("/kestrova.lock");
}

QString AppFolders::settingsDir() {
    if (g_settingsDir.isEmpty())
        g_settingsDir =
            ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Kestrova"));
    return g_settingsDir;
}

std::unique_ptr<QSettings> AppFolders::settings(const QString& application) {
    return std::make_unique<QSettings>(settingsDir() + QLatin1Char('/') + application +
                                           QStringLiteral(".ini"),
                                       QSettings::IniFormat);
}
