// The main window: task selection from every entry, the view switches and their
// stored values, the exit question, the status panels and the size rule.

#include "core/appfolders.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "materials/materialwindow.h"
#include "quotation/quotationarchivewindow.h"
#include "quotation/quotationwindow.h"
#include "widgets/grid/sheetgrid.h"
#include "shell/mainwindow.h"
#include "shell/windowsettings.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/taskwindow.h"
#include "widgets/navigationbutton.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

namespace {
// Reads a "Main/" key straight from the settings store rather than through GetWindowSetting, so
// the raw stored text is seen. The present flag, when given, reports whether the key exists. This
// tells an empty stored value apart from an absent key, since both read back as an empty string.
QString storedValue(const QString& key, bool* present = nullptr) {
    const auto settings = AppFolders::settings(QStringLiteral("rezaredazazez"));
    if (present)
        *present = settings->contains(QStringLiteral("Main/") + key);
    return settings->value(QStringLiteral("Main/") + key).toString();
}

// Separators become "-", so a whole menu layout, separators included, can be checked with one
// QStringList comparison.
QStringList captions(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Background colour of a navigation or tool bar button while its task is selected. checkSelected
// expects it on the selected task's two buttons and on no other button.
const QColor Selected(212, 213, 216);

// A left click as a user makes it: the mouse comes over the button first.
void click(NavigationButton* button) {
    // Moving to one pixel right of the centre and then onto it lets the button see the pointer
    // arrive before the press, as under a user's mouse.
    const QPoint centre = button->rect().center();
    QTest::mouseMove(button, centre + QPoint(1, 0));
    QTest::mouseMove(button, centre);
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Scripted mode is on for each test. Cleanup then requires that no shown message is left
    // recorded, so a test that shows a box must take its record with takeShown before it ends.
    void init() { MessageService::setScripted(true); }
    void cleanup() {
        MessageService::setScripted(false);
        QCOMPARE(MessageService::takeShown().size(), 0);
    }

    void loadSelectsQuotation();
    void everyEntryReachesItsTask_data();
    void everyEntryReachesItsTask();
    void reselectingIsANoOp();
    void switchingRecreatesOnlyTheChosenTask();
    void viewSwitchesReadStoredValue_data();
    void viewSwitchesReadStoredValue();
    void viewSwitchesWriteExactValues();
    void exitQuestion();
    void minimumSize();
    void menuBarOrder();
    void archiveOpensInTheQuotationWindow();
    void popupMenus();
    void materialMenuActsOnTheMaterialWindow();
    void taskWindowFrame();

private:
    // Checks that task n is selected everywhere at once: CurrentTask, the View check marks, and
    // both button rows' drawn state and colour for all TaskCount tasks. It also checks that the
    // operation text equals the navigation button's caption and that the task's sub-window is the
    // active one.
    static void checkSelected(MainWindow& w, int n) {
        QCOMPARE(w.CurrentTask(), n);
        for (int k = 1; k <= MainWindow::TaskCount; ++k) {
            QCOMPARE(w.taskAction(k)->isChecked(), k == n);
            QCOMPARE(w.navigationButton(k)->IfDraw(), k == n);
            QCOMPARE(w.toolBarButton(k)->IfDraw(), k == n);
            QCOMPARE(w.navigationButton(k)->BackColor() == Selected, k == n);
            QCOMPARE(w.toolBarButton(k)->BackColor() == Selected, k == n);
        }
        QCOMPARE(w.operationText(), w.navigationButton(n)->caption());
        QVERIFY(w.taskWindow(n));
        QCOMPARE(w.mdiArea()->activeSubWindow(), w.taskSubWindow(n));
    }
};

// A fresh window, not even shown, already has task 1 selected, with its single sub-window
// maximised and both view switches checked. Panel 3 holds some text and panels 4 and 5 the key
// names.
void TestMainWindow::loadSelectsQuotation() {
    TestEnv env(false);
    MainWindow w(env.stores());
    checkSelected(w, 1);
    QCOMPARE(w.operationText(), QStringLiteral("快速报价"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Kestrova"));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("操作提示："));
    QVERIFY(!w.statusPanel(3)->text().isEmpty());
    QCOMPARE(w.statusPanel(4)->text(), QStringLiteral("CAPS"));
    QCOMPARE(w.statusPanel(5)->text(), QStringLiteral("NUM"));
    QCOMPARE(w.statusPanel(2)->toolTip(), QStringLiteral("操作信息提示窗口...."));
    QVERIFY(w.guideAction()->isChecked());
    QVERIFY(w.toolBarAction()->isChecked());
    QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
    QVERIFY(w.taskSubWindow(1)->isMaximized());
    QCOMPARE(w.taskWindow(1)->caption(), QStringLiteral("快速报价"));
    // The header icon is the picture of the task's navigation button.
    QVERIFY(!w.taskWindow(1)->icon().isNull());
}

// For each task 2 to 6 there are three rows, one per entry: cmdleft_n, cmdtop_n and stt_n. The
// menu rows also give the operation text expected after the switch; an empty panel value skips
// that check.
void TestMainWindow::everyEntryReachesItsTask_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("panel");
    for (int n = 2; n <= 6; ++n) {
        QTest::addRow("cmdleft %d", n) << QStringLiteral("cmdleft_%1").arg(n) << n << QString();
        QTest::addRow("cmdtop %d", n) << QStringLiteral("cmdtop_%1").arg(n) << n << QString();
        QTest::addRow("stt %d", n) << QStringLiteral("stt_%1").arg(n) << n << QString();
    }
    QTest::newRow("menu 基本材料管理 > 添加基本材料") << "mnutjjbcl" << 2 << "添加基本材料";
    QTest::newRow("menu 基本材料管理 > 管理基本材料") << "mnugljbcl" << 3 << "管理基本材料";
    QTest::newRow("menu 原辅材料管理") << "mnuyfclgl" << 4 << "管理原辅材料";
    QTest::newRow("menu 其它 > 记事本") << "mnujsb" << 5 << "记　事　本";
    QTest::newRow("menu 快速报价 > 报价单管理") << "mnubjdgl" << 6 << "报价单管理";
}

void TestMainWindow::everyEntryReachesItsTask() {
    QFETCH(QString, entry);
    QFETCH(int, task);
    QFETCH(QString, panel);
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The name is looked up first as a navigation button, which is clicked, and otherwise as an
    // action, which is triggered. A name matching neither fails the row, with the name as the
    // message.
    if (auto* button = w.findChild<NavigationButton*>(entry)) {
        click(button);
    } else {
        auto* action = w.findChild<QAction*>(entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();
    }
    checkSelected(w, task);
    if (!panel.isEmpty())
        QCOMPARE(w.operationText(), panel);

    // "快速报价(&B)" > "快速报价" brings task 1 back.
    w.findChild<QAction*>(QStringLiteral("mnuksbj"))->trigger();
    checkSelected(w, 1);
}

// Selecting the current task again, whether by SelectTask, the checked View action or its
// navigation button, keeps the same sub-window. It also leaves untouched the operation text set in
// between.
void TestMainWindow::reselectingIsANoOp() {
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(3);
    // A QPointer goes null when its object is deleted, so QVERIFY(window) below fails if a
    // reselection destroyed the sub-window.
    QPointer<QMdiSubWindow> window = w.taskSubWindow(3);
    // A text differing from the caption makes any rerun of the selection steps visible, since
    // selecting sets the operation text to the caption.
    w.setOperationText(QStringLiteral("别的文字"));

    w.SelectTask(3);
    w.taskAction(3)->trigger(); // a click on the checked View item keeps its check mark
    click(w.navigationButton(3));

    QCOMPARE(w.taskSubWindow(3), window.data());
    QVERIFY(window);
    QCOMPARE(w.operationText(), QStringLiteral("别的文字"));
    QVERIFY(w.taskAction(3)->isChecked());
    QVERIFY(w.navigationButton(3)->IfDraw());

    // Numbers outside 1..6 change nothing either.
    w.SelectTask(0);
    w.SelectTask(7);
    QCOMPARE(w.CurrentTask(), 3);
}

// Leaving task 1 for task 2 keeps task 1's window alive, but choosing task 1 again deletes that
// window and builds a new one. Task 2's window stays, so two sub-windows remain: only the task
// being chosen is rebuilt.
void TestMainWindow::switchingRecreatesOnlyTheChosenTask() {
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPointer<TaskWindow> first = w.taskWindow(1);
    w.SelectTask(2);
    QPointer<TaskWindow> second = w.taskWindow(2);
    QVERIFY(first);
    w.SelectTask(1);
    QVERIFY(!first); // the old window of task 1 is gone...
    QVERIFY(w.taskWindow(1));
    QVERIFY(w.taskWindow(1) != nullptr);
    QVERIFY(second); // ...while task 2's stays open behind the new one
    QCOMPARE(w.mdiArea()->subWindowList().size(), 2);
    checkSelected(w, 1);
}

// Only the exact text "n" hides the bars. An absent key, an empty value, "N", "no" and "n " all
// leave them shown.
void TestMainWindow::viewSwitchesReadStoredValue_data() {
    QTest::addColumn<QVariant>("stored"); // an invalid QVariant: no value at all
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("n") << QVariant(QStringLiteral("n")) << false;
    QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << true;
    QTest::newRow("upper-case N") << QVariant(QStringLiteral("N")) << true;
    QTest::newRow("longer text") << QVariant(QStringLiteral("no")) << true;
    QTest::newRow("n with blank") << QVariant(QStringLiteral("n ")) << true;
}

void TestMainWindow::viewSwitchesReadStoredValue() {
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    TestEnv env(false);
    // An invalid QVariant row writes nothing, so the key stays absent. The check below confirms
    // GetWindowSetting then returns an empty QString, the same as for a stored empty value. Both
    // keys get the same value, so one row covers both bars.
    if (stored.isValid()) {
        SaveWindowSetting(QStringLiteral("Main"), QStringLiteral("Guide"), stored.toString());
        SaveWindowSetting(QStringLiteral("Main"), QStringLiteral("ToolBar"), stored.toString());
    }
    QCOMPARE(GetWindowSetting(QStringLiteral("Main"), QStringLiteral("Guide")),
             stored.isValid() ? stored.toString() : QString());
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.navigationBar()->isVisible(), shown);
    QCOMPARE(w.toolBar()->isVisible(), shown);
    QCOMPARE(w.guideAction()->isChecked(), shown);
    QCOMPARE(w.toolBarAction()->isChecked(), shown);
}

// Hiding a bar stores "n". Showing it stores an empty string under a key that still exists;
// storedValue's present flag tells this apart from a removed key, which reads back the same.
void TestMainWindow::viewSwitchesWriteExactValues() {
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool present = false;

    // "×" on the navigation bar hides it and stores "n".
    click(w.guideCloseButton());
    QVERIFY(!w.navigationBar()->isVisible());
    QVERIFY(!w.guideAction()->isChecked());
    QCOMPARE(storedValue(QStringLiteral("Guide")), QStringLiteral("n"));

    // The View menu shows it again and stores an empty value, not a deleted key.
    w.guideAction()->trigger();
    QVERIFY(w.navigationBar()->isVisible());
    QVERIFY(w.guideAction()->isChecked());
    QCOMPARE(storedValue(QStringLiteral("Guide"), &present), QString());
    QVERIFY(present);

    w.toolBarAction()->trigger();
    QVERIFY(!w.toolBar()->isVisible());
    QCOMPARE(storedValue(QStringLiteral("ToolBar")), QStringLiteral("n"));
    w.toolBarAction()->trigger();
    QVERIFY(w.toolBar()->isVisible());
    QCOMPARE(storedValue(QStringLiteral("ToolBar"), &present), QString());
    QVERIFY(present);

    // The next start reads what was stored.
    w.toolBarAction()->trigger();
    MainWindow next(env.stores());
    next.show();
    QVERIFY(!next.toolBar()->isVisible());
    QVERIFY(next.navigationBar()->isVisible());
}

// The hidden menu "lbgl" handed to the material window: its items act on the window as
// soon as it is shown, by whatever route they are invoked, and go disabled with it.
void TestMainWindow::materialMenuActsOnTheMaterialWindow() {
    TestEnv env;
    // A kind 导体 with one entry under it gives the tree a child node to click. Clicking that node
    // is what enables the menu's first item.
    env.stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("10")});
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(4);
    auto* materials = qobject_cast<MaterialWindow*>(w.taskWindow(4));
    QVERIFY(materials);
    QTreeWidgetItem* kind = materials->tree()->findItems(QStringLiteral("导体"),
                                                          Qt::MatchExactly | Qt::MatchRecursive)
                                .first();
    materials->clickNode(kind->child(0));
    QVERIFY(w.materialMenuItem(1)->isEnabled());
    // Triggering item 1 puts the material window into Edit state, so the item acts on that window
    // directly.
    w.materialMenuItem(1)->trigger();
    QCOMPARE(materials->state(), MaterialWindow::State::Edit);
    const QPointer<MaterialWindow> old = materials;
    // Going to task 5 and back to 4 rebuilds the material window, so old turns null. Items 1 and 3
    // must then be disabled again, since the new window has no clicked node.
    w.SelectTask(5);
    w.SelectTask(4); // the window is made anew: nothing is clicked in it yet
    QVERIFY(!old);
    QVERIFY(!w.materialMenuItem(1)->isEnabled());
    QVERIFY(!w.materialMenuItem(3)->isEnabled());
}

void TestMainWindow::exitQuestion() {
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(4);
    QString seenDuringQuestion;
    // Answer No makes close() return false and keeps the window shown, with task 4's operation
    // text unchanged. Answer Yes lets close() return true and hides the window. Each box is taken
    // with takeShown so that cleanup finds none.
    MessageService::queueAnswer(MessageService::Answer::No);
    QVERIFY(!w.close());
    auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Question);
    QCOMPARE(shown[0].title, QStringLiteral("提示："));
    QCOMPARE(shown[0].text, QStringLiteral("你是否确认要退出本系统？"));
    QVERIFY(w.isVisible());
    QCOMPARE(w.operationText(), QStringLiteral("管理原辅材料"));

    MessageService::queueAnswer(MessageService::Answer::Yes);
    QVERIFY(w.close());
    QCOMPARE(MessageService::takeShown().size(), 1);
    QVERIFY(!w.isVisible());
}

void TestMainWindow::minimumSize() {
    TestEnv env(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The minimum is 800 by 600, and each dimension is clamped on its own. Resizing to 733 by 667
    // keeps the height and raises the width to 800; resizing to 900 by 400 keeps the width and
    // raises the height to 600.
    w.resize(733, 667);
    QCOMPARE(w.size(), QSize(800, 667));
    w.resize(900, 400);
    QCOMPARE(w.size(), QSize(900, 600));
}

void TestMainWindow::menuBarOrder() {
    TestEnv env(false);
    MainWindow w(env.stores());
    QCOMPARE(captions(w.menuBar()->actions()),
             QStringList({"系统管理(&S)", "快速报价(&B)", "基本材料管理(&P)", "原辅材料管理(&U)",
                          "视图(&V)", "其它(&O)", "帮助(&H)"}));
    // A menu that is not found yields an empty list, so its comparison fails instead of
    // dereferencing a null pointer.
    const auto menu = [&w](const QString& name) {
        auto* m = w.findChild<QMenu*>(name);
        return m ? captions(m->actions()) : QStringList();
    };
    QCOMPARE(menu(QStringLiteral("mnuxtgl")),
             QStringList({"锁定系统", "-", "基本信息设置", "安全设置", "-", "数据备份", "数据恢复",
                          "-", "数据初始化", "导入本机数据到服务器…", "-", "导入产品与材料…",
                          "导出产品目录…", "导出原辅材料价格表…", "-", "退出系统(&X)"}));
    QCOMPARE(menu(QStringLiteral("mnujbclgl")), QStringList({"添加基本材料", "管理基本材料"}));
    // In the View menu, the captions for tasks 2 and 3 end in a blank, as does 记事本 under 其它. The
    // comparisons keep that exact text.
    QCOMPARE(menu(QStringLiteral("mnust")),
             QStringList({"快速报价", "添加基本材料 ", "管理基本材料 ", "管理原辅材料", "记事本",
                          "报价单管理", "-", "导航条", "工具条"}));
    QCOMPARE(menu(QStringLiteral("mnuksbjmenu")), QStringList({"快速报价", "报价单管理"}));
    QCOMPARE(menu(QStringLiteral("mnuqt")), QStringList({"记事本 "}));
    QCOMPARE(menu(QStringLiteral("mnubz")),
             QStringList({"使用帮助", "-", "关于本软件", "联系我们"}));
    // The navigation button's caption has full-width spaces and the tool bar button's has none, so
    // the two captions differ for the same task.
    QCOMPARE(w.navigationButton(5)->caption(), QStringLiteral("记　事　本"));
    QCOMPARE(w.toolBarButton(5)->caption(), QStringLiteral("记事本"));
}

// The archive window asks; the quotation window, made afresh, shows the quotation (its
// unsaved sheet is not dropped unasked).
void TestMainWindow::archiveOpensInTheQuotationWindow() {
    TestEnv env(false);
    env.reopenDatabase();
    // The record of shown messages is emptied after the database is reopened, so only messages
    // shown from here on are counted.
    MessageService::setScripted(true);
    MessageService::takeShown();
    QuotationRecord q;
    q.recipient.company = QStringLiteral("华东电力");
    q.lines.append({QStringLiteral("YJV-1"), QString(), "1", "10", "0", "10", "￥10.00", QString()});
    q.total = QStringLiteral("10.00");
    // store returns the record as saved; its id is what the archive selects.
    const QuotationRecord stored = env.stores().quotations.store(q);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(6);
    auto* archive = qobject_cast<QuotationArchiveWindow*>(w.taskWindow(6));
    QVERIFY(archive);
    // QTRY_COMPARE retries until the row count is 1 or its timeout passes, so rows that arrive
    // late still pass.
    QTRY_COMPARE(archive->rowCount(), 1);
    QVERIFY(archive->selectId(stored.id));
    // Revise switches to task 1 and opens the quotation editable. The model YJV-1 sits in grid
    // cell (1, 2), and the lines count as unsaved.
    archive->request(QuotationArchiveWindow::Request::Revise);
    checkSelected(w, 1);
    auto* quotation = qobject_cast<QuotationWindow*>(w.taskWindow(1));
    QVERIFY(quotation);
    QVERIFY(!quotation->isReadOnly());
    QCOMPARE(quotation->grid()->cellText(1, 2), QStringLiteral("YJV-1"));
    QVERIFY(quotation->hasUnsavedLines());
    // Back in the archive, another one asked for: the revision not yet stored is asked about.
    w.SelectTask(6);
    archive = qobject_cast<QuotationArchiveWindow*>(w.taskWindow(6));
    QTRY_COMPARE(archive->rowCount(), 1);
    archive->selectId(stored.id);
    // With the revision unsaved, Open asks first: answer No leaves task 6 current after one shown
    // message. The following Yes lets Open go on, and the stored quotation appears read-only in a
    // new task 1 window.
    MessageService::queueAnswer(MessageService::Answer::No);
    archive->request(QuotationArchiveWindow::Request::Open);
    QCOMPARE(w.CurrentTask(), 6);
    QCOMPARE(MessageService::takeShown().size(), 1);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    archive->request(QuotationArchiveWindow::Request::Open);
    checkSelected(w, 1);
    quotation = qobject_cast<QuotationWindow*>(w.taskWindow(1));
    QVERIFY(quotation->isReadOnly());
    QCOMPARE(quotation->storedQuotation()->id, stored.id);
}

void TestMainWindow::popupMenus() {
    TestEnv env(false);
    MainWindow w(env.stores());
    QCOMPARE(w.productMenu()->title(), QStringLiteral("数据库管理"));
    // Item numbers count separators, so productMenuItem(7) is 导出 Excel and materialMenuItem(3) is
    // 删除类别. Both material items start disabled.
    QCOMPARE(captions(w.productMenu()->actions()),
             QStringList({"修改选定", "删除选定", "-", "打印预览", "直接打印", "-", "导出 Excel"}));
    QCOMPARE(w.productMenuItem(7)->text(), QStringLiteral("导出 Excel"));
    QCOMPARE(w.materialMenu()->title(), QStringLiteral("类别管理"));
    QCOMPARE(captions(w.materialMenu()->actions()), QStringList({"修改类别", "-", "删除类别"}));
    QVERIFY(!w.materialMenuItem(1)->isEnabled());
    QVERIFY(!w.materialMenuItem(3)->isEnabled());
    // The main window hands them, and its status panel, to the task windows it opens.
    w.SelectTask(3);
    QCOMPARE(w.taskWindow(3)->services().productMenu, w.productMenu());
    QCOMPARE(w.taskWindow(3)->services().materialMenu, w.materialMenu());
    // The main window itself is handed out as the StatusPanel. A TaskWindow built on its own gets
    // null services.
    QCOMPARE(w.taskWindow(3)->services().statusPanel, static_cast<StatusPanel*>(&w));
    TaskWindow loose(3, QStringLiteral("管理基本材料"), QIcon());
    QVERIFY(!loose.services().productMenu);
    QVERIFY(!loose.services().statusPanel);
    // Hidden: not part of the menu bar.
    for (QAction* a : w.menuBar()->actions()) {
        QVERIFY(a->menu() != w.productMenu());
        QVERIFY(a->menu() != w.materialMenu());
    }
}

void TestMainWindow::taskWindowFrame() {
    // A bare TaskWindow, with no main window, lays out its header strip PicTop at (3, 3) and 30
    // pixels high, with an imgIcon label. Its body starts at BodyTop.
    TaskWindow window(2, QStringLiteral("添加基本材料"), QIcon());
    window.resize(640, 480);
    auto* strip = window.findChild<QWidget*>(QStringLiteral("PicTop"));
    QVERIFY(strip);
    QCOMPARE(strip->geometry().topLeft(), QPoint(3, 3));
    QCOMPARE(strip->height(), 30);
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("imgIcon")));
    QCOMPARE(window.body()->y(), TaskWindow::BodyTop);

    // The outline follows every resize.
    const QImage before = window.grab().toImage();
    QCOMPARE(before.pixelColor(TaskWindow::outlineRect(window.size()).bottomRight()),
             QColor(166, 166, 166));
    window.resize(500, 400);
    const QImage after = window.grab().toImage();
    QCOMPARE(after.pixelColor(TaskWindow::outlineRect(window.size()).bottomRight()),
             QColor(166, 166, 166));
    QCOMPARE(strip->width(), TaskWindow::stripRect(window.size()).width());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
