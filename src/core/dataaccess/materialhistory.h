#pragma once

#include "core/packedtable.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class DatabaseEngine;

// One change of a material as the history keeps it (the table 调价记录).
struct MaterialHistoryEntry {
    qint64 id = 0;
    QString time;   // "yyyy-MM-dd HH:mm:ss", local time of the seat
    QString user;   // SeatIdentity::userName() of the seat that made it
    QString action; // one of the MaterialHistory action texts
    QString kind;
    QString oldName;
    QString newName;
    QString oldPrice;
    QString newPrice;
    qint64 products = 0; // products repriced (for a delete: products deleted with it)
    qint64 undoes = 0;   // for an undo: the change it undid
    friend bool operator==(const MaterialHistoryEntry&, const MaterialHistoryEntry&) = default;
};

// One product a change repriced (the table 调价明细): its cell of the material's kind and
// its unit price before and after, as stored.
struct MaterialHistoryProduct {
    qint64 number = 0; // the product's 序号
    QString model;
    QString cellBefore;
    QString cellAfter;
    QString priceBefore;
    QString priceAfter;
    friend bool operator==(const MaterialHistoryProduct&, const MaterialHistoryProduct&) = default;
};

// The changes a query found, kept as the database gave them: an entry is made only when
// asked for, and a field can be read alone (a chart of thousands of changes needs only
// their times and prices, a table only the rows on screen).
class MaterialHistoryEntries {
public:
    enum class Field { Id, Time, User, Action, Kind, OldName, NewName, OldPrice, NewPrice,
                       Products, Undoes };
    MaterialHistoryEntries() = default;
    explicit MaterialHistoryEntries(std::shared_ptr<const PackedTable> rows)
        : m_rows(std::move(rows)) {}

    qsizetype size() const { return m_rows ? m_rows->rowCount() : 0; }
    bool isEmpty() const { return size() == 0; }
    MaterialHistoryEntry operator[](qsizetype row) const;
    MaterialHistoryEntry first() const { return (*this)[0]; }
    QString text(qsizetype row, Field field) const {
        return m_rows->text(int(row), int(field));
    }
    // The field's UTF-8 bytes as stored (valid while this list lives).
    QByteArrayView bytes(qsizetype row, Field field) const {
        return m_rows->bytes(int(row), int(field));
    }
    qint64 id(qsizetype row) const { return text(row, Field::Id).toLongLong(); }
    QList<MaterialHistoryEntry> toList() const;

private:
    std::shared_ptr<const PackedTable> m_rows;
};

// MaterialHistory is the record of every change of the price list: each change of a
// material's name or price, each material added or deleted, each undo, with the products a
// change repriced. It is written inside the transaction of the change it records (the
// caller's), so that a change and its record are stored together or not at all. The
// history of a deleted material stays.
class MaterialHistory {
public:
    explicit MaterialHistory(DatabaseEngine& engine) : m_engine(engine) {}

    static QString priceChangeAction();  // 调价
    static QString renameAction();       // 改名
    static QString renamePriceAction();  // 改名调价
    static QString addAction();          // 添加
    static QString deleteAction();       // 删除
    static QString undoAction();         // 撤销
    // The action of a change from (name, price) to (newName, newPrice).
    static QString changeAction(const QString& name, const QString& newName);

    // Stores one change; time and user are filled in when empty. Answers its number.
    qint64 record(MaterialHistoryEntry entry);
    // Stores the products change `id` repriced, as one write.
    void recordProducts(qint64 id, const std::vector<MaterialHistoryProduct>& products);

    // The changes of the material (kind, name): those that left it with that name or that
    // renamed it from that name, newest first.
    MaterialHistoryEntries historyOf(const QString& kind, const QString& name);
    // Every change of a kind (all kinds when empty), oldest first.
    QList<MaterialHistoryEntry> allChanges(const QString& kind = {});
    std::optional<MaterialHistoryEntry> change(qint64 id);
    // The products change `id` repriced, in the order of their numbers.
    QList<MaterialHistoryProduct> productsOf(qint64 id);
    // The undo recorded for change `id`, or 0.
    qint64 undoneBy(qint64 id);

private:
    MaterialHistoryEntries readEntries(const QString& where, const QVariantList& values,
                                       const QString& order);
    DatabaseEngine& m_engine;
};
