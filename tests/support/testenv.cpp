#include "testenv.h"

#include "core/appfolders.h"
#include "core/dataaccess/database.h"

#include <QDir>
#include <QFile>

TestEnv::TestEnv(bool openDatabase) {
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("settings"));
    AppFolders::setDataDir(dataDir());
    AppFolders::setSettingsDir(settingsDir());
    if (openDatabase)
        Database::open(AppFolders::databasePath());
}

TestEnv::~TestEnv() {
    Database::close();
}

QString TestEnv::dataDir() const {
    return m_dir.path() + QStringLiteral("/data");
}

QString TestEnv::settingsDir() const {
    return m_dir.path() + QStringLiteral("/settings");
}

QString TestEnv::path(const QString& name) const {
    return dataDir() + QLatin1Char('/') + name;
}

void TestEnv::resetDatabase() {
    Database::close();
    QFile::remove(AppFolders::databasePath());
    Database::open(AppFolders::databasePath());
}
