#include "core/exchange/exchangelayout.h"

#include "core/componentkind.h"

#include <QRegularExpression>

namespace ExchangeLayout {

int fieldCount(Table table) {
    return table == Table::Products ? ProductFieldCount : MaterialFieldCount;
}

QStringList headers(Table table) {
    if (table == Table::Materials)
        return {QStringLiteral("类别"), QStringLiteral("分类"), QStringLiteral("单价")};
    QStringList h{QStringLiteral("型号规格")};
    for (ComponentKind kind : AllComponentKinds)
        h << componentKindName(kind);
    h << QStringLiteral("利润率(%)") << QStringLiteral("单价(元)");
    return h;
}

QString fieldName(Table table, int field) {
    if (table == Table::Materials)
        return headers(table).value(field);
    if (field == ProfitField)
        return QStringLiteral("利润率");
    if (field == UnitPriceField)
        return QStringLiteral("单价");
    return headers(table).value(field);
}

QString tableName(Table table) {
    return table == Table::Products ? QStringLiteral("产品") : QStringLiteral("原辅材料价格");
}

namespace {
QString normalized(const QString& header) {
    static const QRegularExpression bracketed(
        QStringLiteral("[(（\\[【][^)）\\]】]*[)）\\]】]"));
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QString t = header;
    t.remove(bracketed);
    t.remove(blanks);
    while (t.endsWith(QLatin1Char(':')) || t.endsWith(QChar(0xFF1A)))
        t.chop(1);
    return t.toLower();
}
} // namespace

int fieldOfHeader(Table table, const QString& header) {
    const QString t = normalized(header);
    if (t.isEmpty())
        return -1;
    auto isOneOf = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names)
            if (t == QStringView(n))
                return true;
        return false;
    };
    if (table == Table::Materials) {
        if (isOneOf({u"类别", u"类型", u"种类", u"材料类别", u"成本类别", u"kind", u"category"}))
            return KindField;
        if (isOneOf({u"分类", u"名称", u"材料", u"材料名称", u"分类名称", u"品名", u"原料",
                     u"原辅材料", u"name", u"material"}))
            return NameField;
        if (isOneOf({u"单价", u"价格", u"当前价格", u"现价", u"材料单价", u"price"}))
            return PriceField;
        return -1;
    }
    if (isOneOf({u"型号规格", u"型号", u"规格型号", u"规格", u"产品型号", u"型号及规格", u"产品规格",
                 u"model"}))
        return ModelField;
    for (ComponentKind kind : AllComponentKinds) {
        const QString name = componentKindName(kind);
        if (t == name || t == name + QStringLiteral("成本") || t == name + QStringLiteral("材料") ||
            t == name + QStringLiteral("费用"))
            return FirstKindField + int(kind);
    }
    if (isOneOf({u"利润率", u"利润", u"利润率%", u"利润%", u"profit"}))
        return ProfitField;
    if (isOneOf({u"单价", u"价格", u"售价", u"出厂价", u"出厂单价", u"产品单价", u"报价", u"price"}))
        return UnitPriceField;
    return -1;
}

} // namespace ExchangeLayout
