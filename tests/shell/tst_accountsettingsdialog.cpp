#include "core/dataaccess/accountstore.h"
#include "shell/accountsettingsdialog.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/statuspanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {
class FakePanel : public StatusPanel {
public:
    QString text = QStringLiteral("记事本");
    QString operationText() const override { return text; }
    void setOperationText(const QString& t) override { text = t; }
};

QLineEdit* field(QWidget* window, const char* name) {
    return window->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// The three fields of a tab as "a|b|c".
QString texts(QWidget* window, const char* a, const char* b, const char* c) {
    return field(window, a)->text() + QLatin1Char('|') + field(window, b)->text() +
           QLatin1Char('|') + field(window, c)->text();
}

void fill(QWidget* window, const char* a, const char* b, const char* c, const QString& all) {
    const QStringList parts = all.split(QLatin1Char('|'));
    field(window, a)->setText(parts[0]);
    field(window, b)->setText(parts[1]);
    field(window, c)->setText(parts[2]);
}
} // namespace

// The security settings window: both tabs' checks, messages, clearing and focus.
class TestAccountSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { MessageService::setScripted(true); }
    void opensOnTheUserNameTabAndGivesBackPanel2();
    void userNameTab_data();
    void userNameTab();
    void passwordTab_data();
    void passwordTab();
    void keysMoveOnAndRefuseTheApostrophe();
};

void TestAccountSettingsDialog::opensOnTheUserNameTabAndGivesBackPanel2() {
    TestEnv env;
    FakePanel panel;
    AccountSettingsDialog window(env.stores(), &panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("安全设置"));
    QCOMPARE(panel.text, QStringLiteral("设置帐户安全，包含登录名与密码更改......"));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("修改用户名"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("修改密码"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(focusName(), QStringLiteral("txta"));

    // Switching tabs puts the focus in the first field of the tab.
    tabs->setCurrentIndex(1);
    QCOMPARE(focusName(), QStringLiteral("txtd"));
    tabs->setCurrentIndex(0);
    QCOMPARE(focusName(), QStringLiteral("txta"));

    for (const char* masked : {"txtc", "txtd", "txte", "txtf"})
        QCOMPARE(field(&window, masked)->echoMode(), QLineEdit::Password);
    QCOMPARE(field(&window, "txta")->echoMode(), QLineEdit::Normal);

    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("cmdf")), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(panel.text, QStringLiteral("记事本"));
}

void TestAccountSettingsDialog::userNameTab_data() {
    QTest::addColumn<QString>("typed"); // current name | new name | password
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("account"); // the account's name afterwards

    QTest::newRow("current name empty") << "|张三|qzvbk"
                                        << "请输入原用户名！"
                                        << "txta"
                                        << "|张三|qzvbk"
                                        << "qzvbk";
    QTest::newRow("current name blanks") << "   |张三|qzvbk"
                                         << "请输入原用户名！"
                                         << "txta"
                                         << "   |张三|qzvbk"
                                         << "qzvbk";
    QTest::newRow("new name empty") << "qzvbk| |qzvbk"
                                    << "请输入新用户名！"
                                    << "txtb"
                                    << "qzvbk| |qzvbk"
                                    << "qzvbk";
    QTest::newRow("password empty") << "qzvbk|张三|"
                                    << "请输入原登录密码！"
                                    << "txtc"
                                    << "qzvbk|张三|"
                                    << "qzvbk";
    QTest::newRow("wrong password") << "qzvbk|张三|wrong"
                                    << "输入的原始信息有误！"
                                    << "txta"
                                    << "|张三|"
                                    << "qzvbk";
    QTest::newRow("wrong name") << "other|张三|qzvbk"
                                << "输入的原始信息有误！"
                                << "txta"
                                << "|张三|"
                                << "qzvbk";
    QTest::newRow("changed, blanks dropped") << " qzvbk | 张三 | qzvbk "
                                             << ""
                                             << "txta"
                                             << "||"
                                             << "张三";
    // A name longer than an account holds is refused as given, never cut into a name.
    QTest::newRow("new name too long") << "qzvbk|销售部门第一业务组张三|qzvbk"
                                       << "“新用户名”最多 10 个字符，“销售部门第一业务组张三”有 11 个字符。"
                                       << "txtb"
                                       << "qzvbk|销售部门第一业务组张三|qzvbk"
                                       << "qzvbk";
    QTest::newRow("password too long") << "qzvbk|张三|qzvbk123456"
                                       << "“原密码”最多 10 个字符，输入的有 11 个字符。"
                                       << "txtc"
                                       << "qzvbk|张三|qzvbk123456"
                                       << "qzvbk";
}

void TestAccountSettingsDialog::userNameTab() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, after);
    QFETCH(QString, account);
    TestEnv env;
    FakePanel panel;
    AccountSettingsDialog window(env.stores(), &panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    fill(&window, "txta", "txtb", "txtc", typed);
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("cmda")), Qt::LeftButton);

    const auto shown = MessageService::takeShown();
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, MessageService::Icon::Error);
        QCOMPARE(shown[0].title, QStringLiteral("提示："));
        QCOMPARE(shown[0].text, message);
    }
    QCOMPARE(texts(&window, "txta", "txtb", "txtc"), after);
    QCOMPARE(focusName(), focus);
    QVERIFY(window.isVisible());
    QVERIFY(env.stores().accounts.UserExists(account));
}

void TestAccountSettingsDialog::passwordTab_data() {
    QTest::addColumn<QString>("typed"); // current | new | new again
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("password"); // the account's password afterwards

    QTest::newRow("current empty") << " |abc|abc"
                                   << "请输入原始密码！"
                                   << "txtd"
                                   << " |abc|abc"
                                   << "qzvbk";
    QTest::newRow("new empty") << "qzvbk||abc"
                               << "请输入新密码！"
                               << "txte"
                               << "qzvbk||abc"
                               << "qzvbk";
    QTest::newRow("repeat empty") << "qzvbk|abc|"
                                  << "两次输入的新密码不一至！"
                                  << "txte"
                                  << "qzvbk||"
                                  << "qzvbk";
    QTest::newRow("repeat differs") << "qzvbk|abc|abd"
                                    << "两次输入的新密码不一至！"
                                    << "txte"
                                    << "qzvbk||"
                                    << "qzvbk";
    QTest::newRow("current wrong") << "qzvbk2|abc|abc"
                                   << "原始密码输入错误！"
                                   << "txtd"
                                   << "|abc|abc"
                                   << "qzvbk";
    // Cut to ten, both would have made the password "abcdefghij" without a word.
    QTest::newRow("new too long") << "qzvbk|abcdefghijkl|abcdefghijkl"
                                  << "“新密码”最多 10 个字符，输入的有 12 个字符。"
                                  << "txte"
                                  << "qzvbk|abcdefghijkl|abcdefghijkl"
                                  << "qzvbk";
    QTest::newRow("current too long") << "qzvbk123456|abc|abc"
                                      << "“原密码”最多 10 个字符，输入的有 11 个字符。"
                                      << "txtd"
                                      << "qzvbk123456|abc|abc"
                                      << "qzvbk";
    QTest::newRow("changed, blanks dropped") << "qzvbk| abc |abc"
                                             << ""
                                             << "txtd"
                                             << "||"
                                             << "abc";
}

void TestAccountSettingsDialog::passwordTab() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, after);
    QFETCH(QString, password);
    TestEnv env;
    FakePanel panel;
    AccountSettingsDialog window(env.stores(), &panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
    fill(&window, "txtd", "txte", "txtf", typed);
    // Enter in the last field confirms, as the button does.
    QTest::keyClick(field(&window, "txtf"), Qt::Key_Return);

    const auto shown = MessageService::takeShown();
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, MessageService::Icon::Error);
        QCOMPARE(shown[0].title, QStringLiteral("错误："));
        QCOMPARE(shown[0].text, message);
    }
    QCOMPARE(texts(&window, "txtd", "txte", "txtf"), after);
    QCOMPARE(focusName(), focus);
    QVERIFY(env.stores().accounts.CheckPassword(password));
}

void TestAccountSettingsDialog::keysMoveOnAndRefuseTheApostrophe() {
    TestEnv env;
    FakePanel panel;
    AccountSettingsDialog window(env.stores(), &panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit* txta = field(&window, "txta");
    txta->setFocus();
    QTest::keyClicks(txta, QStringLiteral("qz'vbk"));
    QCOMPARE(txta->text(), QStringLiteral("qzvbk"));
    QTest::keyClick(txta, Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("txtb"));
    QTest::keyClicks(field(&window, "txtb"), QStringLiteral("li'si"));
    QTest::keyClick(field(&window, "txtb"), Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("txtc"));
    QTest::keyClicks(field(&window, "txtc"), QStringLiteral("qzvbk"));
    QTest::keyClick(field(&window, "txtc"), Qt::Key_Return); // confirms the user name tab
    QVERIFY(MessageService::takeShown().isEmpty());
    QVERIFY(env.stores().accounts.CheckAccount(QStringLiteral("lisi"), QStringLiteral("qzvbk")));

    // "重　　填" of the password tab empties its fields and goes back to the first one.
    window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
    fill(&window, "txtd", "txte", "txtf", QStringLiteral("a|b|c"));
    field(&window, "txtf")->setFocus();
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("cmde")), Qt::LeftButton);
    QCOMPARE(texts(&window, "txtd", "txte", "txtf"), QStringLiteral("||"));
    QCOMPARE(focusName(), QStringLiteral("txtd"));
}

QTEST_MAIN(TestAccountSettingsDialog)
#include "tst_accountsettingsdialog.moc"
