// The price list of raw materials and what a material means to the products naming it.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/pricechange.h"
#include "materialrewrites.h"
#include "testenv.h"

#include <QMap>
#include <QTest>

namespace {
// Builds a product with the given conductor and sheath formulas and a fixed profit rate "10" and
// unit price "5.00", so later checks can tell an untouched product from a rewritten one by its
// unit price alone.
ProductRecord product(const QString& model, const QString& conductor,
                      const QString& sheath = QString()) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = conductor;
    p.formula(ComponentKind::Sheath) = sheath;
    p.profitRate = "10";
    p.unitPrice = "5.00";
    return p;
}

// Collects the models in the order the store returned them, so one QCOMPARE checks both which
// products were found and their order.
QStringList models(const QList<ProductNamingMaterial>& list) {
    QStringList out;
    for (const auto& p : list)
        out << p.modelSpec;
    return out;
}

// Renders each material as "kind/name=price", so one string list comparison covers kind, name,
// price and order together.
QStringList names(const QList<MaterialRecord>& list) {
    QStringList out;
    for (const auto& m : list)
        out << m.kind + "/" + m.name + "=" + m.price;
    return out;
}

// A small catalogue where names overlap: 铜 and 镀锡铜 under 导体, 铜 under 护套 too.
void addCatalogue(Stores& stores) {
    // The four materials are added in this exact order, and readsInOrderOfAdding expects them back
    // in it, with PVC between the two conductors.
    MaterialStore& materials = stores.materials;
    materials.addMaterial({"导体", "铜", "60"});
    materials.addMaterial({"护套", "PVC", "9"});
    materials.addMaterial({"导体", "镀锡铜", "70"});
    materials.addMaterial({"护套", "铜", "1"});
    // Seven products in all, a count deleteAloneKeepsProducts relies on. CU-1 and CU-2 are the
    // only conductors naming 导体/铜 outright. CU-2 and SHEATH-1 name 铜 in the sheath. TIN-1 names a
    // longer name containing 铜. The ODD and NOPAREN formulas are expected not to count as naming
    // 铜.
    stores.products.addProducts({
        product("CU-1", "0.5*12(铜)"),
        product("TIN-1", "0.5*12(镀锡铜)"),
        product("CU-2", "1*7(铜)", "2*3(铜)"),
        product("SHEATH-1", "", "2*3(铜)"),
        product("ODD-1", "1*2(铜)x"), // text after ")" : not the name
        product("ODD-2", "(铜)(铜)"), // after the first "(" : "铜)(铜)"
        product("NOPAREN", "铜)"),
    });
}
} // namespace

// The running number of a stored product; one no product has for a model not stored.
qint64 rowIdOf(DatabaseEngine& engine, const QString& model) {
    // Reads 序号 straight from 产品表 with a case-insensitive model match, outside the stores, so the
    // row id that productsNaming reports can be checked against the database's own value.
    RecordSet rs = DbConnection(engine).Execute(
        "SELECT 序号 FROM 产品表 WHERE lower(型号规格) = lower(?)", {model});
    return rs.eof() ? 999999 : rs.field(0).toLongLong();
}


class TestMaterialStore : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and cleanup after it, so each test starts from
    // a newly made TestEnv.
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void readsInOrderOfAdding();
    void duplicateIsRefusedByTheDatabase();
    void unfitNameOrPriceChangesNothing_data();
    void unfitNameOrPriceChangesNothing();
    void materialsStoredBeforeStillRead();
    void productsNamingAMaterial_data();
    void productsNamingAMaterial();
    void deleteAloneKeepsProducts();
    void deleteWithProductsTakesOnlyThoseNamingIt();
    void changeWritesAllInOneGo();
    void changeIsAllOrNothing_data();
    void changeIsAllOrNothing();
    void moreThanAShortIntegerOfProducts();

private:
    std::unique_ptr<TestEnv> env;
};

void TestMaterialStore::readsInOrderOfAdding() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    // allMaterials keeps the order of adding rather than grouping by kind or sorting by name.
    QCOMPARE(names(store.allMaterials()),
             QStringList({"导体/铜=60", "护套/PVC=9", "导体/镀锡铜=70", "护套/铜=1"}));
    QCOMPARE(names(store.materialsOfKind("导体")), QStringList({"导体/铜=60", "导体/镀锡铜=70"}));
    // A kind with no materials gives an empty list, not an error.
    QVERIFY(store.materialsOfKind("屏蔽").isEmpty());
    // Lookups take kind and name together: 铜 under 护套 costs 1, while the 导体 one costs 60.
    QCOMPARE(store.findMaterial("护套", "铜")->price, QString("1"));
    QVERIFY(!store.findMaterial("绝缘", "铜"));
    // updateMaterial renames and reprices in one call and returns true. The second call returns
    // false because after the rename no 铜 is left under 导体.
    QVERIFY(store.updateMaterial("导体", "铜", "无氧铜", "65.5"));
    QVERIFY(!store.updateMaterial("导体", "铜", "x", "1"));
    // A changed material keeps its place in the list.
    QCOMPARE(names(store.materialsOfKind("导体")),
             QStringList({"导体/无氧铜=65.5", "导体/镀锡铜=70"}));
    // A missing row in updateMaterial is a false return, but a refused add throws DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, store.addMaterial({"电缆", "铜", "1"}));
}

// Both ways of making a second 导体/铜 must fail with the same constraint kind and message: adding
// one, and renaming 镀锡铜 onto it.
void TestMaterialStore::duplicateIsRefusedByTheDatabase() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    // Each lambda runs in turn. Reaching QFAIL means the store took the duplicate.
    for (auto attempt : std::initializer_list<std::function<void()>>{
             [&] {
                 store.addMaterial({"导体", "铜", "99"});
             },
             [&] { store.updateMaterial("导体", "镀锡铜", "铜", "99"); }}) {
        try {
            attempt();
            QFAIL("a second 铜 under 导体 was stored");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::Constraint);
            QCOMPARE(e.message(), QString("类别“导体”下已有名为“铜”的材料。"));
        }
    }
    // After both refusals the four catalogue materials remain and the first 导体/铜 keeps its price
    // 60, so neither attempt wrote anything.
    QCOMPARE(store.allMaterials().size(), 4);
    QCOMPARE(store.findMaterial("导体", "铜")->price, QString("60"));
}

// Gives 18 rows: six unfit inputs crossed with three ways of writing. Each row expects one of the
// two refusal texts that PriceChange provides.
void TestMaterialStore::unfitNameOrPriceChangesNothing_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("refusal");
    const QString price = PriceChange::priceNotANumberMessage();
    const QString bracket = PriceChange::bracketInNameMessage();
    for (const char* way : {"add", "update", "change"}) {
        // row() names the data row "<way>, <what>" and fills the way column. The caller streams
        // name, price and refusal after it.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s, %s", way, what) << QString(way);
        };
        row("unit pasted") << "紫铜" << "15元" << price;
        row("lone point") << "紫铜" << "." << price;
        row("lone minus") << "紫铜" << "-" << price;
        // A price that parses as a number is still refused when it is below zero.
        row("negative") << "紫铜" << "-5" << price;
        row("empty price") << "紫铜" << "" << price;
        // The price 12 is valid here, so only the bracket rule can refuse this row.
        row("name with brackets") << "铜(软)" << "12" << bracket;
    }
}

// A name or price the price list does not take is refused before anything is written:
// a rename with a bad price leaves the material under its old name, and the products
// still name a material that exists.
void TestMaterialStore::unfitNameOrPriceChangesNothing() {
    QFETCH(QString, way);
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, refusal);
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    const QStringList before = names(store.allMaterials());
    try {
        if (way == "add")
            store.addMaterial({"导体", name, price});
        else if (way == "update")
            store.updateMaterial("导体", "铜", name, price);
        else
            store.changeMaterial("导体", "铜", name, price,
                                 rewriteByModel({{"CU-1", {"0.5*12(" + name + ")", "5.50"}}}));
        QFAIL("the material was stored");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Constraint);
        QCOMPARE(e.fullText(), refusal);
    }
    // A depth of 0 shows the refusal left no transaction open.
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(names(store.allMaterials()), before);
    // The products still name 导体/铜 and CU-1 still costs 5.00, so the change path applied none of
    // its rewrite.
    QCOMPARE(models(store.productsNaming("导体", "铜")), QStringList({"CU-1", "CU-2"}));
    QCOMPARE(env->stores().products.findProduct("CU-1")->unitPrice, QString("5.00"));
}

// Rows stored before the rules (a name with brackets, a price in words) are read, can
// be given a fit name and price, and can be deleted.
void TestMaterialStore::materialsStoredBeforeStillRead() {
    // Rows go into 类别表 directly, around MaterialStore's checks, so the store holds a bracketed
    // name and a price with a unit pasted on.
    DbConnection(env->engine()).Execute("INSERT INTO 类别表 (类别, 分类, 单价) VALUES (?, ?, ?)",
                           {"导体", "铜(软)", "15元"});
    DbConnection(env->engine()).Execute("INSERT INTO 类别表 (类别, 分类, 单价) VALUES (?, ?, ?)",
                           {"导体", "铝(硬)", "7"});
    // SOFT-1's term nests brackets: the name 铜(软) sits inside the term's own brackets.
    env->stores().products.addProducts({product("SOFT-1", "0.5*12(铜(软))")});
    MaterialStore& store = env->stores().materials;
    QCOMPARE(names(store.materialsOfKind("导体")),
             QStringList({"导体/铜(软)=15元", "导体/铝(硬)=7"}));
    QCOMPARE(store.findMaterial("导体", "铜(软)")->price, QString("15元"));
    // The bracketed name is still matched to SOFT-1 despite the nested brackets.
    QCOMPARE(models(store.productsNaming("导体", "铜(软)")), QStringList({"SOFT-1"}));
    // An old, unfit row can be given a fit name and price. deleteMaterial returns the number of
    // rows removed, here 1.
    QVERIFY(store.updateMaterial("导体", "铜(软)", "软铜", "15"));
    QCOMPARE(store.deleteMaterial("导体", "铝(硬)"), 1);
    QCOMPARE(names(store.allMaterials()), QStringList({"导体/软铜=15"}));
}

// Each row pairs a kind and name with the models expected, in the order they were stored.
void TestMaterialStore::productsNamingAMaterial_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("铜 under 导体") << "导体"
                                   << "铜" << QStringList{"CU-1", "CU-2"};
    QTest::newRow("镀锡铜") << "导体"
                            << "镀锡铜" << QStringList{"TIN-1"};
    // 铜 under 护套 matches sheath formulas only: CU-2 through its sheath "2*3(铜)", and SHEATH-1.
    // CU-1 names 铜 only as conductor.
    QTest::newRow("铜 under 护套") << "护套"
                                   << "铜" << QStringList{"CU-2", "SHEATH-1"};
    // Names are matched whole, so 锡铜 does not match TIN-1's 镀锡铜.
    QTest::newRow("a part of a name") << "导体"
                                      << "锡铜" << QStringList{};
    QTest::newRow("no product") << "护套"
                                << "PVC" << QStringList{};
}

void TestMaterialStore::productsNamingAMaterial() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    addCatalogue(env->stores());
    const auto found = env->stores().materials.productsNaming(kind, name);
    QCOMPARE(models(found), expected);
    // For the 导体/铜 row the first hit is checked field by field: the row id read from the database,
    // then model, conductor formula, profit rate and unit price as CU-1 was stored.
    if (!found.isEmpty() && kind == "导体" && name == "铜")
        QCOMPARE(found.first(),
                 (ProductNamingMaterial{rowIdOf(env->engine(), "CU-1"), "CU-1", "0.5*12(铜)", "10", "5.00"}));
}

void TestMaterialStore::deleteAloneKeepsProducts() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    // Deleting alone removes only the 导体 row. The second call finds nothing and returns 0.
    QCOMPARE(store.deleteMaterial("导体", "铜"), 1);
    QCOMPARE(store.deleteMaterial("导体", "铜"), 0);
    // All seven products remain, including those still naming the deleted 铜.
    QCOMPARE(env->stores().products.productCount(), 7);
    QVERIFY(store.findMaterial("护套", "铜"));
}

void TestMaterialStore::deleteWithProductsTakesOnlyThoseNamingIt() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    // Returns 2, the number of products removed, which are CU-1 and CU-2.
    QCOMPARE(store.deleteMaterialWithProducts("导体", "铜"), 2);
    ProductStore& products = env->stores().products;
    for (const char* gone : {"CU-1", "CU-2"})
        QVERIFY(products.IsNewModel(gone));
    // TIN-1 names another material, SHEATH-1 names 铜 under 护套, and the malformed formulas do not
    // count. QVERIFY2 names any model that was wrongly removed.
    for (const char* kept : {"TIN-1", "SHEATH-1", "ODD-1", "ODD-2", "NOPAREN"})
        QVERIFY2(!products.IsNewModel(kept), kept);
    QCOMPARE(names(store.allMaterials()),
             QStringList({"护套/PVC=9", "导体/镀锡铜=70", "护套/铜=1"}));
}

void TestMaterialStore::changeWritesAllInOneGo() {
    addCatalogue(env->stores());
    MaterialStore& store = env->stores().materials;
    // countNaming agrees with productsNaming: 2 before the change and 0 after it.
    QCOMPARE(store.countNaming("导体", "铜"), 2);
    // rewriteByModel gives each named model a new formula cell and unit price. changeMaterial
    // renames and reprices the material and returns the number of products rewritten, here 2.
    QCOMPARE(store.changeMaterial("导体", "铜", "紫铜", "66",
                                  rewriteByModel({{"CU-1", {"0.5*12(紫铜)", "5.50"}},
                                           {"CU-2", {"1*7(紫铜)", "1,234.50"}}})),
             qsizetype(2));
    QCOMPARE(names(store.materialsOfKind("导体")), QStringList({"导体/紫铜=66", "导体/镀锡铜=70"}));
    ProductStore& products = env->stores().products;
    const auto cu2 = products.findProduct("CU-2");
    QCOMPARE(cu2->formula(ComponentKind::Conductor), QString("1*7(紫铜)"));
    // Only the cell of the material's kind is rewritten. CU-2's sheath still names 护套/铜.
    QCOMPARE(cu2->formula(ComponentKind::Sheath), QString("2*3(铜)")); // another kind
    // The unit price is stored as given, with its thousands separator. The profit rate is left as
    // it was.
    QCOMPARE(cu2->unitPrice, QString("1,234.50"));
    QCOMPARE(cu2->profitRate, QString("10"));
    QCOMPARE(products.findProduct("TIN-1")->unitPrice, QString("5.00"));
    QCOMPARE(models(store.productsNaming("导体", "紫铜")), QStringList({"CU-1", "CU-2"}));
    QCOMPARE(store.countNaming("导体", "铜"), 0);
}

// Three failures: a new name already taken (Constraint), a material that does not exist (Other),
// and a write that runs out of space (DiskFull). The expected kind is held as an int.
void TestMaterialStore::changeIsAllOrNothing_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("material");
    QTest::addColumn<int>("kind");
    QTest::newRow("name already taken") << "镀锡铜"
                                        << "铜" << int(DbError::Kind::Constraint);
    QTest::newRow("no such material") << "紫铜"
                                      << "银" << int(DbError::Kind::Other);
    // A full disk is made by limiting the pages of the SQLite file.
    if (!TestEnv::onServer())
        QTest::newRow("disk full") << "紫铜"
                                   << "铜" << int(DbError::Kind::DiskFull);
}

void TestMaterialStore::changeIsAllOrNothing() {
    QFETCH(QString, newName);
    QFETCH(QString, material);
    QFETCH(int, kind);
    addCatalogue(env->stores());
    QMap<QString, ProductCellRewrite> rewrites{{"CU-1", {"0.5*12(" + newName + ")", "5.50"}},
                                               {"CU-2", {"1*7(" + newName + ")", "6.50"}}};
    if (kind == int(DbError::Kind::DiskFull)) {
        // Rewrites that do not fit in the file's last free pages.
        DbConnection db(env->engine());
        const int pages = db.Execute("PRAGMA page_count").field(0).toInt();
        db.Execute(QString("PRAGMA max_page_count = %1").arg(pages));
        // Makes CU-2's cell 20000 characters long, so its rewrite cannot fit under the cap.
        rewrites["CU-2"].cell = "1*7(" + QString(20000, QChar(0x94dc)) + ")";
    }
    MaterialStore& store = env->stores().materials;
    try {
        store.changeMaterial("导体", material, newName, "66", rewriteByModel(rewrites));
        QFAIL("the change was stored");
    } catch (const DbError& e) {
        QCOMPARE(int(e.kind()), kind);
    }
    // No transaction is left open, and the material's price and CU-1's formula and price are
    // unchanged, so whatever was written before the failure was rolled back.
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(store.findMaterial("导体", "铜")->price, QString("60"));
    QCOMPARE(env->stores().products.findProduct("CU-1")->formula(ComponentKind::Conductor),
             QString("0.5*12(铜)"));
    QCOMPARE(env->stores().products.findProduct("CU-1")->unitPrice, QString("5.00"));
}

// 33000 products is more than 32767, the largest 16-bit signed integer, so lists, counts and
// return values must hold larger numbers.
void TestMaterialStore::moreThanAShortIntegerOfProducts() {
    MaterialStore& store = env->stores().materials;
    store.addMaterial({"导体", "铜", "60"});
    QList<ProductRecord> many;
    for (int i = 0; i < 33000; ++i)
        many << product(QString("M-%1").arg(i), "1*1(铜)");
    env->stores().products.addProducts(many);
    QCOMPARE(store.productsNaming("导体", "铜").size(), 33000);
    QCOMPARE(store.countNaming("导体", "铜"), 33000);
    // The rewrite is a lambda that gives every product naming the material the same cell and
    // price.
    QCOMPARE(store.changeMaterial("导体", "铜", "紫铜", "61",
                                  [](const ProductNamingMaterial&) {
                                      return std::optional<ProductCellRewrite>{{"1*1(紫铜)", "7.00"}};
                                  }),
             qsizetype(33000));
    QCOMPARE(store.productsNaming("导体", "紫铜").size(), 33000);
    QCOMPARE(env->stores().products.findProduct("M-32999")->unitPrice, QString("7.00"));
    // Deleting with products removes all 33000 and leaves the product table empty.
    QCOMPARE(store.deleteMaterialWithProducts("导体", "紫铜"), 33000);
    QCOMPARE(env->stores().products.productCount(), 0);
}

QTEST_GUILESS_MAIN(TestMaterialStore)
#include "tst_materialstore.moc"
