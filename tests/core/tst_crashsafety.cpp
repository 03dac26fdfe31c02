// A program killed in the middle of storing products leaves a sound database that
// holds whole batches only; one killed while storing quotations leaves each quotation
// whole or absent, and no number given twice or skipped. The test starts itself as the writing child and kills it at
// random moments: the run prints its seed, and KESTROVA_TEST_SEED=<seed> repeats them.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialundo.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <cstdio>

namespace {
constexpr int kBatch = 3000;

// The child: stores batch after batch, each in one transaction, for ever.
int runChild(const QString& path) {
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    ProductStore store(*engine);
    for (int b = store.productCount() / kBatch + 1;; ++b) {
        QList<ProductRecord> batch;
        for (int i = 0; i < kBatch; ++i) {
            ProductRecord p;
            p.modelSpec = QString("K%1-%2").arg(b).arg(i);
            p.formula(ComponentKind::Conductor) = "0.5*12(铜)";
            p.profitRate = "10";
            p.unitPrice = "6.60";
            batch << p;
        }
        store.addProducts(batch);
        std::printf("batch %d\n", b);
        std::fflush(stdout);
    }
}
constexpr int kNaming = 20000;

// The moments of the kills: from KESTROVA_TEST_SEED when it is set, else a new seed,
// printed either way.
QRandomGenerator& killMoments() {
    static QRandomGenerator generator = [] {
        bool given = false;
        quint32 seed = qEnvironmentVariable("KESTROVA_TEST_SEED").toUInt(&given);
        if (!given)
            seed = QRandomGenerator::system()->generate();
        qInfo("kill moments: KESTROVA_TEST_SEED=%u", seed);
        return QRandomGenerator(seed);
    }();
    return generator;
}

// The child of the price change: 20,000 products name 铜, whose price then goes back and
// forth between 10 and 12, each change (material, products and history) in one
// transaction; every other step is the undo of the change before it.
int runPriceChild(const QString& path) {
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    MaterialStore materials(*engine);
    ProductStore products(*engine);
    if (products.productCount() == 0) {
        materials.addMaterial({"导体", "铜", "10"});
        QList<ProductRecord> all;
        for (int i = 0; i < kNaming; ++i) {
            ProductRecord p;
            p.modelSpec = QString("P-%1").arg(i);
            p.formula(ComponentKind::Conductor) = "2*10(铜)";
            p.profitRate = "20";
            p.unitPrice = "60.00";
            all << p;
        }
        products.addProducts(all);
    }
    qint64 last = 0;
    for (int run = 1;; ++run) {
        if (last != 0) {
            MaterialUndo::run(*engine, last);
            last = 0;
        } else {
            const QString price =
                materials.findMaterial("导体", "铜")->price == "10" ? "12" : "10";
            last = MaterialChange::run(*engine, "导体", "铜", "铜", price).recorded;
        }
        std::printf("change %d\n", run);
        std::fflush(stdout);
    }
}
// The child of the archive: quotations of 32 lines stored one after another, for ever.
int runQuoteChild(const QString& path) {
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    QuotationArchive archive(*engine);
    const QDateTime day(QDate(2026, 12, 16), QTime(10, 0));
    for (int run = 1;; ++run) {
        QuotationRecord q;
        q.recipient.company = QStringLiteral("客户%1").arg(run % 7);
        for (int i = 0; i < 32; ++i)
            q.lines.append({QStringLiteral("YJV-%1").arg(i), QString(), "1", "100", "10", "110.00",
                            "110.00", QString()});
        q.total = QStringLiteral("3,520.00");
        archive.store(q, 0, day);
        std::printf("quotation %d\n", run);
        std::fflush(stdout);
    }
}
} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesWholeBatches();
    void killedPriceChangeLeavesNothingHalfChanged();
    void killedArchiveLeavesWholeQuotations();
};

void TestCrashSafety::killedWriterLeavesWholeBatches() {
    TestEnv env(false);
    const QString path = env.path("house.vdp");
    for (int round = 0; round < 4; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--child", path});
        QVERIFY(child.waitForStarted());
        // Wait for a first batch, then kill at a random moment of a later one.
        QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
        QTest::qWait(killMoments().bounded(10, 400));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        auto engine = DatabaseEngine::forFile(path);
        engine->open();
        DbConnection db(*engine);
        QCOMPARE(db.Execute("PRAGMA integrity_check").field(0), QString("ok"));
        const int products = db.Execute("select count(*) from 产品表").field(0).toInt();
        QVERIFY2(products > 0 && products % kBatch == 0, qPrintable(QString::number(products)));
    }
}

void TestCrashSafety::killedPriceChangeLeavesNothingHalfChanged() {
    TestEnv env(false);
    const QString path = env.path("house.vdp");
    for (int round = 0; round < 4; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--price-child", path});
        QVERIFY(child.waitForStarted());
        // Once the first change and its undo are stored, a random moment of the changes and
        // undos that follow.
        QByteArray said;
        while (!said.contains("change 2\n")) {
            QVERIFY2(child.waitForReadyRead(120000), child.readAllStandardError().constData());
            said += child.readAllStandardOutput();
        }
        QTest::qWait(killMoments().bounded(10, 600));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        auto engine = DatabaseEngine::forFile(path);
        engine->open();
        DbConnection db(*engine);
        QCOMPARE(db.Execute("PRAGMA integrity_check").field(0), QString("ok"));
        // The price list and every product agree: all at 10 (unit 60.00) or all at 12
        // (unit 64.80), never some of each.
        const QString price = db.Execute("select 单价 from 类别表 where 分类 = '铜'").field(0);
        const QString unit = price == "10" ? "60.00" : "64.80";
        QCOMPARE(db.Execute("select count(*) from 产品表 where 导体 = ? and 单价 = ?",
                            {"2*" + price + "(铜)", unit})
                     .field(0)
                     .toInt(),
                 kNaming);
        // The history agrees: its last change left this price, and each change holds
        // exactly the products it counted.
        QCOMPARE(db.Execute("select 新单价 from 调价记录 where 类别 = '导体' and 新名称 = '铜' "
                            "order by 编号 desc limit 1")
                     .field(0),
                 price);
        QCOMPARE(db.Execute("select count(*) from 调价记录 r where 产品数 <> "
                            "(select count(*) from 调价明细 d where d.记录编号 = r.编号)")
                     .field(0),
                 QString("0"));
    }
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    DbConnection db(*engine);
    QVERIFY(db.Execute("select count(*) from 调价记录 where 操作 = '撤销'").field(0).toInt() > 0);
}

void TestCrashSafety::killedArchiveLeavesWholeQuotations() {
    TestEnv env(false);
    const QString path = env.path("house.vdp");
    for (int round = 0; round < 4; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--quote-child", path});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
        QTest::qWait(killMoments().bounded(10, 300));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        auto engine = DatabaseEngine::forFile(path);
        engine->open();
        QCOMPARE(engine->read("PRAGMA integrity_check")->text(0, 0), QString("ok"));
        const int stored = engine->read("SELECT count(*) FROM 报价单")->text(0, 0).toInt();
        QVERIFY(stored > 0);
        // Every quotation with all of its lines, no line without its quotation.
        QCOMPARE(engine->read("SELECT count(*) FROM 报价单 q WHERE 行数 <> (SELECT count(*) "
                              "FROM 报价明细 WHERE 报价单编号 = q.编号)")->text(0, 0),
                 QString("0"));
        QCOMPARE(engine->read("SELECT count(*) FROM 报价明细 WHERE 报价单编号 NOT IN "
                              "(SELECT 编号 FROM 报价单)")->text(0, 0),
                 QString("0"));
        // The numbers given are exactly those stored: 1 .. stored.
        QCOMPARE(engine->read("SELECT 已用 FROM 报价单号计数 WHERE 键 = 'BJ20261216'")->text(0, 0),
                 QString::number(stored));
        QCOMPARE(engine->read("SELECT count(*) FROM 报价单 WHERE 报价单号 = ?",
                              {QuotationNumber::first(QDate(2026, 12, 16), stored)})
                     ->text(0, 0),
                 QString("1"));
    }
}

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--quote-child") {
        QCoreApplication app(argc, argv);
        return runQuoteChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--price-child") {
        QCoreApplication app(argc, argv);
        return runPriceChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crashsafety.moc"
