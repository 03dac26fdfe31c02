#include "testenv.h"

#include "core/dataaccess/dbconnection.h"

#include "core/appfolders.h"
#include "core/dataaccess/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <clocale>

namespace {
const QString kAdmin = QStringLiteral("kestrova-test-admin");

QString serverBase() {
    return qEnvironmentVariable("KESTROVA_TEST_SERVER");
}

// Runs one statement on the server's maintenance database (KESTROVA_TEST_SERVER).
void adminExec(const QString& sql) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
        db.setConnectOptions(Database::serverConnectOptions(serverBase()));
        if (!db.open())
            qFatal("cannot reach the test server (KESTROVA_TEST_SERVER=\"%s\"): %s",
                   qPrintable(serverBase()), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(kAdmin);
}
} // namespace

TestEnv::TestEnv(bool openDatabase) {
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("settings"));
    AppFolders::setDataDir(dataDir());
    AppFolders::setSettingsDir(settingsDir());
    if (onServer())
        createServerDatabase();
    if (openDatabase)
        reopenDatabase();
}

TestEnv::~TestEnv() {
    Database::close();
    if (!m_serverDatabase.isEmpty())
        dropServerDatabase();
}

bool TestEnv::onServer() {
    return qEnvironmentVariableIsSet("KESTROVA_TEST_SERVER");
}

void TestEnv::reopenDatabase() {
    Database::close();
    Database::ensureOpen();
}

void TestEnv::createServerDatabase() {
    static int made = 0;
    // A name of this program's own making: the test program, the process and a count.
    m_serverDatabase = QStringLiteral("kestrova_%1_%2_%3")
                           .arg(QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("test")
                                    : QCoreApplication::applicationName())
                           .arg(QCoreApplication::applicationPid())
                           .arg(++made)
                           .toLower()
                           .replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")),
                                    QStringLiteral("_"));
    // The C locale: lower() folds the ASCII letters only, as SQLite's NOCASE does.
    adminExec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' "
                             "LC_COLLATE 'C' LC_CTYPE 'C'")
                  .arg(m_serverDatabase));
    AppFolders::setServer(serverBase() + QStringLiteral(" dbname=") + m_serverDatabase);
}

void TestEnv::dropServerDatabase() {
    AppFolders::setServer({});
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_serverDatabase));
    m_serverDatabase.clear();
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
    if (!m_serverDatabase.isEmpty()) {
        dropServerDatabase();
        createServerDatabase();
    } else {
        QFile::remove(AppFolders::databasePath());
    }
    reopenDatabase();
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

int TestEnv::rowCount(const QString& table) {
    DbConnection db;
    RecordSet rs = db.Execute(QStringLiteral("select count(*) from ") + table);
    const int n = rs.Field(0).toInt();
    rs.Close();
    db.Close();
    return n;
}
