#include "products/productsearch.h"

#include "core/records.h"

namespace {
const QString kSelectAll = QStringLiteral("select * from 产品表");

// Characters that LIKE would read as wildcards are matched as themselves.
QString likeLiteral(const QString& keyword) {
    QString out;
    out.reserve(keyword.size() + 2);
    for (QChar ch : keyword) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}
} // namespace

QString ProductSearch::Placeholder() {
    return QStringLiteral("请输入关键字");
}

const QStringList& ProductSearch::ColumnEntries() {
    static const QStringList entries = [] {
        QStringList list{QStringLiteral("搜索类别")};
        list << ProductColumnNames();
        return list;
    }();
    return entries;
}

QString ProductSearch::ColumnOf(const QString& entry) {
    const QStringList& columns = ProductColumnNames();
    const int i = columns.indexOf(entry);
    return i > 0 ? columns.at(i) : columns.first();
}

QString ProductSearch::Keyword(const QString& boxText) {
    QString keyword = boxText;
    keyword.remove(QLatin1Char('\''));
    keyword.remove(QChar(0xFF3B)); // ［
    keyword.remove(QLatin1Char('['));
    return keyword;
}

bool ProductSearch::ListsAll(const QString& boxText) {
    return boxText.trimmed().isEmpty() || boxText == Placeholder();
}

ProductSearch::Query ProductSearch::Build(const QString& boxText, const QString& columnEntry,
                                          bool exact) {
    if (ListsAll(boxText))
        return {kSelectAll, {}};
    const QString keyword = Keyword(boxText);
    const QString column = ColumnOf(columnEntry);
    if (exact)
        return {kSelectAll + QStringLiteral(" where ") + column + QStringLiteral(" = ?"),
                {keyword}};
    return {kSelectAll + QStringLiteral(" where ") + column + QStringLiteral(" like ? escape '\\'"),
            {QLatin1Char('%') + likeLiteral(keyword) + QLatin1Char('%')}};
}
