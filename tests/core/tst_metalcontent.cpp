// A product's metal content: the quantities of its cost cells naming each metal.
#include "core/metalcontent.h"

#include "core/costformula.h"

#include <QTest>

namespace {
// A products' table shaped as the product list reads it: number, model, eight cells,
// profit, price.
PackedTable products(const QList<QStringList>& cellRows) {
    // Rows are numbered from 1 and given the models M1, M2 and so on, matching the model names
    // filter_data expects.
    PackedTable t(12);
    int n = 0;
    for (const QStringList& cells : cellRows) {
        t.appendCell(QString::number(++n));
        t.appendCell(QStringLiteral("M%1").arg(n));
        // Cells that are not given are filled with empty text, so every row has exactly eight
        // formula cells and twelve columns.
        for (int i = 0; i < 8; ++i)
            t.appendCell(i < cells.size() ? cells.at(i) : QString());
        t.appendCell(QStringLiteral("10"));
        t.appendCell(QStringLiteral("99.00"));
    }
    return t;
}
} // namespace

class TestMetalContent : public QObject {
    Q_OBJECT
private slots:
    void partsFollowTheCostGrammar_data();
    void partsFollowTheCostGrammar();
    void contentOfProduct_data();
    void contentOfProduct();
    void extendedTable();
    void filter_data();
    void filter();
};

// Each row pairs a cell with the quantity and label costTermParts should give. An empty quantity
// marks a cell that is not a term.
void TestMetalContent::partsFollowTheCostGrammar_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "12.5*68(铜)" << "12.5" << "铜";
    // Blanks around the parts are dropped: "  3 * 68 (铜) " gives quantity 3 and label 铜.
    QTest::newRow("blanks") << "  3 * 68 (铜) " << "3" << "铜";
    // A missing closing bracket is tolerated, and the label runs to the end.
    QTest::newRow("no closing bracket") << "2*19.5(铝" << "2" << "铝";
    QTest::newRow("two stars") << "1*2*3(铜)" << "" << "";
    QTest::newRow("two brackets") << "1*2(铜)(铝)" << "" << "";
    QTest::newRow("no quantity") << "*68(铜)" << "" << "";
    QTest::newRow("quantity not a number") << "a*68(铜)" << "" << "";
    // The middle number must parse even though only quantity and label are returned.
    QTest::newRow("price not a number") << "1*x(铜)" << "" << "";
    QTest::newRow("no label bracket") << "1*68" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestMetalContent::partsFollowTheCostGrammar() {
    QFETCH(QString, cell);
    QFETCH(QString, quantity);
    QFETCH(QString, label);
    const std::optional<CostTermParts> parts = costTermParts(cell);
    // Exactly the cells the price computation reads are read, with the same label.
    const std::optional<CostTerm> term = ParseCostTerm(cell);
    // Parts exist exactly when ParseCostTerm accepts the cell, and both read the same label.
    QCOMPARE(parts.has_value(), term.has_value());
    QCOMPARE(parts.has_value(), !quantity.isEmpty());
    if (parts) {
        QCOMPARE(parts->quantity.toString(), quantity);
        QCOMPARE(parts->label.toString(), label);
        QCOMPARE(parts->label.toString(), term->label);
    }
}

// content holds the 铜 sum, then the 铝 sum, as text() shows them. Empty means no cell names that
// metal.
void TestMetalContent::contentOfProduct_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("content"); // 铜, 铝 as shown
    QTest::newRow("one cell each")
        << QStringList{"120*68(铜)", "", "", "", "", "", "", "40.5*19.5(铝)"}
        << QStringList{"120", "40.5"};
    // 0.1 + 0.2 gives exactly 0.3, not a binary float close to it.
    QTest::newRow("conductor and screen add up exactly")
        << QStringList{"0.1*68(铜)", "", "0.2*70(铜)"} << QStringList{"0.3", ""};
    // Only a label equal to the metal counts, so 镀锡铜 adds nothing to 铜.
    QTest::newRow("another material of the kind does not count")
        << QStringList{"5*60(镀锡铜)", "3*9(PVC)"} << QStringList{"", ""};
    QTest::newRow("a cell that is no term does not count")
        << QStringList{"5*abc(铜)", "7"} << QStringList{"", ""};
    // A zero quantity shows "0", unlike a metal no cell names, which shows empty text.
    QTest::newRow("zero quantity names the metal") << QStringList{"0*68(铜)"}
                                                   << QStringList{"0", ""};
    // 1.0005 has four decimals, and rounding to three gives 1.001.
    QTest::newRow("more than three decimals rounded")
        << QStringList{"1.0005*68(铜)"} << QStringList{"1.001", ""};
}

void TestMetalContent::contentOfProduct() {
    QFETCH(QStringList, cells);
    QFETCH(QStringList, content);
    // Sums come back in the order the metals are given to the MetalContent.
    const MetalContent metals({"铜", "铝"});
    QList<QStringView> views;
    for (const QString& c : cells)
        views << c;
    const auto sums = metals.contentOf(views);
    QStringList shown;
    for (const auto& s : sums)
        shown << MetalContent::text(s);
    QCOMPARE(shown, content);
}

void TestMetalContent::extendedTable() {
    const PackedTable table = products({{"120*68(铜)", "", "", "", "", "", "", "40*19.5(铝)"},
                                        {"", "2*9(PVC)"},
                                        {"1.5*19.5(铝)"}});
    // The twelve columns are copied, and one column per metal is appended in the given order:
    // column 12 is 铝 and column 13 is 铜.
    const PackedTable out = MetalContent({"铝", "铜"}).extended(table, 2, 8, {});
    QCOMPARE(out.columnCount(), 14);
    QCOMPARE(out.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 12; ++c)
            QCOMPARE(out.text(r, c), table.text(r, c));
    QCOMPARE(out.text(0, 12), QString("40"));
    QCOMPARE(out.text(0, 13), QString("120"));
    // A row that names neither metal gets empty text, not "0".
    QCOMPARE(out.text(1, 12), QString());
    QCOMPARE(out.text(2, 12), QString("1.5"));
}

void TestMetalContent::filter_data() {
    QTest::addColumn<QString>("metal");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QStringList>("models");
    // M1 120 kg 铜, M2 none, M3 0.3 kg 铜 (0.1 + 0.2), M4 119.999.
    QTest::newRow("range, both ends included") << "铜" << "0.3" << "120" << QStringList{"M1", "M3", "M4"};
    // With only an upper bound of 0.3, M2 passes because it counts as 0, and M3 passes at exactly
    // 0.3.
    QTest::newRow("exact sum on the edge") << "铜" << "" << "0.3" << QStringList{"M2", "M3"};
    // M4's 119.999 equals the lower bound and is kept.
    QTest::newRow("lower end only") << "铜" << "119.999" << "" << QStringList{"M1", "M4"};
    // No product names 铝, so all count as 0 and pass an upper bound of 0.
    QTest::newRow("none naming it count as 0") << "铝" << "" << "0" << QStringList{"M1", "M2", "M3", "M4"};
    QTest::newRow("no bounds: every row") << "铜" << "" << "" << QStringList{"M1", "M2", "M3", "M4"};
}

void TestMetalContent::filter() {
    QFETCH(QString, metal);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QStringList, models);
    const PackedTable table = products({{"120*68(铜)"},
                                        {"", "2*9(PVC)"},
                                        {"0.1*68(铜)", "", "0.2*70(铜)"},
                                        {"119.999*68(铜)"}});
    MetalContentFilter f;
    f.metal = metal;
    // A bound left empty is not set on the filter, leaving that side open.
    if (!low.isEmpty())
        f.low = ExactDecimal::parse(low);
    if (!high.isEmpty())
        f.high = ExactDecimal::parse(high);
    // The same rows with the columns shown, with them hidden, and with other metals shown.
    for (const PackedTable& out : {MetalContent({"铜", "铝"}).extended(table, 2, 8, f),
                                   MetalContent({metal}).filtered(table, 2, 8, f),
                                   MetalContent({"锡"}).extended(table, 2, 8, f)}) {
        QStringList got;
        for (int r = 0; r < out.rowCount(); ++r)
            got << out.text(r, 1);
        QCOMPARE(got, models);
    }
}

QTEST_GUILESS_MAIN(TestMetalContent)
#include "tst_metalcontent.moc"
