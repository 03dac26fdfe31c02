#include "products/productsearch.h"

#include "core/records.h"

QString ProductSearch::placeholder() {
    return QStringLiteral("请输入关键字");
}

const QStringList& ProductSearch::columnEntries() {
    static const QStringList entries = [] {
        QStringList list{QStringLiteral("搜索类别")};
        list << productColumnNames();
        return list;
    }();
    return entries;
}

QString ProductSearch::columnOf(const QString& entry) {
    const QStringList& columns = productColumnNames();
    const int i = columns.indexOf(entry);
    return i > 0 ? columns.at(i) : columns.first();
}

QString ProductSearch::keyword(const QString& boxText) {
    QString keyword = boxText;
    keyword.remove(QLatin1Char('\''));
    keyword.remove(QChar(0xFF3B)); // ［
    keyword.remove(QLatin1Char('['));
    return keyword;
}

bool ProductSearch::listsAll(const QString& boxText) {
    return boxText.trimmed().isEmpty() || boxText == placeholder();
}

ProductQuery ProductSearch::build(const QString& boxText, const QString& columnEntry, bool exact) {
    if (listsAll(boxText))
        return {};
    return {columnOf(columnEntry), keyword(boxText), exact};
}
