#include "core/dataaccess/materialstore.h"

#include "core/componentkind.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialhistory.h"
#include "core/pricechange.h"

#include <QVariant>

namespace {
// The product column of a kind: one of the eight fixed names, never the caller's text.
QString kindColumn(const QString& kind) {
    const int i = componentKindIndex(kind);
    if (i < 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("“%1”不是材料的类别。").arg(kind));
    return componentKindName(componentKindAt(i));
}

// The refusal of a second material of one name under a kind.
QString takenNameMessage(const QString& kind, const QString& name) {
    return QStringLiteral("类别“%1”下已有名为“%2”的材料。").arg(kind, name);
}

// A name or price the price list does not take is refused before anything is written.
void refuseUnfit(const QString& name, const QString& price) {
    const QString why = PriceChange::materialRefusal(name, price);
    if (!why.isEmpty())
        throw DbError(DbError::Kind::Constraint, why);
}
} // namespace

QList<MaterialRecord> MaterialStore::readMaterials(const QString& sql, const QVariantList& values) {
    const auto rows = m_engine.read(sql, values);
    QList<MaterialRecord> list;
    list.reserve(rows->rowCount());
    for (int r = 0; r < rows->rowCount(); ++r)
        list.append({rows->text(r, 0), rows->text(r, 1), rows->text(r, 2)});
    return list;
}

int MaterialStore::write(const QString& sql, const QVariantList& values, const QString& kind,
                         const QString& name) {
    try {
        return m_engine.execute(sql, values);
    } catch (const DbError& e) {
        if (e.kind() != DbError::Kind::Constraint)
            throw;
        throw DbError(DbError::Kind::Constraint, takenNameMessage(kind, name), e.detail());
    }
}

QList<MaterialRecord> MaterialStore::allMaterials() {
    return readMaterials(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表") +
                             m_engine.addingOrder(),
                         {});
}

QList<MaterialRecord> MaterialStore::materialsOfKind(const QString& kind) {
    return readMaterials(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 WHERE 类别 = ?") +
                             m_engine.addingOrder(),
                         {kind});
}

std::optional<MaterialRecord> MaterialStore::findMaterial(const QString& kind,
                                                          const QString& name) {
    const auto found = readMaterials(
        QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 WHERE 类别 = ? AND 分类 = ?"),
        {kind, name});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

void MaterialStore::refuseTakenName(const QString& kind, const QString& name,
                                    const QString& newName) {
    if (newName != name && findMaterial(kind, newName))
        throw DbError(DbError::Kind::Constraint, takenNameMessage(kind, newName));
}

void MaterialStore::addMaterial(const MaterialRecord& material) {
    kindColumn(material.kind);
    refuseUnfit(material.name, material.price);
    Transaction t(m_engine);
    write(QStringLiteral("INSERT INTO 类别表 (类别, 分类, 单价) VALUES (?, ?, ?)"),
          {material.kind, material.name, material.price}, material.kind, material.name);
    MaterialHistoryEntry entry;
    entry.action = MaterialHistory::addAction();
    entry.kind = material.kind;
    entry.newName = material.name;
    entry.newPrice = material.price;
    MaterialHistory(m_engine).record(entry);
    t.commit();
}

bool MaterialStore::updateMaterial(const QString& kind, const QString& name, const QString& newName,
                                   const QString& newPrice) {
    refuseUnfit(newName, newPrice);
    return write(QStringLiteral("UPDATE 类别表 SET 分类 = ?, 单价 = ? WHERE 类别 = ? AND 分类 = ?"),
                 {newName, newPrice, kind, name}, kind, newName) > 0;
}

int MaterialStore::deleteMaterial(const QString& kind, const QString& name) {
    return deleteRecorded(kind, name, 0);
}

int MaterialStore::deleteRecorded(const QString& kind, const QString& name,
                                  qint64 productsDeleted) {
    Transaction t(m_engine);
    const auto material = findMaterial(kind, name);
    const int deleted = write(QStringLiteral("DELETE FROM 类别表 WHERE 类别 = ? AND 分类 = ?"),
                              {kind, name}, kind, name);
    if (deleted > 0 && material) {
        MaterialHistoryEntry entry;
        entry.action = MaterialHistory::deleteAction();
        entry.kind = kind;
        entry.oldName = name;
        entry.oldPrice = material->price;
        entry.products = productsDeleted;
        MaterialHistory(m_engine).record(entry);
    }
    t.commit();
    return deleted;
}

int MaterialStore::deleteMaterialWithProducts(const QString& kind, const QString& name) {
    const QString column = kindColumn(kind);
    Transaction t(m_engine);
    deleteRecorded(kind, name, countNaming(kind, name));
    const int products = m_engine.execute(
        QStringLiteral("DELETE FROM 产品表 WHERE ") + m_engine.cellNamesMaterial(column),
        {name + QLatin1Char(')')});
    t.commit();
    return products;
}

QList<ProductNamingMaterial> MaterialStore::productsNaming(const QString& kind,
                                                           const QString& name) {
    const QString column = kindColumn(kind);
    const auto rows = m_engine.read(
        QStringLiteral("SELECT 序号, 型号规格, %1, 利润率, 单价 FROM 产品表 WHERE ").arg(column) +
            m_engine.cellNamesMaterial(column) + QStringLiteral(" ORDER BY 序号"),
        {name + QLatin1Char(')')});
    QList<ProductNamingMaterial> list;
    const int count = rows->rowCount();
    list.reserve(count);
    for (int r = 0; r < count; ++r)
        list.append({rows->text(r, 0).toLongLong(), rows->text(r, 1), rows->text(r, 2),
                     rows->text(r, 3), rows->text(r, 4)});
    return list;
}

int MaterialStore::countNaming(const QString& kind, const QString& name) {
    const QString column = kindColumn(kind);
    return m_engine
        .read(QStringLiteral("SELECT count(*) FROM 产品表 WHERE ") +
                  m_engine.cellNamesMaterial(column),
              {name + QLatin1Char(')')})
        ->text(0, 0)
        .toInt();
}

qsizetype MaterialStore::changeMaterial(const QString& kind, const QString& name,
                                        const QString& newName, const QString& newPrice,
                                        const ProductRewrite& rewrite, qint64* recorded) {
    const QString column = kindColumn(kind);
    Transaction t(m_engine);
    const auto before = findMaterial(kind, name);
    if (!before || !updateMaterial(kind, name, newName, newPrice))
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("类别“%1”下没有名为“%2”的材料，未做修改。").arg(kind, name));
    // The price list's largest write: every product naming the material, in one write.
    // What each product was and becomes is kept for the history as the write meets it.
    std::vector<MaterialHistoryProduct> history;
    const QString key = QStringLiteral("序号");
    const QString model = QStringLiteral("型号规格");
    const QString rate = QStringLiteral("利润率");
    const QString price = QStringLiteral("单价");
    DatabaseEngine::RowsRewrite products{
        QStringLiteral("产品表"),
        key,
        model,
        {model, column, rate, price},
        {column, price},
        m_engine.cellNamesMaterial(column),
        {name + QLatin1Char(')')},
        [&rewrite, &history](qint64 number, const QStringList& read, QStringList& written) {
            const auto out = rewrite({number, read[0], read[1], read[2], read[3]});
            if (!out)
                return false;
            written[0] = out->cell;
            written[1] = out->unitPrice;
            history.push_back({number, read[0], read[1], out->cell, read[3], out->unitPrice});
            return true;
        }};
    const qsizetype rewritten = m_engine.rewriteRows(products);
    MaterialHistory log(m_engine);
    MaterialHistoryEntry entry;
    entry.action = MaterialHistory::changeAction(name, newName);
    entry.kind = kind;
    entry.oldName = name;
    entry.newName = newName;
    entry.oldPrice = before->price;
    entry.newPrice = newPrice;
    entry.products = qint64(history.size());
    const qint64 id = log.record(entry);
    log.recordProducts(id, history);
    if (recorded)
        *recorded = id;
    t.commit();
    return rewritten;
}
