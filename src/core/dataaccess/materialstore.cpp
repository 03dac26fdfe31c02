#include "core/dataaccess/materialstore.h"

#include "core/componentkind.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/serverquery.h"
#include "core/dataaccess/sqlerrors.h"
#include "core/pricechange.h"

#include <QSet>
#include <QSqlQuery>
#include <sqlite3.h>
#include <QVariant>

namespace {
// The product column of a kind: one of the eight fixed names, never the caller's text.
QString kindColumn(const QString& kind) {
    const int i = ComponentKindIndex(kind);
    if (i < 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("“%1”不是材料的类别。").arg(kind));
    return ComponentKindName(ComponentKindAt(i));
}

// Products whose cell in `column` names the material bound as "name)".
QString namingCondition(const QString& column) {
    if (Database::onServer())
        return QStringLiteral("strpos(%1, '(') > 0 AND substr(%1, strpos(%1, '(') + 1) = ?")
            .arg(column);
    return QStringLiteral("instr(%1, '(') > 0 AND substr(%1, instr(%1, '(') + 1) = ?").arg(column);
}

// The order of adding: SQLite's rowid, the server's own column 序号 of the price list.
QString addingOrder() {
    return Database::onServer() ? QStringLiteral(" ORDER BY 序号") : QStringLiteral(" ORDER BY rowid");
}

QSqlQuery& run(const QString& sql, const QVariantList& values) {
    QSqlQuery& q = Database::prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, BindableValue(values[i]));
    ExecPreparedOrThrow(q);
    return q;
}

// Runs a statement that writes; a duplicate material is told in plain words.
int write(const QString& sql, const QVariantList& values, const QString& kind,
          const QString& name) {
    try {
        QSqlQuery& q = run(sql, values);
        const int n = q.numRowsAffected();
        q.finish();
        return n;
    } catch (const DbError& e) {
        if (e.kind() != DbError::Kind::Constraint)
            throw;
        throw DbError(DbError::Kind::Constraint,
                      QStringLiteral("类别“%1”下已有名为“%2”的材料。").arg(kind, name), e.detail());
    }
}

// A name or price the price list does not take is refused before anything is written.
void refuseUnfit(const QString& name, const QString& price) {
    const QString why = PriceChange::MaterialRefusal(name, price);
    if (!why.isEmpty())
        throw DbError(DbError::Kind::Constraint, why);
}

// A statement run straight through SQLite on the shared connection, for the price
// list's bulk reads and writes.
struct NativeStatement {
    sqlite3* db = Database::nativeHandle();
    sqlite3_stmt* stmt = nullptr;

    explicit NativeStatement(const QByteArray& sql) {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~NativeStatement() { sqlite3_finalize(stmt); }
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;

    [[noreturn]] void fail() const {
        ThrowSqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    void bind(int index, const QString& text) {
        if (sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2),
                                SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    // True while a row is there; false when done; throws on failure.
    bool step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    QString text(int col) const {
        const auto* chars = static_cast<const char16_t*>(sqlite3_column_text16(stmt, col));
        return chars ? QString::fromUtf16(chars, sqlite3_column_bytes16(stmt, col) / 2) : QString();
    }
};

// The products' part of a price change on the server: every rewrite in one UPDATE, the
// values sent as arrays. Each entry must change exactly its own row (the running number
// and the model as read); otherwise the first entry that matched nothing is named and
// DbError thrown, and the caller's transaction rolls everything back.
void applyOnServer(const QString& column, const QList<ProductCellRewrite>& rewrites) {
    if (rewrites.isEmpty())
        return;
    std::vector<qint64> ids;
    QStringList models, cells, prices;
    ids.reserve(rewrites.size());
    models.reserve(rewrites.size());
    cells.reserve(rewrites.size());
    prices.reserve(rewrites.size());
    QSet<qint64> seen;
    for (const ProductCellRewrite& r : rewrites) {
        ids.push_back(r.rowId);
        models << r.modelSpec;
        cells << r.cell;
        prices << r.unitPrice;
        seen.insert(r.rowId);
    }
    const std::vector<QByteArray> params = {
        ServerQuery::int64Array(ids), ServerQuery::textArray(models),
        ServerQuery::textArray(cells), ServerQuery::textArray(prices)};
    static const QString rows = QStringLiteral(
        "unnest($1::bigint[], $2::text[], $3::text[], $4::text[]) WITH ORDINALITY "
        "AS u(序号, 型号规格, 单元, 单价, 顺序)");
    if (seen.size() == rewrites.size()) {
        const ServerQuery update(
            (QStringLiteral("UPDATE 产品表 AS p SET %1 = u.单元, 单价 = u.单价 FROM ").arg(column) +
             rows +
             QStringLiteral(" WHERE p.序号 = u.序号 AND lower(p.型号规格) = lower(u.型号规格)"))
                .toUtf8(),
            params);
        if (update.rowsAffected() == rewrites.size())
            return;
    } else {
        // The same product twice: written in order, the last entry's values stay.
        const ServerQuery update(
            (QStringLiteral("UPDATE 产品表 AS p SET %1 = u.单元, 单价 = u.单价 FROM "
                            "(SELECT DISTINCT ON (序号) * FROM ").arg(column) +
             rows +
             QStringLiteral(" ORDER BY 序号, 顺序 DESC) AS u "
                            "WHERE p.序号 = u.序号 AND lower(p.型号规格) = lower(u.型号规格)"))
                .toUtf8(),
            params);
        Q_UNUSED(update);
    }
    // Which entry matched no product: the first one in order is reported.
    const ServerQuery missing(
        (QStringLiteral("SELECT u.顺序 FROM ") + rows +
         QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM 产品表 AS p WHERE p.序号 = u.序号 "
                        "AND lower(p.型号规格) = lower(u.型号规格)) ORDER BY u.顺序 LIMIT 1"))
            .toUtf8(),
        params);
    if (missing.rows() == 0)
        return;
    const qint64 first = missing.int64(0, 0) - 1;
    throw DbError(DbError::Kind::Other, QStringLiteral("产品“%1”已不存在，材料修改未保存。")
                                            .arg(rewrites.at(static_cast<qsizetype>(first)).modelSpec));
}

QList<MaterialRecord> readMaterials(QSqlQuery& q) {
    QList<MaterialRecord> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    q.finish();
    return list;
}
} // namespace

QList<MaterialRecord> MaterialStore::AllMaterials() {
    return readMaterials(
        run(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表") + addingOrder(), {}));
}

QList<MaterialRecord> MaterialStore::MaterialsOfKind(const QString& kind) {
    return readMaterials(
        run(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 WHERE 类别 = ?") + addingOrder(),
            {kind}));
}

std::optional<MaterialRecord> MaterialStore::FindMaterial(const QString& kind,
                                                          const QString& name) {
    const auto found = readMaterials(
        run(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 WHERE 类别 = ? AND 分类 = ?"),
            {kind, name}));
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

void MaterialStore::AddMaterial(const MaterialRecord& material) {
    kindColumn(material.kind);
    refuseUnfit(material.name, material.price);
    write(QStringLiteral("INSERT INTO 类别表 (类别, 分类, 单价) VALUES (?, ?, ?)"),
          {material.kind, material.name, material.price}, material.kind, material.name);
}

bool MaterialStore::UpdateMaterial(const QString& kind, const QString& name, const QString& newName,
                                   const QString& newPrice) {
    refuseUnfit(newName, newPrice);
    return write(QStringLiteral("UPDATE 类别表 SET 分类 = ?, 单价 = ? WHERE 类别 = ? AND 分类 = ?"),
                 {newName, newPrice, kind, name}, kind, newName) > 0;
}

int MaterialStore::DeleteMaterial(const QString& kind, const QString& name) {
    return write(QStringLiteral("DELETE FROM 类别表 WHERE 类别 = ? AND 分类 = ?"), {kind, name},
                 kind, name);
}

int MaterialStore::DeleteMaterialWithProducts(const QString& kind, const QString& name) {
    const QString column = kindColumn(kind);
    Transaction t;
    DeleteMaterial(kind, name);
    QSqlQuery& q = run(QStringLiteral("DELETE FROM 产品表 WHERE ") + namingCondition(column),
                       {name + QLatin1Char(')')});
    const int products = q.numRowsAffected();
    q.finish();
    t.commit();
    return products;
}

QList<ProductNamingMaterial> MaterialStore::ProductsNaming(const QString& kind,
                                                           const QString& name) {
    const QString column = kindColumn(kind);
    if (Database::onServer()) {
        // Read straight through libpq, the rows locked until the caller's transaction ends.
        const QByteArray sql =
            (QStringLiteral("SELECT 序号, 型号规格, %1, 利润率, 单价 FROM 产品表 WHERE ").arg(column) +
             ServerQuery::numberPlaceholders(namingCondition(column)) +
             QStringLiteral(" ORDER BY 序号 FOR UPDATE"))
                .toUtf8();
        ServerQuery q(sql, {(name + QLatin1Char(')')).toUtf8()});
        QList<ProductNamingMaterial> list;
        const int rows = q.rows();
        list.reserve(rows);
        for (int r = 0; r < rows; ++r)
            list.append({q.int64(r, 0), q.text(r, 1), q.text(r, 2), q.text(r, 3), q.text(r, 4)});
        return list;
    }
    // Read straight through SQLite: a material can be named by tens of thousands of
    // products, and this is the first step of every price change.
    const QByteArray sql =
        (QStringLiteral("SELECT 序号, 型号规格, %1, 利润率, 单价 FROM 产品表 WHERE ").arg(column) +
         namingCondition(column) + QStringLiteral(" ORDER BY 序号"))
            .toUtf8();
    NativeStatement st(sql);
    st.bind(1, name + QLatin1Char(')'));
    QList<ProductNamingMaterial> list;
    while (st.step()) {
        list.append({sqlite3_column_int64(st.stmt, 0), st.text(1), st.text(2), st.text(3),
                     st.text(4)});
    }
    return list;
}

void MaterialStore::ApplyMaterialChange(const QString& kind, const QString& name,
                                        const QString& newName, const QString& newPrice,
                                        const QList<ProductCellRewrite>& rewrites) {
    const QString column = kindColumn(kind);
    Transaction t;
    if (!UpdateMaterial(kind, name, newName, newPrice))
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("类别“%1”下没有名为“%2”的材料，未做修改。").arg(kind, name));
    if (Database::onServer()) {
        applyOnServer(column, rewrites);
        t.commit();
        return;
    }
    // One statement compiled once and run for every product, straight through SQLite:
    // this is the price list's largest write (tens of thousands of rows).
    NativeStatement st(QStringLiteral("UPDATE 产品表 SET %1 = ?1, 单价 = ?2 "
                                      "WHERE 序号 = ?3 AND 型号规格 = ?4 COLLATE NOCASE")
                           .arg(column)
                           .toUtf8());
    for (const ProductCellRewrite& r : rewrites) {
        st.bind(1, r.cell);
        st.bind(2, r.unitPrice);
        sqlite3_bind_int64(st.stmt, 3, r.rowId);
        st.bind(4, r.modelSpec);
        st.step();
        const int n = sqlite3_changes(st.db);
        sqlite3_reset(st.stmt);
        if (n != 1)
            throw DbError(DbError::Kind::Other,
                          QStringLiteral("产品“%1”已不存在，材料修改未保存。").arg(r.modelSpec));
    }
    t.commit();
}
