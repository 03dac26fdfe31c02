#pragma once

#include "core/construction/constructionrules.h"

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseEngine;

// One rule table as the database holds it: every field a text, numbers exactly as written
// (like the price list's 单价), the rows in the order of their 序号 (1, 2, ...).
struct RuleTable {
    QString name;
    QStringList columns;   // without 序号
    QList<QStringList> rows;
};

// The construction rules in the database: one table per list of ConstructionRules
//   导体规格表 (结构 = the IEC 60228 class 1, 2 or 5, 金属 铜/铝, 标称截面, 最少根数, 最大电阻)
//   导体结构表 (结构 = conductorFormName(), 填充系数, 质量系数)
//   假想直径表 (标称截面, 假想直径)
//   绝缘厚度表 (材料, 额定电压, 标称截面, 厚度)
//   成缆系数表 (芯数, 系数)
//   厚度阶梯表 (层 = 内衬层/钢带铠装/钢丝铠装, 假想直径上限, 厚度)
//   护套规则表 (额定电压, 系数, 常数, 单芯最小, 多芯最小)
//   材料密度表 (材料, 密度)
//   默认材料表 (层 = componentKindName(), 代号, 材料)
//   系数表     (名称, 数值)
// each with a first column 序号 that keeps the rows' order. A new or upgraded database gets
// them seeded from ConstructionRules::standard().
class ConstructionRuleStore {
public:
    explicit ConstructionRuleStore(DatabaseEngine& engine) : m_engine(engine) {}

    // All tables read into rules. A field that does not read (a number that is not a plain
    // decimal, a whole number with a point, a name the program does not know) is refused
    // with DbError (Constraint) naming the table, the row and the column.
    ConstructionRules rules();
    // One table as stored; DbError for a name that is not a rule table.
    RuleTable table(const QString& name);
    // Puts `rows` in place of the table's rows, in one transaction; rows that do not read
    // are refused before anything is written (DbError, Constraint).
    void replaceTable(const QString& name, const QList<QStringList>& rows);
    // Writes the fields of the row `row` (its 序号); false when there is no such row.
    bool updateRow(const QString& name, int row, const QStringList& fields);

    // The tables' names and columns (without 序号), in order.
    static QList<RuleTable> emptyTables();
    // The rules as text tables, numbers in their shortest form.
    static QList<RuleTable> tablesOf(const ConstructionRules& rules);
    // The rules of text tables (all of emptyTables(), in any order); the message of the first
    // field that does not read in `why` and nothing else when one does not.
    static std::optional<ConstructionRules> rulesOf(const QList<RuleTable>& tables, QString* why);
    // Writes tablesOf(rules) into those of the tables that are empty, inside the caller's
    // transaction.
    static void seed(DatabaseEngine& engine, const ConstructionRules& rules);

    // The names of the step layers, as 厚度阶梯表 writes them.
    static QString stepLayerName(StepLayer layer);

private:
    static void writeRows(DatabaseEngine& engine, const RuleTable& table);

    DatabaseEngine& m_engine;
};
