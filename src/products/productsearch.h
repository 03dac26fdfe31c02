#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// ProductSearch turns the product list's search bar into a query of the product table:
// the keyword box, the chosen entry of the column list and the exact/part option. The
// keyword reaches the database only as a bound value, and the column only from the
// fixed list of the product table's columns, so nothing typed can change the statement.
// A part search matches the keyword literally: "%" and "_" in it are plain characters.
class ProductSearch {
public:
    struct Query {
        QString sql;
        QVariantList values;
    };

    // The text the keyword box shows while it holds no keyword.
    static QString Placeholder(); // "请输入关键字"
    // The twelve entries of the column list, in order; the first stands for "型号规格".
    static const QStringList& ColumnEntries();
    // The product table column an entry searches; "型号规格" for the first entry and
    // for any text that is not an entry.
    static QString ColumnOf(const QString& entry);
    // The keyword: the box's text without "'", "［" and "[", not trimmed.
    static QString Keyword(const QString& boxText);
    // True when the box lists every product: blank text or the placeholder.
    static bool ListsAll(const QString& boxText);

    static Query Build(const QString& boxText, const QString& columnEntry, bool exact);
};
