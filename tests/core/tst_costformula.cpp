// The cost formulas: reading terms, adding a row, unit prices and the money format.
#include "core/costformula.h"
#include "testenv.h"

#include <QTest>
#include <clocale>

namespace {
// Puts the C library into a locale for the scope, as QApplication does with the
// desktop's: under de_DE strtod stops at "." and printf writes "20,000000".
class CLocale {
public:
    explicit CLocale(const char* name) : m_before(std::setlocale(LC_ALL, nullptr)) {
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~CLocale() { std::setlocale(LC_ALL, m_before.constData()); }
    bool isActive() const { return m_active; }

private:
    QByteArray m_before;
    bool m_active = false;
};
} // namespace

class TestCostFormula : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseTerm_data();
    void parseTerm();
    void sumRow_data();
    void sumRow();
    void unitPrice_data();
    void unitPrice();
    void formatMoney_data();
    void formatMoney();
    void profitRateFits_data();
    void profitRateFits();
    void pickedItem_data();
    void pickedItem();
    void desktopNumberFormatIsIgnored_data();
    void desktopNumberFormatIsIgnored();
};

void TestCostFormula::initTestCase() {
    // The "_decimal_comma" variant runs every table below under de_DE.
    if (const QString why = TestEnv::applyTestLocale(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestCostFormula::parseTerm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isTerm");
    QTest::addColumn<double>("cost");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "0.5*12(铜)" << true << 6.0 << "铜";
    QTest::newRow("blanks outside") << "  0.5*12(铜)  " << true << 6.0 << "铜";
    QTest::newRow("blanks around digits") << "0.5 * 12 (铜)" << true << 6.0 << "铜";
    QTest::newRow("no closing bracket") << "2*3(铝" << true << 6.0 << "铝";
    QTest::newRow("placeholder counts") << "350*1(导体)" << true << 350.0 << "导体";
    QTest::newRow("zero placeholder") << "350*0(导体)" << true << 0.0 << "导体";
    QTest::newRow("trailing point") << "1.*2(x)" << true << 2.0 << "x";
    QTest::newRow("leading point") << ".5*2(x)" << true << 1.0 << "x";
    QTest::newRow("no quantity") << "*12(铜)" << false << 0.0 << "";
    QTest::newRow("no price") << "0.5*(铜)" << false << 0.0 << "";
    QTest::newRow("no bracket") << "0.5*12" << false << 0.0 << "";
    QTest::newRow("two brackets") << "0.5*12(铜(A))" << false << 0.0 << "";
    QTest::newRow("two stars") << "1*2*3(铜)" << false << 0.0 << "";
    QTest::newRow("double point") << "1..2*3(铜)" << false << 0.0 << "";
    QTest::newRow("two points") << "1.2.3*3(铜)" << false << 0.0 << "";
    QTest::newRow("lone point") << ".*3(铜)" << false << 0.0 << "";
    QTest::newRow("blank quantity") << " *3(铜)" << false << 0.0 << "";
    QTest::newRow("exponent") << "1e3*3(铜)" << false << 0.0 << "";
    QTest::newRow("letters") << "abc*3(铜)" << false << 0.0 << "";
    QTest::newRow("beyond float") << QString(QString(40, '9') + "*1(x)") << false << 0.0 << "";
    QTest::newRow("empty") << "" << false << 0.0 << "";
    QTest::newRow("only blanks") << "   " << false << 0.0 << "";
}

void TestCostFormula::parseTerm() {
    QFETCH(QString, text);
    QFETCH(bool, isTerm);
    QFETCH(double, cost);
    QFETCH(QString, label);
    const auto term = ParseCostTerm(text);
    QCOMPARE(term.has_value(), isTerm);
    if (term) {
        QCOMPARE(term->cost(), cost);
        QCOMPARE(term->label, label);
    }
}

using Row = std::array<QString, ComponentKindCount>;
Q_DECLARE_METATYPE(Row)

void TestCostFormula::sumRow_data() {
    QTest::addColumn<Row>("row");
    QTest::addColumn<float>("total");
    QTest::addColumn<int>("terms");
    QTest::newRow("empty row") << Row{} << 0.0f << 0;
    QTest::newRow("quantities only") << Row{"0.5", "3", "", "", "", "", "", ""} << 0.0f << 0;
    QTest::newRow("one term") << Row{"0.5*12(铜)"} << 6.0f << 1;
    QTest::newRow("bad terms skipped, others count")
        << Row{"0.5*12(铜)", "1..2*3(x)", "2*2(铝)",   "*1(a)",
               "",           "1*2*3(b)",  "1*1(c(d))", "3*1(护套)"}
        << 13.0f << 3;
    // The running total is single precision and rounded after every addition: the 1
    // added to 2^24 is lost, and stays lost when more is added afterwards.
    QTest::newRow("rounded after each addition")
        << Row{"16777216*1(a)", "1*1(b)", "1*1(c)"} << 16777216.0f << 3;
    QTest::newRow("order matters") << Row{"1*1(b)", "1*1(c)", "16777216*1(a)"} << 16777218.0f << 3;
    QTest::newRow("overflowing term skipped")
        << Row{"1*2(a)", "300000000000000000000*3000000000000000000(b)"} << 2.0f << 1;
}

void TestCostFormula::sumRow() {
    QFETCH(Row, row);
    QFETCH(float, total);
    QFETCH(int, terms);
    const RowCost cost = SumRowCost(row);
    QCOMPARE(cost.total, total);
    QCOMPARE(cost.termCount, terms);
}

void TestCostFormula::unitPrice_data() {
    QTest::addColumn<float>("total");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("price");
    QTest::newRow("example") << 6.0f << "10"
                             << "6.60";
    QTest::newRow("no profit") << 6.0f << ""
                               << "6.00";
    QTest::newRow("zero") << 6.0f << "0"
                          << "6.00";
    QTest::newRow("zero point zero") << 6.0f << "0.0"
                                     << "6.00";
    QTest::newRow("blanks") << 6.0f << " 10 "
                            << "6.60";
    QTest::newRow("not a number counts as none") << 6.0f << "1..2"
                                                 << "6.00";
    QTest::newRow("single precision total") << 123456.78f << ""
                                            << "123,456.80";
    QTest::newRow("double product") << 123456.78f << "10"
                                    << "135,802.46";
    QTest::newRow("fractional rate") << 100.0f << "12.5"
                                     << "112.50";
    QTest::newRow("large rate") << 2.0f << "999.5"
                                << "21.99";
}

void TestCostFormula::unitPrice() {
    QFETCH(float, total);
    QFETCH(QString, profit);
    QFETCH(QString, price);
    QCOMPARE(UnitPriceText(total, profit), price);
}

void TestCostFormula::formatMoney_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouping") << 1234.5 << true << "1,234.50";
    QTest::newRow("zero") << 0.0 << true << "0.00";
    QTest::newRow("below one") << 0.25 << false << "0.25";
    QTest::newRow("millions") << 1234567.0 << false << "1,234,567.00";
    QTest::newRow("billion single") << 1e9 << true << "1,000,000,000.00";
    QTest::newRow("negative") << -1234.567 << false << "-1,234.57";
    QTest::newRow("negative rounds to zero") << -0.001 << false << "0.00";
    // The decimal text is rounded, not the binary value: 2.675 is 2.67499999... in
    // binary but 2.67500000000000 with fifteen digits, so it rounds up.
    QTest::newRow("half up from decimal text") << 2.675 << false << "2.68";
    QTest::newRow("half up single") << 0.005 << true << "0.01";
    QTest::newRow("below half") << 0.994999 << false << "0.99";
    QTest::newRow("carry into thousands") << 999.995 << false << "1,000.00";
    QTest::newRow("seven digits of a float") << 999999.99 << true << "1,000,000.00";
    QTest::newRow("tiny") << 1e-10 << false << "0.00";
    QTest::newRow("huge double") << 1.5e20 << false << "150,000,000,000,000,000,000.00";
}

void TestCostFormula::formatMoney() {
    QFETCH(double, value);
    QFETCH(bool, single);
    QFETCH(QString, text);
    QCOMPARE(single ? FormatMoney(static_cast<float>(value)) : FormatMoney(value), text);
}

void TestCostFormula::profitRateFits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("999.5") << "999.5" << true;
    QTest::newRow("1000") << "1000" << false;
    QTest::newRow("0100") << "0100" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks ignored") << "  12  " << true;
    QTest::newRow("long decimals") << "12.34567" << true;
    QTest::newRow("1234.5") << "1234.5" << false;
    QTest::newRow("leading point") << ".12345" << true;
}

void TestCostFormula::profitRateFits() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QCOMPARE(ProfitRateFits(text), fits);
}

void TestCostFormula::pickedItem_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("result"); // "-" for nothing written
    QTest::newRow("quantity") << "0.5" << PickItemText("铜", "12") << "0.5*12(铜)";
    QTest::newRow("replace term") << "0.5*12(铜)" << PickItemText("铝", "13.5") << "0.5*13.5(铝)";
    QTest::newRow("placeholder") << "350" << kindPlaceholder(ComponentKind::Conductor, 1)
                                 << "350*1(导体)";
    QTest::newRow("edit placeholder")
        << "2" << kindPlaceholder(ComponentKind::Sheath, 0) << "2*0(护套)";
    QTest::newRow("empty cell") << ""
                                << "*1(x)"
                                << "-";
    QTest::newRow("blank cell") << "   "
                                << "*1(x)"
                                << "-";
}

void TestCostFormula::pickedItem() {
    QFETCH(QString, cell);
    QFETCH(QString, item);
    QFETCH(QString, result);
    const auto applied = applyPickedItem(cell, item);
    QCOMPARE(applied.value_or(QStringLiteral("-")), result);
}

QTEST_GUILESS_MAIN(TestCostFormula)
#include "tst_costformula.moc"

void TestCostFormula::desktopNumberFormatIsIgnored_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("price");
    QTest::newRow("whole numbers") << "2*10(铜)" << "" << "20.00";
    QTest::newRow("decimal quantity and a rate") << "0.5*12(铜)" << "10" << "6.60";
    QTest::newRow("thousands") << "1234.5*1(铜)" << "" << "1,234.50";
    QTest::newRow("fractional rate") << "100*1(铜)" << "12.5" << "112.50";
    QTest::newRow("comma is no point") << "0,5*12(铜)" << "" << "0.00";
}

// Prices read and write "." as the point whatever the desktop's number format is.
void TestCostFormula::desktopNumberFormatIsIgnored() {
    QFETCH(QString, formula);
    QFETCH(QString, profit);
    QFETCH(QString, price);
    CLocale german("de_DE.UTF-8");
    if (!german.isActive())
        QSKIP("the locale de_DE.UTF-8 is not installed; make it with "
              "\"localedef -i de_DE -f UTF-8 de_DE.UTF-8\" (scripts/setup.sh does)");
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
    const RowCost row = SumRowCost({formula});
    QCOMPARE(UnitPriceText(row.total, profit), price);
}
