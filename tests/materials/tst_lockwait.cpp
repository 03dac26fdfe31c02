// How long a seat waits for the server: an edit or a price change meets rows that another
// seat holds, or a server slow to answer, and ends within the limits of kestrova.ini with
// the reason and nothing changed, instead of leaving its window waiting without end. Every
// case needs a server (KESTROVA_TEST_SERVER) and is skipped without one.
#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <memory>

namespace {
constexpr double LockLimit = 2;
constexpr double StatementLimit = 4;
constexpr double LongStatementLimit = 12;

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
// on a connection of its own, held until release().
class OtherSeat {
public:
    OtherSeat(const DatabaseEngine& database, const QString& sql) : m_engine(database.another()) {
        try {
            m_engine->open();
            m_engine->begin();
            if (m_engine->read(sql)->rowCount() == 0)
                m_error = QStringLiteral("no row locked");
        } catch (const DbError& e) {
            m_error = e.fullText();
        }
    }
    ~OtherSeat() { release(); }
    QString error() const { return m_error; }
    void release() {
        if (m_engine->transactionDepth() > 0)
            m_engine->rollback();
        m_engine->close();
    }

private:
    std::unique_ptr<DatabaseEngine> m_engine;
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
    m_env->reopenDatabase();
    m_env->stores().products.addProducts({cable(QStringLiteral("YJV-1")), cable(QStringLiteral("YJV-2"))});
    m_env->stores().materials.addMaterial(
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
    // The price change writes all its products at once: it has the longer limit.
    QTest::newRow("price change, its one write slow")
        << Work::PriceChange << Obstacle::SlowServer << QString() << 0.0;
}

void TestLockWait::waitsEndWithinTheLimits() {
    QFETCH(Work, work);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, message);
    QFETCH(double, limit);

    std::unique_ptr<OtherSeat> other;
    DatabaseEngine& engine = m_env->engine();
    if (obstacle == Obstacle::SlowServer) {
        // A change of the products takes the server six seconds, once in a transaction
        // however many statements carry it.
        engine.execute(QStringLiteral(
            "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "IF coalesce(current_setting('kestrova_test.slowed', true), '') = '' THEN "
            "PERFORM set_config('kestrova_test.slowed', 'yes', true); PERFORM pg_sleep(6); "
            "END IF; RETURN NULL; END$$"));
        engine.execute(QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON 产品表 "
                                      "FOR EACH STATEMENT EXECUTE FUNCTION slow()"));
    } else {
        other = std::make_unique<OtherSeat>(
            engine,
            obstacle == Obstacle::ProductHeld
                ? QStringLiteral("SELECT 1 FROM 产品表 WHERE 型号规格 = 'YJV-2' FOR UPDATE")
                : QStringLiteral("SELECT 1 FROM 类别表 WHERE 分类 = '铜' FOR UPDATE"));
        QVERIFY2(other->error().isEmpty(), qPrintable(other->error()));
    }

    const auto attempt = [&] {
        if (work == Work::Edit) {
            ProductRecord edited = cable(QStringLiteral("YJV-2"));
            edited.unitPrice = QStringLiteral("99.00");
            QVERIFY(m_env->stores().products.UpdateProduct(edited, QStringLiteral("YJV-2")));
        } else {
            const auto result =
                MaterialChange::run(engine, QStringLiteral("导体"), QStringLiteral("铜"),
                                    QStringLiteral("铜"), QStringLiteral("70"));
            QCOMPARE(result.rewritten, qint64(2));
        }
    };
    const auto storedPrice = [this] {
        return m_env->stores().products.findProduct(QStringLiteral("YJV-2"))->unitPrice;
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
        QCOMPARE(engine.transactionDepth(), 0);
        // Nothing of it was stored.
        if (other)
            other->release();
        QCOMPARE(storedPrice(), QStringLiteral("60.00"));
        QCOMPARE(m_env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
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
        return DatabaseEngine::serverLimits();
    };
    DatabaseEngine::ServerLimits limits = limitsFor(QStringLiteral("abc"), QStringLiteral("-5"));
    QCOMPARE(limits.lockSeconds, 10.0);
    QCOMPARE(limits.statementSeconds, 60.0);
    QCOMPARE(limits.longStatementSeconds, 300.0);
    limits = limitsFor(QStringLiteral("0"), QStringLiteral(" 1.5 "));
    QCOMPARE(limits.lockSeconds, 0.0);
    QCOMPARE(limits.statementSeconds, 1.5);

    m_env->reopenDatabase();
    DatabaseEngine& engine = m_env->engine();
    const auto settings = engine.read(QStringLiteral("SELECT current_setting('lock_timeout'), "
                                                     "current_setting('statement_timeout'), "
                                                     "current_setting('idle_in_transaction_session_timeout')"));
    QCOMPARE(settings->text(0, 0), QStringLiteral("0"));
    QCOMPARE(settings->text(0, 1), QStringLiteral("1500ms"));
    QCOMPARE(settings->text(0, 2), QStringLiteral("5min"));
    QCOMPARE(engine.statementLimit(), 1.5);
    // TCP keepalives on the connection that the program (and pg_dump) uses.
    QVERIFY2(engine.target().contains(QStringLiteral("keepalives_idle='30'")),
             qPrintable(engine.target()));
}

QTEST_GUILESS_MAIN(TestLockWait)
#include "tst_lockwait.moc"
