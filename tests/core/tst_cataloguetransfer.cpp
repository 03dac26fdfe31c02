// Copying a seat's catalogue file into the server: what it refuses, what arrives (equal,
// in order, numbered on after the copy) and that a failure on the way leaves nothing.
#include "core/appfolders.h"
#include "core/dataaccess/cataloguetransfer.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/constructionrulestore.h"
#include "core/dataaccess/materialhistory.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/stores.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/notestore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
ProductRecord product(const QString& model, const QString& conductor, const QString& price) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = conductor;
    p.formula(ComponentKind::Sheath) = "2*3(PVC)";
    p.profitRate = "12.5";
    p.unitPrice = price;
    return p;
}

// Every product row as "select * from 产品表" gives it: the number, then the eleven columns.
QList<QStringList> productRows(Stores& stores) {
    const auto table = stores.products.searchProducts({});
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->text(r, c);
        rows << row;
    }
    return rows;
}

QStringList materialRows(Stores& stores) {
    QStringList out;
    for (const MaterialRecord& m : stores.materials.allMaterials())
        out << m.kind + "/" + m.name + "=" + m.price;
    return out;
}

QStringList noteRows(Stores& stores) {
    QStringList out;
    for (const NoteRecord& n : stores.notes.listNotes())
        out << n.subject + "|" + n.content + "|" + n.dateAdded;
    return out;
}

// A seat's file with a small catalogue: models in Chinese and in mixed case, a gap in the
// numbers (a product deleted), materials added in an order that is neither by kind nor
// by name, notes with apostrophes and line breaks.
void makeSeatFile(const QString& path) {
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    ProductStore products(*engine);
    products.addProducts({
        product("YJV22-3×95+1×50", "0.5*12(铜)", "88.20"),
        product("gone", "1*1(铜)", "1"),
        product("bvR-1.5 阻燃", "1*7(镀锡铜)", ""),
        product("KVVp'2", "0.3*19(铜)", "3.5"),
        product("控制电缆 kvv 4×1.5", "", "12"),
    });
    QCOMPARE(products.DeleteProduct("GONE"), 1);
    MaterialStore materials(*engine);
    materials.addMaterial({"护套", "PVC", "9.5"});
    materials.addMaterial({"导体", "铜", "68000"});
    materials.addMaterial({"导体", "镀锡铜", "71000"});
    materials.addMaterial({"绝缘", "XLPE", "12"});
    materials.addMaterial({"导体", "Al", "19000"});
    QVERIFY(materials.updateMaterial("导体", "铜", "铜", "69000")); // keeps its place
    // A price change in the history, with the products it repriced.
    QCOMPARE(MaterialChange::run(*engine, "导体", "铜", "铜", "70000").rewritten, 2);
    NoteStore notes(*engine);
    notes.addNote("铜价'上调'", "第一行\r\n第二行", "2024/3/5 9:07:02");
    notes.addNote("客户", "", "2024/3/6 10:00:00");
    notes.addNote("备忘", "drop table 记事本; --", "2024/3/7 8:00:00");
    // Two stored quotations: the first, of two lines, and a revision of it.
    QuotationArchive archive(*engine);
    QuotationRecord q;
    q.recipient = {"华东'电力", "李四", "", ""};
    q.lines.append({"yjv22-3×95+1×50", "", "1", "88.20", "0", "88.20", "￥88.20", "备注"});
    q.lines.append({"不在产品库", "", "2", "1", "0", "1", "￥2.00", ""});
    q.total = "90.20";
    q.metals = {{"铜", "导体", "70000", "70,000,000"}};
    q.metalUnit = "元/吨";
    const QuotationRecord first = archive.store(q, 0, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    q.lines.removeLast();
    archive.store(q, first.id, QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    // The company's own construction rules: a density of its own, its own inner covering
    // steps (fewer rows than seeded), and a factor as written ("1.010", not 1.01).
    ConstructionRuleStore rules(*engine);
    QVERIFY(rules.updateRow("材料密度表", 1, {"铜", "8.9"}));
    rules.replaceTable("厚度阶梯表", {{"内衬层", "0", "1.5"}, {"钢丝铠装", "0", "2.5"}});
    rules.replaceTable("系数表", {{"成缆绞入系数", "1.010"}});
}

// The construction rules of a database, every table as one text per row.
QStringList ruleRows(DatabaseEngine& engine);
// Those of a new database.
QStringList seededRules() {
    QStringList out;
    for (const RuleTable& t : ConstructionRuleStore::tablesOf(ConstructionRules::standard()))
        for (const QStringList& row : t.rows)
            out << t.name + "|" + row.join("|");
    return out;
}

QStringList ruleRows(DatabaseEngine& engine) {
    ConstructionRuleStore store(engine);
    QStringList out;
    for (const RuleTable& empty : ConstructionRuleStore::emptyTables())
        for (const QStringList& row : store.table(empty.name).rows)
            out << empty.name + "|" + row.join("|");
    return out;
}

// A file of `count` numbered products, and at the end two whose models differ only in
// letter case, which the file's own index would refuse: a damaged or hand-edited file.
void makeFileWithCaseTwins(const QString& path, int count) {
    auto engine = DatabaseEngine::forFile(path);
    engine->open();
    Stores stores(*engine);
    QList<ProductRecord> list;
    for (int i = 0; i < count; ++i)
        list << product(QString("P-%1").arg(i), "1*1(铜)", "1");
    stores.products.addProducts(list);
    engine->execute("DROP INDEX 产品表_型号规格");
    stores.products.AddProduct(product("Twin-a", "", "1"));
    stores.products.AddProduct(product("TWIN-A", "", "2"));
    stores.materials.addMaterial({"导体", "铜", "1"});
}

bool serverIsEmpty(Stores& stores) {
    return stores.products.productCount() == 0 && stores.materials.allMaterials().isEmpty() &&
           stores.notes.listNotes().isEmpty();
}
} // namespace

// Skips the test when it runs on the file alone.
#define REQUIRE_SERVER()                                                                           \
    if (!TestEnv::onServer())                                                                      \
    QSKIP("needs a server: KESTROVA_TEST_SERVER is not set (scripts/test.sh sets it)")

class TestCatalogueTransfer : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void copiesTheCatalogue();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
};

enum class Refusal {
    NoServer,
    ServerHasProduct,
    ServerHasMaterial,
    ServerHasQuotation,
    NotAProgramFile,
    MissingFile
};

void TestCatalogueTransfer::refusals_data() {
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("working on the file, not a server")
        << Refusal::NoServer << "当前没有连接数据库服务器";
    QTest::newRow("server holds a product") << Refusal::ServerHasProduct << "已有产品、原辅材料或报价单";
    QTest::newRow("server holds a material") << Refusal::ServerHasMaterial << "已有产品、原辅材料或报价单";
    QTest::newRow("server holds a quotation") << Refusal::ServerHasQuotation << "已有产品、原辅材料或报价单";
    QTest::newRow("not a program file") << Refusal::NotAProgramFile << "不能导入：文件不是本系统";
    QTest::newRow("missing file") << Refusal::MissingFile << "不能导入：文件不存在";
}

void TestCatalogueTransfer::refusals() {
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    if (refusal != Refusal::NoServer)
        REQUIRE_SERVER();
    TestEnv env(false);
    QString seat = env.path("seat.vdp");
    makeSeatFile(seat);
    std::unique_ptr<DatabaseEngine> houseFile;
    DatabaseEngine* target = &env.engine();
    if (refusal == Refusal::NoServer) {
        houseFile = DatabaseEngine::forFile(env.path("house.vdp"));
        houseFile->open();
        target = houseFile.get();
    } else {
        env.reopenDatabase();
        if (refusal == Refusal::ServerHasProduct)
            env.stores().products.AddProduct(product("已有", "", "1"));
        if (refusal == Refusal::ServerHasMaterial)
            env.stores().materials.addMaterial({"导体", "铝", "1"});
        if (refusal == Refusal::ServerHasQuotation) {
            QuotationRecord q;
            q.lines.append({"X", "", "1", "1", "0", "1", "1", ""});
            env.stores().quotations.store(q);
        }
    }
    Stores stores(*target);
    if (refusal == Refusal::NotAProgramFile) {
        seat = env.path("notes.txt");
        QFile f(seat);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3? no, a note\n");
    }
    if (refusal == Refusal::MissingFile)
        seat = env.path("nowhere.vdp");
    const auto productsBefore = productRows(stores);
    const auto materialsBefore = materialRows(stores);
    bool called = false;
    try {
        CatalogueTransfer(seat).run(*target, [&](qint64, qint64) { called = true; });
        QFAIL("the transfer was not refused");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QVERIFY(!called);
    QCOMPARE(productRows(stores), productsBefore);
    QCOMPARE(materialRows(stores), materialsBefore);
    QVERIFY(stores.notes.listNotes().isEmpty());
}

void TestCatalogueTransfer::copiesTheCatalogue() {
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("seat.vdp");
    makeSeatFile(seat);
    QList<QStringList> products;
    QStringList materials, notes;
    std::optional<QString> seatPrice;
    {
        auto seatFile = DatabaseEngine::forFile(seat);
        Stores seatStores(*seatFile);
        products = productRows(seatStores);
        materials = materialRows(seatStores);
        notes = noteRows(seatStores);
        seatPrice = seatStores.products.LookupPrice("yjv22-3×95+1×50");
    }

    QList<MaterialHistoryEntry> history;
    QList<MaterialHistoryProduct> repriced;
    QStringList rules;
    {
        auto seatFile = DatabaseEngine::forFile(seat);
        seatFile->open();
        history = MaterialHistory(*seatFile).allChanges();
        repriced = MaterialHistory(*seatFile).productsOf(history.last().id);
        rules = ruleRows(*seatFile);
    }

    env.reopenDatabase();
    env.stores().notes.addNote("服务器上的记事", "", "2024/1/1 0:00:00");
    // A material added and deleted on the server: two changes in its history already.
    env.stores().materials.addMaterial({"导体", "临时", "1"});
    QCOMPARE(env.stores().materials.deleteMaterial("导体", "临时"), 1);
    QList<std::pair<qint64, qint64>> progress;
    const CatalogueCounts copied = CatalogueTransfer(seat).run(env.engine(), [&](qint64 done, qint64 total) {
        progress.append({done, total});
    });
    QCOMPARE(copied, (CatalogueCounts{4, 5, 3, 2, 3}));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first(), (std::pair<qint64, qint64>(0, 17)));
    QCOMPARE(progress.last(), (std::pair<qint64, qint64>(17, 17)));
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i].first >= progress[i - 1].first);

    // Read back on a fresh connection: equal, numbers and order kept.
    env.reopenDatabase();
    QCOMPARE(productRows(env.stores()), products);
    QCOMPARE(materialRows(env.stores()), materials);
    QCOMPARE(noteRows(env.stores()), notes + QStringList{"服务器上的记事||2024/1/1 0:00:00"});
    QCOMPARE(env.stores().products.LookupPrice("yjv22-3×95+1×50"), seatPrice);

    // The archive: the same quotations under the same numbers and keys; the numbers go on
    // after the copied ones.
    QuotationArchive& archive = env.stores().quotations;
    const auto stored = archive.search({});
    QCOMPARE(stored->rowCount(), 2);
    QCOMPARE(stored->text(0, QuotationArchive::NumberColumn), QString("BJ20261216-001-R1"));
    QCOMPARE(stored->text(1, QuotationArchive::NumberColumn), QString("BJ20261216-001"));
    const auto first = archive.load(stored->text(1, QuotationArchive::IdColumn).toLongLong());
    QVERIFY(first);
    QCOMPARE(first->recipient.company, QString("华东'电力"));
    QCOMPARE(first->lines.size(), 2);
    QCOMPARE(first->lines[0].storedModel, QString("YJV22-3×95+1×50"));
    QCOMPARE(archive.load(stored->text(0, QuotationArchive::IdColumn).toLongLong())->revises,
             first->id);
    QCOMPARE(archive.customerHistory("华东'电力")->rowCount(), 2);
    QCOMPARE(first->metals, (QList<MetalPrice>{{"铜", "导体", "70000", "70,000,000"}}));

    // The price history: after the server's own changes, numbered on from them, each
    // change with the products it repriced.
    const QList<MaterialHistoryEntry> copiedHistory = MaterialHistory(env.engine()).allChanges();
    QCOMPARE(copiedHistory.size(), history.size() + 2);
    const qint64 shift = copiedHistory[2].id - history[0].id;
    QVERIFY(shift >= 2);
    for (int i = 0; i < history.size(); ++i) {
        MaterialHistoryEntry expected = history[i];
        expected.id += shift;
        QCOMPARE(copiedHistory[i + 2], expected);
    }
    QCOMPARE(MaterialHistory(env.engine()).productsOf(history.last().id + shift), repriced);
    QCOMPARE(repriced.size(), 2);

    // The construction rules: the seat's tables in place of the server's seeded ones,
    // every field as the seat wrote it.
    QVERIFY(rules.contains("系数表|成缆绞入系数|1.010"));
    QCOMPARE(ruleRows(env.engine()), rules);
    QCOMPARE(env.stores().constructionRules.rules().steps.size(), 2);
    QCOMPARE(env.stores().constructionRules.rules().density("铜"), std::optional<double>(8.9));
    QCOMPARE(archive.search({QString(), "YJV22"})->rowCount(), 2);
    QuotationRecord next = *first;
    QCOMPARE(archive.store(next, 0, QDateTime(QDate(2026, 12, 16), QTime(12, 0))).number,
             QString("BJ20261216-002"));
    QCOMPARE(archive.store(next, first->id).number, QString("BJ20261216-001-R2"));

    // What is added afterwards comes after the copied rows.
    env.stores().products.AddProduct(product("NEW-1", "", "1"));
    const auto after = productRows(env.stores());
    QCOMPARE(after.size(), products.size() + 1);
    QVERIFY(after.last()[0].toLongLong() > products.last()[0].toLongLong());
    QCOMPARE(after.last()[1], QString("NEW-1"));
    env.stores().materials.addMaterial({"导体", "银", "1"});
    QCOMPARE(materialRows(env.stores()).last(), QString("导体/银=1"));
    env.stores().notes.addNote("新记事", "", "2024/9/9 9:09:09");
    QCOMPARE(env.stores().notes.listNotes().first().subject, QString("新记事"));
    QCOMPARE(env.stores().notes.listNotes().size(), notes.size() + 2);

    // A second import finds the server no longer empty.
    QVERIFY_THROWS_EXCEPTION(DbError, CatalogueTransfer(seat).run(env.engine()));
    QCOMPARE(env.stores().products.productCount(), products.size() + 1);
}

enum class Failure { CaseTwins, ConnectionLost };

void TestCatalogueTransfer::failureLeavesNothing_data() {
    QTest::addColumn<Failure>("failure");
    QTest::newRow("two models differing in letter case") << Failure::CaseTwins;
    QTest::newRow("connection lost after the first rows") << Failure::ConnectionLost;
}

void TestCatalogueTransfer::failureLeavesNothing() {
    QFETCH(Failure, failure);
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("seat.vdp");
    // More rows than fit one statement, so that the failure comes after rows were sent.
    makeFileWithCaseTwins(seat, CatalogueTransfer::RowsPerStatement * 2 + 10);
    env.reopenDatabase();

    const qint64 backend = env.engine().read("SELECT pg_backend_pid()")->text(0, 0).toLongLong();
    qint64 reported = 0;
    const auto progress = [&](qint64 done, qint64) {
        reported = done;
        if (failure != Failure::ConnectionLost || done == 0)
            return;
        // Another connection ends this one's session, as a server restart would.
        env.anotherSeat()->read("SELECT pg_terminate_backend(?)", {backend});
    };
    try {
        CatalogueTransfer(seat).run(env.engine(), progress);
        QFAIL("the transfer went through");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith("导入没有完成，服务器上的数据库没有改变。"),
                 qPrintable(e.message()));
        if (failure == Failure::CaseTwins)
            QCOMPARE(e.kind(), DbError::Kind::Constraint);
    }
    QVERIFY(reported >= CatalogueTransfer::RowsPerStatement); // rows had been sent
    QCOMPARE(env.engine().transactionDepth(), 0);

    env.reopenDatabase();
    QVERIFY(serverIsEmpty(env.stores()));
    QCOMPARE(ruleRows(env.engine()), seededRules());
    // Nothing is left in the way of a repaired file.
    env.stores().products.AddProduct(product("Twin-a", "", "1"));
    QCOMPARE(env.stores().products.productCount(), 1);
}

enum class CancelAt { BetweenStatements, WaitingForAnotherSeat };

void TestCatalogueTransfer::cancelLeavesNothing_data() {
    QTest::addColumn<CancelAt>("at");
    QTest::newRow("after the first rows were sent") << CancelAt::BetweenStatements;
    // Another seat's open transaction keeps the tables from being locked: the statement
    // that waits is cancelled on the server, long before the lock limit.
    QTest::newRow("while waiting for another seat") << CancelAt::WaitingForAnotherSeat;
}

// A cancel, from the copying thread or from another one, rolls the whole copy back; the
// next copy is not affected by it.
void TestCatalogueTransfer::cancelLeavesNothing() {
    QFETCH(CancelAt, at);
    REQUIRE_SERVER();
    TestEnv env(false);
    const QString seat = env.path("seat.vdp");
    const int count = CatalogueTransfer::RowsPerStatement * 2 + 10;
    {
        auto seatFile = DatabaseEngine::forFile(seat);
        QList<ProductRecord> list;
        for (int i = 0; i < count; ++i)
            list << product(QString("P-%1").arg(i), "1*1(铜)", "1");
        ProductStore(*seatFile).addProducts(list);
    }
    env.reopenDatabase();
    CatalogueTransfer transfer(seat);

    QElapsedTimer clock;
    clock.start();
    if (at == CancelAt::BetweenStatements) {
        try {
            transfer.run(env.engine(), [&](qint64 done, qint64) {
                if (done >= CatalogueTransfer::RowsPerStatement)
                    transfer.cancel();
            });
            QFAIL("the transfer went through");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), CatalogueTransfer::cancelledText());
        }
    } else {
        const auto other = env.anotherSeat();
        other->begin();
        other->execute("INSERT INTO 记事本 (主题, 内容, 添加日期) VALUES ('x', 'y', 'z')");
        CatalogueTransferJob job(transfer, env.engine());
        QSignalSpy finished(&job, &CatalogueTransferJob::finished);
        QSignalSpy progress(&job, &CatalogueTransferJob::progress);
        job.start();
        QVERIFY(job.isRunning());
        QVERIFY(!finished.wait(1000)); // waiting for the other seat
        job.cancel();
        QVERIFY(finished.wait(5000));
        QVERIFY(clock.elapsed() < DatabaseEngine::serverLimits().lockSeconds * 1000);
        QVERIFY(!job.isRunning());
        QVERIFY(job.error());
        QCOMPARE(job.error()->message(), CatalogueTransfer::cancelledText());
        QVERIFY(progress.isEmpty());
        other->rollback();
    }
    QVERIFY(transfer.wasCancelled());
    QCOMPARE(env.engine().transactionDepth(), 0);
    env.reopenDatabase();
    QVERIFY(serverIsEmpty(env.stores()));

    // The cancel was for that copy alone.
    QCOMPARE(transfer.run(env.engine()).products, qint64(count));
    QVERIFY(!transfer.wasCancelled());
}

QTEST_GUILESS_MAIN(TestCatalogueTransfer)
#include "tst_cataloguetransfer.moc"
