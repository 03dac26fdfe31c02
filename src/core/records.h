#pragma once

#include "core/componentkind.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// ProductRecord is one cable product of the catalogue as the program passes it
// around: its model (型号规格, the product's identity), the eight cost
// formulas in ComponentKind order, the profit rate in percent and the unit price
// text. Every value is text, exactly as stored in the product table.
struct ProductRecord {
    QString modelSpec;
    std::array<QString, ComponentKindCount> formulas;
    QString profitRate;
    QString unitPrice;

    QString& formula(ComponentKind kind) { return formulas[static_cast<int>(kind)]; }
    const QString& formula(ComponentKind kind) const { return formulas[static_cast<int>(kind)]; }
    // The eleven values in column order: model, eight formulas, profit rate, unit price.
    QStringList columnValues() const;
    static ProductRecord fromColumnValues(const QStringList& values);
    friend bool operator==(const ProductRecord&, const ProductRecord&) = default;
};

// MaterialRecord is one row of the material price list: a material of one kind
// with its current price, all text.
struct MaterialRecord {
    QString kind;
    QString name;
    QString price;
    friend bool operator==(const MaterialRecord&, const MaterialRecord&) = default;
};

// NoteRecord is one notepad entry; the id is given by the database.
struct NoteRecord {
    qint64 noteId = 0;
    QString subject;
    QString content;
    QString dateAdded;
};

// The names of the product table's eleven named columns, in order.
const QStringList& productColumnNames();

// The values text of a product: each of the eleven values as a quoted literal with
// apostrophes doubled, each followed by a comma; an empty profit rate is written as
// the bare number 0. It is the compact form in which a product crosses to the store.
QString productValuesText(const ProductRecord& product);
// Reads a values text back; nothing when the text is not in that form.
std::optional<ProductRecord> parseProductValuesText(const QString& text);

// The values array of a product: twelve texts, index 0 empty, 1 the model, 2..9 the
// formulas, 10 the profit rate ("0" when empty), 11 the unit price.
QStringList productValuesArray(const ProductRecord& product);
// Reads a values array back; nothing when it does not hold twelve texts.
std::optional<ProductRecord> productFromValuesArray(const QStringList& values);

// Doubles every apostrophe, for a text shown inside a quoted literal.
QString quoteLiteral(const QString& text);
