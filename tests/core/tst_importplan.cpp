// The import's rules before anything is written: which columns hold what, and what each
// row of a file becomes: added, replaced, skipped, a duplicate or an error, with the unit
// price of the program's own cost formulas and the materials the price list lacks.
#include "core/exchange/importplan.h"

#include <QTest>

namespace {
using Rows = QList<QStringList>;

// A table from rows of texts, file rows 1, 2, ...; "!text" is an unreadable cell.
std::shared_ptr<SourceTable> tableOf(const Rows& rows) {
    auto table = std::make_shared<SourceTable>(QStringLiteral("表"));
    for (int r = 0; r < rows.size(); ++r) {
        table->beginRow(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& t = rows[r][c];
            if (t.startsWith(QLatin1Char('!')))
                table->addCell(c, SourceTable::CellKind::Unreadable, t.mid(1));
            else
                table->addCell(c, SourceTable::CellKind::Text, t);
        }
        table->endRow();
    }
    return table;
}

const QStringList productHeader = ExchangeLayout::headers(ExchangeLayout::Table::Products);

// A product row in the export's layout: model, conductor, insulation, profit, price.
QStringList productRow(const QString& model, const QString& conductor, const QString& insulation,
                       const QString& profit, const QString& price = {}) {
    return {model, conductor, insulation, {}, {}, {}, {}, {}, {}, profit, price};
}

QString actionName(RowAction a) {
    switch (a) {
    case RowAction::Add: return QStringLiteral("add");
    case RowAction::Replace: return QStringLiteral("replace");
    case RowAction::Skip: return QStringLiteral("skip");
    case RowAction::Same: return QStringLiteral("same");
    case RowAction::Duplicate: return QStringLiteral("duplicate");
    case RowAction::Error: break;
    }
    return QStringLiteral("error");
}

// "row action price" for every data row.
QStringList rowsOf(const ImportPlan& plan) {
    QStringList out;
    for (int r = 0; r < plan.rowCount(); ++r) {
        QString line = QString::number(plan.fileRow(r)) + QLatin1Char(' ') + actionName(plan.action(r));
        if (plan.table() == ExchangeLayout::Table::Products &&
            (plan.action(r) == RowAction::Add || plan.action(r) == RowAction::Replace))
            line += QLatin1Char(' ') + plan.product(r).unitPrice;
        out << line;
    }
    return out;
}

// "row kind field" of every remark.
QStringList issuesOf(const ImportPlan& plan) {
    QStringList out;
    for (const ImportIssue& i : plan.issues())
        out << QStringLiteral("%1 %2 %3").arg(i.fileRow).arg(importIssueKindName(i.kind), i.field);
    return out;
}
} // namespace

Q_DECLARE_METATYPE(ColumnMapping::Content)

class TestImportPlan : public QObject {
    Q_OBJECT
private slots:
    void guessesColumns_data();
    void guessesColumns();
    void chosenContentWithoutHeader();
    void plansProducts_data();
    void plansProducts();
    void reportsMissingMaterials();
    void plansMaterials_data();
    void plansMaterials();
    void keepsEveryCharacter();
    void summaryTellsTheCounts();
};

void TestImportPlan::guessesColumns_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<bool>("merged"); // the product list's two header rows
    QTest::addColumn<ColumnMapping::Content>("content");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QList<int>>("columns");

    using C = ColumnMapping::Content;
    QTest::newRow("the export's own header")
        << Rows{productHeader, productRow("YJV", "1*2(铜)", "", "10", "2.20")} << false << C::Products << 0
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("an office's own names, a number column, a title above")
        << Rows{{"2026 年电缆价格表"},
                {"序号", "型 号", "导体成本", "绝缘（元）", "利润(%)", "出厂价"},
                {"1", "YJV", "1*2(铜)", "", "10", "2.2"}}
        << false << C::Products << 1 << QList<int>{1, 2, 3, -1, -1, -1, -1, -1, -1, 4, 5};
    QTest::newRow("two header rows under merged titles")
        << Rows{{"序号", "型号规格", "每 公 里 各 原 料 成 本 消 耗(元)", "", "", "", "", "", "", "", "利润率(%)", "单价(元)"},
                {"", "", "导体", "绝缘", "屏蔽", "绕包", "填充", "内衬", "铠装", "护套"},
                {"1", "YJV", "1*2(铜)"}}
        << true << C::Products << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("a price list")
        << Rows{{"类别", "材料名称", "价格"}, {"导体", "铜", "60"}} << false << C::Materials << 0
        << QList<int>{0, 1, 2};
    QTest::newRow("the price list's export")
        << Rows{ExchangeLayout::headers(ExchangeLayout::Table::Materials), {"导体", "铜", "60"}} << false
        << C::Materials << 0 << QList<int>{0, 1, 2};
    QTest::newRow("no header at all") << Rows{{"YJV", "1*2(铜)"}, {"VV", "1*3(铜)"}} << false << C::None
                                      << -1 << QList<int>{};
}

void TestImportPlan::guessesColumns() {
    QFETCH(Rows, rows);
    QFETCH(bool, merged);
    QFETCH(ColumnMapping::Content, content);
    QFETCH(int, headerRow);
    QFETCH(QList<int>, columns);
    auto table = tableOf(rows);
    if (merged) {
        table->addMerge({1, 1, 2, 1});   // 型号规格 over two rows
        table->addMerge({1, 2, 1, 9});   // the cost title over the eight kinds
        table->addMerge({1, 10, 2, 10}); // 利润率
        table->addMerge({1, 11, 2, 11}); // 单价
    }
    const ColumnMapping m = ColumnMapping::guess(*table);
    QCOMPARE(m.content, content);
    QCOMPARE(m.headerRow, headerRow);
    QCOMPARE(m.columns, columns);
}

void TestImportPlan::chosenContentWithoutHeader() {
    const auto table = tableOf({{"YJV", "1*2(铜)"}});
    const ColumnMapping m = ColumnMapping::guess(*table, ColumnMapping::Content::Products);
    QCOMPARE(m.headerRow, -1);
    QCOMPARE(m.columns, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(ColumnMapping::columnName(*table, -1, 27), QStringLiteral("AB"));
    QCOMPARE(ColumnMapping::columnName(*tableOf({productHeader}), 0, 1), QStringLiteral("B（导体）"));
}

void TestImportPlan::plansProducts_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("filePrices");
    QTest::addColumn<QStringList>("planned");
    QTest::addColumn<QStringList>("issues");

    // 2*60 + 0.5*20 = 130; with 15 %: 149.50.
    const QStringList good = productRow("YJV22", "2*60(铜)", "0.5*20(交联料)", "15");
    QTest::newRow("the unit price from the cost formulas")
        << Rows{productHeader, good} << QStringList{} << false << false
        << QStringList{"2 add 149.50"} << QStringList{};
    QTest::newRow("the file's price agrees (as a number, grouped or not)")
        << Rows{productHeader, productRow("A", "2*60(铜)", "0.5*20(交联料)", "15", "149.5"),
                productRow("B", "1000*1(铜)", "", "", "1,000.00")}
        << QStringList{} << false << false << QStringList{"2 add 149.50", "3 add 1,000.00"} << QStringList{};
    QTest::newRow("the file's price disagrees: the formulas' price, listed")
        << Rows{productHeader, productRow("A", "2*60(铜)", "0.5*20(交联料)", "15", "150")} << QStringList{}
        << false << false << QStringList{"2 add 149.50"} << QStringList{"2 单价不符 单价"};
    QTest::newRow("the file's price disagrees: the file's price when chosen")
        << Rows{productHeader, productRow("A", "2*60(铜)", "0.5*20(交联料)", "15", "￥150")} << QStringList{}
        << false << true << QStringList{"2 add 150.00"} << QStringList{"2 单价不符 单价"};
    QTest::newRow("no cost term: the file's price stands")
        << Rows{productHeader, productRow("A", "", "", "10", "1234.5"), productRow("B", "", "", "10", "")}
        << QStringList{} << false << false << QStringList{"2 add 1,234.50", "3 add "} << QStringList{};
    QTest::newRow("errors: an empty model, an unreadable cell, profit rates")
        << Rows{productHeader, productRow("", "2*60(铜)", "", "15"), productRow("B", "!#DIV/0!", "", "15"),
                productRow("C", "2*60(铜)", "", "15%"), productRow("D", "2*60(铜)", "", "1000"),
                productRow("E", "2*60(铜)", "", "-5")}
        << QStringList{} << false << false
        << QStringList{"2 error", "3 error", "4 error", "5 error", "6 error"}
        << QStringList{"2 错误 型号规格", "3 错误 导体", "4 错误 利润率", "5 错误 利润率", "6 错误 利润率"};
    QTest::newRow("duplicates inside the file, letter case aside; the first good row wins")
        << Rows{productHeader, productRow("yjv22", "!x", "", "15"), productRow("YJV22", "2*60(铜)", "", "10"),
                productRow(" yjv22 ", "2*60(铜)", "", "10"), productRow("Yjv22", "2*60(铜)", "", "10")}
        << QStringList{} << false << false << QStringList{"2 error", "3 add 132.00", "4 duplicate", "5 duplicate"}
        << QStringList{"2 错误 导体", "4 重复 型号规格", "5 重复 型号规格"};
    QTest::newRow("models the catalogue holds are skipped")
        << Rows{productHeader, productRow("yjv22", "2*60(铜)", "", "10"), productRow("VV", "2*60(铜)", "", "10")}
        << QStringList{"YJV22"} << false << false << QStringList{"2 skip", "3 add 132.00"}
        << QStringList{"2 已有 型号规格"};
    QTest::newRow("or replaced")
        << Rows{productHeader, productRow("yjv22", "2*60(铜)", "", "10")} << QStringList{"YJV22"} << true << false
        << QStringList{"2 replace 132.00"} << QStringList{"2 已有 型号规格"};
    QTest::newRow("a cell that is no cost term is imported, not priced, and remarked")
        << Rows{productHeader, productRow("A", "2*60(铜)", "交联料", "")} << QStringList{} << false << false
        << QStringList{"2 add 120.00"} << QStringList{"2 提示 绝缘"};
    QTest::newRow("rows without any mapped field are no data rows")
        << Rows{productHeader, {}, QStringList{"", "", "", "", "", "", "", "", "", "", "", "合计"}, good}
        << QStringList{} << false << false << QStringList{"4 add 149.50"} << QStringList{};
}

void TestImportPlan::plansProducts() {
    QFETCH(Rows, rows);
    QFETCH(QStringList, catalogue);
    QFETCH(bool, replace);
    QFETCH(bool, filePrices);
    QFETCH(QStringList, planned);
    QFETCH(QStringList, issues);
    CatalogueSnapshot snapshot;
    for (const QString& m : catalogue)
        snapshot.addModel(m);
    snapshot.addMaterial({"导体", "铜", "60"});
    snapshot.addMaterial({"绝缘", "交联料", "20"});
    const auto table = tableOf(rows);
    ImportOptions options;
    options.replaceExisting = replace;
    options.takeFilePrices = filePrices;
    const ImportPlan plan(table, ColumnMapping::guess(*table), options, snapshot);
    QCOMPARE(rowsOf(plan), planned);
    QCOMPARE(issuesOf(plan), issues);
    QCOMPARE(plan.counts().add + plan.counts().replace, qint64(plan.rowsToAdd().size() + plan.rowsToReplace().size()));
    QVERIFY(plan.missingMaterials().isEmpty());
}

void TestImportPlan::reportsMissingMaterials() {
    const auto materials = tableOf({{"类别", "分类", "单价"}, {"绝缘", "交联料", "20"}});
    CatalogueSnapshot snapshot;
    snapshot.addMaterial({"导体", "铜", "60"});
    const ImportPlan materialPlan(materials, ColumnMapping::guess(*materials), {}, snapshot);
    QCOMPARE(rowsOf(materialPlan), QStringList{"2 add"});

    const auto products = tableOf({productHeader,
                                   productRow("A", "2*61.5(铝)", "0.5*20(交联料)", "10"),
                                   productRow("B", "2*62(铝)", "1*3(绝缘)", "10"),
                                   productRow("C", "2*60(铜)", "1*-3(聚乙烯)", "10"),
                                   productRow("D", "2*61.5(铝)", "", "10"),
                                   productRow("", "2*9(银)", "", "10")});
    const ImportPlan plan(products, ColumnMapping::guess(*products), {}, snapshot, &materialPlan);
    // 铝 named three times with two prices; 交联料 comes with the file's price list; "绝缘"
    // under 绝缘 is a kind's placeholder; -3 is no price the list takes; the row without a
    // model is not imported, so its 银 is not wanted.
    QCOMPARE(plan.missingMaterials().size(), 1);
    const MissingMaterial& m = plan.missingMaterials().first();
    QCOMPARE(m.material, (MaterialRecord{"导体", "铝", "61.5"}));
    QCOMPARE(m.firstRow, qint64(2));
    QCOMPARE(m.rows, qint64(3));
    QVERIFY(m.pricesDiffer);
}

void TestImportPlan::plansMaterials_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("planned");
    QTest::addColumn<QStringList>("issues");

    const QStringList header{"类别", "分类", "单价"};
    QTest::newRow("new, the same price, another price skipped")
        << Rows{header, {"导体", "铝", "19.5"}, {"导体", "铜", "60.0"}, {"护套", "PVC", "9"}} << false
        << QStringList{"2 add", "3 same", "4 skip"} << QStringList{"4 已有 单价"};
    QTest::newRow("another price replaced") << Rows{header, {"护套", "PVC", "9"}} << true
                                            << QStringList{"2 replace"} << QStringList{"2 已有 单价"};
    QTest::newRow("errors and duplicates")
        << Rows{header, {"电缆", "铜", "1"}, {"导体", "", "1"}, {"导体", "铜(软)", "1"}, {"导体", "锡", "12元"},
                {"导体", "锡", "-1"}, {"!#N/A", "锡", "1"}, {"导体", "锡", "12"}, {"导体", "锡", "13"}}
        << false
        << QStringList{"2 error", "3 error", "4 error", "5 error", "6 error", "7 error", "8 add", "9 duplicate"}
        << QStringList{"2 错误 类别", "3 错误 分类", "4 错误 分类", "5 错误 单价", "6 错误 单价", "7 错误 类别",
                       "9 重复 分类"};
}

void TestImportPlan::plansMaterials() {
    QFETCH(Rows, rows);
    QFETCH(bool, replace);
    QFETCH(QStringList, planned);
    QFETCH(QStringList, issues);
    CatalogueSnapshot snapshot;
    snapshot.addMaterial({"导体", "铜", "60"});
    snapshot.addMaterial({"护套", "PVC", "8.5"});
    const auto table = tableOf(rows);
    ImportOptions options;
    options.replaceExisting = replace;
    const ImportPlan plan(table, ColumnMapping::guess(*table), options, snapshot);
    QCOMPARE(plan.table(), ExchangeLayout::Table::Materials);
    QCOMPARE(rowsOf(plan), planned);
    QCOMPARE(issuesOf(plan), issues);
}

void TestImportPlan::keepsEveryCharacter() {
    const QString model = QStringLiteral("X'); DROP TABLE 产品表;-- \"引号\" \\ %_");
    const auto table = tableOf({productHeader, productRow(model, "1*2(铜)", "", "0")});
    CatalogueSnapshot snapshot;
    snapshot.addMaterial({"导体", "铜", "2"});
    const ImportPlan plan(table, ColumnMapping::guess(*table), {}, snapshot);
    QCOMPARE(plan.action(0), RowAction::Add);
    QCOMPARE(plan.product(0).modelSpec, model);
    QCOMPARE(plan.storedValues(0).first(), model);
}

void TestImportPlan::summaryTellsTheCounts() {
    const auto table = tableOf({productHeader, productRow("A", "2*60(铜)", "", "10", "1"),
                                productRow("a", "2*60(铜)", "", "10"), productRow("", "2*60(铜)", "", "10"),
                                productRow("B", "2*60(铜)", "", "10")});
    CatalogueSnapshot snapshot;
    snapshot.addModel(QStringLiteral("B"));
    const ImportPlan plan(table, ColumnMapping::guess(*table), {}, snapshot);
    QCOMPARE(plan.summary(), QStringLiteral("产品：新增 1 个，跳过已有 1 个；文件内重复 1 行、有错误 1 行，未导入；"
                                            "单价与成本公式不符 1 行（按公式重新计算）。"));
}

QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
