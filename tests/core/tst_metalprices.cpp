// The metal prices a quotation states: which materials, the exact unit conversion and the line.
#include "core/metalprices.h"
#include "testenv.h"

#include <QTest>

namespace {
// The price list covers metal and non-metal kinds. 铜 appears under both 导体 and 铠装, and 镀锡铜 has a
// price that is not a number.
QList<MaterialRecord> priceList() {
    return {{"导体", "铜", "68"},      {"导体", "铝", "19.5"}, {"绝缘", "PVC", "9.8"},
            {"屏蔽", "铜带", "70.25"}, {"铠装", "钢带", "6.1"}, {"铠装", "铜", "99"},
            {"导体", "镀锡铜", "abc"}};
}
} // namespace

class TestMetalPrices : public QObject {
    Q_OBJECT
private slots:
    void decimalParse_data();
    void decimalParse();
    void shownPrice_data();
    void shownPrice();
    void sums_data();
    void sums();
    void pricesOf_data();
    void pricesOf();
    void noteLine();
    void settingsDefaultsAndRoundTrip();
    void factorProblem_data();
    void factorProblem();
};

void TestMetalPrices::decimalParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An empty shown value goes with text the parser refuses.
    QTest::addColumn<QString>("shown"); // toText(6, false)
    QTest::newRow("whole") << "68" << true << "68";
    // Blanks around the number and trailing zeros are dropped.
    QTest::newRow("blanks and trailing zeros") << " 62.500 " << true << "62.5";
    QTest::newRow("leading point") << ".5" << true << "0.5";
    QTest::newRow("trailing point") << "7." << true << "7";
    QTest::newRow("negative") << "-0.25" << true << "-0.25";
    QTest::newRow("two points") << "1.2.3" << false << "";
    // Only a point separates decimals, so a comma is refused rather than read as one.
    QTest::newRow("decimal comma") << "62,5" << false << "";
    QTest::newRow("lone point") << "." << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("exponent") << "1e3" << false << "";
    // Twenty digits are refused rather than rounded.
    QTest::newRow("too many digits") << "12345678901234567890" << false << "";
}

void TestMetalPrices::decimalParse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, shown);
    const auto d = ExactDecimal::parse(text);
    QCOMPARE(d.has_value(), valid);
    if (d)
        QCOMPARE(d->toText(6, false), shown);
}

// shown is the price times the factor with thousands grouping and at most two decimals. It is
// empty when the price is not a number or the result is too large.
void TestMetalPrices::shownPrice_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << "68" << "1000" << "68,000";
    QTest::newRow("half") << "19.5" << "1000" << "19,500";
    // 0.07 × 1000 is done in exact decimal and shows 70.
    QTest::newRow("binary float would show 70.00000000000001") << "0.07" << "1000" << "70";
    QTest::newRow("0.1 x 3") << "0.1" << "3" << "0.3";
    QTest::newRow("decimals kept") << "62.12345" << "1000" << "62,123.45";
    // 62.123455 × 1000 = 62123.455, and the half rounds away from zero to 62,123.46.
    QTest::newRow("half rounds away from zero") << "62.123455" << "1000" << "62,123.46";
    QTest::newRow("factor one") << "1234567.8" << "1" << "1,234,567.8";
    QTest::newRow("decimal factor") << "68" << "0.001" << "0.07"; // 0.068 rounded
    QTest::newRow("price not a number") << "abc" << "1000" << "";
    QTest::newRow("too large") << "9223372036854776" << "1000" << "";
}

void TestMetalPrices::shownPrice() {
    QFETCH(QString, price);
    QFETCH(QString, factor);
    QFETCH(QString, shown);
    QCOMPARE(MetalPrices::shownPrice(price, factor).value_or(QString()), shown);
}

void TestMetalPrices::sums_data() {
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("sum");
    QTest::newRow("0.1 + 0.2") << QStringList{"0.1", "0.2"} << "0.3";
    QTest::newRow("different scales") << QStringList{"12.5", "0.125", "3"} << "15.625";
    // Terms of different scales cancel to "0", not "0.00".
    QTest::newRow("cancels out") << QStringList{"1.5", "-1.50"} << "0";
}

void TestMetalPrices::sums() {
    QFETCH(QStringList, terms);
    QFETCH(QString, sum);
    ExactDecimal total;
    for (const QString& t : terms)
        total = *total.plus(*ExactDecimal::parse(t));
    QCOMPARE(total.toText(6, false), sum);
}

void TestMetalPrices::pricesOf_data() {
    QTest::addColumn<QStringList>("names");
    // Entries read name/kind/shown price, in the order of the settings' names.
    QTest::addColumn<QStringList>("expected"); // name/kind/shown
    QTest::newRow("default: copper and aluminium")
        << MetalSettings::defaultNames() << QStringList{"铜/导体/68,000", "铝/导体/19,500"};
    QTest::newRow("settings' order, missing names left out")
        << QStringList{"铝", "锡", "铜带"} << QStringList{"铝/导体/19,500", "铜带/屏蔽/70,250"};
    // 铜 is priced under both 导体 and 铠装, but only the 导体 entry is returned.
    QTest::newRow("a name under two metal kinds counts once, conductor first")
        << QStringList{"铜"} << QStringList{"铜/导体/68,000"};
    QTest::newRow("not a metal kind") << QStringList{"PVC"} << QStringList{};
    // A material whose price is not a number is left out.
    QTest::newRow("price not a number") << QStringList{"镀锡铜"} << QStringList{};
    QTest::newRow("armour") << QStringList{"钢带"} << QStringList{"钢带/铠装/6,100"};
}

void TestMetalPrices::pricesOf() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // The factor 1000 multiplies each list price, so 68 shows as 68,000 in 元/吨.
    MetalSettings s{names, "1000", "元/吨"};
    QStringList got;
    for (const MetalPrice& p : MetalPrices::pricesOf(priceList(), s))
        got << p.name + "/" + p.kind + "/" + p.shownPrice;
    QCOMPARE(got, expected);
    // The candidates are the metal kinds' names, each once, in the list's order.
    QCOMPARE(MetalPrices::candidates(priceList()),
             (QStringList{"铜", "铝", "铜带", "钢带", "镀锡铜"}));
}

void TestMetalPrices::noteLine() {
    const QList<MetalPrice> prices = MetalPrices::pricesOf(
        priceList(), MetalSettings{MetalSettings::defaultNames(), "1000", "元/吨"});
    // The line joins each metal's name, shown price and unit with "、" and ends with the date in
    // brackets. An empty price list gives an empty line.
    QCOMPARE(MetalPrices::noteLine(prices, "元/吨", QDate(2026, 12, 16)),
             QString("本报价按 铜 68,000 元/吨、铝 19,500 元/吨 核算（2026-12-16）"));
    QCOMPARE(MetalPrices::noteLine({}, "元/吨", QDate(2026, 12, 16)), QString());
}

void TestMetalPrices::settingsDefaultsAndRoundTrip() {
    TestEnv env(false);
    // Nothing has been written yet, so reading gives the default names, factor and unit.
    MetalSettings s = MetalSettings::read();
    QCOMPARE(s.names, MetalSettings::defaultNames());
    QCOMPARE(s.factor, QString("1000"));
    QCOMPARE(s.unit, QString("元/吨"));
    // Names holding "," survive the INI file; an empty list stays empty (no metals).
    s.names = {"铜", "铜,锡合金"};
    s.factor = "1";
    s.unit = "元/kg";
    s.write();
    const MetalSettings back = MetalSettings::read();
    QCOMPARE(back.names, s.names);
    QCOMPARE(back.factor, QString("1"));
    QCOMPARE(back.unit, QString("元/kg"));
    s.names.clear();
    // An emptied list is written and read back empty, not replaced by the default names.
    s.write();
    QVERIFY(MetalSettings::read().names.isEmpty());
}

// A factor must be a number above zero. factorProblem returns empty text for an accepted factor
// and a message otherwise.
void TestMetalPrices::factorProblem_data() {
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1000") << "1000" << true;
    QTest::newRow("decimal") << "0.001" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-1000" << false;
    QTest::newRow("text") << "千" << false;
}

void TestMetalPrices::factorProblem() {
    QFETCH(QString, factor);
    QFETCH(bool, accepted);
    QCOMPARE(MetalSettings::factorProblem(factor).isEmpty(), accepted);
}

QTEST_GUILESS_MAIN(TestMetalPrices)
#include "tst_metalprices.moc"
