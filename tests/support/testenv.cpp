#include "testenv.h"

#include "core/appfolders.h"
#include "core/dataaccess/database.h"

#include <QDir>
#include <QFile>
#include <clocale>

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

QString TestEnv::applyTestLocale() {
    const QByteArray wanted = qgetenv("KESTROVA_TEST_LOCALE");
    if (wanted.isEmpty())
        return {};
    if (!std::setlocale(LC_ALL, wanted.constData()))
        return QStringLiteral("the locale %1 is not installed here; make it with "
                              "\"localedef -i de_DE -f UTF-8 de_DE.UTF-8\" (scripts/setup.sh does)")
            .arg(QString::fromLatin1(wanted));
    if (std::localeconv()->decimal_point != QByteArrayLiteral(","))
        return QStringLiteral("the locale %1 has no decimal comma")
            .arg(QString::fromLatin1(wanted));
    return {};
}
