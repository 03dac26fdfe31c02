#pragma once

#include "core/dataaccess/productstore.h"

#include <QString>
#include <QStringList>

// ProductSearch turns the product list's search bar into a ProductQuery that
// ProductStore::searchProducts runs: the keyword box, the chosen entry of the column list
// and the exact/part option. The store binds the keyword and accepts only the product
// table's own columns, so nothing typed can change the statement.
class ProductSearch {
public:
    using Query = ProductQuery;

    // The text the keyword box shows while it holds no keyword.
    static QString placeholder(); // "请输入关键字"
    // The twelve entries of the column list, in order; the first stands for "型号规格".
    static const QStringList& columnEntries();
    // The product table column an entry searches; "型号规格" for the first entry and
    // for any text that is not an entry.
    static QString columnOf(const QString& entry);
    // The keyword: the box's text without "'", "［" and "[", not trimmed.
    static QString keyword(const QString& boxText);
    // True when the box lists every product: blank text or the placeholder.
    static bool listsAll(const QString& boxText);

    // The query of the search bar: every product while the box lists all.
    static ProductQuery build(const QString& boxText, const QString& columnEntry, bool exact);
};
