// Importing a seat's catalogue into the server as the user meets it: the menu item, the
// file dialog, the question, the progress window and the messages; and the command line.
#include "core/appfolders.h"
#include "core/dataaccess/cataloguetransfer.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/notestore.h"
#include "core/dataaccess/productstore.h"
#include "shell/cataloguetransfercommand.h"
#include "shell/cataloguetransferdialog.h"
#include "shell/mainwindow.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/segmentedprogressbar.h"
#include "widgets/skinnedbutton.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using Icon = MessageService::Icon;
using Answer = MessageService::Answer;

namespace {
// A seat's file with `products` products, one material and one note.
void makeSeatFile(const QString& path, int products) {
    const auto engine = DatabaseEngine::forFile(path);
    Stores stores(*engine);
    QList<ProductRecord> list;
    for (int i = 0; i < products; ++i) {
        ProductRecord p;
        p.modelSpec = QString("YJV-%1 电缆").arg(i);
        p.unitPrice = "1.5";
        list << p;
    }
    stores.products.addProducts(list);
    stores.materials.addMaterial({"导体", "铜", "68000"});
    stores.notes.addNote("记事", "内容", "2024/3/5 9:07:02");
}

QStringList texts(const QList<MessageService::Shown>& shown) {
    QStringList out;
    for (const auto& s : shown)
        out << s.text;
    return out;
}
} // namespace

#define REQUIRE_SERVER()                                                                           \
    if (!TestEnv::onServer())                                                                      \
    QSKIP("needs a server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)")

class TestCatalogueTransferDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItemOnlyOnAServer();
    void importThroughTheMenu();
    void backingOut_data();
    void backingOut();
    void progressWindow();
    void cancelInTheWindow();
    void commandLine_data();
    void commandLine();
};

void TestCatalogueTransferDialog::init() {
    MessageService::setScripted(true);
    FileDialogService::setScripted(true);
    MessageService::takeShown();
    FileDialogService::takeRequests();
}

void TestCatalogueTransferDialog::cleanup() {
    FileDialogService::setScripted(false);
}

void TestCatalogueTransferDialog::menuItemOnlyOnAServer() {
    TestEnv env;
    MainWindow w(env.stores());
    QAction* item = w.findChild<QAction*>("mnudrsj");
    QVERIFY(item);
    QCOMPARE(item->text(), QString("导入本机数据到服务器…"));
    QCOMPARE(item->isEnabled(), TestEnv::onServer());
}

void TestCatalogueTransferDialog::importThroughTheMenu() {
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("house.vdp");
    makeSeatFile(seat, 3);
    env.reopenDatabase();
    MainWindow w(env.stores());
    FileDialogService::queueAnswer(seat);
    MessageService::queueAnswer(Answer::Yes);
    w.findChild<QAction*>("mnudrsj")->trigger();

    const auto requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests[0].save);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, Icon::Question);
    QVERIFY2(shown[0].text.contains("产品 3 个，原辅材料 1 种，记事 1 条"),
             qPrintable(shown[0].text));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[1].text, QString("导入完成：产品 3 个，原辅材料 1 种，记事 1 条。"));
    QCOMPARE(env.stores().products.productCount(), 3);
    QCOMPARE(env.stores().materials.allMaterials().size(), 1);
    QVERIFY(!w.isBlocked());
}

// Each way out before the copy leaves the server as it was; a refusal is shown as an error.
void TestCatalogueTransferDialog::backingOut_data() {
    QTest::addColumn<QString>(
        "file"); // the dialog's answer: "" a cancel, else a name in the folder
    QTest::addColumn<bool>("serverHoldsAProduct");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("messages"); // a part of each message shown, in order
    QTest::newRow("file dialog cancelled") << "" << false << true << QStringList{};
    QTest::newRow("question answered no") << "house.vdp" << false << false << QStringList{"将把“"};
    QTest::newRow("not a program file") << "notes.txt" << false << true << QStringList{"不能导入"};
    QTest::newRow("server not empty")
        << "house.vdp" << true << true << QStringList{"将把“", "服务器上的数据库已有产品"};
}

void TestCatalogueTransferDialog::backingOut() {
    QFETCH(QString, file);
    QFETCH(bool, confirm);
    QFETCH(QStringList, messages);
    REQUIRE_SERVER();
    TestEnv env(false);
    makeSeatFile(env.path("house.vdp"), 2);
    QFile notes(env.path("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a database");
    notes.close();
    env.reopenDatabase();
    QFETCH(bool, serverHoldsAProduct);
    if (serverHoldsAProduct) {
        ProductRecord p;
        p.modelSpec = "已有";
        env.stores().products.AddProduct(p);
    }
    if (!file.isEmpty())
        FileDialogService::queueAnswer(env.path(file));
    MessageService::queueAnswer(confirm ? Answer::Yes : Answer::No);

    CatalogueTransferDialog::importSeatCatalogue(nullptr, env.engine());
    const QStringList shown = texts(MessageService::takeShown());
    QCOMPARE(shown.size(), messages.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i].contains(messages[i]), qPrintable(shown[i]));
    QCOMPARE(env.stores().products.productCount(), serverHoldsAProduct ? 1 : 0);
    QVERIFY(env.stores().materials.allMaterials().isEmpty());
    QVERIFY(env.stores().notes.listNotes().isEmpty());
}

void TestCatalogueTransferDialog::progressWindow() {
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("house.vdp");
    const int products = CatalogueTransfer::RowsPerStatement * 2 + 1;
    makeSeatFile(seat, products);
    env.reopenDatabase();
    CatalogueTransferDialog dialog;
    QCOMPARE(dialog.objectName(), QString("frmdrsj"));
    QVERIFY(dialog.isModal());
    CatalogueTransfer transfer(seat);
    QCOMPARE(dialog.run(transfer, env.engine()), (CatalogueCounts{products, 1, 1}));
    const qint64 total = products + 2;
    const auto& shown = dialog.shownProgress();
    QVERIFY(shown.size() >= 3); // at the start, after each statement and at the end
    QCOMPARE(shown.first(), (std::pair<qint64, qint64>(0, total)));
    QCOMPARE(shown.last(), (std::pair<qint64, qint64>(total, total)));
    QCOMPARE(dialog.progressBar()->Value(), 100);
    QVERIFY2(dialog.statusLabel()->text().contains(QString("%1 / %1").arg(total)),
             qPrintable(dialog.statusLabel()->text()));
    QVERIFY(!dialog.isVisible());
}

// The copy runs beside the windows: while it waits for another seat, the main thread's
// timers fire and 取消 in the window stops it at once; the server is left as it was and
// the user is told so.
void TestCatalogueTransferDialog::cancelInTheWindow() {
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("house.vdp");
    makeSeatFile(seat, 3);
    env.reopenDatabase();
    // Another seat in the middle of adding a note: the import cannot lock the tables.
    const auto other = env.anotherSeat();
    other->begin();
    other->execute("INSERT INTO 记事本 (主题, 内容, 添加日期) VALUES ('x', 'y', 'z')");

    FileDialogService::queueAnswer(seat);
    MessageService::queueAnswer(Answer::Yes);
    int ticks = 0;
    bool pressed = false;
    QTimer watcher;
    watcher.setInterval(50);
    connect(&watcher, &QTimer::timeout, this, [&] {
        ++ticks;
        auto* window = qobject_cast<CatalogueTransferDialog*>(QApplication::activeModalWidget());
        if (window && ticks > 20 && !pressed) {
            pressed = true;
            QVERIFY(window->isVisible());
            QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            QCOMPARE(window->statusLabel()->text(), QString("正在取消，请稍候……"));
        }
    });
    watcher.start();
    QElapsedTimer clock;
    clock.start();
    CatalogueTransferDialog::importSeatCatalogue(nullptr, env.engine());
    watcher.stop();

    QVERIFY(pressed);
    QVERIFY(clock.elapsed() < DatabaseEngine::serverLimits().lockSeconds * 1000);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].text.contains("产品 3 个"), qPrintable(shown[0].text));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[1].text, QString("导入已取消，服务器上的数据库没有改变。"));
    other->rollback();
    QCOMPARE(env.stores().products.productCount(), 0);
    QVERIFY(env.stores().materials.allMaterials().isEmpty());
    QVERIFY(env.stores().notes.listNotes().isEmpty());
}

void TestCatalogueTransferDialog::commandLine_data() {
    QTest::addColumn<QStringList>("arguments"); // {file} stands for the seat's file
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed"); // a part of the output (exit 0) or of the errors
    QTest::newRow("copied") << QStringList{"kestrova", "--import-file", "{file}"} << true << 0
                            << "导入完成：产品 2 个，原辅材料 1 种，记事 1 条。";
    QTest::newRow("option=value") << QStringList{"kestrova", "--import-file={file}"} << true << 0
                                  << "已导入 4 / 4 行（100%）";
    QTest::newRow("no file named")
        << QStringList{"kestrova", "--import-file"} << true << 2 << "请在 --import-file 之后给出";
    QTest::newRow("no server") << QStringList{"kestrova", "--import-file", "{file}"} << false << 2
                               << "没有指定数据库服务器";
    QTest::newRow("missing file") << QStringList{"kestrova", "--import-file", "{file}.missing"}
                                  << true << 1 << "不能导入";
}

void TestCatalogueTransferDialog::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, server);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    if (server)
        REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("house.vdp");
    makeSeatFile(seat, 2);
    if (!server)
        AppFolders::setServer({});
    arguments.replaceInStrings("{file}", seat);
    QList<QByteArray> bytes;
    QList<char*> argv;
    for (const QString& a : arguments)
        argv << bytes.emplace_back(a.toLocal8Bit()).data();
    QVERIFY(CatalogueTransferCommand::isRequested(int(argv.size()), argv.data()));

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // As main() runs it: on the engine of the settings.
    const auto configured = DatabaseEngine::configured();
    QCOMPARE(CatalogueTransferCommand::run(arguments, *configured, outStream, errStream), exitCode);
    QVERIFY2((exitCode == 0 ? out : err).contains(printed), qPrintable(out + "\n" + err));
    if (exitCode == 0)
        QVERIFY2(err.isEmpty(), qPrintable(err));
    if (!server || !TestEnv::onServer())
        return;
    env.reopenDatabase();
    QCOMPARE(env.stores().products.productCount(), exitCode == 0 ? 2 : 0);
}

QTEST_MAIN(TestCatalogueTransferDialog)
#include "tst_cataloguetransferdialog.moc"
