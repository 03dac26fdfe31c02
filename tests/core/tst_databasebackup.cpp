#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/databasebackup.h"
#include "core/dataaccess/dbconnection.h"
#include "fulldisk.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void addNote(DatabaseEngine& engine, const QString& subject) {
    DbConnection db(engine);
    db.Execute(QStringLiteral("insert into 记事本 (主题, 内容, 添加日期) values (?, ?, ?)"),
               {subject, subject + QStringLiteral("的内容"), QStringLiteral("2024/3/1 9:00:00")});
}

QStringList noteSubjects(DatabaseEngine& engine) {
    DbConnection db(engine);
    RecordSet rs = db.Execute(QStringLiteral("select 主题 from 记事本 order by 编号"));
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.field(0);
    return out;
}

// Runs statements on an SQLite file directly, as another program (or a hand) would,
// without the program's engine, which would make or check its own tables there.
bool changeFile(const QString& path, const QStringList& statements) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const QString& sql : statements) {
        if (!ok)
            break;
        char* error = nullptr;
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return ok;
}

// Files of the folder other than the ones named, to catch left-over temporary files.
QStringList strayFiles(const QString& dir, const QStringList& expected) {
    QStringList out;
    const auto entries = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : entries)
        if (!expected.contains(name))
            out << name;
    return out;
}

// Folders that refuse writing (read-only) or run out of space (a small tmpfs), made
// in a mount namespace of the test's own, so that even root meets the failure. Tests
// that need one are skipped where the system does not allow private mounts.
bool privateMounts() {
    static const bool ok = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

bool makeReadOnly(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                   nullptr) == 0;
}

bool makeSmall(const QString& dir, int kilobytes) {
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0,
                   options.constData()) == 0;
}

void unmount(const QString& dir) {
    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

// Notes enough to make the database some hundred kilobytes.
void addBulk(DatabaseEngine& engine, int notes) {
    Transaction t(engine);
    for (int i = 0; i < notes; ++i)
        addNote(engine, QStringLiteral("记事%1").arg(i) + QString(200, QLatin1Char('x')));
    t.commit();
}
} // namespace

// DatabaseBackup writes consistent copies of the live database and puts them back.
class TestDatabaseBackup : public QObject {
    Q_OBJECT

private slots:
    void backupAndRestoreRoundTrip();
    void restoreRefusesWhatIsNotAProgramDatabase_data();
    void restoreRefusesWhatIsNotAProgramDatabase();
    void backupRefusedWhileATransactionIsOpen();
    void backupRefusesTheDatabaseFileItself();
    void safetyCopyIsAWholeSnapshot();
    void backupFailuresSayWhy();
    void restoreFailuresSayWhy();
    void safetyCopyThatDoesNotFitChangesNothing();
};

void TestDatabaseBackup::backupAndRestoreRoundTrip() {
    TestEnv env;
    QTemporaryDir out;
    addNote(env.engine(), QStringLiteral("铜价上调"));
    addNote(env.engine(), QStringLiteral("客户's 电话"));
    const QString target = out.filePath(QStringLiteral("成本核算数据备份.bll"));
    writeFile(target, "an older backup that must be replaced");

    DatabaseBackup backup(env.engine());
    QVERIFY2(backup.backupTo(target), qPrintable(backup.errorText()));
    QVERIFY(DatabaseEngine::isProgramDatabase(target));
    QCOMPARE(strayFiles(out.path(), {QStringLiteral("成本核算数据备份.bll")}), QStringList());
    const QByteArray backupBytes = readAll(target);

    // Work goes on after the backup, then the backup is restored.
    addNote(env.engine(), QStringLiteral("备份之后的记事"));
    const QByteArray before = readAll(AppFolders::databasePath());

    QVERIFY2(backup.restoreFrom(target), qPrintable(backup.errorText()));
    QVERIFY(env.engine().isOpen());
    QCOMPARE(noteSubjects(env.engine()),
             QStringList({QStringLiteral("铜价上调"), QStringLiteral("客户's 电话")}));
    QCOMPARE(readAll(AppFolders::databasePath()), backupBytes);

    // The database as it was before the restore is kept beside it, byte for byte.
    const QString safety = backup.safetyCopyPath();
    QVERIFY(!safety.isEmpty());
    QCOMPARE(QFileInfo(safety).absolutePath(),
             QFileInfo(AppFolders::databasePath()).absolutePath());
    QCOMPARE(readAll(safety), before);

    // The restored database takes new work, and the safety copy restores as well.
    addNote(env.engine(), QStringLiteral("恢复之后的记事"));
    QCOMPARE(noteSubjects(env.engine()).size(), 3);
    QVERIFY2(backup.restoreFrom(safety), qPrintable(backup.errorText()));
    QCOMPARE(noteSubjects(env.engine()), QStringList({QStringLiteral("铜价上调"), QStringLiteral("客户's 电话"),
                                          QStringLiteral("备份之后的记事")}));
}

void TestDatabaseBackup::restoreRefusesWhatIsNotAProgramDatabase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes"); // statements run on a good backup
    QTest::addColumn<QString>("reason");      // part of the message the user sees
    const QString notOurs = QStringLiteral("不是本系统的数据");
    QTest::newRow("missing file") << "missing" << QStringList() << QStringLiteral("不存在");
    QTest::newRow("empty file") << "empty" << QStringList() << notOurs;
    QTest::newRow("text file") << "text" << QStringList() << notOurs;
    QTest::newRow("SQLite file of another program") << "foreign" << QStringList() << notOurs;
    QTest::newRow("backup cut short") << "truncated" << QStringList() << QString();
    QTest::newRow("program's table names, other columns")
        << "altered"
        << QStringList{"drop table 产品表", "create table 产品表 (名称 text, 价格 text)",
                       "drop table 类别表", "create table 类别表 (x)"}
        << QStringLiteral("“产品表”的结构不符");
    QTest::newRow("a column more") << "altered"
                                   << QStringList{"alter table 类别表 add column 备注 text"}
                                   << QStringLiteral("“类别表”的结构不符");
    QTest::newRow("no account table")
        << "altered" << QStringList{"drop table 系统帐户"} << QStringLiteral("“系统帐户”的结构不符");
    QTest::newRow("no schema version")
        << "altered" << QStringList{"pragma user_version = 0"} << QStringLiteral("没有版本号");
    QTest::newRow("newer schema version")
        << "altered"
        << QStringList{QStringLiteral("pragma user_version = %1").arg(DatabaseEngine::FileSchemaVersion + 1)}
        << QStringLiteral("较新版本");
}

void TestDatabaseBackup::restoreRefusesWhatIsNotAProgramDatabase() {
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QFETCH(QString, reason);
    TestEnv env;
    QTemporaryDir out;
    addNote(env.engine(), QStringLiteral("保留的记事"));
    const QString source = out.filePath(QStringLiteral("choice.bll"));
    if (kind == QLatin1String("empty")) {
        writeFile(source, {});
    } else if (kind == QLatin1String("text")) {
        writeFile(source, "型号规格,单价\nYJV-3x4,6.60\n");
    } else if (kind == QLatin1String("foreign")) {
        QVERIFY(changeFile(source, {QStringLiteral("create table 客户 (名称 text)")}));
    } else if (kind == QLatin1String("truncated")) {
        DatabaseBackup full(env.engine());
        QVERIFY(full.backupTo(source));
        const QByteArray bytes = readAll(source);
        writeFile(source, bytes.left(bytes.size() / 2));
    } else if (kind == QLatin1String("altered")) {
        DatabaseBackup full(env.engine());
        QVERIFY(full.backupTo(source));
        QVERIFY(changeFile(source, changes));
    }

    const QByteArray before = readAll(AppFolders::databasePath());
    const QStringList filesBefore = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);
    DatabaseBackup backup(env.engine());
    QVERIFY(!backup.restoreFrom(source));
    QVERIFY(!backup.errorText().isEmpty());
    QVERIFY2(backup.errorText().contains(reason), qPrintable(backup.errorText()));
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QCOMPARE(noteSubjects(env.engine()), QStringList({QStringLiteral("保留的记事")}));
}

void TestDatabaseBackup::backupRefusedWhileATransactionIsOpen() {
    TestEnv env;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("b.bll"));
    writeFile(target, "previous backup");

    env.engine().begin();
    addNote(env.engine(), QStringLiteral("未提交的记事"));
    DatabaseBackup backup(env.engine());
    QVERIFY(!backup.backupTo(target));
    QCOMPARE(readAll(target), QByteArray("previous backup"));
    QCOMPARE(strayFiles(out.path(), {QStringLiteral("b.bll")}), QStringList());
    QVERIFY(!backup.restoreFrom(target));
    env.engine().rollback();

    QVERIFY2(backup.backupTo(target), qPrintable(backup.errorText()));
    QVERIFY(DatabaseEngine::isProgramDatabase(target));
}

void TestDatabaseBackup::backupRefusesTheDatabaseFileItself() {
    TestEnv env;
    addNote(env.engine(), QStringLiteral("记事"));
    const QByteArray before = readAll(AppFolders::databasePath());
    DatabaseBackup backup(env.engine());
    QVERIFY(!backup.backupTo(AppFolders::databasePath()));
    QVERIFY(!backup.backupTo(env.dataDir() + QStringLiteral("/../data/house.vdp")));
    QVERIFY(!backup.backupTo(env.dataDir() + QStringLiteral("/no-such-folder/b.bll")));
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(noteSubjects(env.engine()), QStringList({QStringLiteral("记事")}));
}

void TestDatabaseBackup::safetyCopyIsAWholeSnapshot() {
    TestEnv env;
    addNote(env.engine(), QStringLiteral("甲"));
    addNote(env.engine(), QStringLiteral("乙"));
    DatabaseBackup backup(env.engine());
    const QString first = backup.writeSafetyCopy(QStringLiteral("before-reset"));
    const QString second = backup.writeSafetyCopy(QStringLiteral("before-reset"));
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second); // two copies in one second do not overwrite each other
    QVERIFY(first.endsWith(QStringLiteral(".bll")));

    // Opened on its own, the copy holds every note.
    QVERIFY(DatabaseEngine::isProgramDatabase(first));
    auto copy = DatabaseEngine::forFile(first);
    copy->open();
    QCOMPARE(noteSubjects(*copy), QStringList({QStringLiteral("甲"), QStringLiteral("乙")}));
}

void TestDatabaseBackup::backupFailuresSayWhy() {
    if (!privateMounts())
        QSKIP("private mounts are not allowed here");
    TestEnv env;
    addBulk(env.engine(), 1000);
    const QByteArray before = readAll(AppFolders::databasePath());

    QTemporaryDir readOnly;
    QVERIFY(makeReadOnly(readOnly.path()));
    DatabaseBackup backup(env.engine());
    QVERIFY(!backup.backupTo(readOnly.filePath(QStringLiteral("b.bll"))));
    QVERIFY2(backup.errorText().contains(QStringLiteral("权限")), qPrintable(backup.errorText()));
    unmount(readOnly.path());

    // The snapshot does not fit: no half-written file stays behind.
    QTemporaryDir full;
    QVERIFY(makeSmall(full.path(), 64));
    const QString target = full.filePath(QStringLiteral("b.bll"));
    writeFile(target, "previous backup");
    QVERIFY(!backup.backupTo(target));
    QVERIFY2(backup.errorText().contains(QStringLiteral("磁盘空间不足")),
             qPrintable(backup.errorText()));
    QCOMPARE(readAll(target), QByteArray("previous backup"));
    QCOMPARE(strayFiles(full.path(), {QStringLiteral("b.bll")}), QStringList());
    unmount(full.path());

    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(noteSubjects(env.engine()).size(), 1000);
}

void TestDatabaseBackup::restoreFailuresSayWhy() {
    if (!privateMounts())
        QSKIP("private mounts are not allowed here");
    QTemporaryDir out;
    const QString source = out.filePath(QStringLiteral("big.bll"));
    {
        TestEnv other;
        addBulk(other.engine(), 1000);
        DatabaseBackup backup(other.engine());
        QVERIFY2(backup.backupTo(source), qPrintable(backup.errorText()));
    }

    // A data folder that cannot be written.
    {
        TestEnv env;
        addNote(env.engine(), QStringLiteral("保留的记事"));
        const QByteArray before = readAll(AppFolders::databasePath());
        QVERIFY(makeReadOnly(env.dataDir()));
        DatabaseBackup backup(env.engine());
        QVERIFY(!backup.restoreFrom(source));
        QVERIFY2(backup.errorText().contains(QStringLiteral("权限")),
                 qPrintable(backup.errorText()));
        QCOMPARE(noteSubjects(env.engine()), QStringList({QStringLiteral("保留的记事")}));
        env.engine().close();
        unmount(env.dataDir());
        QCOMPARE(readAll(AppFolders::databasePath()), before);
    }

    // A data folder without room for the restored file (room for a new database, about
    // 140 KB with its seeded construction rules, and its safety copy).
    {
        TestEnv env(false);
        QVERIFY(makeSmall(env.dataDir(), 320));
        env.engine().open();
        addNote(env.engine(), QStringLiteral("保留的记事"));
        const QByteArray before = readAll(AppFolders::databasePath());
        DatabaseBackup backup(env.engine());
        QVERIFY(!backup.restoreFrom(source));
        QVERIFY2(backup.errorText().contains(QStringLiteral("磁盘空间不足")) &&
                     !backup.errorText().contains(QStringLiteral("安全副本")),
                 qPrintable(backup.errorText()));
        QCOMPARE(readAll(AppFolders::databasePath()), before);
        QCOMPARE(strayFiles(env.dataDir(), {QStringLiteral("house.vdp")}), QStringList());
        QCOMPARE(noteSubjects(env.engine()), QStringList({QStringLiteral("保留的记事")}));
        env.engine().close();
        unmount(env.dataDir());
    }
}

void TestDatabaseBackup::safetyCopyThatDoesNotFitChangesNothing() {
    // A small backup to restore over a large database: the restored file fits, the
    // safety copy of the database as it is does not.
    QTemporaryDir out;
    const QString source = out.filePath(QStringLiteral("small.bll"));
    {
        TestEnv other;
        addNote(other.engine(), QStringLiteral("备份中的记事"));
        DatabaseBackup backup(other.engine());
        QVERIFY2(backup.backupTo(source), qPrintable(backup.errorText()));
    }
    TestEnv env;
    addBulk(env.engine(), 1000);
    const QByteArray before = readAll(AppFolders::databasePath());
    const qint64 small = QFileInfo(source).size();
    QVERIFY(before.size() > 2 * small);
    DatabaseBackup backup(env.engine());
    {
        FullDisk disk(rlim_t(small + before.size()) / 2);
        QVERIFY(disk.active());
        QVERIFY(!backup.restoreFrom(source));
    }
    QVERIFY2(backup.errorText().contains(QStringLiteral("安全副本")) &&
                 backup.errorText().contains(QStringLiteral("磁盘空间不足")),
             qPrintable(backup.errorText()));
    QCOMPARE(backup.safetyCopyPath(), QString());
    QCOMPARE(noteSubjects(env.engine()).size(), 1000);
    env.engine().close();
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(strayFiles(env.dataDir(), {QStringLiteral("house.vdp")}), QStringList());
}

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
