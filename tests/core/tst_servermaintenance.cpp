// Whole-database work on a PostgreSQL server: the backup through pg_dump, the refused
// restore, the reset, a password typed by the user and a user without rights. Every
// case needs a server (KESTROVA_TEST_SERVER) and is skipped without one.

#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/databasebackup.h"
#include "core/dataaccess/datareset.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/notestore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/sqlerrors.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <libpq-fe.h>

namespace {
// Runs statements on the server's maintenance database, as the test server's user, over
// a plain libpq connection (roles and databases are no business of the program's engine).
void adminExec(const QStringList& statements) {
    const QByteArray options =
        DatabaseEngine::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER"))
            .toUtf8();
    PGconn* conn = PQconnectdb(options.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("cannot reach the test server: %s", PQerrorMessage(conn));
    for (const QString& sql : statements) {
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            qFatal("%s: %s", qPrintable(sql), PQresultErrorMessage(result));
        PQclear(result);
    }
    PQfinish(conn);
}

// The name of the database an engine works on.
QString currentDatabaseName(DatabaseEngine& engine) {
    return engine.read(QStringLiteral("SELECT current_database()"))->text(0, 0);
}

ProductRecord product(const QString& model, const QString& price) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = QStringLiteral("铜*2.5");
    p.profitRate = QStringLiteral("10");
    p.unitPrice = price;
    return p;
}

void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// A backup made before, under the name the next backup is to replace.
void writeEarlierBackup(const QString& path) {
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier backup");
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The server's password from the environment is hidden while a case runs, so that only
// a password the program itself passes on can open a connection.
class HiddenServerPassword {
public:
    explicit HiddenServerPassword(const QString& emptyPassFile)
        : m_password(qgetenv("PGPASSWORD")), m_passFile(qgetenv("PGPASSFILE")) {
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(emptyPassFile));
    }
    ~HiddenServerPassword() {
        if (!m_password.isNull())
            qputenv("PGPASSWORD", m_password);
        if (m_passFile.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", m_passFile);
    }

private:
    QByteArray m_password;
    QByteArray m_passFile;
};
} // namespace

class TestServerMaintenance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupHoldsTheRows();
    void failedBackupLeavesNoFile_data();
    void failedBackupLeavesNoFile();
    void passwordReachesPgDumpOnlyThroughItsEnvironment();
    void dumpRunsWithoutWaitingAndCancelKeepsTheOldFile();
    void restoreIsRefusedWithWhatToDo();
    void resetIsOneTransaction();
    void serverPasswordIsUsedAndAWrongOneRecognised();
    void userWithoutRightsIsToldSo();

private:
    // A login role of this test run with the password `password`, allowed to connect
    // to the test's database, or owning a new database of its own; answers the
    // connection options (without the password) for working as that role.
    QString makeRole(const QString& password, bool ownDatabase);

    std::unique_ptr<TestEnv> m_env;
    QTemporaryDir m_dir;
    QStringList m_roles;
    QStringList m_databases;
};

void TestServerMaintenance::init() {
    if (!TestEnv::onServer())
        QSKIP("no server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)");
    m_env = std::make_unique<TestEnv>();
}

void TestServerMaintenance::cleanup() {
    DatabaseBackup::setDumpProgram({});
        m_env.reset();
    for (const QString& dbname : std::as_const(m_databases))
        adminExec({QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(dbname)});
    m_databases.clear();
    for (const QString& role : std::as_const(m_roles))
        adminExec({QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role)});
    m_roles.clear();
}

QString TestServerMaintenance::makeRole(const QString& password, bool ownDatabase) {
    const QString role = QStringLiteral("kv_role_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(m_roles.size() + 1);
    m_roles << role;
    adminExec({QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, password)});
    QString dbname = currentDatabaseName(m_env->engine());
    if (ownDatabase) {
        // A database of the role's own, where the program makes the tables as that role.
        dbname = role + QStringLiteral("_db");
        m_databases << dbname;
        adminExec({QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\" TEMPLATE template0")
                       .arg(dbname, role)});
    }
    return DatabaseEngine::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                                                QStringLiteral(" dbname=") + dbname +
                                                QStringLiteral(" user=") + role);
}

// A backup of the server is pg_dump's custom format: restored into a new database by
// pg_restore, as the administrator would, it holds every product and note.
void TestServerMaintenance::backupHoldsTheRows() {
    ProductStore& products = m_env->stores().products;
    products.addProducts({product(QStringLiteral("YJV22-3*95"), QStringLiteral("120.5")),
                          product(QStringLiteral("VV-2*4"), QStringLiteral("8.80"))});
    m_env->stores().notes.addNote(QStringLiteral("备份前"), QStringLiteral("记事内容"),
                        QStringLiteral("2024/3/1 9:00:00"));

    const QString target = m_dir.filePath(QStringLiteral("成本核算数据备份.bll"));
    DatabaseBackup backup(m_env->engine());
    QVERIFY2(backup.backupTo(target), qPrintable(backup.errorText()));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("PGDMP")); // the custom format
    file.close();
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("成本核算数据备份.bll")});

    const QString restored = currentDatabaseName(m_env->engine()) + QStringLiteral("_restored");
    m_databases << restored;
    adminExec({QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0").arg(restored)});
    QProcess pgRestore;
    pgRestore.start(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
         QStringLiteral("--dbname=") +
             DatabaseEngine::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                                                  QStringLiteral(" dbname=") + restored),
         target});
    QVERIFY(pgRestore.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(pgRestore.readAllStandardError());
    QVERIFY2(pgRestore.exitCode() == 0, qPrintable(said));
    QStringList models;
    {
        auto copy = DatabaseEngine::forServer(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                                              QStringLiteral(" dbname=") + restored);
        const auto rows = copy->read(QStringLiteral("SELECT 型号规格 FROM 产品表 ORDER BY 序号"));
        for (int r = 0; r < rows->rowCount(); ++r)
            models << rows->text(r, 0);
        const auto notes = copy->read(QStringLiteral("SELECT 主题 FROM 记事本"));
        QCOMPARE(notes->rowCount(), 1);
        QCOMPARE(notes->text(0, 0), QStringLiteral("备份前"));
    }
    QCOMPARE(models, (QStringList{QStringLiteral("YJV22-3*95"), QStringLiteral("VV-2*4")}));
}

void TestServerMaintenance::failedBackupLeavesNoFile_data() {
    QTest::addColumn<QByteArray>("script"); // empty: no pg_dump at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("pg_dump missing") << QByteArray() << QStringLiteral("找不到");
    // A pg_dump that wrote part of the file before it gave up.
    QTest::newRow("pg_dump older than the server")
        << QByteArray("for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMPpart > "
                      "\"${a#--file=}\";; esac; done\n"
                      "echo 'pg_dump: error: aborting because of server version mismatch' >&2\n"
                      "exit 1\n")
        << QStringLiteral("server version mismatch");
    QTest::newRow("pg_dump killed")
        << QByteArray("for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMPpart > "
                      "\"${a#--file=}\";; esac; done\nkill -9 $$\n")
        << QStringLiteral("pg_dump");
}

// Whatever way pg_dump fails, the backup says why, the file of that name keeps what it
// held before and no partial file stays behind.
void TestServerMaintenance::failedBackupLeavesNoFile() {
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    QTemporaryDir tools;
    const QString program = tools.filePath(QStringLiteral("pg_dump"));
    if (!script.isEmpty())
        writeScript(program, script);
    DatabaseBackup::setDumpProgram(program);

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("old.bll"));
    writeEarlierBackup(target);
    DatabaseBackup backup(m_env->engine());
    QVERIFY(!backup.backupTo(target));
    QVERIFY2(backup.errorText().contains(reason), qPrintable(backup.errorText()));
    QCOMPARE(readText(target), QStringLiteral("an earlier backup"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("old.bll")});
}

// A password typed at login reaches pg_dump in its environment; its command line holds
// the connection options and never the password. With a real pg_dump the backup of a
// password-protected role then succeeds although neither PGPASSWORD nor a password file
// is there.
void TestServerMaintenance::passwordReachesPgDumpOnlyThroughItsEnvironment() {
    const QString password = QStringLiteral("s3cret-口令");
    const QString server = makeRole(password, true);
    const QString emptyPassFile = m_dir.filePath(QStringLiteral("pgpass"));
    QFile(emptyPassFile).open(QIODevice::WriteOnly);
    HiddenServerPassword hidden(emptyPassFile);
    const auto engine = DatabaseEngine::forServer(server);
    engine->setPassword(password);
    engine->open();
    ProductStore(*engine).AddProduct(product(QStringLiteral("RVV-2*1"), QStringLiteral("3.10")));

    QTemporaryDir tools;
    const QString recorder = tools.filePath(QStringLiteral("pg_dump"));
    writeScript(recorder,
                QStringLiteral("printf '%s\\n' \"$@\" > '%1/args'\n"
                               "printf '%s' \"$PGPASSWORD\" > '%1/password'\n"
                               "for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMP > "
                               "\"${a#--file=}\";; esac; done\n")
                    .arg(tools.path())
                    .toUtf8());
    DatabaseBackup::setDumpProgram(recorder);
    DatabaseBackup backup(*engine);
    QVERIFY2(backup.backupTo(m_dir.filePath(QStringLiteral("a.bll"))),
             qPrintable(backup.errorText()));
    const QString args = readText(tools.filePath(QStringLiteral("args")));
    QVERIFY2(args.contains(QStringLiteral("--format=custom")), qPrintable(args));
    QVERIFY2(args.contains(QStringLiteral("--dbname=") + engine->target()), qPrintable(args));
    QVERIFY2(!args.contains(QStringLiteral("s3cret")), qPrintable(args));
    QCOMPARE(readText(tools.filePath(QStringLiteral("password"))), password);

    DatabaseBackup::setDumpProgram({});
    QVERIFY2(backup.backupTo(m_dir.filePath(QStringLiteral("b.bll"))),
             qPrintable(backup.errorText()));
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("b.bll"))).size() > 0);
}

// The dump answers at once while pg_dump works (a stand-in that writes part of its file
// and then takes a minute); a cancel ends pg_dump, and the file of that name keeps what it
// held with nothing else left beside it. A dump started afterwards completes.
void TestServerMaintenance::dumpRunsWithoutWaitingAndCancelKeepsTheOldFile() {
    QTemporaryDir tools;
    const QString program = tools.filePath(QStringLiteral("pg_dump"));
    const QString pidFile = tools.filePath(QStringLiteral("pid"));
    writeScript(program,
                QStringLiteral("echo $$ > '%1'\n"
                               "for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMPpart > "
                               "\"${a#--file=}\";; esac; done\n"
                               "sleep 60\n"
                               "for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMPwhole > "
                               "\"${a#--file=}\";; esac; done\n")
                    .arg(pidFile)
                    .toUtf8());
    DatabaseBackup::setDumpProgram(program);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("old.bll"));
    writeEarlierBackup(target);

    ServerDump dump(m_env->engine());
    QList<bool> finished;
    connect(&dump, &ServerDump::finished, this, [&](bool ok) { finished << ok; });
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(dump.start(target), qPrintable(dump.errorText()));
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(dump.isRunning());
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QTRY_COMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the part
    const int pid = readText(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);
    QVERIFY(finished.isEmpty());

    dump.cancel();
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(finished, QList<bool>{false});
    QVERIFY(dump.wasCancelled());
    QVERIFY(!dump.isRunning());
    QCOMPARE(dump.errorText(), QStringLiteral("备份已取消，原有的备份文件没有改变。"));
    QCOMPARE(readText(target), QStringLiteral("an earlier backup"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("old.bll")});
    QTRY_VERIFY(::kill(pid, 0) != 0); // pg_dump is gone

    // The real pg_dump, waited for with an event loop: the old file is replaced.
    DatabaseBackup::setDumpProgram({});
    ServerDump again(m_env->engine());
    QSignalSpy done(&again, &ServerDump::finished);
    QVERIFY2(again.start(target), qPrintable(again.errorText()));
    QVERIFY(done.wait(60000));
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(!again.wasCancelled());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("PGDMP"));
}

// On a server the restore does nothing and says how the administrator restores a backup.
void TestServerMaintenance::restoreIsRefusedWithWhatToDo() {
    m_env->stores().products.AddProduct(product(QStringLiteral("BV-1.5"), QStringLiteral("1.20")));
    const QString source = m_dir.filePath(QStringLiteral("any.bll"));
    QFile(source).open(QIODevice::WriteOnly);
    DatabaseBackup backup(m_env->engine());
    QVERIFY(!backup.restoreFrom(source));
    QCOMPARE(backup.errorText(), DatabaseBackup::serverRestoreAdvice());
    QVERIFY(backup.errorText().contains(QStringLiteral("pg_restore")));
    QVERIFY(m_env->engine().isOpen());
    QCOMPARE(m_env->stores().products.productCount(), 1);
}

// The reset empties products, materials and notes together or not at all, and keeps
// the account.
void TestServerMaintenance::resetIsOneTransaction() {
    m_env->stores().products.addProducts({product(QStringLiteral("A-1"), QStringLiteral("1")),
                                product(QStringLiteral("A-2"), QStringLiteral("2"))});
    m_env->stores().materials.addMaterial(
        {QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("70000")});
    m_env->stores().notes.addNote(QStringLiteral("主题"), QStringLiteral("内容"),
                        QStringLiteral("2024/3/1 9:00:00"));
    // The notes are emptied after the products: a failure there must bring them back.
    DatabaseEngine& engine = m_env->engine();
    engine.execute(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                                  "AS $$BEGIN RAISE EXCEPTION 'refused'; END$$"));
    engine.execute(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON 记事本 "
                                  "FOR EACH ROW EXECUTE FUNCTION refuse()"));
    QVERIFY_THROWS_EXCEPTION(DbError, DataReset(engine).ResetAllData());
    QCOMPARE(m_env->rowCount(QStringLiteral("产品表")), 2);
    QCOMPARE(m_env->rowCount(QStringLiteral("类别表")), 1);
    QCOMPARE(m_env->rowCount(QStringLiteral("记事本")), 1);
    QCOMPARE(engine.transactionDepth(), 0);

    engine.execute(QStringLiteral("DROP TRIGGER keep ON 记事本"));
    DataReset(engine).ResetAllData();
    QCOMPARE(m_env->rowCount(QStringLiteral("产品表")), 0);
    QCOMPARE(m_env->rowCount(QStringLiteral("类别表")), 0);
    QCOMPARE(m_env->rowCount(QStringLiteral("记事本")), 0);
    QCOMPARE(m_env->rowCount(QStringLiteral("系统帐户")), 1);
}

// A role with a password: without it, and with a wrong one, the opening fails in a way
// the login recognises as a password to ask for; with it the database opens.
void TestServerMaintenance::serverPasswordIsUsedAndAWrongOneRecognised() {
    const QString server = makeRole(QStringLiteral("right"), true);
    const QString emptyPassFile = m_dir.filePath(QStringLiteral("pgpass"));
    QFile(emptyPassFile).open(QIODevice::WriteOnly);
    HiddenServerPassword hidden(emptyPassFile);

    for (const QString& password : {QString(), QStringLiteral("Wr0ngPw")}) {
        const auto engine = DatabaseEngine::forServer(server);
        engine->setPassword(password);
        try {
            engine->open();
            QFAIL("opened without the right password");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::PasswordRefused);
            QVERIFY(!e.fullText().contains(QStringLiteral("Wr0ngPw")));
        }
    }
    const auto engine = DatabaseEngine::forServer(server);
    engine->setPassword(QStringLiteral("right"));
    engine->open();
    QCOMPARE(ProductStore(*engine).productCount(), 0);

    // A server that is not there is no question of a password.
    try {
        DatabaseEngine::forServer(QStringLiteral("host=127.0.0.1 port=1 dbname=x"))->open();
        QFAIL("opened a server where none listens");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::OpenFailed);
    }
}

// A user the administrator let connect but gave no rights on the tables is told so,
// and sent to the administrator.
void TestServerMaintenance::userWithoutRightsIsToldSo() {
    const QString server = makeRole(QStringLiteral("pw"), false);
    const QString emptyPassFile = m_dir.filePath(QStringLiteral("pgpass"));
    QFile(emptyPassFile).open(QIODevice::WriteOnly);
    HiddenServerPassword hidden(emptyPassFile);
    const auto engine = DatabaseEngine::forServer(server);
    engine->setPassword(QStringLiteral("pw"));
    try {
        engine->open();
        ProductStore(*engine).productCount();
        QFAIL("read the products without rights");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
        QVERIFY2(e.message().contains(QStringLiteral("没有权限")) &&
                     e.message().contains(QStringLiteral("数据库管理员")),
                 qPrintable(e.fullText()));
    }
}

QTEST_GUILESS_MAIN(TestServerMaintenance)
#include "tst_servermaintenance.moc"
