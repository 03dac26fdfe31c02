#include "core/dataaccess/materialhistory.h"

#include "core/dataaccess/databaseengine.h"
#include "core/quotationrecord.h"

#include <QDateTime>
#include <QVariant>

QString MaterialHistory::priceChangeAction() { return QStringLiteral("调价"); }
QString MaterialHistory::renameAction() { return QStringLiteral("改名"); }
QString MaterialHistory::renamePriceAction() { return QStringLiteral("改名调价"); }
QString MaterialHistory::addAction() { return QStringLiteral("添加"); }
QString MaterialHistory::deleteAction() { return QStringLiteral("删除"); }
QString MaterialHistory::undoAction() { return QStringLiteral("撤销"); }

QString MaterialHistory::changeAction(const QString& name, const QString& newName) {
    return name == newName ? priceChangeAction() : renamePriceAction();
}

qint64 MaterialHistory::record(MaterialHistoryEntry entry) {
    if (entry.time.isEmpty())
        entry.time =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (entry.user.isEmpty())
        entry.user = SeatIdentity::userName();
    const QVariant undoes = entry.undoes > 0 ? QVariant(entry.undoes) : QVariant();
    const auto rows = m_engine.read(
        QStringLiteral("INSERT INTO 调价记录 (时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, "
                       "新单价, 产品数, 撤销自) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "RETURNING 编号"),
        {entry.time, entry.user, entry.action, entry.kind, entry.oldName, entry.newName,
         entry.oldPrice, entry.newPrice, entry.products, undoes});
    return rows->text(0, 0).toLongLong();
}

void MaterialHistory::recordProducts(qint64 id,
                                     const std::vector<MaterialHistoryProduct>& products) {
    if (products.empty())
        return;
    m_engine.executeMany(
        QStringLiteral("INSERT INTO 调价明细 (记录编号, 序号, 型号规格, 原内容, 新内容, 原单价, "
                       "新单价) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        products.size(), [&](size_t row, QVariantList& values) {
            const MaterialHistoryProduct& p = products[row];
            values.resize(7);
            values[0] = id;
            values[1] = p.number;
            values[2] = p.model;
            values[3] = p.cellBefore;
            values[4] = p.cellAfter;
            values[5] = p.priceBefore;
            values[6] = p.priceAfter;
        });
}

MaterialHistoryEntry MaterialHistoryEntries::operator[](qsizetype row) const {
    const int r = int(row);
    return {m_rows->text(r, 0).toLongLong(), m_rows->text(r, 1), m_rows->text(r, 2),
            m_rows->text(r, 3), m_rows->text(r, 4), m_rows->text(r, 5), m_rows->text(r, 6),
            m_rows->text(r, 7), m_rows->text(r, 8), m_rows->text(r, 9).toLongLong(),
            m_rows->text(r, 10).toLongLong()};
}

QList<MaterialHistoryEntry> MaterialHistoryEntries::toList() const {
    QList<MaterialHistoryEntry> list;
    list.reserve(size());
    for (qsizetype r = 0; r < size(); ++r)
        list.append((*this)[r]);
    return list;
}

MaterialHistoryEntries MaterialHistory::readEntries(const QString& where,
                                                    const QVariantList& values,
                                                    const QString& order) {
    // The columns in the order of MaterialHistoryEntries::Field.
    return MaterialHistoryEntries(m_engine.read(
        QStringLiteral("SELECT 编号, 时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, 新单价, "
                       "产品数, 撤销自 FROM 调价记录") +
            where + order,
        values));
}

MaterialHistoryEntries MaterialHistory::historyOf(const QString& kind, const QString& name) {
    return readEntries(QStringLiteral(" WHERE 类别 = ? AND (新名称 = ? OR 原名称 = ?)"),
                       {kind, name, name}, QStringLiteral(" ORDER BY 编号 DESC"));
}

QList<MaterialHistoryEntry> MaterialHistory::allChanges(const QString& kind) {
    if (kind.isEmpty())
        return readEntries({}, {}, QStringLiteral(" ORDER BY 编号")).toList();
    return readEntries(QStringLiteral(" WHERE 类别 = ?"), {kind}, QStringLiteral(" ORDER BY 编号"))
        .toList();
}

std::optional<MaterialHistoryEntry> MaterialHistory::change(qint64 id) {
    const auto found = readEntries(QStringLiteral(" WHERE 编号 = ?"), {id}, {});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<MaterialHistoryProduct> MaterialHistory::productsOf(qint64 id) {
    const auto rows = m_engine.read(
        QStringLiteral("SELECT 序号, 型号规格, 原内容, 新内容, 原单价, 新单价 FROM 调价明细 "
                       "WHERE 记录编号 = ? ORDER BY 序号"),
        {id});
    QList<MaterialHistoryProduct> list;
    list.reserve(rows->rowCount());
    for (int r = 0; r < rows->rowCount(); ++r)
        list.append({rows->text(r, 0).toLongLong(), rows->text(r, 1), rows->text(r, 2),
                     rows->text(r, 3), rows->text(r, 4), rows->text(r, 5)});
    return list;
}

qint64 MaterialHistory::undoneBy(qint64 id) {
    const auto rows = m_engine.read(
        QStringLiteral("SELECT 编号 FROM 调价记录 WHERE 撤销自 = ? ORDER BY 编号 DESC"), {id});
    return rows->rowCount() > 0 ? rows->text(0, 0).toLongLong() : 0;
}
