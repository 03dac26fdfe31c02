// Reading and writing many rows at once: the record set reads a server's values as text
// exactly as Qt's driver does, and a price change's rewrites reach the right rows with
// every character intact, all or nothing, on either engine.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "materialrewrites.h"
#include "testenv.h"

#include <QMap>
#include <QTest>
#include <stdexcept>

namespace {
ProductRecord product(const QString& model, const QString& conductor) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = conductor;
    p.profitRate = "10";
    p.unitPrice = "5.00";
    return p;
}

void addProducts(Stores& stores, const QStringList& models) {
    stores.materials.addMaterial({"导体", "铜", "60"});
    QList<ProductRecord> list;
    for (const QString& m : models)
        list << product(m, "1*2(铜)");
    stores.products.addProducts(list);
}


QString conductorOf(Stores& stores, const QString& model) {
    return stores.products.findProduct(model)->formula(ComponentKind::Conductor);
}
} // namespace

class TestBulkRows : public QObject {
    Q_OBJECT
private slots:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void serverValuesReadAsTheDriverReadsThem_data();
    void serverValuesReadAsTheDriverReadsThem();
    void placeholdersAndBoundValues_data();
    void placeholdersAndBoundValues();
    void rewritesKeepEveryCharacter_data();
    void rewritesKeepEveryCharacter();
    void rewriteSeesEachProductAsStored();
    void failingRewriteStoresNothing();

private:
    std::unique_ptr<TestEnv> env;
};

// The texts the program has always shown for the server's column types (those Qt's
// PostgreSQL driver gave, which the windows and the stored prices were made with).
void TestBulkRows::serverValuesReadAsTheDriverReadsThem_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::newRow("'铜价''上调'::text") << QString("'铜价''上调'::text") << QString("铜价'上调");
    QTest::newRow("'abc'::varchar(9)") << QString("'abc'::varchar(9)") << QString("abc");
    QTest::newRow("'ab'::char(4)") << QString("'ab'::char(4)") << QString("ab  ");
    QTest::newRow("42::int2") << QString("42::int2") << QString("42");
    QTest::newRow("-7::int4") << QString("-7::int4") << QString("-7");
    QTest::newRow("9000000000::int8") << QString("9000000000::int8") << QString("9000000000");
    QTest::newRow("true") << QString("true") << QString("true");
    QTest::newRow("false") << QString("false") << QString("false");
    QTest::newRow("1.5::float8") << QString("1.5::float8") << QString("1.5");
    QTest::newRow("100000000::float8") << QString("100000000::float8") << QString("1e+08");
    QTest::newRow("0.1::float4") << QString("0.1::float4") << QString("0.1");
    QTest::newRow("1e300::float8") << QString("1e300::float8") << QString("1e+300");
    QTest::newRow("'NaN'::float8") << QString("'NaN'::float8") << QString("nan");
    QTest::newRow("12.30::numeric") << QString("12.30::numeric") << QString("12.3");
    QTest::newRow("123456789.123456789::numeric") << QString("123456789.123456789::numeric") << QString("123456789.12345679");
    QTest::newRow("NULL::text") << QString("NULL::text") << QString("");
    QTest::newRow("''::text") << QString("''::text") << QString("");
    QTest::newRow("'2026-12-16'::date") << QString("'2026-12-16'::date") << QString("2026-12-16");
    QTest::newRow("'21:43:30'::time") << QString("'21:43:30'::time") << QString("21:43:30.000");
    QTest::newRow("'2026-12-16 21:43:30.25'::timestamp") << QString("'2026-12-16 21:43:30.25'::timestamp") << QString("2026-12-16T21:43:30.250");
    QTest::newRow("'\\x41e9'::bytea") << QString("'\\x41e9'::bytea") << QStringLiteral(u"A\uFFFD");
    QTest::newRow("'{1,2}'::int[]") << QString("'{1,2}'::int[]") << QString("{1,2}");
    QTest::newRow("'1 day'::interval") << QString("'1 day'::interval") << QString("1 day");
    QTest::newRow("'a'::name") << QString("'a'::name") << QString("a");
    QTest::newRow("count(*) FROM (VALUES (1), (2)) AS v(x)") << QString("count(*) FROM (VALUES (1), (2)) AS v(x)") << QString("2");
}

void TestBulkRows::serverValuesReadAsTheDriverReadsThem() {
    if (!TestEnv::onServer())
        QSKIP("about the server's column types");
    QFETCH(QString, expression);
    QFETCH(QString, text);
    const QString sql = "SELECT " + expression;
    RecordSet rs = DbConnection(env->engine()).Execute(sql);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(0), text);
    QCOMPARE(rs.table()->text(0, 0), text);
}

void TestBulkRows::placeholdersAndBoundValues_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a ? inside a text is a character")
        << "SELECT CAST(? AS TEXT) || '?' || CAST(? AS TEXT)" << QVariantList{"a", "b"}
        << "a?b";
    QTest::newRow("a ? inside a quoted name")
        << "SELECT CAST(? AS TEXT) AS \"x?\"" << QVariantList{"y"} << "y";
    QTest::newRow("a ? inside comments")
        << "SELECT /* ? */ CAST(? AS TEXT) -- ?\n" << QVariantList{"z"} << "z";
    QTest::newRow("quotes and backslashes stay")
        << "SELECT CAST(? AS TEXT)" << QVariantList{"it's \\\"x\""} << "it's \\\"x\"";
    QTest::newRow("a null text is an empty text")
        << "SELECT coalesce(CAST(? AS TEXT), 'NULL')" << QVariantList{QString()} << "";
    QTest::newRow("numbers") << "SELECT CAST(? AS TEXT) || '/' || CAST(? AS TEXT)"
                             << QVariantList{qlonglong(9000000000), 2.5} << "9000000000/2.5";
}

void TestBulkRows::placeholdersAndBoundValues() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    RecordSet rs = DbConnection(env->engine()).Execute(sql, values);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(0), expected);
}

void TestBulkRows::rewritesKeepEveryCharacter_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("price");
    QTest::newRow("quotes") << "1*2(\"铜\")'" << "1,234.50";
    QTest::newRow("backslashes") << "1*2(\\铜\\\\)" << "\\";
    QTest::newRow("braces and commas") << "{1,2}*3(铜,{x})" << "{}";
    QTest::newRow("the word NULL") << "NULL" << "null";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces around") << "  1*2(铜)  " << " 7.00 ";
    QTest::newRow("line break") << "1*2\r\n(铜)" << "8.00";
}

void TestBulkRows::rewritesKeepEveryCharacter() {
    QFETCH(QString, cell);
    QFETCH(QString, price);
    addProducts(env->stores(), {"A-1", "B-1", "C-1"});
    const qsizetype rewritten = env->stores().materials.changeMaterial(
        "导体", "铜", "紫铜", "61",
        rewriteByModel({{"A-1", {cell, price}}, {"C-1", {"3*4(紫铜)", "9.00"}}}));
    QCOMPARE(rewritten, qsizetype(2));
    const auto a = env->stores().products.findProduct("A-1");
    QCOMPARE(a->formula(ComponentKind::Conductor), cell);
    QCOMPARE(a->unitPrice, price);
    QCOMPARE(a->profitRate, QString("10"));
    QCOMPARE(conductorOf(env->stores(), "B-1"), QString("1*2(铜)"));
    QCOMPARE(conductorOf(env->stores(), "C-1"), QString("3*4(紫铜)"));
    QCOMPARE(env->stores().products.findProduct("C-1")->unitPrice, QString("9.00"));
}

// The rewrite sees each product naming the material once, as stored, and nothing else.
void TestBulkRows::rewriteSeesEachProductAsStored() {
    addProducts(env->stores(), {"A-1", "B-1", "C-1"});
    env->stores().products.addProducts({product("D-1", "1*2(铝)"), product("E-1", "1*2(铜(软))")});
    QStringList seen;
    env->stores().materials.changeMaterial(
        "导体", "铜", "紫铜", "61", [&](const ProductNamingMaterial& p) {
            seen << QString("%1:%2:%3:%4").arg(p.modelSpec, p.cell, p.profitRate, p.unitPrice) +
                        (p.rowId > 0 ? "" : " without its number");
            return std::optional<ProductCellRewrite>{{"1*2(紫铜)", "6.00"}};
        });
    seen.sort();
    QCOMPARE(seen, QStringList({"A-1:1*2(铜):10:5.00", "B-1:1*2(铜):10:5.00",
                                "C-1:1*2(铜):10:5.00"}));
    QCOMPARE(conductorOf(env->stores(), "D-1"), QString("1*2(铝)"));
    QCOMPARE(conductorOf(env->stores(), "E-1"), QString("1*2(铜(软))"));
}

// A rewrite that fails part way leaves the material and every product as they were.
void TestBulkRows::failingRewriteStoresNothing() {
    addProducts(env->stores(), {"A-1", "B-1", "C-1"});
    int calls = 0;
    try {
        env->stores().materials.changeMaterial(
            "导体", "铜", "紫铜", "61",
            [&](const ProductNamingMaterial&) -> std::optional<ProductCellRewrite> {
                if (++calls == 2)
                    throw std::runtime_error("out of memory");
                return ProductCellRewrite{"9*9(紫铜)", "99.00"};
            });
        QFAIL("the change was stored");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("out of memory"));
    }
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(env->stores().materials.findMaterial("导体", "铜")->price, QString("60"));
    for (const char* m : {"A-1", "B-1", "C-1"})
        QCOMPARE(conductorOf(env->stores(), m), QString("1*2(铜)"));
}

QTEST_GUILESS_MAIN(TestBulkRows)
#include "tst_bulkrows.moc"
