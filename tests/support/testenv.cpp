#include "testenv.h"

#include "core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <clocale>
#include <libpq-fe.h>

namespace {
QString serverBase() {
    return qEnvironmentVariable("KESTROVA_TEST_SERVER");
}

// Runs one statement on the server's maintenance database (KESTROVA_TEST_SERVER), over
// a plain libpq connection: the program's engine would create its tables there.
// CREATE and DROP DATABASE cannot run inside a transaction; PQexec runs it alone.
bool adminExec(const QString& sql, QString* why, QString* value = nullptr) {
    const QByteArray options =
        DatabaseEngine::serverConnectOptions(serverBase()).toUtf8();
    PGconn* conn = PQconnectdb(options.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        *why = QStringLiteral("cannot reach the test server (KESTROVA_TEST_SERVER=\"%1\"): %2")
                   .arg(serverBase(), QString::fromUtf8(PQerrorMessage(conn)));
        PQfinish(conn);
        return false;
    }
    PGresult* result = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK ||
                    PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok)
        *why = sql + QStringLiteral(": ") + QString::fromUtf8(PQresultErrorMessage(result));
    else if (value)
        *value = PQntuples(result) > 0 && PQnfields(result) > 0
                     ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                     : QString();
    PQclear(result);
    PQfinish(conn);
    return ok;
}

// The same for the test's own database, which a test cannot do without.
void adminExec(const QString& sql) {
    QString why;
    if (!adminExec(sql, &why))
        qFatal("%s", qPrintable(why));
}
} // namespace

TestEnv::TestEnv(bool openDatabase) {
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("settings"));
    AppFolders::setDataDir(dataDir());
    AppFolders::setSettingsDir(settingsDir());
    if (onServer())
        createServerDatabase();
    m_engine = DatabaseEngine::configured();
    m_stores = std::make_unique<Stores>(*m_engine);
    if (openDatabase)
        m_engine->open();
}

TestEnv::~TestEnv() {
    m_stores.reset();
    m_engine.reset();
    if (!m_serverDatabase.isEmpty())
        dropServerDatabase();
}

bool TestEnv::onServer() {
    return qEnvironmentVariableIsSet("KESTROVA_TEST_SERVER");
}

std::unique_ptr<DatabaseEngine> TestEnv::anotherSeat() {
    auto seat = m_engine->another();
    seat->open();
    return seat;
}

void TestEnv::reopenDatabase() {
    m_engine->close();
    m_engine->open();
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
    makeServerDatabase();
    AppFolders::setServer(serverBase() + QStringLiteral(" dbname=") + m_serverDatabase);
}

void TestEnv::makeServerDatabase() {
    // The C locale: lower() folds the ASCII letters only, as SQLite's NOCASE does.
    adminExec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' "
                             "LC_COLLATE 'C' LC_CTYPE 'C'")
                  .arg(m_serverDatabase));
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
    m_engine->close();
    if (!m_serverDatabase.isEmpty()) {
        // The same name again: the engine (and every seat made from it) still names it.
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_serverDatabase));
        makeServerDatabase();
    } else {
        QFile::remove(m_engine->target());
    }
    m_engine->open();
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

bool TestEnv::runAsServerAdmin(const QString& sql, QString* value, QString* error) {
    QString why;
    const bool ok = adminExec(sql, &why, value);
    if (!ok && error)
        *error = why;
    else if (!ok)
        qWarning("%s", qPrintable(why));
    return ok;
}

int TestEnv::rowCount(const QString& table) {
    return m_engine->read(QStringLiteral("select count(*) from ") + table)->text(0, 0).toInt();
}
