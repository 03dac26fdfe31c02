#pragma once

#include "core/dataaccess/dberror.h"
#include "core/packedtable.h"
#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// ProductQuery is a search of the product list: every product, or those whose value in
// one product column equals the keyword (exact) or contains it (part match). The column
// must be one of productColumnNames(); the keyword is always a bound value, and in a part
// match "%" and "_" are plain characters. The model column matches whatever the letter
// case, as models do everywhere.
struct ProductQuery {
    QString column; // empty: every product
    QString keyword;
    bool exact = false;

    bool listsAll() const { return column.isEmpty(); }
    friend bool operator==(const ProductQuery&, const ProductQuery&) = default;
};

// A save refused because the catalogue already holds a product of that model (stored
// meanwhile, perhaps by another seat): a DbError of kind Constraint whose message is
// the one the sheets give for a taken model, "数据库中已存在此型号规格产品！", and which
// tells the model it is about.
class DuplicateModelError : public DbError {
public:
    DuplicateModelError(QString model, QString detail);
    const QString& model() const { return m_model; }

private:
    QString m_model;
};

// ProductStore is the product catalogue as the windows use it: the price of a model
// for a quotation, whether a model is new, adding, replacing and deleting products.
// A model is the same model whatever the letter case of its ASCII letters (yjv22 and
// YJV22 are one product), and the database enforces that no two products share one.
// Every value is stored through bound parameters. Failures throw DbError; work over
// several rows is done in one transaction, so it is stored whole or not at all.
class DatabaseEngine;

class ProductStore {
public:
    explicit ProductStore(DatabaseEngine& engine) : m_engine(engine) {}

    // The stored unit price text of the product with the model; nothing when no product
    // has the model, an empty text when the product has no price.
    std::optional<QString> LookupPrice(const QString& model);
    // True when no stored product has the model.
    bool IsNewModel(const QString& model);
    std::optional<ProductRecord> findProduct(const QString& model);

    // Adds one product from its values text (see productValuesText).
    void AddProduct(const QString& valuesText);
    void AddProduct(const ProductRecord& product);
    // Adds all products in one transaction: all are stored, or (on any failure) none.
    // A model the catalogue already holds throws DuplicateModelError.
    void addProducts(const QList<ProductRecord>& products);
    // The same for `count` products that `product` makes one at a time, as each one's turn
    // comes (product(i, record) fills the record of the i-th), so that adding many products
    // never holds all of them at once. Inside the caller's transaction, or in one of its own.
    using ProductSource = std::function<void(size_t index, ProductRecord& product)>;
    void addProducts(size_t count, const ProductSource& product);
    // Replaces, for each of `count` products, the stored product of its model (in any
    // letter case) by it, in one write as above; answers for each whether a product of
    // that model was stored (and so replaced).
    std::vector<bool> replaceProducts(size_t count, const ProductSource& product);
    // Every stored model, in the order the products were added: one column.
    std::shared_ptr<const PackedTable> allModels();

    // Deletes the product with the model (any letter case); returns how many went (0 or 1).
    int DeleteProduct(const QString& model);
    // Deletes the product as it was read (its eleven column values, as listed), provided
    // it is still stored so: if it was changed since (another seat, a price change)
    // nothing is deleted and DbError of kind Changed is thrown. Returns false when no
    // product has that model any more.
    bool deleteReadProduct(const QStringList& readValues);

    // Replaces the product whose model is loadedValues[1] by newValues (values arrays
    // of twelve texts), provided it is still stored as loadedValues say: if it was
    // changed since (on another seat, or by a price change) nothing is stored and
    // DbError of kind Changed is thrown, so that neither change is lost unseen. A new
    // model that another product holds throws DuplicateModelError.
    // Returns false when no product had that model any more.
    bool UpdateProduct(const QStringList& newValues, const QStringList& loadedValues);
    // Replaces the product with the model loadedModel, whatever it holds now.
    bool UpdateProduct(const ProductRecord& product, const QString& loadedModel);

    int productCount();

    // The products the query finds, in the order they were added, as the rows of
    // "select * from 产品表": the number (序号) and then the eleven named columns.
    // Throws DbError when the query names a column the product table does not have.
    std::shared_ptr<const PackedTable> searchProducts(const ProductQuery& query);

private:
    void insert(const ProductRecord& product);
    QString sameModel() const;
    QString findModel() const;
    // After a write that broke a rule of the table (its transaction rolled back): when the
    // model is now taken, another product holds it (stored meanwhile, perhaps on another
    // seat), and that is what the user is told. Any other failure is left as it was.
    void throwIfTaken(const DbError& failure, const QString& model);
    // The stored values of the product with the model of `read`, as text, locked until
    // the end of the transaction on a server; empty when there is none. When they are
    // not those of `read`, throws DbError of kind Changed with changedMessage, its %1
    // the stored model.
    QStringList lockUnchanged(const ProductRecord& read, const QString& changedMessage);

    DatabaseEngine& m_engine;
};
