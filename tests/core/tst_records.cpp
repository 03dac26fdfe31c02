// The two flat forms in which a product crosses to the store.
#include "core/records.h"

#include <QTest>

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void kindsInOrder();
    void valuesText();
    void valuesTextRoundTrip_data();
    void valuesTextRoundTrip();
    void valuesTextRejectsOtherForms_data();
    void valuesTextRejectsOtherForms();
    void valuesArray();
};

// A sample product where only the conductor formula is set among the component formulas.
static ProductRecord sample() {
    ProductRecord p;
    p.modelSpec = "YJV-3x4";
    p.formula(ComponentKind::Conductor) = "0.5*12(铜)";
    p.profitRate = "10";
    p.unitPrice = "6.60";
    return p;
}

void TestRecords::kindsInOrder() {
    QStringList names;
    for (ComponentKind k : AllComponentKinds)
        names << componentKindName(k);
    // AllComponentKinds yields the kinds in this fixed order. componentKindIndex gives a name's
    // position in it, for example 7 for 护套, and -1 for a name that is not a kind.
    QCOMPARE(names, QStringList({"导体", "绝缘", "屏蔽", "绕包", "填充", "内衬", "铠装", "护套"}));
    QCOMPARE(componentKindCaption(ComponentKind::Armour), QString("铠       装"));
    QCOMPARE(componentKindIndex("护套"), 7);
    QCOMPARE(componentKindIndex("铜"), -1);
    QCOMPARE(productColumnNames().first(), QString("型号规格"));
    QCOMPARE(productColumnNames().last(), QString("单价"));
}

// The values text has eleven values: model, eight formulas, profit rate and unit price. Each is
// single-quoted and followed by a comma, and apostrophes are doubled, so O'Brien becomes
// 'O''Brien'. An empty profit rate is written as a bare 0, not as a quoted empty string.
void TestRecords::valuesText() {
    QCOMPARE(productValuesText(sample()),
             QString("'YJV-3x4','0.5*12(铜)','','','','','','','','10','6.60',"));
    ProductRecord p = sample();
    p.profitRate.clear();
    p.modelSpec = "O'Brien";
    QCOMPARE(productValuesText(p),
             QString("'O''Brien','0.5*12(铜)','','','','','','','',0,'6.60',"));
}

void TestRecords::valuesTextRoundTrip_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("profit");
    QTest::newRow("plain") << "YJV22-3x95"
                           << "12.5";
    QTest::newRow("apostrophes") << "a''b'c'"
                                 << "0";
    QTest::newRow("commas and brackets") << "x,'y',(z)"
                                         << "5";
    QTest::newRow("sql") << "'); DROP TABLE 产品表; --"
                         << "1";
}

void TestRecords::valuesTextRoundTrip() {
    QFETCH(QString, model);
    QFETCH(QString, profit);
    ProductRecord p = sample();
    p.modelSpec = model;
    p.profitRate = profit;
    p.formula(ComponentKind::Sheath) = "1*2('x')";
    // Parsing must undo the text form exactly, even for text shaped like SQL or holding quotes,
    // commas and brackets.
    const auto back = parseProductValuesText(productValuesText(p));
    QVERIFY(back.has_value());
    QCOMPARE(*back, p);
}

void TestRecords::valuesTextRejectsOtherForms_data() {
    QTest::addColumn<QString>("text");
    // Rejected forms: only ten values, an unclosed quote, an unquoted word, or no final comma.
    QTest::newRow("ten values") << "'a','','','','','','','','','1',";
    QTest::newRow("unclosed") << "'a,'','','','','','','','','1','2',";
    QTest::newRow("bare word") << "'a','','','','','','','','',x,'2',";
    QTest::newRow("no trailing comma") << "'a','','','','','','','','','1','2'";
}

void TestRecords::valuesTextRejectsOtherForms() {
    QFETCH(QString, text);
    QVERIFY(!parseProductValuesText(text).has_value());
}

void TestRecords::valuesArray() {
    ProductRecord p = sample();
    p.profitRate.clear();
    const QStringList a = productValuesArray(p);
    // The array form has twelve entries: index 0 is empty, 1 is the model, 2 to 9 are the
    // formulas, 10 is the profit rate and 11 is the price. An empty profit rate becomes "0", so
    // the product read back has "0" as its profit rate. An array missing its first entry is
    // refused.
    QCOMPARE(a.size(), 12);
    QCOMPARE(a[0], QString());
    QCOMPARE(a[1], QString("YJV-3x4"));
    QCOMPARE(a[2], QString("0.5*12(铜)"));
    QCOMPARE(a[10], QString("0"));
    QCOMPARE(a[11], QString("6.60"));
    p.profitRate = "0";
    QCOMPARE(*productFromValuesArray(a), p);
    QVERIFY(!productFromValuesArray(a.mid(1)).has_value());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
