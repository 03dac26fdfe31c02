#include "core/records.h"

const QStringList& productColumnNames() {
    static const QStringList names = [] {
        QStringList n{QStringLiteral("型号规格")};
        for (ComponentKind kind : AllComponentKinds)
            n << componentKindName(kind);
        n << QStringLiteral("利润率") << QStringLiteral("单价");
        return n;
    }();
    return names;
}

QStringList ProductRecord::columnValues() const {
    QStringList values{modelSpec};
    for (const QString& f : formulas)
        values << f;
    values << profitRate << unitPrice;
    return values;
}

ProductRecord ProductRecord::fromColumnValues(const QStringList& values) {
    ProductRecord p;
    p.modelSpec = values.value(0);
    for (int i = 0; i < ComponentKindCount; ++i)
        p.formulas[i] = values.value(1 + i);
    p.profitRate = values.value(9);
    p.unitPrice = values.value(10);
    return p;
}

QString quoteLiteral(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

QString productValuesText(const ProductRecord& product) {
    QString text;
    const QStringList values = product.columnValues();
    for (int i = 0; i < values.size(); ++i) {
        if (i == 9 && values[i].isEmpty())
            text += QStringLiteral("0,");
        else
            text += QLatin1Char('\'') + quoteLiteral(values[i]) + QStringLiteral("',");
    }
    return text;
}

std::optional<ProductRecord> parseProductValuesText(const QString& text) {
    QStringList values;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        QString value;
        if (text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                return std::nullopt;
        } else {
            // A bare value: only the number 0 of an empty profit rate is written this way.
            const int comma = text.indexOf(QLatin1Char(','), i);
            value = text.mid(i, comma < 0 ? -1 : comma - i).trimmed();
            if (value != QLatin1String("0"))
                return std::nullopt;
            i = comma < 0 ? n : comma;
        }
        if (i >= n || text[i] != QLatin1Char(','))
            return std::nullopt;
        ++i;
        values << value;
    }
    if (values.size() != 11)
        return std::nullopt;
    return ProductRecord::fromColumnValues(values);
}

QStringList productValuesArray(const ProductRecord& product) {
    QStringList values{QString()};
    values << product.columnValues();
    if (values[10].isEmpty())
        values[10] = QStringLiteral("0");
    return values;
}

std::optional<ProductRecord> productFromValuesArray(const QStringList& values) {
    if (values.size() != 12)
        return std::nullopt;
    return ProductRecord::fromColumnValues(values.mid(1));
}
