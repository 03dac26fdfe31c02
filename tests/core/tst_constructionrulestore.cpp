// The construction rules as tables of the database: seeded when a database is made or
// upgraded, read into rules, edited a row or a table at a time, and refused where a field
// does not read.
#include "core/dataaccess/constructionrulestore.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/datareset.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/schema.h"
#include "core/dataaccess/stores.h"
#include "testenv.h"

#include <QFileInfo>
#include <QTest>

namespace {
// Each table as one text per row, to compare whole tables.
QStringList flat(const QList<RuleTable>& tables) {
    QStringList out;
    for (const RuleTable& t : tables) {
        out << t.name + QLatin1Char(':') + t.columns.join(QLatin1Char(','));
        for (const QStringList& row : t.rows)
            out << t.name + QLatin1Char('|') + row.join(QLatin1Char('|'));
    }
    return out;
}

// The message of the DbError that `work` throws, empty when it throws none.
template <typename Work>
QString refusal(Work work) {
    try {
        work();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}
} // namespace

class TestConstructionRuleStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }
    void newDatabaseHoldsTheStandardRules();
    void olderDatabaseIsUpgradedWithTheRules();
    void editedRowIsReadBack_data();
    void editedRowIsReadBack();
    void replacedTableIsReadBackInItsOrder();
    void unreadableFieldIsRefused_data();
    void unreadableFieldIsRefused();
    void resetKeepsTheRules();

private:
    std::unique_ptr<TestEnv> env;
};

void TestConstructionRuleStore::initTestCase() {
    // The "_decimal_comma" variant reads and writes every table under de_DE.
    if (const QString why = TestEnv::applyTestLocale(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestConstructionRuleStore::newDatabaseHoldsTheStandardRules() {
    DatabaseEngine& engine = env->engine();
    // Each table with exactly its columns.
    for (const auto& [table, columns] : Schema::ruleTables()) {
        QStringList found;
        engine.read(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {}, &found);
        QCOMPARE(found, columns);
        QVERIFY2(env->rowCount(table) > 0, qPrintable(table));
    }
    const ConstructionRules standard = ConstructionRules::standard();
    ConstructionRuleStore& store = env->stores().constructionRules;
    QCOMPARE(flat(ConstructionRuleStore::tablesOf(store.rules())),
             flat(ConstructionRuleStore::tablesOf(standard)));
    QCOMPARE(store.rules().conductors.size(), standard.conductors.size());
    // Numbers are stored as the text they are written as, not as floats.
    QCOMPARE(engine.read("SELECT 数值 FROM 系数表 WHERE 名称 = ?", {QStringLiteral("铜电阻率")})
                 ->text(0, 0),
             QStringLiteral("17.241"));
    QCOMPARE(engine.read("SELECT 系数 FROM 成缆系数表 WHERE 芯数 = '3'")->text(0, 0),
             QStringLiteral("2.16"));
    QCOMPARE(*store.rules().factor(ConstructionFactor::ResistivityCopper), 17.241);
}

void TestConstructionRuleStore::olderDatabaseIsUpgradedWithTheRules() {
    Stores& stores = env->stores();
    stores.materials.addMaterial({"导体", "铜", "68.5"});
    ProductRecord p;
    p.modelSpec = "YJV-3x4";
    p.formula(ComponentKind::Conductor) = "0.5*68.5(铜)";
    p.profitRate = "10";
    p.unitPrice = "37.68";
    stores.products.addProducts({p});
    DatabaseEngine& engine = env->engine();
    // The database as the version before the rules left it.
    for (const auto& [table, columns] : Schema::ruleTables())
        engine.execute(QStringLiteral("DROP TABLE %1").arg(table));
    if (TestEnv::onServer())
        engine.execute("UPDATE 数据库版本 SET 版本 = 4");
    else
        engine.execute("PRAGMA user_version = 3");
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
        QVERIFY2(copy.contains("before-upgrade-v3"), qPrintable(copy));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(DatabaseEngine::isProgramDatabase(engine.target()));
    }
    QCOMPARE(flat(ConstructionRuleStore::tablesOf(env->stores().constructionRules.rules())),
             flat(ConstructionRuleStore::tablesOf(ConstructionRules::standard())));
    // The catalogue as it was.
    QCOMPARE(env->stores().materials.findMaterial("导体", "铜")->price, QString("68.5"));
    const auto product = env->stores().products.findProduct("YJV-3x4");
    QVERIFY(product);
    QCOMPARE(product->formula(ComponentKind::Conductor), QString("0.5*68.5(铜)"));
    QCOMPARE(product->unitPrice, QString("37.68"));

    // An edited table stays as it is at the next opening: the seed is for new tables only.
    env->stores().constructionRules.replaceTable("成缆系数表", {{"3", "2.2"}});
    env->reopenDatabase();
    QCOMPARE(env->rowCount("成缆系数表"), 1);
    QCOMPARE(env->stores().constructionRules.rules().layUpFactor(3), std::optional<double>(2.2));
}

void TestConstructionRuleStore::editedRowIsReadBack_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("found"); // what the rules answer after the edit

    QTest::newRow("density") << "材料密度表" << QStringList{"铜", "8.9"} << "8.9";
    QTest::newRow("insulation thickness")
        << "绝缘厚度表" << QStringList{"交联聚乙烯", "0.6/1kV", "1.5", "0.8"} << "0.8";
    QTest::newRow("step") << "厚度阶梯表" << QStringList{"内衬层", "25", "1.1"} << "1.1";
    QTest::newRow("factor") << "系数表" << QStringList{"成缆绞入系数", "1.02"} << "1.02";
    QTest::newRow("default material")
        << "默认材料表" << QStringList{"导体", "Cu", "无氧铜"} << "无氧铜";
    QTest::newRow("conductor")
        << "导体规格表" << QStringList{"2", "铜", "1.5", "7", "12.2"} << "12.2";
}

void TestConstructionRuleStore::editedRowIsReadBack() {
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    QFETCH(QString, found);
    ConstructionRuleStore& store = env->stores().constructionRules;
    // The row of the same key as the edit.
    const RuleTable before = store.table(table);
    int row = 0;
    for (int i = 0; i < before.rows.size() && row == 0; ++i)
        if (before.rows[i].first() == fields.first() &&
            (table == "系数表" || table == "材料密度表" || before.rows[i].value(1) == fields.value(1)) &&
            (table != "绝缘厚度表" && table != "导体规格表" || before.rows[i].value(2) == fields.value(2)))
            row = i + 1;
    QVERIFY2(row > 0, "the seeded tables hold the row");
    QVERIFY(store.updateRow(table, row, fields));
    QCOMPARE(store.table(table).rows.at(row - 1), fields);
    QCOMPARE(store.table(table).rows.size(), before.rows.size());

    const ConstructionRules rules = env->stores().constructionRules.rules();
    QString answer;
    if (table == "材料密度表")
        answer = constructionNumberText(*rules.density("铜"));
    else if (table == "绝缘厚度表")
        answer = constructionNumberText(*rules.insulationThickness("交联聚乙烯", "0.6/1kV", 1.5));
    else if (table == "厚度阶梯表")
        answer = constructionNumberText(*rules.stepThickness(StepLayer::InnerCovering, 20));
    else if (table == "系数表")
        answer = constructionNumberText(*rules.factor(ConstructionFactor::CablingLayIn));
    else if (table == "默认材料表")
        answer = *rules.defaultMaterial(ComponentKind::Conductor, "Cu");
    else if (table == "导体规格表")
        answer = constructionNumberText(rules.conductor(2, ConductorMetal::Copper, 1.5)->maxResistance);
    QCOMPARE(answer, found);

    // A row that is not there is told, and nothing is written.
    QVERIFY(!store.updateRow(table, before.rows.size() + 1, fields));
    QCOMPARE(store.table(table).rows.size(), before.rows.size());
}

void TestConstructionRuleStore::replacedTableIsReadBackInItsOrder() {
    ConstructionRuleStore& store = env->stores().constructionRules;
    const QList<QStringList> rows{{"钢丝铠装", "0", "3.5"}, {"内衬层", "30", "1.25"},
                                  {"内衬层", "0", "2.5"}};
    store.replaceTable("厚度阶梯表", rows);
    QCOMPARE(store.table("厚度阶梯表").rows, rows);
    const ConstructionRules rules = store.rules();
    QCOMPARE(rules.steps.size(), 3);
    QCOMPARE(rules.stepThickness(StepLayer::InnerCovering, 30), std::optional<double>(1.25));
    QCOMPARE(rules.stepThickness(StepLayer::InnerCovering, 31), std::optional<double>(2.5));
    QCOMPARE(rules.stepThickness(StepLayer::ArmourTape, 20), std::nullopt);
    // An emptied table stays empty: its rows are never guessed back.
    store.replaceTable("护套规则表", {});
    QCOMPARE(store.rules().sheathRule("0.6/1kV"), std::nullopt);
    // A table the rules do not have is refused by name, before any SQL.
    QCOMPARE(refusal([&] { store.replaceTable("产品表", {}); }),
             QStringLiteral("“产品表”不是构造规则的表。"));
    QVERIFY(env->rowCount("产品表") == 0);
}

void TestConstructionRuleStore::unreadableFieldIsRefused_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message"); // for the row written as the table's 2nd

    const QString density = "材料密度表";
    auto notNumber = [](const QString& table, const QString& column, const QString& text) {
        return QStringLiteral("构造规则“%1”第2行的“%2”不是数字：“%3”。").arg(table, column, text);
    };
    QTest::newRow("decimal comma") << density << QStringList{"铜", "8,89"}
                                   << notNumber(density, "密度", "8,89");
    QTest::newRow("unit") << density << QStringList{"铜", "8.89g"} << notNumber(density, "密度", "8.89g");
    QTest::newRow("sign") << density << QStringList{"铜", "-8.89"} << notNumber(density, "密度", "-8.89");
    QTest::newRow("exponent") << density << QStringList{"铜", "1e3"} << notNumber(density, "密度", "1e3");
    QTest::newRow("blanks") << density << QStringList{"铜", " 8.89"} << notNumber(density, "密度", " 8.89");
    QTest::newRow("full-width digits")
        << density << QStringList{"铜", "８.89"} << notNumber(density, "密度", "８.89");
    QTest::newRow("empty") << density << QStringList{"铜", ""} << notNumber(density, "密度", "");
    QTest::newRow("two points") << "系数表" << QStringList{"铜电阻率", "17.2.41"}
                                << notNumber("系数表", "数值", "17.2.41");
    QTest::newRow("too large for the program's numbers")
        << "系数表" << QStringList{"铜电阻率", "1" + QString(60, '0')}
        << notNumber("系数表", "数值", "1" + QString(60, '0'));
    QTest::newRow("cores with a point")
        << "成缆系数表" << QStringList{"3.0", "2.16"}
        << QStringLiteral("构造规则“成缆系数表”第2行的“芯数”不是整数：“3.0”。");
    QTest::newRow("class not in the standard")
        << "导体规格表" << QStringList{"3", "铜", "1.5", "7", "12.1"}
        << QStringLiteral("构造规则“导体规格表”第2行的“结构”应为1、2、5之一：“3”。");
    QTest::newRow("unknown layer")
        << "厚度阶梯表" << QStringList{"铠装", "25", "1.0"}
        << QStringLiteral("构造规则“厚度阶梯表”第2行的“层”应为内衬层、钢带铠装、钢丝铠装之一：“铠装”。");
    QTest::newRow("material with blanks")
        << density << QStringList{"铜 ", "8.89"}
        << QStringLiteral("构造规则“材料密度表”第2行的“材料”前后有空格：“铜 ”。");
}

void TestConstructionRuleStore::unreadableFieldIsRefused() {
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    ConstructionRuleStore& store = env->stores().constructionRules;
    const RuleTable before = store.table(table);
    QVERIFY(before.rows.size() >= 2);

    // An edit of the row is refused with the message, nothing written.
    QCOMPARE(refusal([&] { store.updateRow(table, 2, fields); }), message);
    // A table with the row is refused whole.
    QList<QStringList> rows = before.rows;
    rows[1] = fields;
    QCOMPARE(refusal([&] { store.replaceTable(table, rows); }), message);
    QCOMPARE(store.table(table).rows, before.rows);

    // A row written past the store (by hand, another program) is refused when the rules
    // are read, with the same message.
    QStringList sets;
    for (const QString& column : before.columns)
        sets << column + " = ?";
    QVariantList values;
    for (const QString& field : fields)
        values << field;
    env->engine().execute(QStringLiteral("UPDATE %1 SET %2 WHERE 序号 = 2").arg(table, sets.join(", ")),
                          values);
    QCOMPARE(refusal([&] { store.rules(); }), message);
}

void TestConstructionRuleStore::resetKeepsTheRules() {
    Stores& stores = env->stores();
    stores.materials.addMaterial({"导体", "铜", "68.5"});
    QVERIFY(stores.constructionRules.updateRow("材料密度表", 1, {"铜", "8.9"}));
    const RuleTable before = stores.constructionRules.table("材料密度表");
    DataReset(env->engine()).ResetAllData(false);
    QCOMPARE(env->rowCount("类别表"), 0);
    QCOMPARE(stores.constructionRules.table("材料密度表").rows, before.rows);
    QCOMPARE(stores.constructionRules.rules().density("铜"), std::optional<double>(8.9));
}

QTEST_GUILESS_MAIN(TestConstructionRuleStore)
#include "tst_constructionrulestore.moc"
