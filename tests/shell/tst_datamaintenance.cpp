#include "core/appfolders.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/databasebackup.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/productstore.h"
#include "shell/datamaintenance.h"
#include "shell/progresswindow.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using Icon = MessageService::Icon;
using Answer = MessageService::Answer;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void addNote(DatabaseEngine& engine, const QString& subject) {
    DbConnection db(engine);
    db.Execute(QStringLiteral("insert into 记事本 (主题, 内容, 添加日期) values (?, ?, ?)"),
               {subject, QStringLiteral("内容"), QStringLiteral("2024/3/1 9:00:00")});
}

QStringList safetyCopies(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("house-*.bll")}, QDir::Files);
}

} // namespace

// The backup, restore and reset commands as the user meets them: questions, the
// file dialog and the messages, with the database file checked byte for byte.
class TestDataMaintenance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backupThenRestoreThroughTheDialogs();
    void nothingHappensWhenTheUserBacksOut_data();
    void nothingHappensWhenTheUserBacksOut();
    void restoreOfAForeignFileIsRefused();
    void backupIntoAMissingFolderFails();
    void resetKeepsTheAccountAndASafetyCopy();
    void resetAnsweredNoChangesNothing();
    void serverDumpKeepsTheWindowsDrawing_data();
    void serverDumpKeepsTheWindowsDrawing();
};

// The file dialog is scripted: each test queues the names "typed" into it and reads
// back what was asked.
void TestDataMaintenance::init() {
    const bool serverCase = QByteArray(QTest::currentTestFunction()).startsWith("server");
    if (serverCase && !TestEnv::onServer())
        QSKIP("needs a server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)");
    if (!serverCase && TestEnv::onServer())
        QSKIP("about the database file itself");
    MessageService::setScripted(true);
    FileDialogService::setScripted(true);
    MessageService::takeShown();
}

void TestDataMaintenance::cleanup() {
    FileDialogService::setScripted(false);
}

void TestDataMaintenance::backupThenRestoreThroughTheDialogs() {
    TestEnv env;
    QTemporaryDir out;
    addNote(env.engine(), QStringLiteral("备份前"));
    const QString backupPath = out.filePath(QStringLiteral("成本核算数据备份.bll"));
    FileDialogService::queueAnswer(backupPath);
    MessageService::queueAnswer(Answer::Yes);

    BackupDatabase(nullptr, env.engine());
    auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, Icon::Information);
    QCOMPARE(shown[0].title, QStringLiteral("提示："));
    QCOMPARE(shown[0].text, QStringLiteral("是否备份当前数据库数据？"));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[1].title, QStringLiteral("成功："));
    QCOMPARE(shown[1].text, QStringLiteral("数据备份成功，原数据库损坏后可用此数据进行恢复！"));
    auto requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests[0].save);
    QCOMPARE(requests[0].title, QStringLiteral("输入备份文件名！"));
    QCOMPARE(requests[0].fileName, QStringLiteral("成本核算数据备份.bll"));
    QCOMPARE(requests[0].filter, QStringLiteral("数据备份 (*.bll)"));
    const QByteArray backup = readAll(backupPath);

    addNote(env.engine(), QStringLiteral("备份后"));
    FileDialogService::queueAnswer(backupPath);
    MessageService::queueAnswer(Answer::Yes);
    RestoreDatabase(nullptr, env.engine());
    shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, Icon::Information);
    QCOMPARE(shown[0].title, QStringLiteral("提示："));
    QCOMPARE(shown[0].text, QStringLiteral("恢复数据后，当前数据将被覆盖，是否恢复？"));
    QCOMPARE(shown[1].title, QStringLiteral("成功："));
    QCOMPARE(shown[1].text, QStringLiteral("数据恢复成功，请重新登录本系统！"));
    requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests[0].save);
    QVERIFY(!requests[0].mustExist); // the Open dialog takes any name; a missing file is reported
    QCOMPARE(requests[0].title, QStringLiteral("输入恢复文件的名称！"));
    QCOMPARE(requests[0].fileName, QStringLiteral("成本核算数据备份.bll"));
    QCOMPARE(requests[0].filter, QStringLiteral("数据恢复 (*.bll)"));

    QCOMPARE(readAll(AppFolders::databasePath()), backup);
    QCOMPARE(env.rowCount(QStringLiteral("记事本")), 1);
    QCOMPARE(safetyCopies(env.dataDir()).size(), 1);
}

void TestDataMaintenance::nothingHappensWhenTheUserBacksOut_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("dialogOpens");
    QTest::newRow("backup answered No") << false << false << false;
    QTest::newRow("backup dialog cancelled") << false << true << true;
    QTest::newRow("restore answered No") << true << false << false;
    QTest::newRow("restore dialog cancelled") << true << true << true;
}

void TestDataMaintenance::nothingHappensWhenTheUserBacksOut() {
    QFETCH(bool, restore);
    QFETCH(bool, answerYes);
    QFETCH(bool, dialogOpens);
    TestEnv env;
    addNote(env.engine(), QStringLiteral("记事"));
    const QByteArray before = readAll(AppFolders::databasePath());
    const QStringList files = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);

    MessageService::queueAnswer(answerYes ? Answer::Yes : Answer::No);
    FileDialogService::queueAnswer(QString()); // a cancelled dialog answers no name
    restore ? RestoreDatabase(nullptr, env.engine()) : BackupDatabase(nullptr, env.engine());

    QCOMPARE(MessageService::takeShown().size(), 1); // the question only
    QCOMPARE(FileDialogService::takeRequests().size(), dialogOpens ? 1 : 0);
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), files);
}

void TestDataMaintenance::restoreOfAForeignFileIsRefused() {
    TestEnv env;
    QTemporaryDir out;
    addNote(env.engine(), QStringLiteral("记事"));
    const QString foreign = out.filePath(QStringLiteral("报价单.bll"));
    FileDialogService::queueAnswer(foreign);
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database at all");
    }
    const QByteArray before = readAll(AppFolders::databasePath());

    MessageService::queueAnswer(Answer::Yes);
    RestoreDatabase(nullptr, env.engine());
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("恢复数据后，当前数据将被覆盖，是否恢复？"));
    QCOMPARE(shown[1].icon, Icon::Error);
    QCOMPARE(shown[1].title, QStringLiteral("运行错误："));
    QCOMPARE(shown[1].text,
             QStringLiteral("数据恢复失败，请进入系统后在未做任何操作时进行！\n"
                            "所选文件不是本系统的数据备份：文件不是本系统的数据文件。"));
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(env.rowCount(QStringLiteral("记事本")), 1);
    QVERIFY(safetyCopies(env.dataDir()).isEmpty());
}

void TestDataMaintenance::backupIntoAMissingFolderFails() {
    TestEnv env;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("没有的文件夹/备份.bll"));
    FileDialogService::queueAnswer(target);
    MessageService::queueAnswer(Answer::Yes);
    BackupDatabase(nullptr, env.engine());
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("是否备份当前数据库数据？"));
    QCOMPARE(shown[1].icon, Icon::Error);
    QCOMPARE(shown[1].title, QStringLiteral("运行错误："));
    QCOMPARE(shown[1].text, QStringLiteral("数据备份失败，请进入系统后在未做任何操作时进行！\n"
                                           "备份文件所在的文件夹不存在。"));
    QVERIFY(!QFile::exists(target));
}

void TestDataMaintenance::resetKeepsTheAccountAndASafetyCopy() {
    TestEnv env;
    addNote(env.engine(), QStringLiteral("初始化前的记事"));
    ProductRecord product;
    product.modelSpec = QStringLiteral("YJV-3x4");
    product.profitRate = QStringLiteral("10");
    product.unitPrice = QStringLiteral("6.60");
    env.stores().products.AddProduct(product);
    env.stores().accounts.ChangePassword(QStringLiteral("new-pass"));

    MessageService::queueAnswer(Answer::Yes);
    resetAllDataAsked(nullptr, env.engine());
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, Icon::Question);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据初始化将清空全部产品、原辅材料和记事信息")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[1].title, QStringLiteral("成功："));

    QCOMPARE(env.rowCount(QStringLiteral("记事本")), 0);
    QCOMPARE(env.rowCount(QStringLiteral("产品表")), 0);
    QVERIFY(
        env.stores().accounts.CheckAccount(AccountStore::initialUserName(), QStringLiteral("new-pass")));

    // The message names the safety copy, which holds the data as they were.
    const QStringList copies = safetyCopies(env.dataDir());
    QCOMPARE(copies.size(), 1);
    const QString copy = env.path(copies[0]);
    QVERIFY(shown[1].text.contains(QDir::toNativeSeparators(copy)));
    auto copyEngine = DatabaseEngine::forFile(copy);
    DbConnection db(*copyEngine);
    QCOMPARE(db.Execute(QStringLiteral("select count(*) from 记事本")).field(0), QStringLiteral("1"));
    QCOMPARE(db.Execute(QStringLiteral("select count(*) from 产品表")).field(0), QStringLiteral("1"));
}

void TestDataMaintenance::resetAnsweredNoChangesNothing() {
    TestEnv env;
    addNote(env.engine(), QStringLiteral("记事"));
    MessageService::queueAnswer(Answer::No);
    resetAllDataAsked(nullptr, env.engine());
    QCOMPARE(MessageService::takeShown().size(), 1);
    QCOMPARE(env.rowCount(QStringLiteral("记事本")), 1);
    QVERIFY(safetyCopies(env.dataDir()).isEmpty());
}

enum class Command { Backup, Reset };
enum class Dump { Completes, Cancelled, Fails };

void TestDataMaintenance::serverDumpKeepsTheWindowsDrawing_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<Dump>("dump");
    QTest::addColumn<QString>("message"); // the last message shown
    QTest::newRow("backup written")
        << Command::Backup << Dump::Completes
        << QStringLiteral("数据备份成功，原数据库损坏后可用此数据进行恢复！");
    QTest::newRow("backup cancelled") << Command::Backup << Dump::Cancelled
                                      << QStringLiteral("备份已取消，原有的备份文件没有改变。");
    QTest::newRow("backup failed")
        << Command::Backup << Dump::Fails
        << QStringLiteral("数据备份失败，请进入系统后在未做任何操作时进行！\n"
                          "数据库服务器的备份没有完成：pg_dump: error: connection lost");
    QTest::newRow("reset's safety copy cancelled")
        << Command::Reset << Dump::Cancelled << QStringLiteral("数据初始化已取消，数据没有改变。");
}

// On a server the backup (and the reset's safety copy) is pg_dump, here a stand-in that
// writes part of its file, takes its time and then ends as the case says. Meanwhile the
// program's windows go on (a timer of the main thread keeps firing) and a window shows the
// work with 取消; a cancel ends pg_dump at once. The file of the chosen name holds the
// earlier backup unless the dump completed, and nothing else is left beside it.
void TestDataMaintenance::serverDumpKeepsTheWindowsDrawing() {
    QFETCH(Command, command);
    QFETCH(Dump, dump);
    QFETCH(QString, message);
    TestEnv env;
    addNote(env.engine(), QStringLiteral("记事"));
    QTemporaryDir tools;
    const QString pidFile = tools.filePath(QStringLiteral("pid"));
    const QString program = tools.filePath(QStringLiteral("pg_dump"));
    {
        const QByteArray end = dump == Dump::Fails
                                   ? "echo 'pg_dump: error: connection lost' >&2; exit 1\n"
                                   : "for a in \"$@\"; do case \"$a\" in --file=*) printf "
                                     "PGDMPwhole > \"${a#--file=}\";; esac; done\n";
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "echo $$ > '" +
                     QFile::encodeName(pidFile) +
                     "'\n"
                     "for a in \"$@\"; do case \"$a\" in --file=*) printf PGDMPpart > "
                     "\"${a#--file=}\";; esac; done\n" +
                     QByteArray(dump == Dump::Cancelled ? "sleep 60\n" : "sleep 2\n") + end);
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    DatabaseBackup::setDumpProgram(program);
    struct Restore {
        ~Restore() { DatabaseBackup::setDumpProgram({}); }
    } restore;

    QTemporaryDir out;
    QString target = out.filePath(QStringLiteral("成本核算数据备份.bll"));
    if (command == Command::Backup) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier backup");
        FileDialogService::queueAnswer(target);
    }
    MessageService::queueAnswer(Answer::Yes);

    // While the dump runs: the main thread's timer fires, the work's window is up; 取消 is
    // pressed on it once pg_dump is seen running.
    int ticks = 0;
    bool windowSeen = false;
    QTimer watcher;
    watcher.setInterval(50);
    connect(&watcher, &QTimer::timeout, this, [&] {
        ++ticks;
        auto* window = qobject_cast<ProgressWindow*>(QApplication::activeModalWidget());
        if (!window || window->objectName() != QStringLiteral("frmbackup"))
            return;
        windowSeen = true;
        if (dump == Dump::Cancelled && QFileInfo(pidFile).size() > 0 && ticks > 25 &&
            window->cancelButton()->isEnabled())
            QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    });
    watcher.start();
    QElapsedTimer clock;
    clock.start();
    command == Command::Backup ? BackupDatabase(nullptr, env.engine()) : resetAllDataAsked(nullptr, env.engine());
    watcher.stop();

    QVERIFY(windowSeen);
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks))); // a second and more of drawing
    QVERIFY(clock.elapsed() < 30000);                          // the cancel did not wait for it
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.first().text, command == Command::Backup
                                     ? QStringLiteral("是否备份当前数据库数据？")
                                     : QStringLiteral("数据初始化将清空全部产品、原辅材料和记事信息"
                                                      "（登录帐户保留），是否继续？"));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last().text, message);
    const int pid = QString::fromLatin1(readAll(pidFile)).trimmed().toInt();
    QVERIFY(pid > 0);
    QTRY_VERIFY(::kill(pid, 0) != 0); // no pg_dump left running

    if (command == Command::Backup) {
        QCOMPARE(readAll(target), dump == Dump::Completes ? QByteArray("PGDMPwhole")
                                                          : QByteArray("an earlier backup"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("成本核算数据备份.bll")});
    } else {
        QCOMPARE(env.rowCount(QStringLiteral("记事本")), 1);
        QCOMPARE(
            QDir(env.dataDir()).entryList({QStringLiteral("*.bll*")}, QDir::Files | QDir::Hidden),
            QStringList());
    }
}

QTEST_MAIN(TestDataMaintenance)
#include "tst_datamaintenance.moc"
