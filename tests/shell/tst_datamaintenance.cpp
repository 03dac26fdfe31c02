#include "core/appfolders.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/productstore.h"
#include "shell/datamaintenance.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Icon = MessageService::Icon;
using Answer = MessageService::Answer;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void addNote(const QString& subject) {
    DbConnection db;
    db.Execute(QStringLiteral("insert into 记事本 (主题, 内容, 添加日期) values (?, ?, ?)"),
               {subject, QStringLiteral("内容"), QStringLiteral("2024/3/1 9:00:00")});
    db.Close();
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
};

// The file dialog is scripted: each test queues the names "typed" into it and reads
// back what was asked.
void TestDataMaintenance::init() {
    MessageService::setScripted(true);
    FileDialogService::setScripted(true);
}

void TestDataMaintenance::cleanup() {
    FileDialogService::setScripted(false);
}

void TestDataMaintenance::backupThenRestoreThroughTheDialogs() {
    TestEnv env;
    QTemporaryDir out;
    addNote(QStringLiteral("备份前"));
    const QString backupPath = out.filePath(QStringLiteral("成本核算数据备份.bll"));
    FileDialogService::queueAnswer(backupPath);
    MessageService::queueAnswer(Answer::Yes);

    BackupDatabase(nullptr);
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

    addNote(QStringLiteral("备份后"));
    FileDialogService::queueAnswer(backupPath);
    MessageService::queueAnswer(Answer::Yes);
    RestoreDatabase(nullptr);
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
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 1);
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
    addNote(QStringLiteral("记事"));
    const QByteArray before = readAll(AppFolders::databasePath());
    const QStringList files = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);

    MessageService::queueAnswer(answerYes ? Answer::Yes : Answer::No);
    FileDialogService::queueAnswer(QString()); // a cancelled dialog answers no name
    restore ? RestoreDatabase(nullptr) : BackupDatabase(nullptr);

    QCOMPARE(MessageService::takeShown().size(), 1); // the question only
    QCOMPARE(FileDialogService::takeRequests().size(), dialogOpens ? 1 : 0);
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), files);
}

void TestDataMaintenance::restoreOfAForeignFileIsRefused() {
    TestEnv env;
    QTemporaryDir out;
    addNote(QStringLiteral("记事"));
    const QString foreign = out.filePath(QStringLiteral("报价单.bll"));
    FileDialogService::queueAnswer(foreign);
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database at all");
    }
    const QByteArray before = readAll(AppFolders::databasePath());

    MessageService::queueAnswer(Answer::Yes);
    RestoreDatabase(nullptr);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("恢复数据后，当前数据将被覆盖，是否恢复？"));
    QCOMPARE(shown[1].icon, Icon::Error);
    QCOMPARE(shown[1].title, QStringLiteral("运行错误："));
    QCOMPARE(shown[1].text, QStringLiteral("数据恢复失败，请进入系统后在未做任何操作时进行！\n"
                                           "所选文件不是本系统的数据备份：文件不是本系统的数据文件。"));
    QCOMPARE(readAll(AppFolders::databasePath()), before);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 1);
    QVERIFY(safetyCopies(env.dataDir()).isEmpty());
}

void TestDataMaintenance::backupIntoAMissingFolderFails() {
    TestEnv env;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("没有的文件夹/备份.bll"));
    FileDialogService::queueAnswer(target);
    MessageService::queueAnswer(Answer::Yes);
    BackupDatabase(nullptr);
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
    addNote(QStringLiteral("初始化前的记事"));
    ProductRecord product;
    product.modelSpec = QStringLiteral("YJV-3x4");
    product.profitRate = QStringLiteral("10");
    product.unitPrice = QStringLiteral("6.60");
    ProductStore().AddProduct(product);
    AccountStore().ChangePassword(QStringLiteral("new-pass"));

    MessageService::queueAnswer(Answer::Yes);
    ResetAllDataAsked(nullptr);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, Icon::Question);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据初始化将清空全部产品、原辅材料和记事信息")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[1].title, QStringLiteral("成功："));

    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 0);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("产品表")), 0);
    QVERIFY(
        AccountStore().CheckAccount(AccountStore::InitialUserName(), QStringLiteral("new-pass")));

    // The message names the safety copy, which holds the data as they were.
    const QStringList copies = safetyCopies(env.dataDir());
    QCOMPARE(copies.size(), 1);
    const QString copy = env.path(copies[0]);
    QVERIFY(shown[1].text.contains(QDir::toNativeSeparators(copy)));
    Database::close();
    Database::open(copy);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 1);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("产品表")), 1);
}

void TestDataMaintenance::resetAnsweredNoChangesNothing() {
    TestEnv env;
    addNote(QStringLiteral("记事"));
    MessageService::queueAnswer(Answer::No);
    ResetAllDataAsked(nullptr);
    QCOMPARE(MessageService::takeShown().size(), 1);
    QCOMPARE(TestEnv::rowCount(QStringLiteral("记事本")), 1);
    QVERIFY(safetyCopies(env.dataDir()).isEmpty());
}

QTEST_MAIN(TestDataMaintenance)
#include "tst_datamaintenance.moc"
