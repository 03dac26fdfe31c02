// How long a seat waits for the server: an edit or a price change meets rows that another
// seat holds, or a server slow to answer, and ends within the limits of kestrova.ini with
// the reason and nothing changed, instead of leaving its window waiting without end. Every
// case needs a server (KESTROVA_TEST_SERVER) and is skipped without one.
#include "core/appfolders.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "materials/materialchange.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {
constexpr double LockLimit = 2;
constexpr double StatementLimit = 4;
constexpr double LongStatementLimit = 12;
// The most a seat without limits is kept waiting by the fixtures below; it then goes on.
constexpr int HoldAtMostSeconds = 30;

const QString LockMessage =
    QStringLiteral("另一用户正在修改这些数据，等待超时，操作没有完成，数据未作修改。请稍后重试。");
const QString SlowMessage =
    QStringLiteral("数据库服务器在 4 秒内没有答复，操作没有完成，数据未作修改。请稍后重试。");

ProductRecord cable(const QString& model) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = QStringLiteral("1*60(铜)");
    p.profitRate = QStringLiteral("0");
    p.unitPrice = QStringLiteral("60.00");
    return p;
}

// Another seat with rows locked: `sql` (a SELECT ... FOR UPDATE) run in an open transaction
// on a connection of its own, held until release() or HoldAtMostSeconds.
class OtherSeat {
public:
    explicit OtherSeat(const QString& sql) {
        const QString target = Database::path();
        std::promise<QString> locked;
        auto lockedFuture = locked.get_future();
        m_thread = std::thread([this, target, sql, locked = std::move(locked)]() mutable {
            QString why;
            try {
                Database::open(target, Database::Engine::Server);
                Database::begin();
                QSqlQuery q(Database::connection());
                if (!q.exec(sql) || !q.next())
                    why = QStringLiteral("no row locked: ") + q.lastError().text();
            } catch (const DbError& e) {
                why = e.fullText();
            }
            locked.set_value(why);
            m_release.get_future().wait_for(std::chrono::seconds(HoldAtMostSeconds));
            Database::rollback();
            Database::close();
        });
        m_error = lockedFuture.get();
    }
    ~OtherSeat() {
        release();
        m_thread.join();
    }
    QString error() const { return m_error; }
    void release() {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
    std::thread m_thread;
    QString m_error;
};
} // namespace

class TestLockWait : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitsEndWithinTheLimits_data();
    void waitsEndWithinTheLimits();
    void limitsComeFromTheSettings();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestLockWait::init() {
    if (!TestEnv::onServer())
        QSKIP("no server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)");
    m_env = std::make_unique<TestEnv>();
    {
        const auto settings = AppFolders::settings(QStringLiteral("kestrova"));
        settings->setValue(QStringLiteral("Database/LockTimeout"), LockLimit);
        settings->setValue(QStringLiteral("Database/StatementTimeout"), StatementLimit);
        settings->setValue(QStringLiteral("Database/LongStatementTimeout"), LongStatementLimit);
    }
    TestEnv::reopenDatabase();
    ProductStore().AddProducts({cable(QStringLiteral("YJV-1")), cable(QStringLiteral("YJV-2"))});
    MaterialStore().AddMaterial(
        {QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("60")});
}

void TestLockWait::cleanup() {
    m_env.reset();
}

enum class Work { Edit, PriceChange };
enum class Obstacle { ProductHeld, MaterialHeld, SlowServer };

void TestLockWait::waitsEndWithinTheLimits_data() {
    QTest::addColumn<Work>("work");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("message"); // empty: the work is stored
    QTest::addColumn<double>("limit");
    QTest::newRow("edit, the product held by another seat")
        << Work::Edit << Obstacle::ProductHeld << LockMessage << LockLimit;
    // Reported at the first time-out: the price change does not try again.
    QTest::newRow("price change, a product naming the material held")
        << Work::PriceChange << Obstacle::ProductHeld << LockMessage << LockLimit;
    QTest::newRow("price change, the material held")
        << Work::PriceChange << Obstacle::MaterialHeld << LockMessage << LockLimit;
    QTest::newRow("edit, the server slow to answer")
        << Work::Edit << Obstacle::SlowServer << SlowMessage << StatementLimit;
    // The price change writes every product in one statement: it has the longer limit.
    QTest::newRow("price change, its one write slow")
        << Work::PriceChange << Obstacle::SlowServer << QString() << 0.0;
}

void TestLockWait::waitsEndWithinTheLimits() {
    QFETCH(Work, work);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, message);
    QFETCH(double, limit);

    std::unique_ptr<OtherSeat> other;
    QSqlQuery ddl(Database::connection());
    if (obstacle == Obstacle::SlowServer) {
        // Each change of the products takes the server six seconds.
        QVERIFY(ddl.exec(QStringLiteral("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql "
                                        "AS $$BEGIN PERFORM pg_sleep(6); RETURN NULL; END$$")));
        QVERIFY(ddl.exec(QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON 产品表 "
                                        "FOR EACH STATEMENT EXECUTE FUNCTION slow()")));
    } else {
        other = std::make_unique<OtherSeat>(
            obstacle == Obstacle::ProductHeld
                ? QStringLiteral("SELECT 1 FROM 产品表 WHERE 型号规格 = 'YJV-2' FOR UPDATE")
                : QStringLiteral("SELECT 1 FROM 类别表 WHERE 分类 = '铜' FOR UPDATE"));
        QVERIFY2(other->error().isEmpty(), qPrintable(other->error()));
    }

    const auto attempt = [&] {
        if (work == Work::Edit) {
            ProductRecord edited = cable(QStringLiteral("YJV-2"));
            edited.unitPrice = QStringLiteral("99.00");
            QVERIFY(ProductStore().UpdateProduct(edited, QStringLiteral("YJV-2")));
        } else {
            MaterialStore store;
            const auto result =
                MaterialChange::run(store, QStringLiteral("导体"), QStringLiteral("铜"),
                                    QStringLiteral("铜"), QStringLiteral("70"));
            QCOMPARE(result.rewritten, qint64(2));
        }
    };
    const auto storedPrice = [] {
        return ProductStore().FindProduct(QStringLiteral("YJV-2"))->unitPrice;
    };

    QElapsedTimer clock;
    clock.start();
    try {
        attempt();
        QVERIFY2(message.isEmpty(), "stored although it should have waited in vain");
    } catch (const DbError& e) {
        const double waited = clock.elapsed() / 1000.0;
        QVERIFY2(!message.isEmpty(), qPrintable(e.fullText()));
        QCOMPARE(e.kind(), DbError::Kind::TimedOut);
        QCOMPARE(e.message(), message);
        // At the limit, once: never a second round of waiting.
        QVERIFY2(waited >= limit * 0.9 && waited < limit * 2, qPrintable(QString::number(waited)));
        QCOMPARE(Database::transactionDepth(), 0);
        // Nothing of it was stored.
        if (other)
            other->release();
        QCOMPARE(storedPrice(), QStringLiteral("60.00"));
        QCOMPARE(MaterialStore().FindMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
                 QStringLiteral("60"));
        // With the way free, the same work goes through on the same connection.
        if (other) {
            other.reset();
            attempt();
        }
        return;
    }
    QVERIFY(clock.elapsed() < LongStatementLimit * 1000);
    QCOMPARE(storedPrice(), QStringLiteral("70.00"));
}

// Values that cannot be read fall back to the defaults; "0" is no limit at all; the
// limits reach the server's session.
void TestLockWait::limitsComeFromTheSettings() {
    const auto limitsFor = [](const QVariant& lock, const QVariant& statement) {
        const auto settings = AppFolders::settings(QStringLiteral("kestrova"));
        settings->setValue(QStringLiteral("Database/LockTimeout"), lock);
        settings->setValue(QStringLiteral("Database/StatementTimeout"), statement);
        settings->remove(QStringLiteral("Database/LongStatementTimeout"));
        settings->sync();
        return Database::serverLimits();
    };
    Database::ServerLimits limits = limitsFor(QStringLiteral("abc"), QStringLiteral("-5"));
    QCOMPARE(limits.lockSeconds, 10.0);
    QCOMPARE(limits.statementSeconds, 60.0);
    QCOMPARE(limits.longStatementSeconds, 300.0);
    limits = limitsFor(QStringLiteral("0"), QStringLiteral(" 1.5 "));
    QCOMPARE(limits.lockSeconds, 0.0);
    QCOMPARE(limits.statementSeconds, 1.5);

    TestEnv::reopenDatabase();
    QSqlQuery q(Database::connection());
    QVERIFY(q.exec(QStringLiteral("SELECT current_setting('lock_timeout'), "
                                  "current_setting('statement_timeout'), "
                                  "current_setting('idle_in_transaction_session_timeout')")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("0"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("1500ms"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("5min"));
    QCOMPARE(Database::statementLimit(), 1.5);
    // TCP keepalives on the connection that the program (and pg_dump) uses.
    QVERIFY2(Database::path().contains(QStringLiteral("keepalives_idle='30'")),
             qPrintable(Database::path()));
}

QTEST_GUILESS_MAIN(TestLockWait)
#include "tst_lockwait.moc"
