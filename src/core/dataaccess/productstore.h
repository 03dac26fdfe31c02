#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// ProductStore is the product catalogue as the windows use it: the price of a model
// for a quotation, whether a model is new, adding, replacing and deleting products.
// A model is the same model whatever the letter case of its ASCII letters (yjv22 and
// YJV22 are one product), and the database enforces that no two products share one.
// Every value is stored through bound parameters. Failures throw DbError; work over
// several rows is done in one transaction, so it is stored whole or not at all.
class ProductStore {
public:
    // The stored unit price text of the product, or an empty text when none has the model.
    QString LookupPrice(const QString& model);
    // True when no stored product has the model.
    bool IsNewModel(const QString& model);
    std::optional<ProductRecord> FindProduct(const QString& model);

    // Adds one product from its values text (see ProductValuesText).
    void AddProduct(const QString& valuesText);
    void AddProduct(const ProductRecord& product);
    // Adds all products in one transaction: all are stored, or (on any failure) none.
    void AddProducts(const QList<ProductRecord>& products);

    // Deletes the product with the model; returns how many rows went (0 or 1).
    int DeleteProduct(const QString& model);

    // Replaces the product whose model is loadedValues[1] by newValues (values arrays
    // of twelve texts). Returns false when no product had that model any more.
    bool UpdateProduct(const QStringList& newValues, const QStringList& loadedValues);
    bool UpdateProduct(const ProductRecord& product, const QString& loadedModel);

    int ProductCount();

private:
    void insert(const ProductRecord& product);
};
