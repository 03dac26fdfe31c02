#include "core/dataaccess/accountstore.h"
#include "shell/lockwindow.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/statuspanel.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

namespace {
class FakePanel : public StatusPanel {
public:
    QString text = QStringLiteral("快速报价");
    QString operationText() const override { return text; }
    void setOperationText(const QString& t) override { text = t; }
};

// Types into the password field as a user does, one key at a time.
void type(QLineEdit* field, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(field, c.toLatin1());
}
} // namespace

// The lock window: it stays until the account's password is typed.
class TestLockWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { MessageService::setScripted(true); }
    void cannotBeClosedWithoutThePassword();
    void refusedPasswords_data();
    void refusedPasswords();
    void acceptedPasswordUnlocksAndGivesBackPanel2();
    void longerPastedPasswordIsNotCut();
};

void TestLockWindow::cannotBeClosedWithoutThePassword() {
    TestEnv env;
    FakePanel panel;
    {
        LockWindow lock(env.stores(), &panel);
        lock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        QCOMPARE(panel.text, QStringLiteral("系统锁定中......"));
        QVERIFY(lock.windowFlags() & Qt::FramelessWindowHint);

        QTest::keyClick(&lock, Qt::Key_Escape);
        QTest::keyClick(lock.findChild<QLineEdit*>(QStringLiteral("txtpass")), Qt::Key_Escape);
        QVERIFY(!lock.close()); // the window manager's close and the system close key
        lock.reject();
        lock.done(QDialog::Accepted);
        QVERIFY(lock.isVisible());
        QVERIFY(!lock.isUnlocked());
        QCOMPARE(panel.text, QStringLiteral("系统锁定中......"));
        QVERIFY(MessageService::takeShown().isEmpty());
    }
    // Torn down with the program, it still gives panel 2 back.
    QCOMPARE(panel.text, QStringLiteral("快速报价"));
}

void TestLockWindow::refusedPasswords_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "进入密码错误，无法进入！";
    QTest::newRow("blanks only") << "   "
                                 << "进入密码错误，无法进入！";
    QTest::newRow("wrong") << "qzvbk1"
                           << "输入的密码不正确，无法进入系统！";
    QTest::newRow("wrong letter case") << "QZVBK"
                                       << "输入的密码不正确，无法进入系统！";
}

void TestLockWindow::refusedPasswords() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestEnv env;
    FakePanel panel;
    LockWindow lock(env.stores(), &panel);
    lock.show();
    QVERIFY(QTest::qWaitForWindowActive(&lock));
    auto* txtpass = lock.findChild<QLineEdit*>(QStringLiteral("txtpass"));
    QCOMPARE(txtpass->echoMode(), QLineEdit::Password);
    type(txtpass, typed);
    QTest::keyClick(txtpass, Qt::Key_Return);

    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QCOMPARE(shown[0].title, QStringLiteral("错误："));
    QCOMPARE(shown[0].text, message);
    QVERIFY(txtpass->text().isEmpty());
    QVERIFY(txtpass->hasFocus());
    QVERIFY(lock.isVisible());
}

// A password of ten characters, and a longer text pasted that starts with it: cut to the
// field's ten, it would unlock. It is refused, naming the limit, never the password.
void TestLockWindow::longerPastedPasswordIsNotCut() {
    TestEnv env;
    env.stores().accounts.ChangePassword(QStringLiteral("abcdefghij"));
    FakePanel panel;
    LockWindow lock(env.stores(), &panel);
    lock.show();
    QVERIFY(QTest::qWaitForWindowActive(&lock));
    auto* txtpass = lock.findChild<QLineEdit*>(QStringLiteral("txtpass"));
    QApplication::clipboard()->setText(QStringLiteral("abcdefghijXY"));
    txtpass->paste();
    QCOMPARE(txtpass->text(), QStringLiteral("abcdefghijXY"));
    QTest::keyClick(txtpass, Qt::Key_Return);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("“密码”最多 10 个字符，输入的有 12 个字符。"));
    QVERIFY(!lock.isUnlocked());
    QVERIFY(lock.isVisible());
    // Typing stops at ten; the password typed unlocks.
    type(txtpass, QStringLiteral("abcdefghijXY"));
    QCOMPARE(txtpass->text(), QStringLiteral("abcdefghij"));
    QTest::keyClick(txtpass, Qt::Key_Return);
    QVERIFY(lock.isUnlocked());
}

void TestLockWindow::acceptedPasswordUnlocksAndGivesBackPanel2() {
    TestEnv env;
    env.stores().accounts.ChangePassword(QStringLiteral("s3cret"));
    FakePanel panel;
    panel.text = QStringLiteral("管理基本材料");
    LockWindow lock(env.stores(), &panel);
    lock.show();
    QVERIFY(QTest::qWaitForWindowActive(&lock));
    auto* txtpass = lock.findChild<QLineEdit*>(QStringLiteral("txtpass"));

    // The apostrophe is refused, blanks around the password do not count, Enter logs in.
    type(txtpass, QStringLiteral(" s3c'ret "));
    QCOMPARE(txtpass->text(), QStringLiteral(" s3cret "));
    QTest::keyClick(txtpass, Qt::Key_Return);

    QVERIFY(MessageService::takeShown().isEmpty());
    QVERIFY(lock.isUnlocked());
    QVERIFY(!lock.isVisible());
    QCOMPARE(lock.result(), int(QDialog::Accepted));
    QCOMPARE(panel.text, QStringLiteral("管理基本材料"));
}

QTEST_MAIN(TestLockWindow)
#include "tst_lockwindow.moc"
