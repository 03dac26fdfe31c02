// Start-up: the splash hands over to the login window on its 52nd tick, and the
// single-instance lock keeps a second copy out while the first runs, but is not
// blocked by a copy that was killed.

#include "core/appfolders.h"
#include "core/dataaccess/database.h"
#include "shell/loginwindow.h"
#include "shell/singleinstance.h"
#include "shell/splashwindow.h"
#include "testenv.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
const char HoldLockOption[] = "--hold-lock";
}

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void splashHandsOverOnTick52();
    void splashTimerRunsAtTwentyMilliseconds();
    void unreachableServerEndsTheStartWithAMessage_data();
    void unreachableServerEndsTheStartWithAMessage();
    void secondCopyIsRefusedWhileTheFirstRuns();
    void lockOfAKilledCopyDoesNotBlock();

private:
    static bool startHolder(QProcess& holder, const QString& lockPath) {
        holder.setProgram(QCoreApplication::applicationFilePath());
        holder.setArguments({QString::fromLatin1(HoldLockOption), lockPath});
        holder.start();
        if (!holder.waitForStarted())
            return false;
        if (!holder.waitForReadyRead(10000))
            return false;
        return holder.readAll().startsWith("locked");
    }
};

void TestStartup::splashHandsOverOnTick52() {
    TestEnv env(false);
    SplashWindow splash;
    splash.show();
    QVERIFY(!splash.tma()->isActive()); // created stopped
    for (int tick = 1; tick <= 51; ++tick) {
        splash.tick();
        QVERIFY2(!splash.loginWindow(), qPrintable(QString::number(tick)));
    }
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.counter(), qint16(51));

    splash.start();
    splash.tick(); // the 52nd tick
    QVERIFY(splash.loginWindow());
    QVERIFY(splash.loginWindow()->isVisible());
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.tma()->isActive());

    // Later ticks change nothing.
    LoginWindow* login = splash.loginWindow();
    splash.tick();
    QCOMPARE(splash.loginWindow(), login);
    delete login;
}

void TestStartup::splashTimerRunsAtTwentyMilliseconds() {
    TestEnv env(false);
    SplashWindow splash;
    QCOMPARE(splash.tma()->interval(), 20);
    QCOMPARE(splash.tma()->objectName(), QStringLiteral("tma"));
    QCOMPARE(splash.size(), QSize(474, 249));
}

void TestStartup::unreachableServerEndsTheStartWithAMessage_data() {
    QTest::addColumn<QString>("server");
    // Nothing listens on port 1 of this machine: refused at once.
    QTest::newRow("nothing listens") << QStringLiteral("host=127.0.0.1 port=1 dbname=kestrova");
    // An address no packet reaches: the server's own time limit ends the wait.
    QTest::newRow("no route") << QStringLiteral(
        "postgresql://sales@10.255.255.1:5432/kestrova?connect_timeout=2");
}

// A server that is down or unreachable is reported, with the reason, within seconds;
// the login window never opens and the program ends.
void TestStartup::unreachableServerEndsTheStartWithAMessage() {
    QFETCH(QString, server);
    TestEnv env(false);
    AppFolders::setServer(server);
    MessageService::setScripted(true);
    MessageService::takeShown();
    SplashWindow splash;
    QSignalSpy failed(&splash, &SplashWindow::startFailed);
    splash.show();
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick < 52; ++tick)
        splash.tick();
    const qint64 waited = clock.elapsed();
    AppFolders::setServer({});
    const auto shown = MessageService::takeShown();
    MessageService::setScripted(false);

    QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));
    QCOMPARE(failed.count(), 1);
    QVERIFY(!splash.loginWindow());
    QVERIFY(!splash.isVisible());
    QVERIFY(!Database::isOpen());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("无法连接数据库服务器")),
             qPrintable(shown[0].text));
    // The server as named, and libpq's own reason on a line of its own.
    const QStringList lines = shown[0].text.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 3 && !lines.last().trimmed().isEmpty(), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.contains(QUrl(server).host().isEmpty() ? QStringLiteral("127.0.0.1")
                                                                  : QUrl(server).host()),
             qPrintable(shown[0].text));
}

void TestStartup::secondCopyIsRefusedWhileTheFirstRuns() {
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("kestrova.lock"));
    QProcess holder;
    QVERIFY(startHolder(holder, lockPath));

    SingleInstance second(lockPath);
    QVERIFY(!second.acquire());
    QVERIFY(!second.isHeld());
    holder.kill();
    holder.waitForFinished();
}

void TestStartup::lockOfAKilledCopyDoesNotBlock() {
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("kestrova.lock"));
    QProcess holder;
    QVERIFY(startHolder(holder, lockPath));
    holder.kill(); // SIGKILL: the lock file stays behind
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFile::exists(lockPath));

    {
        SingleInstance next(lockPath);
        QVERIFY(next.acquire());
        QVERIFY(next.isHeld());
        // While this one runs, another copy is still kept out.
        SingleInstance another(lockPath);
        QVERIFY(!another.acquire());
    }
    // A copy that ended normally leaves nothing that blocks.
    SingleInstance after(lockPath);
    QVERIFY(after.acquire());
}

int main(int argc, char* argv[]) {
    if (argc == 3 && qstrcmp(argv[1], HoldLockOption) == 0) {
        // The stand-in for a running first copy: take the lock and wait to be killed.
        QCoreApplication app(argc, argv);
        SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        if (!instance.acquire())
            return 1;
        fputs("locked\n", stdout);
        fflush(stdout);
        QThread::sleep(600);
        return 0;
    }
    QApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
