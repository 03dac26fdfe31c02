#include "core/dataaccess/constructionrulestore.h"

#include "core/componentkind.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/costformula.h"
#include "core/pricechange.h"


namespace {
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

QString number(double value) {
    return constructionNumberText(value, 6);
}

QString number(int value) {
    return QString::number(value);
}

// Reads the fields of one row; the first field that does not read is remembered with its
// table, row and column, and every later read of the row gives a harmless value.
class RowReader {
public:
    // `number` is the row's number in messages (its 序号).
    RowReader(const RuleTable& table, int row, int number)
        : m_table(table), m_row(row), m_number(number) {}

    // A plain decimal, read as the price list reads its prices.
    double decimal(int column) {
        const QString& text = field(column);
        if (const auto value = PriceChange::readMaterialPrice(text))
            return *value;
        refuse(column, QStringLiteral("不是数字"));
        return 0;
    }
    // A whole number without a point.
    int whole(int column) {
        const QString& text = field(column);
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 0 || !isPlainDecimal(text) || text.contains(QLatin1Char('.')))
            refuse(column, QStringLiteral("不是整数"));
        return ok ? value : 0;
    }
    QString text(int column) {
        const QString& value = field(column);
        if (value.trimmed() != value)
            refuse(column, QStringLiteral("前后有空格"));
        return value;
    }
    // One of `names`: answers its index.
    int oneOf(int column, const QStringList& names) {
        const int index = names.indexOf(field(column));
        if (index < 0)
            refuse(column, QStringLiteral("应为%1之一").arg(names.join(QStringLiteral("、"))));
        return index < 0 ? 0 : index;
    }
    const QString& why() const { return m_why; }

private:
    const QString& field(int column) {
        static const QString none;
        const QStringList& row = m_table.rows.at(m_row);
        if (column >= row.size()) {
            if (m_why.isEmpty())
                m_why = QStringLiteral("构造规则“%1”第%2行缺少“%3”。")
                            .arg(m_table.name, QString::number(m_number), m_table.columns.value(column));
            return none;
        }
        return row.at(column);
    }
    void refuse(int column, const QString& what) {
        if (m_why.isEmpty())
            m_why = QStringLiteral("构造规则“%1”第%2行的“%3”%4：“%5”。")
                        .arg(m_table.name, QString::number(m_number), m_table.columns.value(column),
                             what, m_table.rows.at(m_row).value(column));
    }

    const RuleTable& m_table;
    int m_row;
    int m_number;
    QString m_why;
};

const QList<ConductorForm> AllForms{ConductorForm::Solid, ConductorForm::Stranded,
                                    ConductorForm::Compacted, ConductorForm::Flexible};
const QList<StepLayer> AllStepLayers{StepLayer::InnerCovering, StepLayer::ArmourTape,
                                     StepLayer::ArmourWire};

QStringList formNames() {
    QStringList names;
    for (ConductorForm form : AllForms)
        names << conductorFormName(form);
    return names;
}

QStringList stepLayerNames() {
    QStringList names;
    for (StepLayer layer : AllStepLayers)
        names << ConstructionRuleStore::stepLayerName(layer);
    return names;
}

QStringList kindNames() {
    QStringList names;
    for (ComponentKind kind : AllComponentKinds)
        names << componentKindName(kind);
    return names;
}

// Reads every row of one table into the rules; the message of the first field that does
// not read. The rows are numbered from `firstNumber` in messages.
QString readTable(const RuleTable& table, ConstructionRules& r, int firstNumber = 1) {
    const QString& n = table.name;
    for (int i = 0; i < table.rows.size(); ++i) {
        RowReader f(table, i, firstNumber + i);
        if (n == s(u"导体规格表")) {
            ConductorRow row;
            const int cls = f.oneOf(0, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
            row.conductorClass = QList<int>{1, 2, 5}.at(cls);
            row.metal = f.oneOf(1, {conductorMetalName(ConductorMetal::Copper),
                                    conductorMetalName(ConductorMetal::Aluminium)}) == 0
                            ? ConductorMetal::Copper
                            : ConductorMetal::Aluminium;
            row.section = f.decimal(2);
            row.minWires = f.whole(3);
            row.maxResistance = f.decimal(4);
            r.conductors << row;
        } else if (n == s(u"导体结构表")) {
            ConductorFormRow row;
            row.form = AllForms.at(f.oneOf(0, formNames()));
            row.fillFactor = f.decimal(1);
            row.massFactor = f.decimal(2);
            r.conductorForms << row;
        } else if (n == s(u"假想直径表")) {
            r.fictitiousDiameters << FictitiousDiameterRow{f.decimal(0), f.decimal(1)};
        } else if (n == s(u"绝缘厚度表")) {
            InsulationRow row;
            row.material = f.text(0);
            row.voltage = f.text(1);
            row.section = f.decimal(2);
            row.thickness = f.decimal(3);
            r.insulation << row;
        } else if (n == s(u"成缆系数表")) {
            LayUpRow row;
            row.cores = f.whole(0);
            row.factor = f.decimal(1);
            r.layUp << row;
        } else if (n == s(u"厚度阶梯表")) {
            StepRow row;
            row.layer = AllStepLayers.at(f.oneOf(0, stepLayerNames()));
            row.upTo = f.decimal(1);
            row.thickness = f.decimal(2);
            r.steps << row;
        } else if (n == s(u"护套规则表")) {
            SheathRuleRow row;
            row.voltage = f.text(0);
            row.factor = f.decimal(1);
            row.constant = f.decimal(2);
            row.minSingleCore = f.decimal(3);
            row.minMultiCore = f.decimal(4);
            r.sheaths << row;
        } else if (n == s(u"材料密度表")) {
            MaterialRow row;
            row.name = f.text(0);
            row.density = f.decimal(1);
            r.materials << row;
        } else if (n == s(u"默认材料表")) {
            DefaultMaterialRow row;
            row.kind = componentKindAt(f.oneOf(0, kindNames()));
            row.code = f.text(1);
            row.material = f.text(2);
            r.defaults << row;
        } else if (n == s(u"系数表")) {
            FactorRow row;
            row.name = f.text(0);
            row.value = f.decimal(1);
            r.factors << row;
        } else {
            return QStringLiteral("“%1”不是构造规则的表。").arg(n);
        }
        if (!f.why().isEmpty())
            return f.why();
    }
    return {};
}

int tableIndex(const QString& name) {
    const QList<RuleTable> tables = ConstructionRuleStore::emptyTables();
    for (int i = 0; i < tables.size(); ++i)
        if (tables[i].name == name)
            return i;
    throw DbError(DbError::Kind::Constraint, QStringLiteral("“%1”不是构造规则的表。").arg(name));
}

QString columnList(const RuleTable& table) {
    return table.columns.join(QStringLiteral(", "));
}
} // namespace

QString ConstructionRuleStore::stepLayerName(StepLayer layer) {
    switch (layer) {
    case StepLayer::InnerCovering: return QStringLiteral("内衬层");
    case StepLayer::ArmourTape: return QStringLiteral("钢带铠装");
    case StepLayer::ArmourWire: return QStringLiteral("钢丝铠装");
    }
    return {};
}

QList<RuleTable> ConstructionRuleStore::emptyTables() {
    auto t = [](const char16_t* name, std::initializer_list<const char16_t*> columns) {
        RuleTable table{s(name), {}, {}};
        for (const char16_t* c : columns)
            table.columns << s(c);
        return table;
    };
    return {
        t(u"导体规格表", {u"结构", u"金属", u"标称截面", u"最少根数", u"最大电阻"}),
        t(u"导体结构表", {u"结构", u"填充系数", u"质量系数"}),
        t(u"假想直径表", {u"标称截面", u"假想直径"}),
        t(u"绝缘厚度表", {u"材料", u"额定电压", u"标称截面", u"厚度"}),
        t(u"成缆系数表", {u"芯数", u"系数"}),
        t(u"厚度阶梯表", {u"层", u"假想直径上限", u"厚度"}),
        t(u"护套规则表", {u"额定电压", u"系数", u"常数", u"单芯最小", u"多芯最小"}),
        t(u"材料密度表", {u"材料", u"密度"}),
        t(u"默认材料表", {u"层", u"代号", u"材料"}),
        t(u"系数表", {u"名称", u"数值"}),
    };
}

QList<RuleTable> ConstructionRuleStore::tablesOf(const ConstructionRules& r) {
    QList<RuleTable> tables = emptyTables();
    for (const ConductorRow& c : r.conductors)
        tables[0].rows << QStringList{number(c.conductorClass), conductorMetalName(c.metal),
                                      number(c.section), number(c.minWires), number(c.maxResistance)};
    for (const ConductorFormRow& c : r.conductorForms)
        tables[1].rows << QStringList{conductorFormName(c.form), number(c.fillFactor),
                                      number(c.massFactor)};
    for (const FictitiousDiameterRow& c : r.fictitiousDiameters)
        tables[2].rows << QStringList{number(c.section), number(c.diameter)};
    for (const InsulationRow& c : r.insulation)
        tables[3].rows << QStringList{c.material, c.voltage, number(c.section), number(c.thickness)};
    for (const LayUpRow& c : r.layUp)
        tables[4].rows << QStringList{number(c.cores), number(c.factor)};
    for (const StepRow& c : r.steps)
        tables[5].rows << QStringList{stepLayerName(c.layer), number(c.upTo), number(c.thickness)};
    for (const SheathRuleRow& c : r.sheaths)
        tables[6].rows << QStringList{c.voltage, number(c.factor), number(c.constant),
                                      number(c.minSingleCore), number(c.minMultiCore)};
    for (const MaterialRow& c : r.materials)
        tables[7].rows << QStringList{c.name, number(c.density)};
    for (const DefaultMaterialRow& c : r.defaults)
        tables[8].rows << QStringList{componentKindName(c.kind), c.code, c.material};
    for (const FactorRow& c : r.factors)
        tables[9].rows << QStringList{c.name, number(c.value)};
    return tables;
}

std::optional<ConstructionRules> ConstructionRuleStore::rulesOf(const QList<RuleTable>& tables,
                                                                 QString* why) {
    ConstructionRules rules;
    for (const RuleTable& table : tables) {
        const QString message = readTable(table, rules);
        if (!message.isEmpty()) {
            if (why)
                *why = message;
            return std::nullopt;
        }
    }
    return rules;
}

void ConstructionRuleStore::writeRows(DatabaseEngine& engine, const RuleTable& table) {
    QString marks = QStringLiteral("?");
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        marks += QStringLiteral(", ?");
    // The table and column names come from emptyTables(), never from a user.
    const QString sql = QStringLiteral("INSERT INTO %1 (序号, %2) VALUES (%3)")
                            .arg(table.name, columnList(table), marks);
    engine.executeMany(sql, size_t(table.rows.size()), [&](size_t row, QVariantList& values) {
        values.clear();
        values << qint64(row + 1);
        for (const QString& field : table.rows.at(qsizetype(row)))
            values << field;
    });
}

void ConstructionRuleStore::seed(DatabaseEngine& engine, const ConstructionRules& rules) {
    for (const RuleTable& table : tablesOf(rules))
        if (engine.read(QStringLiteral("SELECT count(*) FROM %1").arg(table.name))->text(0, 0).toInt() == 0)
            writeRows(engine, table);
}

RuleTable ConstructionRuleStore::table(const QString& name) {
    RuleTable table = emptyTables().at(tableIndex(name));
    const auto rows = m_engine.read(QStringLiteral("SELECT %1 FROM %2 ORDER BY 序号")
                                        .arg(columnList(table), table.name));
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < table.columns.size(); ++c)
            fields << rows->text(r, c);
        table.rows << fields;
    }
    return table;
}

ConstructionRules ConstructionRuleStore::rules() {
    QList<RuleTable> tables;
    for (const RuleTable& empty : emptyTables())
        tables << table(empty.name);
    QString why;
    const auto rules = rulesOf(tables, &why);
    if (!rules)
        throw DbError(DbError::Kind::Constraint, why);
    return *rules;
}

void ConstructionRuleStore::replaceTable(const QString& name, const QList<QStringList>& rows) {
    RuleTable table = emptyTables().at(tableIndex(name));
    for (const QStringList& row : rows)
        if (row.size() != table.columns.size())
            throw DbError(DbError::Kind::Constraint,
                          QStringLiteral("构造规则“%1”的一行应有%2项。")
                              .arg(name, QString::number(table.columns.size())));
    table.rows = rows;
    ConstructionRules scratch;
    if (const QString why = readTable(table, scratch); !why.isEmpty())
        throw DbError(DbError::Kind::Constraint, why);
    m_engine.begin();
    try {
        m_engine.execute(QStringLiteral("DELETE FROM %1").arg(name));
        writeRows(m_engine, table);
        m_engine.commit();
    } catch (...) {
        m_engine.rollback();
        throw;
    }
}

bool ConstructionRuleStore::updateRow(const QString& name, int row, const QStringList& fields) {
    RuleTable table = emptyTables().at(tableIndex(name));
    if (fields.size() != table.columns.size())
        throw DbError(DbError::Kind::Constraint,
                      QStringLiteral("构造规则“%1”的一行应有%2项。")
                          .arg(name, QString::number(table.columns.size())));
    table.rows = {fields};
    ConstructionRules scratch;
    if (const QString why = readTable(table, scratch, row); !why.isEmpty())
        throw DbError(DbError::Kind::Constraint, why);
    QStringList sets;
    for (const QString& column : table.columns)
        sets << column + QStringLiteral(" = ?");
    QVariantList values;
    for (const QString& field : fields)
        values << field;
    values << row;
    return m_engine.execute(QStringLiteral("UPDATE %1 SET %2 WHERE 序号 = ?")
                                .arg(name, sets.join(QStringLiteral(", "))),
                            values) > 0;
}
