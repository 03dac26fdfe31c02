// Whole-database work on a PostgreSQL server: the backup through pg_dump, the refused
// restore, the reset, a password typed by the user and a user without rights. Every
// case needs a server (KESTROVA_TEST_SERVER) and is skipped without one.

#include "core/appfolders.h"
#include "core/dataaccess/database.h"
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
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

namespace {
const QString kAdmin = QStringLiteral("servermaintenance-admin");

// Runs statements on the server's maintenance database, as the test server's user.
void adminExec(const QStringList& statements, const QString& dbname = {}) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
        QString options =
            Database::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER"));
        if (!dbname.isEmpty())
            options += QStringLiteral(" dbname=") + dbname;
        db.setConnectOptions(options);
        if (!db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        for (const QString& sql : statements)
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(kAdmin);
}

// The name of the test's own database, from the open connection's options.
QString currentDatabaseName() {
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("SELECT current_database()"));
    q.next();
    return q.value(0).toString();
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
    Database::setServerPassword({});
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
    QString dbname = currentDatabaseName();
    if (ownDatabase) {
        // A database of the role's own, where the program makes the tables as that role.
        dbname = role + QStringLiteral("_db");
        m_databases << dbname;
        adminExec({QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\" TEMPLATE template0")
                       .arg(dbname, role)});
    }
    return Database::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                                          QStringLiteral(" dbname=") + dbname +
                                          QStringLiteral(" user=") + role);
}

// A backup of the server is pg_dump's custom format: restored into a new database by
// pg_restore, as the administrator would, it holds every product and note.
void TestServerMaintenance::backupHoldsTheRows() {
    ProductStore products;
    products.AddProducts({product(QStringLiteral("YJV22-3*95"), QStringLiteral("120.5")),
                          product(QStringLiteral("VV-2*4"), QStringLiteral("8.80"))});
    NoteStore().addNote(QStringLiteral("备份前"), QStringLiteral("记事内容"),
                        QStringLiteral("2024/3/1 9:00:00"));

    const QString target = m_dir.filePath(QStringLiteral("成本核算数据备份.bll"));
    DatabaseBackup backup;
    QVERIFY2(backup.backupTo(target), qPrintable(backup.errorText()));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("PGDMP")); // the custom format
    file.close();
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("成本核算数据备份.bll")});

    const QString restored = currentDatabaseName() + QStringLiteral("_restored");
    adminExec({QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0").arg(restored)});
    QProcess pgRestore;
    pgRestore.start(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
         QStringLiteral("--dbname=") +
             Database::serverConnectOptions(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                                            QStringLiteral(" dbname=") + restored),
         target});
    QVERIFY(pgRestore.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(pgRestore.readAllStandardError());
    QStringList models;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
        db.setConnectOptions(Database::serverConnectOptions(
            qEnvironmentVariable("KESTROVA_TEST_SERVER") + QStringLiteral(" dbname=") + restored));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT 型号规格 FROM 产品表 ORDER BY 序号")));
        while (q.next())
            models << q.value(0).toString();
        QVERIFY(q.exec(QStringLiteral("SELECT 主题 FROM 记事本")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("备份前"));
        db.close();
    }
    QSqlDatabase::removeDatabase(kAdmin);
    adminExec({QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(restored)});
    QVERIFY2(pgRestore.exitCode() == 0, qPrintable(said));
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
    DatabaseBackup backup;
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
    Database::setServerPassword(password);
    Database::open(server, Database::Engine::Server);
    ProductStore().AddProduct(product(QStringLiteral("RVV-2*1"), QStringLiteral("3.10")));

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
    DatabaseBackup backup;
    QVERIFY2(backup.backupTo(m_dir.filePath(QStringLiteral("a.bll"))),
             qPrintable(backup.errorText()));
    const QString args = readText(tools.filePath(QStringLiteral("args")));
    QVERIFY2(args.contains(QStringLiteral("--format=custom")), qPrintable(args));
    QVERIFY2(args.contains(QStringLiteral("--dbname=") + Database::path()), qPrintable(args));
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

    ServerDump dump;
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
    ServerDump again;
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
    ProductStore().AddProduct(product(QStringLiteral("BV-1.5"), QStringLiteral("1.20")));
    const QString source = m_dir.filePath(QStringLiteral("any.bll"));
    QFile(source).open(QIODevice::WriteOnly);
    DatabaseBackup backup;
    QVERIFY(!backup.restoreFrom(source));
    QCOMPARE(backup.errorText(), DatabaseBackup::serverRestoreAdvice());
    QVERIFY(backup.errorText().contains(QStringLiteral("pg_restore")));
    QVERIFY(Database::isOpen());
    QCOMPARE(ProductStore().ProductCount(), 1);
}

// The reset empties products, materials and notes together or not at all, and keeps
// the account.
void TestServerMaintenance::resetIsOneTransaction() {
    ProductStore().AddProducts({product(QStringLiteral("A-1"), QStringLiteral("1")),
                                product(QStringLiteral("A-2"), QStringLiteral("2"))});
    MaterialStore().AddMaterial(
        {QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("70000")});
    NoteStore().addNote(QStringLiteral("主题"), QStringLiteral("内容"),
                        QStringLiteral("2024/3/1 9:00:00"));
    // The notes are emptied after the products: a failure there must bring them back.
    QSqlQuery ddl(Database::connection());
    QVERIFY(ddl.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                                    "AS $$BEGIN RAISE EXCEPTION 'refused'; END$$")));
    QVERIFY(ddl.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON 记事本 "
                                    "FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QVERIFY_THROWS_EXCEPTION(DbError, DataReset().ResetAllData());
    QCOMPARE(TestEnv::rowCount(QStringLiteral("产品表")), 2);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("类别表")), 1);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 1);
    QCOMPARE(Database::transactionDepth(), 0);

    QVERIFY(ddl.exec(QStringLiteral("DROP TRIGGER keep ON 记事本")));
    DataReset().ResetAllData();
    QCOMPARE(TestEnv::rowCount(QStringLiteral("产品表")), 0);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("类别表")), 0);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 0);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("系统帐户")), 1);
}

// A role with a password: without it, and with a wrong one, the opening fails in a way
// the login recognises as a password to ask for; with it the database opens.
void TestServerMaintenance::serverPasswordIsUsedAndAWrongOneRecognised() {
    const QString server = makeRole(QStringLiteral("right"), true);
    const QString emptyPassFile = m_dir.filePath(QStringLiteral("pgpass"));
    QFile(emptyPassFile).open(QIODevice::WriteOnly);
    HiddenServerPassword hidden(emptyPassFile);

    for (const QString& password : {QString(), QStringLiteral("Wr0ngPw")}) {
        Database::setServerPassword(password);
        try {
            Database::open(server, Database::Engine::Server);
            QFAIL("opened without the right password");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::PasswordRefused);
            QVERIFY(!e.fullText().contains(QStringLiteral("Wr0ngPw")));
        }
    }
    Database::setServerPassword(QStringLiteral("right"));
    Database::open(server, Database::Engine::Server);
    QCOMPARE(ProductStore().ProductCount(), 0);

    // A server that is not there is no question of a password.
    try {
        Database::open(QStringLiteral("host=127.0.0.1 port=1 dbname=x"), Database::Engine::Server);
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
    Database::setServerPassword(QStringLiteral("pw"));
    try {
        Database::open(server, Database::Engine::Server);
        ProductStore().ProductCount();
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
