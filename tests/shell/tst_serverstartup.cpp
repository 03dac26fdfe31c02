// The start-up and the data-maintenance commands on a PostgreSQL server, as the user
// meets them: the server password asked before the login, and backup, restore and reset
// through their questions and messages. Every case needs a server
// (KESTROVA_TEST_SERVER) and is skipped without one.

#include "core/appfolders.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/productstore.h"
#include "shell/datamaintenance.h"
#include "shell/loginwindow.h"
#include "shell/splashwindow.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using Icon = MessageService::Icon;

namespace {
// Runs `sql` as the test server's administrator; the first value of its result (empty
// when there is none), or a null text with the reason in `error` when it fails.
QString adminQuery(const QString& sql, QString* error = nullptr) {
    QString value;
    QString why;
    if (!TestEnv::runAsServerAdmin(sql, &value, &why)) {
        if (!error)
            qFatal("%s", qPrintable(why));
        *error = why;
        return {};
    }
    return value.isNull() ? QStringLiteral("") : value;
}

void adminExec(const QString& sql) {
    adminQuery(sql);
}

ProductRecord product(const QString& model) {
    ProductRecord p;
    p.modelSpec = model;
    p.profitRate = QStringLiteral("10");
    p.unitPrice = QStringLiteral("5.00");
    return p;
}


QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Answers the server password dialogs as they come up, from a list: a null text
// cancels. Records each dialog's prompt.
class PasswordTyper : public QObject {
public:
    explicit PasswordTyper(QStringList answers) : m_answers(std::move(answers)) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<ServerPasswordDialog*>(QApplication::activeModalWidget());
            if (!dialog || m_answers.isEmpty())
                return;
            prompts << dialog->findChild<QLabel*>(QStringLiteral("lblserverpwd"))->text();
            echoModes << dialog->serverPasswordEdit()->echoMode();
            const QString answer = m_answers.takeFirst();
            if (answer.isNull()) {
                dialog->reject();
                return;
            }
            dialog->serverPasswordEdit()->setText(answer);
            dialog->accept();
        });
        m_timer.start();
    }

    QStringList prompts;
    QList<QLineEdit::EchoMode> echoModes;

private:
    QStringList m_answers;
    QTimer m_timer;
};
} // namespace

class TestServerStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serverPasswordIsAskedBeforeTheLogin_data();
    void serverPasswordIsAskedBeforeTheLogin();
    void cancelledPasswordEndsTheStart();
    void maintenanceCommandsOnTheServer();

private:
    // A login role with a password and an empty database of its own; names the server
    // as the settings would (no password) and hides the environment's password.
    void useRoleWithPassword(const QString& password);

    std::unique_ptr<TestEnv> m_env;
    QString m_role;
    QByteArray m_savedPassword;
    QByteArray m_savedPassFile;
    bool m_hidPassword = false;
    bool m_serverLanguageChanged = false;
};

void TestServerStartup::init() {
    if (!TestEnv::onServer())
        QSKIP("no server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)");
    MessageService::setScripted(true);
    FileDialogService::setScripted(true);
    MessageService::takeShown();
    m_env = std::make_unique<TestEnv>(false);
}

void TestServerStartup::cleanup() {
    FileDialogService::setScripted(false);
    if (m_hidPassword) {
        qputenv("PGPASSWORD", m_savedPassword);
        if (m_savedPassFile.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", m_savedPassFile);
        m_hidPassword = false;
    }
    m_env.reset();
    if (m_serverLanguageChanged) {
        adminExec(QStringLiteral("ALTER SYSTEM RESET lc_messages"));
        adminExec(QStringLiteral("SELECT pg_reload_conf()"));
        m_serverLanguageChanged = false;
    }
    if (!m_role.isEmpty()) {
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1_db\" WITH (FORCE)").arg(m_role));
        adminExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(m_role));
        m_role.clear();
    }
}

void TestServerStartup::useRoleWithPassword(const QString& password) {
    m_role = QStringLiteral("kv_seat_%1").arg(QCoreApplication::applicationPid());
    adminExec(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(m_role, password));
    adminExec(
        QStringLiteral("CREATE DATABASE \"%1_db\" OWNER \"%1\" TEMPLATE template0").arg(m_role));
    AppFolders::setServer(qEnvironmentVariable("KESTROVA_TEST_SERVER") +
                          QStringLiteral(" dbname=%1_db user=%1").arg(m_role));
    m_savedPassword = qgetenv("PGPASSWORD");
    m_savedPassFile = qgetenv("PGPASSFILE");
    m_hidPassword = true;
    qunsetenv("PGPASSWORD");
    const QString emptyPassFile = m_env->path(QStringLiteral("empty-pgpass"));
    QFile(emptyPassFile).open(QIODevice::WriteOnly);
    qputenv("PGPASSFILE", QFile::encodeName(emptyPassFile));
}

void TestServerStartup::serverPasswordIsAskedBeforeTheLogin_data() {
    QTest::addColumn<QString>("serverLanguage"); // the server's lc_messages; empty: as it is
    QTest::newRow("server as it is") << QString();
    QTest::newRow("server speaking Chinese") << QStringLiteral("zh_CN.UTF-8");
}

// The server wants a password: the splash asks for it (masked) before the login, asks
// again after a wrong one, and goes on to the login with the right one, whatever the
// language of the server's messages. The password is kept in memory only: no settings
// file or other file of the seat holds it.
void TestServerStartup::serverPasswordIsAskedBeforeTheLogin() {
    QFETCH(QString, serverLanguage);
    if (!serverLanguage.isEmpty()) {
        // Refusals of a login come before any session setting: the whole server speaks it.
        QString error;
        adminQuery(QStringLiteral("ALTER SYSTEM SET lc_messages = '%1'").arg(serverLanguage),
                   &error);
        if (!error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the server cannot speak %1 (make the locale with "
                                            "localedef): %2")
                                 .arg(serverLanguage, error)));
        m_serverLanguageChanged = true;
        adminExec(QStringLiteral("SELECT pg_reload_conf()"));
        QTRY_COMPARE(adminQuery(QStringLiteral("SHOW lc_messages")), serverLanguage);
    }
    const QString password = QStringLiteral("Seat-pw-7Q");
    useRoleWithPassword(password);
    PasswordTyper typer({QStringLiteral("not-it"), password});

    // As main() starts: the engine of the settings, opened by the splash.
    const auto engine = DatabaseEngine::configured();
    Stores stores(*engine);
    SplashWindow splash(stores);
    QSignalSpy failed(&splash, &SplashWindow::startFailed);
    splash.show();
    for (int tick = 0; tick < 52; ++tick)
        splash.tick();
    QVERIFY(splash.loginWindow());
    QVERIFY(splash.loginWindow()->isVisible());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(typer.prompts.size(), 2);
    QVERIFY2(typer.prompts[0].contains(QStringLiteral("需要密码")), qPrintable(typer.prompts[0]));
    QVERIFY2(typer.prompts[1].contains(QStringLiteral("拒绝")), qPrintable(typer.prompts[1]));
    QCOMPARE(typer.echoModes,
             (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Password}));
    QVERIFY(MessageService::takeShown().isEmpty());
    QVERIFY(engine->isOpen());
    // The server's default time limit for a connection is in the options in use.
    QVERIFY2(engine->target().contains(QStringLiteral("connect_timeout='10'")),
             qPrintable(engine->target()));

    // The login then reads the account from the server.
    QVERIFY(stores.accounts.CheckAccount(QStringLiteral("qzvbk"), QStringLiteral("qzvbk")));

    for (const QString& dir : {m_env->settingsDir(), m_env->dataDir()}) {
        QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(password.toUtf8()), qPrintable(file));
        }
    }
}

// Cancelling the password ends the start: no login window, no connection, no error box.
void TestServerStartup::cancelledPasswordEndsTheStart() {
    useRoleWithPassword(QStringLiteral("pw"));
    PasswordTyper typer({QString()});
    const auto engine = DatabaseEngine::configured();
    Stores stores(*engine);
    SplashWindow splash(stores);
    QSignalSpy failed(&splash, &SplashWindow::startFailed);
    for (int tick = 0; tick < 52; ++tick)
        splash.tick();
    QCOMPARE(typer.prompts.size(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!splash.loginWindow());
    QVERIFY(!engine->isOpen());
    QVERIFY(MessageService::takeShown().isEmpty());
}

// Backup, restore and reset on the server through the same questions as on the file:
// the backup is pg_dump's file, the restore tells what to do instead of asking for a
// file, and the reset keeps a dump as its safety copy before it empties the catalogue.
void TestServerStartup::maintenanceCommandsOnTheServer() {
    m_env->reopenDatabase();
    m_env->stores().products.addProducts(
        {product(QStringLiteral("KVV-4*1.5")), product(QStringLiteral("BVR-6"))});
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("成本核算数据备份.bll"));

    FileDialogService::queueAnswer(target);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    BackupDatabase(nullptr, m_env->engine());
    auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("是否备份当前数据库数据？"));
    QCOMPARE(shown[1].title, QStringLiteral("成功："));
    QCOMPARE(head(target, 5), QByteArray("PGDMP"));

    RestoreDatabase(nullptr, m_env->engine());
    shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Warning);
    QVERIFY2(shown[0].text.contains(QStringLiteral("pg_restore")), qPrintable(shown[0].text));
    QVERIFY(FileDialogService::takeRequests().size() == 1); // the backup's only
    QCOMPARE(m_env->rowCount(QStringLiteral("产品表")), 2);

    MessageService::queueAnswer(MessageService::Answer::No);
    resetAllDataAsked(nullptr, m_env->engine());
    QCOMPARE(MessageService::takeShown().size(), 1);
    QCOMPARE(m_env->rowCount(QStringLiteral("产品表")), 2);

    MessageService::queueAnswer(MessageService::Answer::Yes);
    resetAllDataAsked(nullptr, m_env->engine());
    shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].text.contains(QStringLiteral("数据初始化将清空")));
    QCOMPARE(shown[1].title, QStringLiteral("成功："));
    QVERIFY2(shown[1].text.contains(QStringLiteral("pg_restore")), qPrintable(shown[1].text));
    QCOMPARE(m_env->rowCount(QStringLiteral("产品表")), 0);
    QCOMPARE(m_env->rowCount(QStringLiteral("系统帐户")), 1);
    const QStringList copies =
        QDir(m_env->dataDir()).entryList({QStringLiteral("*before-reset*.bll")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(head(m_env->path(copies[0]), 5), QByteArray("PGDMP"));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestServerStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverstartup.moc"
