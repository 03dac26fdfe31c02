// Reading and writing many rows at once: the record set reads a server's values as text
// exactly as Qt's driver does, and a price change's rewrites reach the right rows with
// every character intact, all or nothing, on either engine.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "testenv.h"

#include <QTest>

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

qint64 rowIdOf(DatabaseEngine& engine, const QString& model) {
    RecordSet rs = DbConnection(engine).Execute(
        "SELECT 序号 FROM 产品表 WHERE lower(型号规格) = lower(?)", {model});
    return rs.eof() ? 999999 : rs.field(0).toLongLong();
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
    void productGoneIsNamedAndNothingStored_data();
    void productGoneIsNamedAndNothingStored();
    void sameProductTwiceKeepsTheLastEntry();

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
    env->stores().materials.applyMaterialChange(
        "导体", "铜", "紫铜", "61",
        {{rowIdOf(env->engine(), "A-1"), "a-1", cell, price}, {rowIdOf(env->engine(), "C-1"), "C-1", "3*4(紫铜)", "9.00"}});
    const auto a = env->stores().products.findProduct("A-1");
    QCOMPARE(a->formula(ComponentKind::Conductor), cell);
    QCOMPARE(a->unitPrice, price);
    QCOMPARE(a->profitRate, QString("10"));
    QCOMPARE(conductorOf(env->stores(), "B-1"), QString("1*2(铜)"));
    QCOMPARE(conductorOf(env->stores(), "C-1"), QString("3*4(紫铜)"));
    QCOMPARE(env->stores().products.findProduct("C-1")->unitPrice, QString("9.00"));
}

void TestBulkRows::productGoneIsNamedAndNothingStored_data() {
    // Each entry: model as written, and the product whose running number it carries.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("rowOf");
    QTest::addColumn<QString>("named");
    QTest::newRow("the first one deleted")
        << QStringList{"GONE", "A-1", "B-1"} << QStringList{"GONE", "A-1", "B-1"} << "GONE";
    QTest::newRow("one in the middle renamed")
        << QStringList{"A-1", "OLD-B", "C-1"} << QStringList{"A-1", "B-1", "C-1"} << "OLD-B";
    QTest::newRow("two missing: the first is named")
        << QStringList{"A-1", "X-1", "Y-1"} << QStringList{"A-1", "X-1", "B-1"} << "X-1";
    QTest::newRow("the last one") << QStringList{"A-1", "B-1", "Z-9"}
                                  << QStringList{"A-1", "B-1", "Z-9"} << "Z-9";
}

void TestBulkRows::productGoneIsNamedAndNothingStored() {
    QFETCH(QStringList, written);
    QFETCH(QStringList, rowOf);
    QFETCH(QString, named);
    addProducts(env->stores(), {"A-1", "B-1", "C-1"});
    QList<ProductCellRewrite> rewrites;
    for (int i = 0; i < written.size(); ++i)
        rewrites.append({rowIdOf(env->engine(), rowOf[i]), written[i], "9*9(紫铜)", "99.00"});
    MaterialStore& store = env->stores().materials;
    try {
        store.applyMaterialChange("导体", "铜", "紫铜", "61", rewrites);
        QFAIL("the change was stored");
    } catch (const DbError& e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::Other));
        QCOMPARE(e.message(), QString("产品“%1”已不存在，材料修改未保存。").arg(named));
    }
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(store.findMaterial("导体", "铜")->price, QString("60"));
    for (const char* m : {"A-1", "B-1", "C-1"})
        QCOMPARE(conductorOf(env->stores(), m), QString("1*2(铜)"));
}

void TestBulkRows::sameProductTwiceKeepsTheLastEntry() {
    addProducts(env->stores(), {"A-1", "B-1"});
    env->stores().materials.applyMaterialChange("导体", "铜", "紫铜", "61",
                                        {{rowIdOf(env->engine(), "A-1"), "A-1", "1*1(紫铜)", "1.00"},
                                         {rowIdOf(env->engine(), "B-1"), "B-1", "2*2(紫铜)", "2.00"},
                                         {rowIdOf(env->engine(), "A-1"), "a-1", "3*3(紫铜)", "3.00"}});
    QCOMPARE(conductorOf(env->stores(), "A-1"), QString("3*3(紫铜)"));
    QCOMPARE(env->stores().products.findProduct("A-1")->unitPrice, QString("3.00"));
    QCOMPARE(conductorOf(env->stores(), "B-1"), QString("2*2(紫铜)"));
}

QTEST_GUILESS_MAIN(TestBulkRows)
#include "tst_bulkrows.moc"
