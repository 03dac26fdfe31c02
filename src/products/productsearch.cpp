#include "products/productsearch.h"

#include "core/records.h"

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

ProductQuery ProductSearch::Build(const QString& boxText, const QString& columnEntry, bool exact) {
    if (ListsAll(boxText))
        return {};
    return {ColumnOf(columnEntry), Keyword(boxText), exact};
}
