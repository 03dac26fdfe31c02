#include "core/dataaccess/materialundo.h"

#include "core/componentkind.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"

#include <QHash>
#include <QVariant>

namespace {
bool undoable(const QString& action) {
    return action == MaterialHistory::priceChangeAction() ||
           action == MaterialHistory::renameAction() ||
           action == MaterialHistory::renamePriceAction();
}

// Why the change cannot be undone now, or an empty text.
QString refusalOf(DatabaseEngine& engine, const std::optional<MaterialHistoryEntry>& change) {
    if (!change)
        return QStringLiteral("历史中没有这次修改。");
    if (!undoable(change->action))
        return QStringLiteral("只能撤销材料的调价或改名。");
    if (componentKindIndex(change->kind) < 0)
        return QStringLiteral("“%1”不是材料的类别。").arg(change->kind);
    MaterialHistory history(engine);
    if (history.undoneBy(change->id) != 0)
        return QStringLiteral("这次调价已经撤销过了。");
    const auto material = MaterialStore(engine).findMaterial(change->kind, change->newName);
    if (!material || material->price != change->newPrice)
        return QStringLiteral("材料“%1”在这次调价之后又被修改或删除过，只能撤销它最近的一次调价。")
            .arg(change->newName);
    return {};
}

QString modelsList(const QStringList& models) {
    constexpr int Listed = 20;
    QString list = models.mid(0, Listed).join(QStringLiteral("、"));
    if (models.size() > Listed)
        list += QStringLiteral(" 等");
    return list;
}
} // namespace

MaterialUndo::Plan MaterialUndo::plan(DatabaseEngine& engine, qint64 id) {
    Plan plan;
    const auto change = MaterialHistory(engine).change(id);
    if (change)
        plan.change = *change;
    plan.refusal = refusalOf(engine, change);
    if (!plan.refusal.isEmpty())
        return plan;
    const QString column = componentKindName(componentKindAt(componentKindIndex(change->kind)));
    const auto rows = engine.read(
        QStringLiteral("SELECT d.型号规格, p.序号, p.%1, p.单价, d.新内容, d.新单价 FROM 调价明细 d "
                       "LEFT JOIN 产品表 p ON p.序号 = d.序号 WHERE d.记录编号 = ? ORDER BY d.序号")
            .arg(column),
        {id});
    for (int r = 0; r < rows->rowCount(); ++r) {
        const bool same = !rows->text(r, 1).isEmpty() && rows->text(r, 2) == rows->text(r, 4) &&
                          rows->text(r, 3) == rows->text(r, 5);
        if (same)
            ++plan.restorable;
        else
            plan.changedSince << rows->text(r, 0);
    }
    return plan;
}

MaterialUndo::Result MaterialUndo::run(DatabaseEngine& engine, qint64 id) {
    Transaction transaction(engine);
    LongStatements longer(engine);
    MaterialHistory history(engine);
    const auto change = history.change(id);
    const QString refusal = refusalOf(engine, change);
    if (!refusal.isEmpty())
        throw DbError(DbError::Kind::Changed, refusal);
    const QString column = componentKindName(componentKindAt(componentKindIndex(change->kind)));
    // The material row first: still as the change left it (a seat changing it meanwhile
    // has to wait for this transaction, or has already made it refuse).
    if (engine.execute(QStringLiteral("UPDATE 类别表 SET 分类 = ?, 单价 = ? "
                                      "WHERE 类别 = ? AND 分类 = ? AND 单价 = ?"),
                       {change->oldName, change->oldPrice, change->kind, change->newName,
                        change->newPrice}) != 1)
        throw DbError(DbError::Kind::Changed,
                      QStringLiteral("材料“%1”在这次调价之后又被修改或删除过，未撤销。")
                          .arg(change->newName));
    QHash<qint64, MaterialHistoryProduct> written;
    const auto products = history.productsOf(id);
    written.reserve(products.size());
    for (const MaterialHistoryProduct& p : products)
        written.insert(p.number, p);
    Result result;
    std::vector<MaterialHistoryProduct> restored;
    restored.reserve(size_t(products.size()));
    const QString key = QStringLiteral("序号");
    const QString model = QStringLiteral("型号规格");
    const QString price = QStringLiteral("单价");
    DatabaseEngine::RowsRewrite rewrite{
        QStringLiteral("产品表"),
        key,
        model,
        {model, column, price},
        {column, price},
        QStringLiteral("序号 IN (SELECT 序号 FROM 调价明细 WHERE 记录编号 = ?)"),
        {id},
        [&](qint64 number, const QStringList& read, QStringList& out) {
            const auto it = written.find(number);
            if (it == written.end())
                return false;
            if (read[1] != it->cellAfter || read[2] != it->priceAfter)
                return false; // changed since: named below
            out[0] = it->cellBefore;
            out[1] = it->priceBefore;
            restored.push_back({number, read[0], it->cellAfter, it->cellBefore, it->priceAfter,
                                it->priceBefore});
            return true;
        }};
    result.restored = engine.rewriteRows(rewrite);
    // Those not put back, in the order of their numbers: edited, repriced or deleted since.
    QHash<qint64, bool> done;
    for (const MaterialHistoryProduct& p : restored)
        done.insert(p.number, true);
    for (const MaterialHistoryProduct& p : products)
        if (!done.contains(p.number))
            result.changedSince << p.model;
    MaterialHistoryEntry entry;
    entry.action = MaterialHistory::undoAction();
    entry.kind = change->kind;
    entry.oldName = change->newName;
    entry.newName = change->oldName;
    entry.oldPrice = change->newPrice;
    entry.newPrice = change->oldPrice;
    entry.products = qint64(restored.size());
    entry.undoes = id;
    result.recorded = history.record(entry);
    history.recordProducts(result.recorded, restored);
    transaction.commit();
    return result;
}

QString MaterialUndo::question(const Plan& plan) {
    QString text = QStringLiteral("撤销 %1 对“%2”的修改（%3 → %4），%5 个产品将恢复原来的单价。")
                       .arg(plan.change.time, plan.change.newName, plan.change.oldPrice,
                            plan.change.newPrice)
                       .arg(plan.restorable);
    if (!plan.changedSince.isEmpty())
        text += QStringLiteral("\n以下 %1 个产品在这次调价之后已被修改，将保持不变：\n%2")
                    .arg(plan.changedSince.size())
                    .arg(modelsList(plan.changedSince));
    return text + QStringLiteral("\n是否撤销？");
}
