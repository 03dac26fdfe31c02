// The catalogue's rules that meet the database or the sheet control: the pick-list
// items from the price list or another material source, the product table's layouts
// applied to a sheet, and the product search's statements. The rules without either
// are tested in tests/core/tst_productsheetrules.cpp.

#include "core/dataaccess/dbconnection.h"
#include "productfixture.h"
#include "products/productsearch.h"
#include "products/productsheet.h"
#include "testenv.h"
#include "widgets/grid/sheetgrid.h"

#include <QTest>
#include <memory>

using namespace ProductSheet;

class TestProductRules : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

private slots:
    // One database for the whole program: a new one costs an account hash.
    void initTestCase() {
        m_env = std::make_unique<TestEnv>();
        fixture::store(m_env->stores().products, fixture::catalogue());
    }
    void cleanupTestCase() { m_env.reset(); }
    void pickListItemsComeFromThePriceListByKind();
    void pickListTakesAnotherMaterialSource();
    void entrySheetLayout();
    void layoutReplacesWhatTheSheetHeld();
    void searchStatementsBindTheKeyword();
    void search_data();
    void search();
};

void TestProductRules::pickListItemsComeFromThePriceListByKind() {
    fixture::addMaterial(m_env->engine(), QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("12"));
    fixture::addMaterial(m_env->engine(), QStringLiteral("导体"), QStringLiteral("铝"), QStringLiteral("13.5"));
    fixture::addMaterial(m_env->engine(), QStringLiteral("护套"), QStringLiteral("O'Brien料"), QStringLiteral("3"));
    QCOMPARE(pickListItems(m_env->stores().materials, ComponentKind::Conductor, 1),
             (QStringList{QStringLiteral("*12(铜)"), QStringLiteral("*13.5(铝)")}));
    QCOMPARE(pickListItems(m_env->stores().materials, ComponentKind::Sheath, 1), QStringList{QStringLiteral("*3(O'Brien料)")});
    QCOMPARE(pickListItems(m_env->stores().materials, ComponentKind::Screen, 1), QStringList{QStringLiteral("*1(屏蔽)")});
    QCOMPARE(pickListItems(m_env->stores().materials, ComponentKind::Screen, 0), QStringList{QStringLiteral("*0(屏蔽)")});
}

void TestProductRules::pickListTakesAnotherMaterialSource() {
    QList<ComponentKind> asked;
    setMaterialSource([&asked](ComponentKind kind) {
        asked << kind;
        return QList<MaterialRecord>{{componentKindName(kind), QStringLiteral("镀锡铜"),
                                      QStringLiteral("15")}};
    });
    const QStringList items = pickListItems(m_env->stores().materials, ComponentKind::Armour, 1);
    setMaterialSource({});
    QCOMPARE(items, QStringList{QStringLiteral("*15(镀锡铜)")});
    QCOMPARE(asked, QList<ComponentKind>{ComponentKind::Armour});
    // The price list again once the source is taken back.
    QCOMPARE(pickListItems(m_env->stores().materials, ComponentKind::Armour, 1), QStringList{QStringLiteral("*1(铠装)")});
}

void TestProductRules::entrySheetLayout() {
    SheetGrid grid;
    grid.setRows(7);
    grid.setCellText(5, 3, QStringLiteral("left over"));
    grid.applyLayout(ProductTable::entryLayout());
    QCOMPARE(grid.cols(), 12);
    QCOMPARE(grid.rows(), 3);
    QCOMPARE(grid.fixedRows(), 2);
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("序号"));
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("型号规格")); // merged over both header rows
    QCOMPARE(grid.cellText(0, 5), QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    QCOMPARE(grid.cellText(1, 2), QStringLiteral("导体"));
    QCOMPARE(grid.cellText(1, 9), QStringLiteral("护套"));
    QCOMPARE(grid.cellText(0, 10), QStringLiteral("利润率(%)"));
    QCOMPARE(grid.cellText(0, 11), QStringLiteral("单价(元)"));
    QCOMPARE(grid.cellText(2, 3), QString());
    QVERIFY(grid.isCellLocked(2, 11));
    QVERIFY(!grid.isCellLocked(2, 10));
    QCOMPARE(grid.sheetModel()->displayText(2, 0), QStringLiteral("1"));
    QCOMPARE(grid.columnWidth(1), 120);
    QCOMPARE(grid.columnWidth(2), 90);
    QCOMPARE(grid.columnWidth(10), 60);
    QCOMPARE(grid.merges().size(), 5);
    QCOMPARE(grid.cellAlignment(0, 5) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(grid.cellAlignment(2, 11) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // A locked column stays locked in rows added later.
    grid.insertRow(2);
    QVERIFY(grid.isCellLocked(2, 11));
}

void TestProductRules::layoutReplacesWhatTheSheetHeld() {
    // The list's layout after the form's: nothing of the form survives.
    SheetGrid grid;
    grid.applyLayout(ProductTable::Form::sheetLayout());
    QCOMPARE(grid.rows(), 12);
    QCOMPARE(grid.cellText(11, 0), QStringLiteral("单   价(元)"));
    QVERIFY(grid.isCellLocked(11, 1));
    QVERIFY(!grid.isCellLocked(10, 1));
    QCOMPARE(grid.rowHeight(3), 18);
    grid.setAutoRedraw(false); // suspended drawing stays suspended
    grid.applyLayout(ProductTable::listLayout());
    QVERIFY(!grid.autoRedraw());
    grid.setAutoRedraw(true);
    QCOMPARE(grid.rows(), 2);
    QCOMPARE(grid.cols(), 12);
    QCOMPARE(grid.columnWidth(0), 30);
    QCOMPARE(grid.columnWidth(5), 100);
    QCOMPARE(grid.cellText(1, 9), QStringLiteral("护套"));
    grid.appendRow({QStringLiteral("A")});
    for (int c = 1; c < 12; ++c)
        QVERIFY(grid.isCellLocked(2, c));
}

void TestProductRules::searchStatementsBindTheKeyword() {
    QVERIFY(ProductSearch::build(QStringLiteral("请输入关键字"), QStringLiteral("导体"), true)
                .listsAll());
    QCOMPARE(ProductSearch::build(QStringLiteral("a'b"), QStringLiteral("搜索类别"), true),
             (ProductQuery{QStringLiteral("型号规格"), QStringLiteral("ab"), true}));
    QCOMPARE(ProductSearch::build(QStringLiteral(" 铜"), QStringLiteral("护套"), false),
             (ProductQuery{QStringLiteral("护套"), QStringLiteral(" 铜"), false}));
    // A column name never comes from anywhere but the fixed list.
    QCOMPARE(ProductSearch::build(QStringLiteral("x"), QStringLiteral("1=1; drop"), true).column,
             QStringLiteral("型号规格"));
    QCOMPARE(ProductSearch::columnEntries().size(), 12);
}

void TestProductRules::search_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("models");
    const QString a = QStringLiteral("YJV22-3X4"), b = QStringLiteral("VV-1X2.5"),
                  c = QStringLiteral("1234");
    QTest::newRow("model exact") << "搜索类别" << true << a << QStringList{a};
    QTest::newRow("model exact any case") << "搜索类别" << true << "yjv22-3X4" << QStringList{a};
    QTest::newRow("model part") << "搜索类别" << false << "V" << QStringList{a, b};
    QTest::newRow("model part any case") << "型号规格" << false << "yjv" << QStringList{a};
    QTest::newRow("model column exact") << "型号规格" << true << b << QStringList{b};
    QTest::newRow("conductor exact") << "导体" << true << "0.5*12(铜)" << QStringList{a};
    QTest::newRow("conductor exact name only") << "导体" << true << "铜" << QStringList{};
    QTest::newRow("conductor part finds 镀锡铜") << "导体" << false << "铜" << QStringList{a, b};
    QTest::newRow("insulation part") << "绝缘" << false << "PVC" << QStringList{a};
    QTest::newRow("screen exact") << "屏蔽" << true << "0.1*20(铜带)" << QStringList{b};
    QTest::newRow("wrapping part") << "绕包" << false << "无纺布" << QStringList{a};
    QTest::newRow("filler part") << "填充" << false << "PP" << QStringList{b};
    QTest::newRow("bedding exact") << "内衬" << true << "0.1*5(内衬料)" << QStringList{b};
    QTest::newRow("armour part") << "铠装" << false << "钢带" << QStringList{a};
    QTest::newRow("sheath part") << "护套" << false << "护套料" << QStringList{a};
    QTest::newRow("profit exact") << "利润率" << true << "5" << QStringList{b};
    QTest::newRow("profit part") << "利润率" << false << "0" << QStringList{a, c};
    QTest::newRow("price exact") << "单价" << true << "6.60" << QStringList{a};
    QTest::newRow("price part") << "单价" << false << "." << QStringList{a, b, c};
    QTest::newRow("brackets and apostrophe removed")
        << "搜索类别" << true << "1'2[3［4" << QStringList{c};
    QTest::newRow("blanks are part of the keyword")
        << "搜索类别" << true << " 1234" << QStringList{};
    QTest::newRow("placeholder lists all")
        << "导体" << true << "请输入关键字" << QStringList{a, b, c};
    QTest::newRow("blank lists all") << "单价" << false << "   " << QStringList{a, b, c};
    QTest::newRow("percent is a plain character") << "搜索类别" << false << "%" << QStringList{};
    QTest::newRow("underscore is a plain character") << "单价" << false << "_" << QStringList{};
    QTest::newRow("quote trick is only text")
        << "搜索类别" << false << "x' or '1'='1" << QStringList{};
}

void TestProductRules::search() {
    QFETCH(QString, entry);
    QFETCH(bool, exact);
    QFETCH(QString, keyword);
    QFETCH(QStringList, models);
    const auto query = ProductSearch::build(keyword, entry, exact);
    const auto rows = m_env->stores().products.searchProducts(query);
    QStringList found;
    for (int r = 0; r < rows->rowCount(); ++r)
        found << rows->text(r, 1);
    QCOMPARE(found, models);
}

QTEST_MAIN(TestProductRules)
#include "tst_productrules.moc"
