// A program killed in the middle of storing products leaves a sound database that
// holds whole batches only. The test starts itself as the writing child and kills it.
#include "core/dataaccess/database.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/productstore.h"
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
    Database::open(path);
    ProductStore store;
    for (int b = store.ProductCount() / kBatch + 1;; ++b) {
        QList<ProductRecord> batch;
        for (int i = 0; i < kBatch; ++i) {
            ProductRecord p;
            p.modelSpec = QString("K%1-%2").arg(b).arg(i);
            p.formula(ComponentKind::Conductor) = "0.5*12(铜)";
            p.profitRate = "10";
            p.unitPrice = "6.60";
            batch << p;
        }
        store.AddProducts(batch);
        std::printf("batch %d\n", b);
        std::fflush(stdout);
    }
}
} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesWholeBatches();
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
        QTest::qWait(QRandomGenerator::global()->bounded(10, 400));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        Database::open(path);
        DbConnection db;
        QCOMPARE(db.Execute("PRAGMA integrity_check").Field(0), QString("ok"));
        const int products = db.Execute("select count(*) from 产品表").Field(0).toInt();
        QVERIFY2(products > 0 && products % kBatch == 0, qPrintable(QString::number(products)));
        Database::close();
    }
}

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crashsafety.moc"
