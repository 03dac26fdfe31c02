// The server lost in the middle of a price change: the process serving it killed, or
// ended by the server (as a restart or an administrator ends it), while the change is
// half written. The seat is told in so many words that the connection broke and nothing
// was changed; when the server is back, nothing of the change is there, and the program
// goes on working over a new connection. A process is killed only on a server of this
// machine (a local socket or a loopback address, and the process is the server's);
// elsewhere that case is skipped. Runs alone, since the server restarts every
// connection when one of its processes is killed.
//
// The server that stops answering: the process serving the seat stopped (SIGSTOP) during
// a lookup, a store, a commit and a price change. The server keeps no time limit then;
// the seat gives up at its own deadline (the statement limit and a few seconds), says the
// server does not answer, and once the process goes on nothing is half written.
#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "core/records.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QFile>
#include <QTest>
#include <csignal>
#include <thread>

namespace {
constexpr int Products = 300;
constexpr qint64 PauseLock = 4242;
const QString kConnectionLost =
    QStringLiteral("与数据库服务器的连接已中断，操作没有完成，数据未作修改。请稍后重试。");
// The limits of the seats that meet a stopped server (seconds), and how long after the
// limit the seat gives up: five seconds before the cancel, three for its answer.
constexpr double StatementLimit = 2;
constexpr double LongStatementLimit = 3;
constexpr double GiveUpAfter = 8;
const QString kNoAnswer = QStringLiteral("数据库服务器在 %1 秒内没有回应，已断开与它的连接，操作没有完成，"
                                         "数据未作修改。请检查服务器和网络后重试。");
const QString kCommitUnknown = QStringLiteral("数据库服务器在 %1 秒内没有回应，已断开与它的连接。无法确定"
                                              "这次修改是否已经保存，请在服务器恢复后查看。");

// A server process stopped for the scope, continued whatever happens.
class Stopped {
public:
    explicit Stopped(qint64 pid) : m_pid(pid) { m_stopped = ::kill(pid_t(pid), SIGSTOP) == 0; }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool stopped() const { return m_stopped; }
    void resume() {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped = false;
};

void useSeatLimits() {
    const auto settings = AppFolders::settings(QStringLiteral("kestrova"));
    settings->setValue(QStringLiteral("Database/StatementTimeout"), StatementLimit);
    settings->setValue(QStringLiteral("Database/LongStatementTimeout"), LongStatementLimit);
}

QuotationRecord quotation() {
    QuotationRecord q;
    q.user = QStringLiteral("zhang@pc1");
    q.seat = QStringLiteral("seat-1");
    q.recipient.company = QStringLiteral("华东电力");
    q.validityDays = QStringLiteral("3");
    q.lines.append({QStringLiteral("C-1"), QString(), QStringLiteral("1"), QStringLiteral("60.00"),
                    QStringLiteral("10"), QStringLiteral("66.00"), QStringLiteral("66.00"), QString()});
    q.total = QStringLiteral("66.00");
    return q;
}

ProductRecord cable(int i) {
    ProductRecord p;
    p.modelSpec = QStringLiteral("C-%1").arg(i);
    p.formula(ComponentKind::Conductor) = QStringLiteral("1*60(铜)");
    p.profitRate = QStringLiteral("0");
    p.unitPrice = QStringLiteral("60.00");
    return p;
}

// The price list and the catalogue of a price change that stops in the middle of its
// writes, at a product whose update waits for a lock the test holds (PauseLock).
void catalogueThatPausesMidway(TestEnv& env) {
    env.stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("60")});
    QList<ProductRecord> catalogue;
    for (int i = 0; i < Products; ++i)
        catalogue << cable(i);
    env.stores().products.addProducts(catalogue);
    DbConnection(env.engine()).Execute(QStringLiteral(
        "CREATE FUNCTION pause_midway() RETURNS trigger AS $$ BEGIN "
        "IF NEW.型号规格 = 'C-150' THEN PERFORM pg_advisory_lock(%1); END IF; "
        "RETURN NEW; END $$ LANGUAGE plpgsql").arg(PauseLock));
    DbConnection(env.engine()).Execute(QStringLiteral("CREATE TRIGGER pause_midway BEFORE UPDATE ON 产品表 "
                                                      "FOR EACH ROW EXECUTE FUNCTION pause_midway()"));
}

// The price change of 铜 to 75 on a seat of its own, run in a thread from the start.
struct ChangeOnASeat {
    bool changed = false;
    QString error;   // the whole text of the refusal
    QString message; // its message
    QElapsedTimer clock; // from the moment the seat is connected
    std::thread thread;

    explicit ChangeOnASeat(const DatabaseEngine& database)
        : thread([this, &database] {
              try {
                  const auto seatEngine = database.another();
                  seatEngine->open();
                  clock.start();
                  MaterialChange::run(*seatEngine, QStringLiteral("导体"), QStringLiteral("铜"),
                                      QStringLiteral("铜"), QStringLiteral("75"));
                  changed = true;
              } catch (const DbError& e) {
                  error = e.fullText();
                  message = e.message();
              }
          }) {}
    void join() { thread.join(); }
};

// A connection of the test's own, beside the program's.
struct Side {
    std::unique_ptr<DatabaseEngine> engine;
    explicit Side(const DatabaseEngine& database) : engine(database.another()) {}
    // Connects, waiting while the server restarts.
    bool connect(int seconds) {
        QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            engine->close();
            try {
                engine->open();
                return true;
            } catch (const DbError&) {
            }
            QTest::qWait(100);
        }
        return false;
    }
    // The first field of the first row; nothing when there is no row or it failed.
    QVariant value(const QString& sql) {
        try {
            const auto rows = engine->read(sql);
            if (rows->rowCount() > 0)
                return rows->text(0, 0);
        } catch (const DbError& e) {
            qWarning("%s", qPrintable(e.fullText()));
        }
        return {};
    }
    bool exec(const QString& sql) {
        try {
            engine->read(sql);
            return true;
        } catch (const DbError& e) {
            qWarning("%s", qPrintable(e.fullText()));
            return false;
        }
    }
    // The server process of a change that waits halfway (catalogueThatPausesMidway), once
    // it waits there; nothing after twenty seconds.
    QVariant pausedProcess() {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const QVariant pid = value(QStringLiteral("SELECT pid FROM pg_locks WHERE locktype = "
                                                      "'advisory' AND NOT granted LIMIT 1"));
            if (pid.isValid())
                return pid;
            QTest::qWait(20);
        }
        return {};
    }
    // Waits until the server process `pid` has ended (twenty seconds at most).
    bool waitUntilGone(qint64 pid) {
        QDeadlineTimer deadline(20000);
        while (value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid))
                   .toInt() > 0) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(50);
        }
        return true;
    }
    // True when the server runs on this machine and `pid` is one of its processes: the
    // connection comes through a local socket or a loopback address, and the process of
    // that number here is a PostgreSQL server's.
    bool isLocalServerProcess(qint64 pid) {
        const QVariant address = value(QStringLiteral("SELECT inet_server_addr()::text"));
        const QString host = address.toString().section(QLatin1Char('/'), 0, 0);
        const bool local = host.isEmpty() || host.startsWith(QLatin1String("127.")) ||
                           host == QLatin1String("::1");
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return local && comm.open(QIODevice::ReadOnly) &&
               comm.readAll().trimmed() == QByteArrayLiteral("postgres");
    }
};
} // namespace

class TestServerLoss : public QObject {
    Q_OBJECT

private slots:
    void priceChangeCutByALostServer_data();
    void priceChangeCutByALostServer();
    void stoppedServerProcess_data();
    void stoppedServerProcess();
    void priceChangeMeetsAStoppedServer();
};

void TestServerLoss::priceChangeCutByALostServer_data() {
    QTest::addColumn<bool>("kill");
    QTest::newRow("server process killed") << true;
    QTest::newRow("session ended by the server") << false;
}

void TestServerLoss::priceChangeCutByALostServer() {
    if (!TestEnv::onServer())
        QSKIP("runs against a server only (KESTROVA_TEST_SERVER)");
    QFETCH(bool, kill);
    TestEnv env;
    catalogueThatPausesMidway(env);
    Side side(env.engine());
    QVERIFY(side.connect(10));
    QVERIFY(side.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(PauseLock)));

    ChangeOnASeat seat(env.engine());

    // The server process serving the change, once it waits halfway through.
    const QVariant pid = side.pausedProcess();
    if (!pid.isValid()) {
        side.exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
        seat.join();
        QFAIL("the price change never reached the middle of its writes");
    }
    if (kill && !side.isLocalServerProcess(pid.toLongLong())) {
        side.exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
        seat.join();
        QSKIP("the server is not on this machine: no process of it is killed");
    }
    if (kill)
        QVERIFY(::kill(pid_t(pid.toLongLong()), SIGKILL) == 0);
    else
        QVERIFY(side.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.toLongLong())));
    seat.join();
    QVERIFY2(!seat.changed, "a price change cut off by the server was reported as stored");
    qInfo("reported: %s", qPrintable(seat.error));

    // Back again: the server has recovered and nothing of the change is stored.
    QVERIFY(side.connect(60));
    QCOMPARE(seat.message, kConnectionLost);
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM 产品表 WHERE 单价 = '60.00' AND "
                                       "导体 = '1*60(铜)'")).toInt(),
             Products);
    QCOMPARE(side.value(QStringLiteral("SELECT 单价 FROM 类别表")).toString(), QStringLiteral("60"));
    QVERIFY(side.exec(QStringLiteral("DROP TRIGGER pause_midway ON 产品表")));

    // The program's own connection was cut too: its next work opens a new one (the first
    // statement after the loss may still report it).
    try {
        (void)env.stores().materials.allMaterials();
    } catch (const DbError&) {
    }
    const auto result = MaterialChange::run(env.engine(), QStringLiteral("导体"), QStringLiteral("铜"),
                                            QStringLiteral("铜"), QStringLiteral("75"));
    QCOMPARE(result.rewritten, qint64(Products));
    QCOMPARE(env.stores().products.LookupPrice(QStringLiteral("C-150")).value_or(QString()),
             QStringLiteral("75.00"));
}

enum class Work { Lookup, Store, Commit };

void TestServerLoss::stoppedServerProcess_data() {
    QTest::addColumn<Work>("work");
    QTest::addColumn<QString>("message");
    QTest::newRow("model lookup") << Work::Lookup << kNoAnswer;
    QTest::newRow("quotation stored") << Work::Store << kNoAnswer;
    // The commit was sent: when the server goes on, it may carry it out.
    QTest::newRow("commit sent") << Work::Commit << kCommitUnknown;
}

void TestServerLoss::stoppedServerProcess() {
    if (!TestEnv::onServer())
        QSKIP("runs against a server only (KESTROVA_TEST_SERVER)");
    QFETCH(Work, work);
    QFETCH(QString, message);
    TestEnv env(false);
    useSeatLimits();
    env.reopenDatabase();
    env.stores().products.addProducts({cable(1)});
    Side side(env.engine());
    QVERIFY(side.connect(10));

    if (work == Work::Commit) {
        env.engine().begin();
        env.engine().execute(QStringLiteral("UPDATE 产品表 SET 单价 = '99.00'"));
    }
    const qint64 pid = env.engine().read(QStringLiteral("SELECT pg_backend_pid()"))->text(0, 0).toLongLong();
    if (!side.isLocalServerProcess(pid))
        QSKIP("the server is not on this machine: no process of it is stopped");

    QString reported;
    QElapsedTimer clock;
    {
        Stopped stopped(pid);
        QVERIFY2(stopped.stopped(), "the server process could not be stopped");
        clock.start();
        try {
            switch (work) {
            case Work::Lookup:
                (void)env.stores().products.LookupPrice(QStringLiteral("C-1"));
                break;
            case Work::Store:
                (void)env.stores().quotations.store(quotation());
                break;
            case Work::Commit:
                env.engine().commit();
                break;
            }
        } catch (const DbError& e) {
            reported = e.message();
        }
    }
    const double waited = clock.elapsed() / 1000.0;
    const double limit = StatementLimit + GiveUpAfter;
    QCOMPARE(reported, message.arg(QLocale::c().toString(limit, 'g', 6)));
    QVERIFY2(waited >= StatementLimit && waited < limit + 3,
             qPrintable(QStringLiteral("gave up after %1 s").arg(waited)));

    // The process goes on, finds the seat gone and ends; nothing half written stays.
    QVERIFY(side.waitUntilGone(pid));
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM 报价单")).toInt(), 0);
    if (work != Work::Commit)
        QCOMPARE(side.value(QStringLiteral("SELECT 单价 FROM 产品表")).toString(), QStringLiteral("60.00"));

    // The seat goes on over a new connection.
    QCOMPARE(env.stores().products.LookupPrice(QStringLiteral("C-1")).has_value(), true);
    QVERIFY(env.stores().quotations.store(quotation()).id > 0);
}

void TestServerLoss::priceChangeMeetsAStoppedServer() {
    if (!TestEnv::onServer())
        QSKIP("runs against a server only (KESTROVA_TEST_SERVER)");
    TestEnv env(false);
    useSeatLimits();
    env.reopenDatabase();
    // The change's process is stopped halfway, and the lock it waits for let go.
    catalogueThatPausesMidway(env);
    Side side(env.engine());
    QVERIFY(side.connect(10));
    QVERIFY(side.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(PauseLock)));

    ChangeOnASeat seat(env.engine());
    const QVariant pid = side.pausedProcess();
    if (!pid.isValid() || !side.isLocalServerProcess(pid.toLongLong())) {
        side.exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
        seat.join();
        if (!pid.isValid())
            QFAIL("the price change never reached the middle of its writes");
        QSKIP("the server is not on this machine: no process of it is stopped");
    }
    {
        Stopped stopped(pid.toLongLong());
        QVERIFY(stopped.stopped());
        QVERIFY(side.exec(QStringLiteral("SELECT pg_advisory_unlock_all()")));
        seat.join();
    }
    const double waited = seat.clock.elapsed() / 1000.0;
    QVERIFY2(!seat.changed, "a price change the server never answered was reported as stored");
    QCOMPARE(seat.message, kNoAnswer.arg(QLocale::c().toString(LongStatementLimit + GiveUpAfter, 'g', 6)));
    QVERIFY2(waited < LongStatementLimit + GiveUpAfter + 3,
             qPrintable(QStringLiteral("gave up after %1 s").arg(waited)));

    // Once the process goes on and ends, nothing of the change is stored.
    QVERIFY(side.waitUntilGone(pid.toLongLong()));
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM 产品表 WHERE 单价 = '60.00'")).toInt(), Products);
    QCOMPARE(side.value(QStringLiteral("SELECT 单价 FROM 类别表")).toString(), QStringLiteral("60"));
}

QTEST_GUILESS_MAIN(TestServerLoss)
#include "tst_serverloss.moc"
