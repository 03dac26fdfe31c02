// Where the keyboard focus goes after a message box, on a real X display: under a window
// manager, and on a bare X server. (Qt's offscreen platform activates windows at once and
// hides what is tested here.) While a box is open the main window is blocked; once it is
// answered, what the window asked for after its message holds, no field is taken for left
// because the focus came back to the window, and a task chosen right after a box is in
// front with the keyboard. Every box is a real one, answered as a user would answer it
// once it is on screen.
#include "accessiblepress.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/records.h"
#include "shell/mainwindow.h"
#include "shell/notepadwindow.h"
#include "testenv.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"
#include "widgets/taskwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <memory>

namespace {
// Answers every message box once it is the active window (or after a second, should the
// display never make it so), with the button the test queued (OK or Yes when none), by a
// mouse click on it or by Enter; records each box's text. A fault that brings a box back
// again and again shows as more texts, never as a hung test.
class BoxAnswerer : public QObject {
public:
    QStringList texts;
    QList<QMessageBox::StandardButton> answers;
    bool byKeyboard = false;

    BoxAnswerer() { startTimer(20); }

protected:
    void timerEvent(QTimerEvent*) override {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            m_waiting = nullptr;
            return;
        }
        if (box != m_waiting) {
            m_waiting = box;
            m_since.start();
        }
        if (!box->isActiveWindow() && m_since.elapsed() < 1000)
            return;
        m_waiting = nullptr;
        texts << box->text();
        QMessageBox::StandardButton which =
            answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
        QAbstractButton* button = which != QMessageBox::NoButton ? box->button(which) : nullptr;
        QAbstractButton* byDefault = box->defaultButton();
        if (!button)
            button = byDefault ? byDefault : box->buttons().value(0);
        if (byKeyboard && button == byDefault) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            QTest::mouseMove(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

private:
    QPointer<QMessageBox> m_waiting;
    QElapsedTimer m_since;
};

// Keys go where the display sends them: to the focus widget of the active window.
void type(const QString& text) {
    for (QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(target, "no widget has the keyboard focus");
        QTest::keyClick(target, ch.toLatin1());
    }
}

void key(Qt::Key k) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "no widget has the keyboard focus");
    QTest::keyClick(target, k);
}

QString describe(const QWidget* w) {
    if (!w)
        return QStringLiteral("(nothing)");
    QString out = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                            : w->objectName();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p))
            return out + QStringLiteral(" in ") + p->objectName();
    return out;
}

// The main window as the program opens it: maximised, active.
struct Desktop {
    TestEnv env;
    MainWindow w{env.stores()};
    BoxAnswerer answerer;

    Desktop() {
        if (QScreen* screen = w.screen())
            w.setGeometry(screen->availableGeometry());
        w.showMaximized();
        w.activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(&w); }
    // Waits until the boxes are answered, the main window is active again, and what was
    // posted meanwhile (anything that acts on the activation) has run.
    bool settled() {
        if (!QTest::qWaitFor([this] { return !QApplication::activeModalWidget() &&
                                             w.isActiveWindow(); },
                             5000))
            return false;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return !QApplication::activeModalWidget() && w.isActiveWindow();
    }
    QMdiSubWindow* frontTask() const {
        const auto stack = w.mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return stack.isEmpty() ? nullptr : stack.last();
    }
};

template <typename T>
T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}
} // namespace

class TestMessageFocus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("these run on an X display (QT_QPA_PLATFORM=xcb), under and without a "
                  "window manager: scripts/test.sh starts both");
    }
    void init() { MessageService::setScripted(false); }

    void duplicateMaterialNameIsSaidOnce();
    void refusedCellKeepsTheKeys_data();
    void refusedCellKeepsTheKeys();
    void emptyNoteSendsTheFocusToTheSubject();
    void taskChosenAfterAMessageComesToTheFront();
};

// 原辅材料管理: a name the kind already has, typed into 分类名称 and left with Tab, is
// refused once; the focus comes back to the name, and nothing takes it away again.
void TestMessageFocus::duplicateMaterialNameIsSaidOnce() {
    Desktop d;
    d.env.stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("10")});
    QVERIFY(d.ready());
    d.w.SelectTask(4);
    TaskWindow* materials = d.w.taskWindow(4);
    auto* name = child<QLineEdit>(materials, "txtd");
    auto* price = child<QLineEdit>(materials, "txte");
    QVERIFY(name && price);
    QTest::mouseClick(name, Qt::LeftButton);
    QTRY_VERIFY(name->hasFocus());
    name->setText(QStringLiteral("铜"));
    key(Qt::Key_Tab);

    QVERIFY(d.settled());
    QCOMPARE(d.answerer.texts, QStringList{QStringLiteral("此类别下的同名分类已经存在！")});
    QCOMPARE(describe(QApplication::focusWidget()), describe(name));
    type(QStringLiteral("x"));
    QCOMPARE(name->text(), QStringLiteral("x")); // the refused name was selected
    QVERIFY(price->text().isEmpty());
    QCOMPARE(d.answerer.texts.size(), 1);
    QCOMPARE(d.frontTask(), d.w.taskSubWindow(4));
}

void TestMessageFocus::refusedCellKeepsTheKeys_data() {
    QTest::addColumn<QString>("stored");  // a model in the catalogue, or empty
    QTest::addColumn<int>("column");      // the refused cell's column
    QTest::addColumn<QString>("typed");   // into it
    QTest::addColumn<QString>("message");
    QTest::newRow("model on the sheet") << QString() << 1 << "ABC" << "输入的型号在第2行已经存在！";
    QTest::newRow("model in the catalogue")
        << "XYZ" << 1 << "xyz" << "数据库中已存在此型号规格产品！";
    QTest::newRow("profit rate 1000")
        << QString() << 10 << "1000" << "输入的利润率长度不得超过小数点前3位长度！";
    QTest::newRow("profit rate 0100")
        << QString() << 10 << "0100" << "输入的利润率长度不得超过小数点前3位长度！";
}

// 添加基本材料: a cell refused when it is left keeps the keyboard: after the message the
// keys go to that cell, never to a window behind (the quotation's 发件人).
void TestMessageFocus::refusedCellKeepsTheKeys() {
    QFETCH(QString, stored);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Desktop d;
    if (!stored.isEmpty()) {
        ProductRecord product;
        product.modelSpec = stored;
        product.profitRate = QStringLiteral("0");
        product.unitPrice = QStringLiteral("1.00");
        d.env.stores().products.addProducts({product});
    }
    d.answerer.byKeyboard = true;
    QVERIFY(d.ready());
    QPointer<TaskWindow> quotation = d.w.taskWindow(1);
    const auto quotationTexts = [&quotation] {
        QStringList texts;
        for (QLineEdit* field : quotation->findChildren<QLineEdit*>())
            texts << field->text();
        return texts;
    };
    const QStringList quotationBefore = quotationTexts();
    d.w.SelectTask(2);
    auto* grid = child<SheetGrid>(d.w.taskWindow(2), "Grida");
    QVERIFY(grid);
    QTRY_VERIFY(grid->hasFocus());
    // A first row: model abc, profit rate 10, Enter starts the next row on top.
    type(QStringLiteral("abc"));
    grid->setCurrentCell(2, 10);
    grid->setFocus();
    type(QStringLiteral("10"));
    key(Qt::Key_Return);
    QCOMPARE(grid->dataRowCount(), 2);
    QCOMPARE(grid->currentRow(), 2);
    if (column != 1) {
        grid->setCellText(2, 1, QStringLiteral("P"));
        grid->setCurrentCell(2, column);
        grid->setFocus();
    }
    type(typed);
    key(Qt::Key_Tab);

    QVERIFY(d.settled());
    QCOMPARE(d.answerer.texts, QStringList{message});
    QCOMPARE(d.frontTask(), d.w.taskSubWindow(2));
    QVERIFY2(grid->isAncestorOf(QApplication::focusWidget()) || grid->hasFocus(),
             qPrintable(describe(QApplication::focusWidget())));
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->currentCol(), column);
    type(QStringLiteral("9"));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const QString inCell = editor && grid->isAncestorOf(editor) ? editor->text()
                                                                : grid->cellText(2, column);
    // The cell is edited on where it was refused: the keys continue its text (the model
    // column shows letters in capitals).
    QCOMPARE(inCell, (typed + QLatin1Char('9')).toUpper());
    QVERIFY(quotation);
    QCOMPARE(quotationTexts(), quotationBefore); // 发件人 and the rest untouched
    QCOMPARE(d.w.CurrentTask(), 2);
}

// 记事本: 保存 with an empty note says so, and the subject field takes the keys after.
void TestMessageFocus::emptyNoteSendsTheFocusToTheSubject() {
    Desktop d;
    QVERIFY(d.ready());
    d.w.SelectTask(5);
    TaskWindow* notepad = d.w.taskWindow(5);
    auto* add = child<SkinnedButton>(notepad, "cmda");
    auto* subject = child<QLineEdit>(notepad, "txta");
    QVERIFY(add && subject);
    QTest::mouseClick(add, Qt::LeftButton); // 添加: entry mode
    QTRY_VERIFY(subject->hasFocus());
    QTest::mouseClick(add, Qt::LeftButton); // 保存, with nothing typed

    QVERIFY(d.settled());
    QCOMPARE(d.answerer.texts, QStringList{QStringLiteral("请输入记事主题及记事内容！")});
    QCOMPARE(describe(QApplication::focusWidget()), describe(subject));
    type(QStringLiteral("x"));
    QCOMPARE(subject->text(), QStringLiteral("x"));
    QCOMPARE(d.answerer.texts.size(), 1);
}

// A task chosen right after a message box (系统管理 → 数据备份 → 否, then 其它 → 记事本 through
// the menu item's accessible action) is in front, and the keys go to it.
void TestMessageFocus::taskChosenAfterAMessageComesToTheFront() {
    Desktop d;
    QVERIFY(d.ready());
    QCOMPARE(d.w.CurrentTask(), 1);
    d.answerer.answers << QMessageBox::No;
    QVERIFY(AccessiblePress::pressMenuItem(d.w.findChild<QAction*>(QStringLiteral("mnusjbf"))));
    QCOMPARE(d.answerer.texts, QStringList{QStringLiteral("是否备份当前数据库数据？")});
    QVERIFY(AccessiblePress::pressMenuItem(d.w.findChild<QAction*>(QStringLiteral("mnujsb"))));
    QCOMPARE(d.w.CurrentTask(), 5);

    QVERIFY(d.settled());
    QCOMPARE(d.w.mdiArea()->activeSubWindow(), d.w.taskSubWindow(5));
    QCOMPARE(d.frontTask(), d.w.taskSubWindow(5));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus && d.w.taskSubWindow(5)->isAncestorOf(focus), qPrintable(describe(focus)));
    // 添加 from the keyboard: the notepad has it.
    auto* notepad = qobject_cast<NotepadWindow*>(d.w.taskWindow(5));
    auto* subject = child<QLineEdit>(notepad, "txta");
    QTest::mouseClick(child<SkinnedButton>(notepad, "cmda"), Qt::LeftButton);
    QTRY_VERIFY(subject->hasFocus());
    type(QStringLiteral("x"));
    QCOMPARE(subject->text(), QStringLiteral("x"));
    QCOMPARE(d.frontTask(), d.w.taskSubWindow(5));
}

QTEST_MAIN(TestMessageFocus)
#include "tst_messagefocus.moc"
