// The price history: every change of the price list recorded with the change, the preview
// of a price change, and the undo of a change.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialhistory.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/materialundo.h"
#include "core/dataaccess/productstore.h"
#include "core/pricechange.h"
#include "testenv.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <functional>

namespace {
ProductRecord product(const QString& model, const QString& conductor,
                      const QString& sheath = QString(), const QString& price = "5.00") {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = conductor;
    p.formula(ComponentKind::Sheath) = sheath;
    p.profitRate = "10";
    p.unitPrice = price;
    return p;
}

// 铜 under 导体 named by three products (one whose cell does not read), 铝 under 护套
// named by one of them too.
void addCatalogue(Stores& stores) {
    stores.materials.addMaterial({"导体", "铜", "60"});
    stores.materials.addMaterial({"护套", "铝", "20"});
    stores.products.addProducts({
        product("CU-1", "0.5*60(铜)", "", "40.00"),
        product("CU-2", "1*60(铜)", "2*20(铝)", "1,234.50"),
        product("CU-X", "x*60(铜)"),
        product("OTHER", "1*70(镀锡铜)"),
    });
}

// The catalogue's products as one text each, to compare a whole catalogue.
QStringList catalogue(Stores& stores) {
    QStringList out;
    const auto rows = stores.products.searchProducts({});
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < rows->columnCount(); ++c)
            fields << rows->text(r, c);
        out << fields.join('|');
    }
    return out;
}

QString state(const MaterialHistoryEntry& e) {
    return QStringList{e.action, e.kind, e.oldName, e.newName, e.oldPrice, e.newPrice,
                       QString::number(e.products)}
        .join('/');
}
} // namespace

class TestMaterialHistory : public QObject {
    Q_OBJECT
private slots:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void changeIsRecordedWithItsProducts();
    void everyKindOfChangeIsRecorded();
    void failedChangeRecordsNothing();
    void undoPutsBackExactly_data();
    void undoPutsBackExactly();
    void undoRefused_data();
    void undoRefused();
    void previewRefusesWhatTheChangeWould_data();
    void previewRefusesWhatTheChangeWould();
    void previewIsWhatIsWritten_data();
    void previewIsWhatIsWritten();
    void previewedChangeRecomputesWhatChangedSince_data();
    void previewedChangeRecomputesWhatChangedSince();
    void previewedChangeWritesWhatWasShown();
    void olderDatabaseStartsWithEmptyHistory();

private:
    std::unique_ptr<TestEnv> env;
};

void TestMaterialHistory::changeIsRecordedWithItsProducts() {
    addCatalogue(env->stores());
    const auto result = MaterialChange::run(env->engine(), "导体", "铜", "铜", "66");
    QCOMPARE(result.rewritten, 2);
    QVERIFY(result.recorded > 0);
    MaterialHistory history(env->engine());
    const auto entries = history.historyOf("导体", "铜");
    QCOMPARE(entries.size(), 2); // the add, then the change: newest first
    QCOMPARE(state(entries[0]), QString("调价/导体/铜/铜/60/66/2"));
    QCOMPARE(entries[0].id, result.recorded);
    QCOMPARE(state(entries[1]), QString("添加/导体//铜//60/0"));
    QVERIFY(!entries[0].user.isEmpty());
    QVERIFY(QDateTime::fromString(entries[0].time, "yyyy-MM-dd HH:mm:ss").isValid());
    const auto products = history.productsOf(result.recorded);
    QCOMPARE(products.size(), 2);
    // Exactly what was stored before and after; the unreadable product is not among them.
    const auto cu2 = env->stores().products.findProduct("CU-2");
    QCOMPARE(products[1].model, QString("CU-2"));
    QCOMPARE(products[1].cellBefore, QString("1*60(铜)"));
    QCOMPARE(products[1].priceBefore, QString("1,234.50"));
    QCOMPARE(products[1].cellAfter, cu2->formula(ComponentKind::Conductor));
    QCOMPARE(products[1].priceAfter, cu2->unitPrice);
    QVERIFY(products[1].priceAfter != products[1].priceBefore);
}

// Adding, renaming, deleting: each is one row, and a deleted material's history stays.
void TestMaterialHistory::everyKindOfChangeIsRecorded() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    MaterialChange::run(env->engine(), "导体", "铜", "紫铜", "60");
    store.addMaterial({"导体", "银", "900"});
    store.deleteMaterial("导体", "银");
    store.deleteMaterialWithProducts("导体", "紫铜");
    QStringList all;
    for (const auto& e : MaterialHistory(env->engine()).allChanges("导体"))
        all << state(e);
    QCOMPARE(all, QStringList({"添加/导体//铜//60/0", "改名调价/导体/铜/紫铜/60/60/2",
                               "添加/导体//银//900/0", "删除/导体/银//900//0",
                               "删除/导体/紫铜//60//2"}));
    QCOMPARE(MaterialHistory(env->engine()).historyOf("导体", "紫铜").size(), 2);
    QCOMPARE(MaterialHistory(env->engine()).allChanges().size(), 6); // with 铝 under 护套
}

void TestMaterialHistory::failedChangeRecordsNothing() {
    addCatalogue(env->stores());
    env->stores().materials.addMaterial({"导体", "镀锡铜", "70"});
    const int before = env->rowCount("调价记录");
    try {
        MaterialChange::run(env->engine(), "导体", "铜", "镀锡铜", "66");
        QFAIL("the change was stored");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Constraint);
    }
    QCOMPARE(env->rowCount("调价记录"), before);
    QCOMPARE(env->rowCount("调价明细"), 0);
}

void TestMaterialHistory::undoPutsBackExactly_data() {
    QTest::addColumn<QString>("between"); // what happens between the change and the undo
    QTest::addColumn<QStringList>("changedSince");
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("a product edited") << "edit" << QStringList{"CU-1"};
    QTest::newRow("a product repriced by another material") << "other" << QStringList{"CU-2"};
    QTest::newRow("a product deleted") << "delete" << QStringList{"CU-1"};
}

void TestMaterialHistory::undoPutsBackExactly() {
    QFETCH(QString, between);
    QFETCH(QStringList, changedSince);
    addCatalogue(env->stores());
    Stores& stores = env->stores();
    const QStringList original = catalogue(stores);
    const auto change = MaterialChange::run(env->engine(), "导体", "铜", "紫铜", "66");
    const QStringList changed = catalogue(stores);
    if (between == "edit") {
        auto p = *stores.products.findProduct("CU-1");
        p.unitPrice = "99.00";
        QVERIFY(stores.products.UpdateProduct(p, "CU-1"));
    } else if (between == "other") {
        MaterialChange::run(env->engine(), "护套", "铝", "铝", "25");
    } else if (between == "delete") {
        QCOMPARE(stores.products.DeleteProduct("CU-1"), 1);
    }
    const QStringList beforeUndo = catalogue(stores);
    const auto plan = MaterialUndo::plan(env->engine(), change.recorded);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QCOMPARE(plan.changedSince, changedSince);
    QCOMPARE(plan.restorable, 2 - changedSince.size());
    for (const QString& model : changedSince)
        QVERIFY(MaterialUndo::question(plan).contains(model));

    const auto undo = MaterialUndo::run(env->engine(), change.recorded);
    QCOMPARE(undo.changedSince, changedSince);
    QCOMPARE(undo.restored, 2 - changedSince.size());
    QCOMPARE(stores.materials.findMaterial("导体", "铜")->price, QString("60"));
    QVERIFY(!stores.materials.findMaterial("导体", "紫铜"));
    const QStringList after = catalogue(stores);
    if (between.isEmpty()) {
        QCOMPARE(after, original); // byte for byte
    } else {
        // Each product as before the change, except those changed since, as they were.
        for (int i = 0; i < after.size(); ++i) {
            const QString model = after[i].section('|', 1, 1);
            const QStringList& expected = changedSince.contains(model) ? beforeUndo : original;
            const auto it = std::find_if(expected.begin(), expected.end(), [&](const QString& s) {
                return s.section('|', 1, 1) == model;
            });
            QVERIFY(it != expected.end());
            QCOMPARE(after[i], *it);
        }
    }
    Q_UNUSED(changed);
    // Recorded, with the products it put back; a second undo is refused.
    const auto entry = MaterialHistory(env->engine()).change(undo.recorded);
    QCOMPARE(state(*entry), QString("撤销/导体/紫铜/铜/66/60/%1").arg(undo.restored));
    QCOMPARE(entry->undoes, change.recorded);
    QCOMPARE(MaterialHistory(env->engine()).productsOf(undo.recorded).size(), undo.restored);
    QVERIFY(!MaterialUndo::plan(env->engine(), change.recorded).refusal.isEmpty());
}

void TestMaterialHistory::undoRefused_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("a change followed by another of the material") << "earlier";
    QTest::newRow("an add") << "add";
    QTest::newRow("a material deleted since") << "deleted";
    QTest::newRow("no such change") << "none";
}

void TestMaterialHistory::undoRefused() {
    QFETCH(QString, which);
    addCatalogue(env->stores());
    const auto first = MaterialChange::run(env->engine(), "导体", "铜", "铜", "66");
    qint64 id = first.recorded;
    if (which == "earlier")
        MaterialChange::run(env->engine(), "导体", "铜", "铜", "70");
    else if (which == "add")
        id = MaterialHistory(env->engine()).allChanges("导体").first().id;
    else if (which == "deleted")
        env->stores().materials.deleteMaterial("导体", "铜");
    else
        id = 999999;
    const QStringList before = catalogue(env->stores());
    const int records = env->rowCount("调价记录");
    QVERIFY(!MaterialUndo::plan(env->engine(), id).refusal.isEmpty());
    try {
        MaterialUndo::run(env->engine(), id);
        QFAIL("the undo ran");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Changed);
    }
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(catalogue(env->stores()), before);
    QCOMPARE(env->rowCount("调价记录"), records);
}

void TestMaterialHistory::previewRefusesWhatTheChangeWould_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("refusal"); // empty: the change goes through
    QTest::newRow("a name of the same kind") << "镀锡铜" << "类别“导体”下已有名为“镀锡铜”的材料。";
    QTest::newRow("a name of another kind") << "铝" << "";
    QTest::newRow("a new name") << "紫铜" << "";
    QTest::newRow("the same name, another price") << "铜" << "";
}

// A rename onto a name the kind already has is refused by the preview, before anything is
// shown, with the refusal the change itself meets; nothing is written either way.
void TestMaterialHistory::previewRefusesWhatTheChangeWould() {
    QFETCH(QString, newName);
    QFETCH(QString, refusal);
    Stores& stores = env->stores();
    addCatalogue(stores);
    stores.materials.addMaterial({"导体", "镀锡铜", "70"});
    const QStringList before = catalogue(stores);
    const auto attempt = [&](const std::function<void()>& step) -> QString {
        try {
            step();
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Constraint)
                return QStringLiteral("not a refusal: ") + e.fullText();
            return e.message();
        }
        return {};
    };
    MaterialChange::Preview preview;
    QCOMPARE(attempt([&] {
                 preview = MaterialChange::preview(env->engine(), "导体", "铜", newName, "66");
             }),
             refusal);
    QCOMPARE(catalogue(stores), before);
    QCOMPARE(env->rowCount("调价记录"), 3); // the three added
    if (refusal.isEmpty()) {
        QCOMPARE(preview.selected, 3);
        return;
    }
    // The change itself, had it been run all the same, is refused in the same words.
    QCOMPARE(attempt([&] { MaterialChange::run(env->engine(), "导体", "铜", newName, "66"); }),
             refusal);
    QCOMPARE(catalogue(stores), before);
    QCOMPARE(stores.materials.findMaterial("导体", "铜")->price, QStringLiteral("60"));
}

void TestMaterialHistory::previewIsWhatIsWritten_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("newPrice");
    QTest::newRow("dearer") << "铜" << "68.5";
    QTest::newRow("cheaper and renamed") << "紫铜" << "41";
}

// A generated catalogue: what the preview shows is what the change then writes.
void TestMaterialHistory::previewIsWhatIsWritten() {
    QFETCH(QString, newName);
    QFETCH(QString, newPrice);
    Stores& stores = env->stores();
    stores.materials.addMaterial({"导体", "铜", "62.5"});
    QRandomGenerator random(17);
    QList<ProductRecord> products;
    for (int i = 0; i < 3000; ++i) {
        const int shape = random.bounded(10);
        const QString quantity = QString::number(random.bounded(1, 4000) / 100.0);
        QString cell = shape == 0 ? "x*62.5(铜)" : quantity + "*62.5(铜)";
        if (shape == 1)
            cell = quantity + "*62.5(铝)"; // names another material
        const QString price = shape == 2 ? QString("面议")
                                         : QLocale::c().toString(random.bounded(1, 900000) / 100.0, 'f', 2);
        products << product(QString("G-%1").arg(i), cell, "", price);
    }
    stores.products.addProducts(products);

    const auto preview = MaterialChange::preview(env->engine(), "导体", "铜", newName, newPrice);
    const QStringList unchanged = catalogue(stores); // the preview wrote nothing
    const int records = env->rowCount("调价记录");
    QCOMPARE(records, 1);
    const auto result = MaterialChange::run(env->engine(), "导体", "铜", newName, newPrice);
    QCOMPARE(preview.selected, result.selected);
    QCOMPARE(preview.rewritten, result.rewritten);
    QCOMPARE(preview.unreadable, result.unreadable);
    QVERIFY(preview.unreadable.size() > 100);
    QCOMPARE(preview.movers.size(), MaterialChange::MoversShown);
    // The sums and movers of what was written, as the history and the catalogue hold it.
    MaterialChange::Summary written;
    for (const auto& p : MaterialHistory(env->engine()).productsOf(result.recorded)) {
        QCOMPARE(stores.products.findProduct(p.model)->unitPrice, p.priceAfter);
        written.add(p.model, p.priceBefore, p.priceAfter);
    }
    MaterialChange::Preview fromHistory;
    written.finish(fromHistory);
    QCOMPARE(preview.sumBefore, fromHistory.sumBefore);
    QCOMPARE(preview.sumAfter, fromHistory.sumAfter);
    QCOMPARE(preview.movers, fromHistory.movers);
    QVERIFY(unchanged != catalogue(stores));
}

void TestMaterialHistory::previewedChangeRecomputesWhatChangedSince_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("unit price edited") << "price";
    QTest::newRow("profit rate edited") << "rate";
    QTest::newRow("cell requantified") << "cell";
    QTest::newRow("cell made unreadable") << "unreadable";
    QTest::newRow("product added") << "added";
    QTest::newRow("product deleted") << "deleted";
}

// A change given its preview takes the preview's texts only for the products still as the
// preview read them: whatever was edited, added or deleted meanwhile comes out as if no
// preview had been made.
void TestMaterialHistory::previewedChangeRecomputesWhatChangedSince() {
    QFETCH(QString, edit);
    Stores& stores = env->stores();
    const auto editMeanwhile = [&] {
        ProductRecord p = *stores.products.findProduct("CU-1");
        if (edit == "price")
            p.unitPrice = "77.70";
        else if (edit == "rate")
            p.profitRate = "35";
        else if (edit == "cell")
            p.formula(ComponentKind::Conductor) = "0.75*60(铜)";
        else if (edit == "unreadable")
            p.formula(ComponentKind::Conductor) = "y*60(铜)";
        if (edit == "added")
            stores.products.addProducts({product("CU-NEW", "2*60(铜)", "", "300.00")});
        else if (edit == "deleted")
            QCOMPARE(stores.products.DeleteProduct("CU-2"), 1);
        else
            QVERIFY(stores.products.UpdateProduct(p, "CU-1"));
    };
    addCatalogue(stores);
    const auto preview = MaterialChange::preview(env->engine(), "导体", "铜", "铜", "66.5");
    editMeanwhile();
    // What the change works out from the products as they are now.
    QMap<QString, QString> expected; // model -> cell|unit price after the change
    QStringList unreadable;
    for (const auto& p : stores.materials.productsNaming("导体", "铜")) {
        const auto out = PriceChange::recompute({p.cell, p.profitRate, p.unitPrice}, "铜", "66.5");
        if (out)
            expected[p.modelSpec] = out->cell + '|' + out->unitPrice;
        else
            unreadable << p.modelSpec;
    }
    const auto result = MaterialChange::run(env->engine(), "导体", "铜", "铜", "66.5", {},
                                            &preview);
    QCOMPARE(result.rewritten, expected.size());
    QCOMPARE(result.unreadable, unreadable);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto p = stores.products.findProduct(it.key());
        QCOMPARE(p->formula(ComponentKind::Conductor) + '|' + p->unitPrice, it.value());
    }
}

// The texts the preview worked out are the ones stored (here one is marked to tell them
// apart), and a preview is taken only for the very change it previewed.
void TestMaterialHistory::previewedChangeWritesWhatWasShown() {
    Stores& stores = env->stores();
    addCatalogue(stores);
    const auto marked = [&](const QString& price) {
        auto preview = MaterialChange::preview(env->engine(), "导体", "铜", "铜", price);
        auto plan = std::make_shared<QHash<qint64, MaterialChange::Planned>>(*preview.plan);
        qint64 number = 0;
        for (const auto& p : stores.materials.productsNaming("导体", "铜"))
            if (p.modelSpec == "CU-1")
                number = p.rowId;
        [&] { QVERIFY(plan->contains(number) && (*plan)[number].rewrite); }();
        (*plan)[number].rewrite->unitPrice = "12,345.67";
        preview.plan = plan;
        return preview;
    };
    const auto at66 = marked("66.5");
    MaterialChange::run(env->engine(), "护套", "铝", "铝", "21", {}, &at66);
    MaterialChange::run(env->engine(), "导体", "铜", "紫铜", "66.5", {}, &at66);
    MaterialChange::run(env->engine(), "导体", "紫铜", "铜", "70", {}, &at66);
    QCOMPARE(stores.products.findProduct("CU-1")->formula(ComponentKind::Conductor),
             QString("0.5*70(铜)"));
    QVERIFY(stores.products.findProduct("CU-1")->unitPrice != "12,345.67");
    const auto at68 = marked("68");
    MaterialChange::run(env->engine(), "导体", "铜", "铜", "68", {}, &at68);
    QCOMPARE(stores.products.findProduct("CU-1")->unitPrice, QString("12,345.67"));
    QCOMPARE(stores.products.findProduct("CU-1")->formula(ComponentKind::Conductor),
             QString("0.5*68(铜)"));
}

void TestMaterialHistory::olderDatabaseStartsWithEmptyHistory() {
    addCatalogue(env->stores());
    MaterialChange::run(env->engine(), "导体", "铜", "铜", "66");
    DatabaseEngine& engine = env->engine();
    // The database as the version before the history left it.
    engine.execute("DROP TABLE 调价明细");
    engine.execute("DROP TABLE 调价记录");
    engine.execute("ALTER TABLE 报价单 DROP COLUMN 金属价格");
    if (TestEnv::onServer())
        engine.execute("UPDATE 数据库版本 SET 版本 = 3");
    else
        engine.execute("PRAGMA user_version = 2");
    if (!TestEnv::onServer())
        QVERIFY(DatabaseEngine::isProgramDatabase(engine.target()));
    env->reopenDatabase();
    if (TestEnv::onServer()) {
        QCOMPARE(engine.read("SELECT 版本 FROM 数据库版本")->text(0, 0),
                 QString::number(DatabaseEngine::ServerSchemaVersion));
    } else {
        QCOMPARE(engine.read("PRAGMA user_version")->text(0, 0),
                 QString::number(DatabaseEngine::FileSchemaVersion));
        const QString copy = engine.upgradeCopy();
        QVERIFY2(copy.contains("before-upgrade-v2"), qPrintable(copy));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(DatabaseEngine::isProgramDatabase(engine.target()));
    }
    QCOMPARE(env->rowCount("调价记录"), 0);
    QCOMPARE(env->stores().materials.findMaterial("导体", "铜")->price, QString("66"));
    const auto next = MaterialChange::run(engine, "导体", "铜", "铜", "67");
    QCOMPARE(MaterialHistory(engine).historyOf("导体", "铜").size(), 1);
    QVERIFY(MaterialUndo::plan(engine, next.recorded).refusal.isEmpty());
}

QTEST_GUILESS_MAIN(TestMaterialHistory)
#include "tst_materialhistory.moc"
