// Start-up: the splash hands over to the login window on its 52nd tick, the
// single-instance lock keeps a second copy out while the first runs, but is not
// blocked by a copy that was killed, and the data lives in the user's data folder
// (beside the program only for a portable install), where data an earlier version
// kept beside the program is moved once, never lost.

#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "shell/loginwindow.h"
#include "shell/singleinstance.h"
#include "shell/splashwindow.h"
#include "testenv.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// Run as a program: chooses the data folder and moves old data as the program does at
// start-up, then prints the folder and what the move did.
const char WhereDataOption[] = "--where-data";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A database of some size, so that a copy cut short would show.
QByteArray databaseBytes() {
    QByteArray bytes("SQLite format 3");
    bytes.append('\0');
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes.append(QByteArray::number(i * 7919));
    return bytes;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void splashHandsOverOnTick52();
    void splashTimerRunsAtTwentyMilliseconds();
    void unreachableServerEndsTheStartWithAMessage_data();
    void unreachableServerEndsTheStartWithAMessage();
    void secondCopyIsRefusedWhileTheFirstRuns();
    void lockOfAKilledCopyDoesNotBlock();
    void dataIsMovedOnceAndNeverLost_data();
    void dataIsMovedOnceAndNeverLost();
    void dataFolderAtStart_data();
    void dataFolderAtStart();
    void systemProgramFolders_data();
    void systemProgramFolders();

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
    SplashWindow splash(env.stores());
    splash.show();
    QVERIFY(!splash.timer()->isActive()); // created stopped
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
    QVERIFY(!splash.timer()->isActive());

    // Later ticks change nothing.
    LoginWindow* login = splash.loginWindow();
    splash.tick();
    QCOMPARE(splash.loginWindow(), login);
    delete login;
}

void TestStartup::splashTimerRunsAtTwentyMilliseconds() {
    TestEnv env(false);
    SplashWindow splash(env.stores());
    QCOMPARE(splash.timer()->interval(), 20);
    QCOMPARE(splash.timer()->objectName(), QStringLiteral("tma"));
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
    // As main() starts: the engine of the settings, opened by the splash.
    const auto engine = DatabaseEngine::configured();
    Stores stores(*engine);
    SplashWindow splash(stores);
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
    QVERIFY(!engine->isOpen());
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

void TestStartup::dataIsMovedOnceAndNeverLost_data() {
    QTest::addColumn<QStringList>("inOld");  // files in the program's folder
    QTest::addColumn<QStringList>("inNew");  // files already in the data folder
    QTest::addColumn<bool>("newFolderCanBeMade");
    QTest::addColumn<int>("outcome");        // AppFolders::DataMove::Outcome
    QTest::addColumn<QStringList>("moved");  // gone from the old folder, now in the new one
    using O = AppFolders::DataMove::Outcome;
    const QStringList none;
    QTest::newRow("database and recipients")
        << QStringList{"house.vdp", "CM.Dll"} << none << true << int(O::Moved)
        << QStringList{"house.vdp", "CM.Dll"};
    QTest::newRow("database with its journal")
        << QStringList{"house.vdp", "house.vdp-journal"} << none << true << int(O::Moved)
        << QStringList{"house.vdp", "house.vdp-journal"};
    QTest::newRow("recipients already in the data folder")
        << QStringList{"house.vdp", "CM.Dll"} << QStringList{"CM.Dll"} << true << int(O::Moved)
        << QStringList{"house.vdp"};
    QTest::newRow("a database in both places")
        << QStringList{"house.vdp", "CM.Dll"} << QStringList{"house.vdp"} << true
        << int(O::Nothing) << none;
    QTest::newRow("no database in the old place")
        << QStringList{"CM.Dll"} << none << true << int(O::Nothing) << none;
    QTest::newRow("data folder cannot be made")
        << QStringList{"house.vdp", "CM.Dll"} << none << false << int(O::Failed) << none;
}

void TestStartup::dataIsMovedOnceAndNeverLost() {
    QFETCH(QStringList, inOld);
    QFETCH(QStringList, inNew);
    QFETCH(bool, newFolderCanBeMade);
    QFETCH(int, outcome);
    QFETCH(QStringList, moved);
    QTemporaryDir dir;
    const QString oldDir = dir.filePath(QStringLiteral("program"));
    // A folder below a regular file cannot be made, not even by root.
    const QString newDir = newFolderCanBeMade ? dir.filePath(QStringLiteral("data/Kestrova"))
                                              : dir.filePath(QStringLiteral("file/Kestrova"));
    QVERIFY(QDir().mkpath(oldDir));
    QVERIFY(write(dir.filePath(QStringLiteral("file")), "not a folder"));
    const auto contentOf = [](const QString& name, const QString& where) {
        return name == QLatin1String("house.vdp") ? databaseBytes() + where.toUtf8()
                                                 : (name + QLatin1Char(' ') + where).toUtf8();
    };
    for (const QString& name : inOld)
        QVERIFY(write(oldDir + QLatin1Char('/') + name, contentOf(name, QStringLiteral("old"))));
    if (!inNew.isEmpty())
        QVERIFY(QDir().mkpath(newDir));
    for (const QString& name : inNew)
        QVERIFY(write(newDir + QLatin1Char('/') + name, contentOf(name, QStringLiteral("new"))));

    const AppFolders::DataMove move = AppFolders::moveData(oldDir, newDir);
    QCOMPARE(int(move.outcome), outcome);
    for (const QString& name : inOld) {
        const QString oldFile = oldDir + QLatin1Char('/') + name;
        if (moved.contains(name)) {
            QVERIFY2(!QFile::exists(oldFile), qPrintable(name));
            QCOMPARE(readAll(newDir + QLatin1Char('/') + name), contentOf(name, QStringLiteral("old")));
        } else {
            QCOMPARE(readAll(oldFile), contentOf(name, QStringLiteral("old"))); // never lost
        }
    }
    for (const QString& name : inNew) // nothing of the data folder is replaced
        QCOMPARE(readAll(newDir + QLatin1Char('/') + name), contentOf(name, QStringLiteral("new")));
    // No half-copied file is left behind.
    if (QDir(newDir).exists())
        QCOMPARE(QDir(newDir).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    switch (AppFolders::DataMove::Outcome(outcome)) {
    case AppFolders::DataMove::Outcome::Nothing:
        QVERIFY(move.message().isEmpty());
        break;
    case AppFolders::DataMove::Outcome::Moved:
        QVERIFY2(move.message().contains(QDir::toNativeSeparators(QDir(newDir).absolutePath())),
                 qPrintable(move.message()));
        break;
    case AppFolders::DataMove::Outcome::Failed:
        QVERIFY(!move.error.isEmpty());
        QVERIFY2(move.message().contains(QStringLiteral("本次仍使用原来的文件")),
                 qPrintable(move.message()));
        break;
    }
}

void TestStartup::dataFolderAtStart_data() {
    QTest::addColumn<bool>("portable");      // a file "portable" beside the program
    QTest::addColumn<bool>("dataDirOption"); // --data-dir given
    QTest::addColumn<bool>("dataHomeUsable");
    QTest::addColumn<QString>("used");       // program, user, option
    QTest::addColumn<QString>("databaseIn"); // where house.vdp is afterwards
    QTest::newRow("by default: the user's data folder, old data moved there")
        << false << false << true << "user" << "user";
    QTest::newRow("portable install: beside the program")
        << true << false << true << "program" << "program";
    QTest::newRow("--data-dir: that folder, the old file left alone")
        << false << true << true << "option" << "program";
    QTest::newRow("the move fails: the old folder, as it was")
        << false << false << false << "program" << "program";
}

// The program as started from its folder (a copy of this test program stands in for it),
// with an earlier version's house.vdp beside it.
void TestStartup::dataFolderAtStart() {
    QFETCH(bool, portable);
    QFETCH(bool, dataDirOption);
    QFETCH(bool, dataHomeUsable);
    QFETCH(QString, used);
    QFETCH(QString, databaseIn);
    QTemporaryDir dir;
    const QString programDir = dir.filePath(QStringLiteral("program"));
    const QString dataHome = dataHomeUsable ? dir.filePath(QStringLiteral("home/.local/share"))
                                            : dir.filePath(QStringLiteral("file/share"));
    const QString optionDir = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(write(dir.filePath(QStringLiteral("file")), "not a folder"));
    const QString program = programDir + QStringLiteral("/kestrova");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(write(programDir + QStringLiteral("/house.vdp"), databaseBytes()));
    if (portable)
        QVERIFY(write(programDir + QStringLiteral("/portable"), {}));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.remove(QStringLiteral("KESTROVA_DATA_DIR"));
    run.setProcessEnvironment(env);
    QStringList args{QString::fromLatin1(WhereDataOption)};
    if (dataDirOption)
        args << QStringLiteral("--data-dir") << optionDir;
    run.start(program, args);
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    const QStringList said = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY2(said.size() >= 2, qPrintable(said.join(QLatin1Char('|'))));

    const QString userDir = dataHome + QStringLiteral("/Kestrova");
    const auto folder = [&](const QString& which) {
        return QDir(which == QLatin1String("user")      ? userDir
                    : which == QLatin1String("option") ? optionDir
                                                        : programDir)
            .absolutePath();
    };
    QCOMPARE(said[0], folder(used));
    QCOMPARE(readAll(folder(databaseIn) + QStringLiteral("/house.vdp")), databaseBytes());
    if (databaseIn != QLatin1String("user"))
        QVERIFY(!QFile::exists(userDir + QStringLiteral("/house.vdp")));
    if (databaseIn != QLatin1String("program"))
        QVERIFY(!QFile::exists(programDir + QStringLiteral("/house.vdp")));
    // The user is told of a move, and of a move that failed.
    QCOMPARE(said[1].isEmpty(), used == QLatin1String("option") || portable);
}

void TestStartup::systemProgramFolders_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/bin, a link to /usr/bin") << "/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("a private folder under /usr/lib") << "/usr/lib/kestrova" << true;
    QTest::newRow("/usr/games, with a trailing slash") << "/usr/games/" << true;
    QTest::newRow("/usr/bin reached through ..") << "/usr/share/../bin" << true;
    QTest::newRow("a source tree under /usr/src") << "/usr/src/kestrova/build/app" << false;
    QTest::newRow("a source tree under /usr/local/src") << "/usr/local/src/k/build/app" << false;
    QTest::newRow("a name that starts like /usr") << "/usrdata/kestrova" << false;
    QTest::newRow("a usr/bin inside a home folder") << "/home/sales/usr/bin" << false;
    QTest::newRow("/opt: a copy put there by hand") << "/opt/kestrova" << false;
    QTest::newRow("a build folder") << "/home/sales/kestrova/build/app" << false;
    QTest::newRow("the temporary folder") << QDir::tempPath() << false;
    QTest::newRow("no folder") << "" << false;
}

// Where an installed program lives, the package manager owns the folder: the program is
// never portable there and takes no data out of it. Links are followed both ways.
void TestStartup::systemProgramFolders() {
    QFETCH(QString, dir);
    QFETCH(bool, system);
    QCOMPARE(AppFolders::isSystemProgramFolder(dir), system);
    if (dir.isEmpty())
        return;
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("program"));
    if (QFileInfo(dir).isDir()) {
        QVERIFY(QFile::link(dir, link));
        QCOMPARE(AppFolders::isSystemProgramFolder(link), system);
    }
}

int main(int argc, char* argv[]) {
    if (argc >= 2 && qstrcmp(argv[1], WhereDataOption) == 0) {
        QCoreApplication app(argc, argv);
        AppFolders::configure(app.arguments());
        const AppFolders::DataMove move = AppFolders::moveDataFromProgramFolder();
        fputs(qPrintable(AppFolders::dataDir() + QLatin1Char('\n') +
                         move.message().replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                         QLatin1Char('\n')),
              stdout);
        return 0;
    }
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
