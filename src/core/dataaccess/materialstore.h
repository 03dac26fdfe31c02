#pragma once

#include "core/records.h"

#include <QList>
#include <QVariantList>
#include <QString>
#include <functional>
#include <optional>

// ProductNamingMaterial is a product whose cell of one component kind names a material,
// as stored: the model, that cell's text, the profit rate and the unit price.
struct ProductNamingMaterial {
    qint64 rowId = 0; // 序号, never reused
    QString modelSpec;
    QString cell;
    QString profitRate;
    QString unitPrice;
    friend bool operator==(const ProductNamingMaterial&, const ProductNamingMaterial&) = default;
};

// ProductCellRewrite is what a price change writes to one product: the new text of the
// cell of the changed material's kind and the new unit price.
struct ProductCellRewrite {
    QString cell;
    QString unitPrice;
};

// MaterialStore is the price list of raw materials, the table "类别表": a material is a
// name (分类) under one of the eight component kinds (类别) with a price (单价), and
// within one kind a name occurs once; the database refuses a second one, reported as a
// DbError of kind Constraint with a Chinese message naming the material.
//
// A product names a material of kind K when its cell in the column K, after the first
// "(", is exactly the name followed by ")": "0.5*12(铜)" names 铜 but not 镀锡铜, and 铜
// under 护套 is another material than 铜 under 导体.
//
// The store only reads and writes; what a new price means for a product's cost is
// worked out by its caller. Every value is bound; work over several rows is one
// transaction. Failures throw DbError. A kind that is not one of the eight component
// kinds is refused with DbError (kind Other). A material is added or changed only with
// a name and a price that PriceChange::materialRefusal takes; any other is refused,
// before anything is written, with DbError of kind Constraint carrying that refusal's
// message. Materials stored before (a name with brackets, a price in words) still read,
// and can be deleted.
class DatabaseEngine;

class MaterialStore {
public:
    explicit MaterialStore(DatabaseEngine& engine) : m_engine(engine) {}

    // Every material, in the order the rows were added.
    QList<MaterialRecord> allMaterials();
    // The materials of one kind, in the order the rows were added (the entry sheet's
    // pick lists and the material tree).
    QList<MaterialRecord> materialsOfKind(const QString& kind);
    std::optional<MaterialRecord> findMaterial(const QString& kind, const QString& name);
    // Refuses, with the same DbError (kind Constraint) as the write would meet, renaming the
    // material (kind, name) to a name its kind already has; writes nothing.
    void refuseTakenName(const QString& kind, const QString& name, const QString& newName);

    // Adding and deleting a material are recorded in the history in the same transaction.
    void addMaterial(const MaterialRecord& material);
    // Gives the material (kind, name) a new name and price, nothing else; false when there
    // is no such material. The products are left as they are (see changeMaterial).
    bool updateMaterial(const QString& kind, const QString& name, const QString& newName,
                        const QString& newPrice);
    // Deletes the material alone; answers how many rows went (0 or 1).
    int deleteMaterial(const QString& kind, const QString& name);
    // Deletes the material and every product that names it, in one transaction; answers
    // how many products went.
    int deleteMaterialWithProducts(const QString& kind, const QString& name);

    // The products naming the material, in the order they were added.
    QList<ProductNamingMaterial> productsNaming(const QString& kind, const QString& name);
    // How many products name the material.
    int countNaming(const QString& kind, const QString& name);

    // What a price change makes of one product naming the material: its new cell and unit
    // price, or nothing to leave the product as it is. It must not use the database.
    using ProductRewrite =
        std::function<std::optional<ProductCellRewrite>(const ProductNamingMaterial&)>;
    // In one transaction: renames and reprices the material (kind, name) and rewrites, for
    // every product naming it, the product's cell of that kind and its unit price as
    // `rewrite` says. Either all of it is stored or, when any part fails (no such material,
    // a name already taken, a full disk), nothing, and DbError is thrown. No other seat
    // changes those products meanwhile. The change is recorded in the history
    // (MaterialHistory) with every product rewritten, in the same transaction; `recorded`
    // receives the number of that record. Answers how many products were rewritten.
    qsizetype changeMaterial(const QString& kind, const QString& name, const QString& newName,
                             const QString& newPrice, const ProductRewrite& rewrite,
                             qint64* recorded = nullptr);

private:
    // Deletes the material and records it, with the count of products deleted with it.
    int deleteRecorded(const QString& kind, const QString& name, qint64 productsDeleted);
    QList<MaterialRecord> readMaterials(const QString& sql, const QVariantList& values);
    // Runs a statement that writes; a duplicate material is told in plain words.
    int write(const QString& sql, const QVariantList& values, const QString& kind,
              const QString& name);

    DatabaseEngine& m_engine;
};
