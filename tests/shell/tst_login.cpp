// The login window: the order of its checks, the messages, which field is
// cleared and where the focus goes, and the keys it handles.

#include "core/appfolders.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/databaseengine.h"
#include "shell/loginwindow.h"
#include "shell/loginrules.h"
#include "shell/fieldnavigation.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void init() { MessageService::setScripted(true); }
    void cleanup() { MessageService::setScripted(false); }

    void checksInOrder_data();
    void checksInOrder();
    void enterMovesFromNameToPassword();
    void enterInPasswordLogsIn();
    void apostropheAndLengthAreRefused();
    void passwordIsMasked();
    void unreadableDatabaseIsReported();
    void hintShowsTheInitialAccount();

private:
    static void showAndActivate(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

void TestLogin::checksInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // "" when the login succeeds
    QTest::addColumn<QString>("focus");   // field that has the focus afterwards
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("passwordAfter");

    QTest::newRow("empty name") << ""
                                << "qzvbk"
                                << "请输入登录用户名！"
                                << "txtusername"
                                << ""
                                << "qzvbk";
    QTest::newRow("blank name") << "   "
                                << "qzvbk"
                                << "请输入登录用户名！"
                                << "txtusername"
                                << "   "
                                << "qzvbk";
    QTest::newRow("blank password") << "qzvbk"
                                    << "  "
                                    << "为了安全，请输入登录密码！"
                                    << "txtuserpwd"
                                    << "qzvbk"
                                    << "  ";
    // The empty password is reported before the name is looked up.
    QTest::newRow("unknown name, no password") << "nobody"
                                               << ""
                                               << "为了安全，请输入登录密码！"
                                               << "txtuserpwd"
                                               << "nobody"
                                               << "";
    QTest::newRow("unknown name") << "nobody"
                                  << "qzvbk"
                                  << "输入的用户名不存在，请重新输入！"
                                  << "txtusername"
                                  << ""
                                  << "qzvbk";
    QTest::newRow("name differs in case") << "QZVBK"
                                          << "qzvbk"
                                          << "输入的用户名不存在，请重新输入！"
                                          << "txtusername"
                                          << ""
                                          << "qzvbk";
    QTest::newRow("wrong password") << "qzvbk"
                                    << "wrong"
                                    << "输入的密码错误，请重新输入！"
                                    << "txtuserpwd"
                                    << "qzvbk"
                                    << "";
    QTest::newRow("right") << "qzvbk"
                           << "qzvbk"
                           << ""
                           << ""
                           << "qzvbk"
                           << "qzvbk";
    // Set or pasted longer than ten: cut to ten and trimmed, each would have been the
    // account's own name or password. Refused as given; the password is never shown.
    QTest::newRow("name longer than ten") << "qzvbk     x"
                                          << "qzvbk"
                                          << "“用户名”最多 10 个字符，“qzvbk     x”有 11 个字符。"
                                          << "txtusername"
                                          << "qzvbk     x"
                                          << "qzvbk";
    QTest::newRow("password longer than ten") << "qzvbk"
                                              << "qzvbk     x"
                                              << "“密码”最多 10 个字符，输入的有 11 个字符。"
                                              << "txtuserpwd"
                                              << "qzvbk"
                                              << "qzvbk     x";
    QTest::newRow("blanks around both") << "  qzvbk "
                                        << " qzvbk  "
                                        << ""
                                        << ""
                                        << "  qzvbk "
                                        << " qzvbk  ";
}

void TestLogin::checksInOrder() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, nameAfter);
    QFETCH(QString, passwordAfter);

    TestEnv env;
    LoginWindow login(env.stores());
    QSignalSpy loggedIn(&login, &LoginWindow::loggedIn);
    showAndActivate(login);
    login.userNameEdit()->setText(name);
    login.passwordEdit()->setText(password);
    // Start with the focus on the button, as after a click on it.
    login.okButton()->setFocus();
    QTest::mouseClick(login.okButton(), Qt::LeftButton);

    const auto shown = MessageService::takeShown();
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
        QCOMPARE(loggedIn.count(), 1);
        QVERIFY(!login.isVisible());
        return;
    }
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(login.isVisible());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QCOMPARE(shown[0].title, QStringLiteral("错误："));
    QCOMPARE(shown[0].text, message);
    QCOMPARE(login.userNameEdit()->text(), nameAfter);
    QCOMPARE(login.passwordEdit()->text(), passwordAfter);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

void TestLogin::enterMovesFromNameToPassword() {
    TestEnv env;
    LoginWindow login(env.stores());
    showAndActivate(login);
    login.userNameEdit()->setFocus();
    QTest::keyClick(login.userNameEdit(), Qt::Key_Return);
    QTRY_VERIFY(login.passwordEdit()->hasFocus());
    QVERIFY(MessageService::takeShown().isEmpty());

    // Any other key code does nothing.
    NextFieldOnEnter(9);
    NextFieldOnEnter(10);
    QCoreApplication::processEvents();
    QVERIFY(login.passwordEdit()->hasFocus());
}

void TestLogin::enterInPasswordLogsIn() {
    TestEnv env;
    LoginWindow login(env.stores());
    QSignalSpy loggedIn(&login, &LoginWindow::loggedIn);
    showAndActivate(login);
    login.passwordEdit()->setFocus();
    QTest::keyClick(login.passwordEdit(), Qt::Key_Return);
    QCOMPARE(MessageService::takeShown().value(0).text, QStringLiteral("请输入登录用户名！"));

    login.userNameEdit()->setText(QStringLiteral("qzvbk"));
    login.passwordEdit()->setText(QStringLiteral("qzvbk"));
    login.passwordEdit()->setFocus();
    QTest::keyClick(login.passwordEdit(), Qt::Key_Enter);
    QVERIFY(MessageService::takeShown().isEmpty());
    QCOMPARE(loggedIn.count(), 1);
}

void TestLogin::apostropheAndLengthAreRefused() {
    TestEnv env(false);
    LoginWindow login(env.stores());
    showAndActivate(login);
    for (QLineEdit* field : {login.userNameEdit(), login.passwordEdit()}) {
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("a'b'c"));
        QCOMPARE(field->text(), QStringLiteral("abc"));
        QTest::keyClicks(field, QStringLiteral("defghijklmn"));
        QCOMPARE(field->text(), QStringLiteral("abcdefghij"));
    }
}

void TestLogin::passwordIsMasked() {
    TestEnv env(false);
    LoginWindow login(env.stores());
    QCOMPARE(login.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(login.userNameEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(login.windowTitle(), QStringLiteral("用户登录"));
}

void TestLogin::unreadableDatabaseIsReported() {
    // A folder where the database file should be: the file cannot be opened.
    TestEnv env(false);
    QVERIFY(QDir().mkpath(AppFolders::databasePath()));
    LoginWindow login(env.stores());
    QSignalSpy loggedIn(&login, &LoginWindow::loggedIn);
    showAndActivate(login);
    login.userNameEdit()->setText(QStringLiteral("qzvbk"));
    login.passwordEdit()->setText(QStringLiteral("qzvbk"));
    login.login();
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QVERIFY(!shown[0].text.isEmpty());
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(login.isVisible());
}

void TestLogin::hintShowsTheInitialAccount() {
    QCOMPARE(initialAccountHint(QStringLiteral("qzvbk"), QStringLiteral("qzvbk")),
             QStringLiteral("初始帐号密码：qzvbk"));
    const QString differing = initialAccountHint(QStringLiteral("admin"), QStringLiteral("x1"));
    QVERIFY(differing.contains(QStringLiteral("admin")));
    QVERIFY(differing.contains(QStringLiteral("x1")));

    TestEnv env(false);
    LoginWindow login(env.stores());
    auto* hint = login.findChild<QLabel*>(QStringLiteral("lblhint"));
    QVERIFY(hint);
    QCOMPARE(hint->text(),
             initialAccountHint(AccountStore::initialUserName(), AccountStore::initialPassword()));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
