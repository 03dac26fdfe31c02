// While the lock window, or any other window that must be answered first, is open,
// nothing of the main window and its task windows acts, by whatever route: mouse and
// keyboard are kept out by the modal window, and the accessibility tree and calls from
// code (QAction::trigger, QAbstractButton::click) by disabled controls. Unlocking
// gives back exactly what was enabled before. Every entry acts again afterwards.
#include "accessiblepress.h"
#include "shell/lockwindow.h"
#include "shell/mainwindow.h"
#include "shell/notepadwindow.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/navigationbutton.h"
#include "widgets/skinnedbutton.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

namespace {
// Watches for modal windows. A handler, when set, gets the first one it is given and
// says whether it took it. Every other modal window is answered, so that a fault shows
// as a failure and never hangs the test: a lock window gets the password, any other
// window is rejected; what was answered is recorded. A handler that runs a nested event
// loop needs a second watch to answer the windows opened meanwhile.
class ModalWatch : public QObject {
public:
    QStringList seen;
    QPointer<QWidget> expected; // the window the test answers itself
    std::function<bool(QWidget*)> handler;
    std::function<bool(QWidget*)> leave; // windows another watch is waiting for

    ModalWatch() { startTimer(20); }

protected:
    void timerEvent(QTimerEvent*) override {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == expected || (leave && leave(modal)))
            return;
        if (handler && std::exchange(handler, {})(modal))
            return;
        seen << modal->objectName();
        if (auto* lock = qobject_cast<LockWindow*>(modal)) {
            lock->findChild<QLineEdit*>(QStringLiteral("txtpass"))->setText(QStringLiteral("qzvbk"));
            lock->authenticate();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
};

// Records the files the program asks the desktop to open (the help file).
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// The actions a user can reach in the main window: every item of its menus and of
// the hidden pop-up menus, and the top-level items of the menu bar without a menu.
QList<QAction*> menuItems(MainWindow& w) {
    QList<QAction*> items;
    for (QAction* top : w.menuBar()->actions()) {
        if (!top->menu()) {
            items << top;
            continue;
        }
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator())
                items << a;
    }
    for (QMenu* popup : {w.productMenu(), w.materialMenu()})
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                items << a;
    return items;
}

QMap<QObject*, bool> enabledStates(MainWindow& w) {
    QMap<QObject*, bool> states;
    for (QAction* a : w.findChildren<QAction*>())
        states[a] = a->isEnabled();
    for (QWidget* part : {static_cast<QWidget*>(w.menuBar()), w.toolBar(), w.navigationBar(),
                          static_cast<QWidget*>(w.mdiArea())})
        states[part] = part->isEnabled();
    return states;
}

const QString Password = QStringLiteral("qzvbk");
} // namespace

class TestSystemLock : public QObject {
    Q_OBJECT
    UrlSink m_urls;

private slots:
    void init() {
        MessageService::setScripted(true);
        FileDialogService::setScripted(true);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        m_urls.opened.clear();
    }
    void cleanup() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        FileDialogService::setScripted(false);
        MessageService::setScripted(false);
    }

    void nothingActsWhileLocked_data();
    void nothingActsWhileLocked();
    void unlockGivesBackExactlyWhatWasEnabled();
    void aMessageBoxBlocksLikeTheLock();
    void entriesActThroughTheAccessibilityTree_data();
    void entriesActThroughTheAccessibilityTree();
};

void TestSystemLock::nothingActsWhileLocked_data() {
    QTest::addColumn<bool>("accessible"); // through the accessibility tree, or from code
    QTest::newRow("accessibility tree") << true;
    QTest::newRow("trigger and click") << false;
}

void TestSystemLock::nothingActsWhileLocked() {
    QFETCH(bool, accessible);
    TestEnv env;
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(5);
    QPointer<NotepadWindow> notepad = qobject_cast<NotepadWindow*>(w.taskWindow(5));
    QVERIFY(notepad);
    std::array<QPointer<QMdiSubWindow>, MainWindow::TaskCount> before;
    for (int n = 1; n <= MainWindow::TaskCount; ++n)
        before[n - 1] = w.taskSubWindow(n);
    for (int i = 0; i < 20; ++i) // were a question asked, nothing destructive would follow
        MessageService::queueAnswer(MessageService::Answer::No);

    ModalWatch watch;
    ModalWatch driver;
    watch.leave = [&driver](QWidget* modal) {
        return driver.handler && qobject_cast<LockWindow*>(modal);
    };
    bool blockedInside = false;
    bool offeredInside = false;
    int itemsTried = 0;
    int buttonsTried = 0;
    driver.handler = [&](QWidget* modal) {
        auto* lock = qobject_cast<LockWindow*>(modal);
        if (!lock)
            return false; // answered by the driver itself; the checks below fail
        watch.expected = lock;
        blockedInside = w.isBlocked();
        for (QAction* item : menuItems(w)) {
            ++itemsTried;
            if (accessible)
                offeredInside |= AccessiblePress::pressMenuItem(item) && item->isEnabled();
            else
                item->trigger();
        }
        QList<QAbstractButton*> buttons;
        for (NavigationButton* b : w.findChildren<NavigationButton*>())
            buttons << b;
        buttons << notepad->findChild<SkinnedButton*>(QStringLiteral("cmda")); // 添　　加
        for (QAbstractButton* b : buttons) {
            ++buttonsTried;
            if (accessible)
                offeredInside |= AccessiblePress::press(b);
            else
                b->click();
        }
        // The lock window itself answers, through the same routes.
        lock->findChild<QLineEdit*>(QStringLiteral("txtpass"))->setText(Password);
        auto* unlock = lock->findChild<SkinnedButton*>(QStringLiteral("cmda"));
        if (accessible)
            AccessiblePress::press(unlock);
        else
            unlock->click();
        return true;
    };
    QVERIFY(AccessiblePress::press(w.findChild<NavigationButton*>(QStringLiteral("cmdlock"))));
    QVERIFY(!driver.handler); // the lock window was met

    QVERIFY(blockedInside);
    QVERIFY(!w.isBlocked());
    QVERIFY(itemsTried >= 20);
    QVERIFY(buttonsTried >= 15);
    QVERIFY2(!offeredInside, "a control offered its press action while locked");
    QCOMPARE(watch.seen, QStringList()); // no second lock, settings, about, contact ...
    QCOMPARE(MessageService::takeShown().size(), 0); // no backup, restore, reset, exit question
    QCOMPARE(FileDialogService::takeRequests().size(), 0);
    QCOMPARE(m_urls.opened.size(), 0); // no help file
    QVERIFY(w.isVisible());
    QCOMPARE(w.CurrentTask(), 5);
    for (int n = 1; n <= MainWindow::TaskCount; ++n)
        QCOMPARE(w.taskSubWindow(n), before[n - 1].data()); // no task switched or reopened
    QVERIFY(notepad);
    QCOMPARE(notepad->mode(), NotepadWindow::Mode::Browse); // 添加 did not act
    QVERIFY(w.navigationBar()->isVisible());
    QVERIFY(w.toolBar()->isVisible());
    QVERIFY(w.guideAction()->isChecked());
    QVERIFY(w.toolBarAction()->isChecked());
}

void TestSystemLock::unlockGivesBackExactlyWhatWasEnabled() {
    TestEnv env;
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectTask(5);
    // Some things are disabled before the lock and must stay so.
    QAction* backup = w.findChild<QAction*>(QStringLiteral("mnusjbf"));
    backup->setEnabled(false);
    w.taskAction(2)->setEnabled(false);
    const QMap<QObject*, bool> states = enabledStates(w);
    QVERIFY(!states.value(w.materialMenuItem(1)));
    QVERIFY(states.value(w.taskAction(1)));

    QMap<QObject*, bool> inside;
    ModalWatch driver;
    driver.handler = [&](QWidget* modal) {
        auto* lock = qobject_cast<LockWindow*>(modal);
        if (!lock)
            return false;
        inside = enabledStates(w);
        lock->findChild<QLineEdit*>(QStringLiteral("txtpass"))->setText(Password);
        lock->authenticate();
        return true;
    };
    w.findChild<QAction*>(QStringLiteral("mnusdxt"))->trigger();

    QVERIFY(!inside.isEmpty());
    for (auto it = inside.cbegin(); it != inside.cend(); ++it) {
        const bool ownsAction = qobject_cast<QAction*>(it.key()) != nullptr;
        if (ownsAction || it.key()->isWidgetType())
            QVERIFY2(!it.value(), qPrintable(it.key()->objectName()));
    }
    QCOMPARE(enabledStates(w), states);
    QVERIFY(!backup->isEnabled());
    QVERIFY(!w.taskAction(2)->isEnabled());
    QVERIFY(!w.materialMenuItem(1)->isEnabled());
}

void TestSystemLock::aMessageBoxBlocksLikeTheLock() {
    // A real message box (not scripted) is application-modal: while it is open the main
    // window is blocked too, and afterwards the task window's field has the focus back.
    TestEnv env;
    MessageService::setScripted(false);
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.SelectTask(5);
    auto* notepad = qobject_cast<NotepadWindow*>(w.taskWindow(5));
    notepad->addOrSave(); // entry mode: the subject field has the focus
    auto* subject = notepad->findChild<QLineEdit*>(QStringLiteral("txta"));
    QTRY_VERIFY(subject->hasFocus());

    bool blockedInside = false;
    bool stt1EnabledInside = true;
    bool boxEnabledInside = false;
    bool taskButtonEnabledInside = true;
    ModalWatch driver;
    driver.handler = [&](QWidget* box) {
        blockedInside = w.isBlocked();
        stt1EnabledInside = w.taskAction(1)->isEnabled();
        // The box hangs from the task window: it must stay usable, while the task
        // window's own buttons may not act.
        boxEnabledInside = box->isEnabled();
        taskButtonEnabledInside =
            notepad->findChild<QWidget*>(QStringLiteral("cmda"))->isEnabled();
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->accept();
        return true;
    };
    MessageService::error(notepad, QStringLiteral("请输入记事主题及记事内容！"));
    QVERIFY(blockedInside);
    QVERIFY(!stt1EnabledInside);
    QVERIFY(boxEnabledInside);
    QVERIFY(!taskButtonEnabledInside);
    QVERIFY(!w.isBlocked());
    QVERIFY(notepad->findChild<QWidget*>(QStringLiteral("cmda"))->isEnabled());
    QVERIFY(w.taskAction(1)->isEnabled());
    // The field is the window's focus again, and has it when the window is active.
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(subject));
}

void TestSystemLock::entriesActThroughTheAccessibilityTree_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("effect");
    for (int n = 2; n <= MainWindow::TaskCount; ++n) {
        QTest::addRow("cmdleft_%d", n) << QStringLiteral("cmdleft_%1").arg(n) << QStringLiteral("task %1").arg(n);
        QTest::addRow("cmdtop_%d", n) << QStringLiteral("cmdtop_%1").arg(n) << QStringLiteral("task %1").arg(n);
        QTest::addRow("stt_%d", n) << QStringLiteral("stt_%1").arg(n) << QStringLiteral("task %1").arg(n);
    }
    QTest::newRow("添加基本材料") << "mnutjjbcl" << "task 2";
    QTest::newRow("管理基本材料") << "mnugljbcl" << "task 3";
    QTest::newRow("原辅材料管理") << "mnuyfclgl" << "task 4";
    QTest::newRow("记事本 ") << "mnujsb" << "task 5";
    QTest::newRow("系统锁定 button") << "cmdlock" << "dialog frmsdxt";
    QTest::newRow("锁定系统 item") << "mnusdxt" << "dialog frmsdxt";
    QTest::newRow("安全设置 button") << "cmdsafe" << "dialog frmaqsz";
    QTest::newRow("安全设置 item") << "mnuaqsz" << "dialog frmaqsz";
    QTest::newRow("about button") << "cmdabout" << "dialog frmgy";
    QTest::newRow("关于本软件") << "mnugybrj" << "dialog frmgy";
    QTest::newRow("联系我们") << "mnulxwm" << "dialog frmlxwm";
    QTest::newRow("exit button") << "cmdexit" << "message 你是否确认要退出本系统？";
    QTest::newRow("退出系统") << "mnutcxt" << "message 你是否确认要退出本系统？";
    QTest::newRow("数据备份") << "mnusjbf" << "message 是否备份当前数据库数据？";
    QTest::newRow("数据恢复") << "mnusjhf" << "message 恢复数据后，当前数据将被覆盖，是否恢复？";
    QTest::newRow("× on the navigation bar") << "cmdguideclose" << "navigation bar hidden";
    QTest::newRow("导航条") << "mnudhl" << "navigation bar hidden";
    QTest::newRow("工具条") << "mnugjt" << "tool bar hidden";
    QTest::newRow("使用帮助") << "mnusybz" << "help opened";
}

void TestSystemLock::entriesActThroughTheAccessibilityTree() {
    QFETCH(QString, entry);
    QFETCH(QString, effect);
    TestEnv env;
    MainWindow w(env.stores());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MessageService::queueAnswer(MessageService::Answer::No);

    ModalWatch watch;
    if (auto* button = w.findChild<NavigationButton*>(entry)) {
        QVERIFY(AccessiblePress::press(button));
    } else {
        auto* item = w.findChild<QAction*>(entry);
        QVERIFY2(item, qPrintable(entry));
        QVERIFY(AccessiblePress::pressMenuItem(item));
    }

    QString seen;
    if (w.CurrentTask() != 1)
        seen = QStringLiteral("task %1").arg(w.CurrentTask());
    else if (!watch.seen.isEmpty())
        seen = QStringLiteral("dialog ") + watch.seen.join(QLatin1Char(' '));
    else if (const auto shown = MessageService::takeShown(); !shown.isEmpty())
        seen = QStringLiteral("message ") + shown.first().text;
    else if (!w.navigationBar()->isVisible())
        seen = QStringLiteral("navigation bar hidden");
    else if (!w.toolBar()->isVisible())
        seen = QStringLiteral("tool bar hidden");
    else if (!m_urls.opened.isEmpty())
        seen = QStringLiteral("help opened");
    QCOMPARE(seen, effect);
    QVERIFY(!w.isBlocked());
}

QTEST_MAIN(TestSystemLock)
#include "tst_systemlock.moc"
