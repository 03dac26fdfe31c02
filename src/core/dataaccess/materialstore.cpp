#include "core/dataaccess/materialstore.h"

#include "core/componentkind.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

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
    write(QStringLiteral("INSERT INTO 类别表 (类别, 分类, 单价) VALUES (?, ?, ?)"),
          {material.kind, material.name, material.price}, material.kind, material.name);
}

bool MaterialStore::UpdateMaterial(const QString& kind, const QString& name, const QString& newName,
                                   const QString& newPrice) {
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
        QSqlQuery& q = run(
            QStringLiteral("SELECT 序号, 型号规格, %1, 利润率, 单价 FROM 产品表 WHERE ").arg(column) +
                namingCondition(column) + QStringLiteral(" ORDER BY 序号 FOR UPDATE"),
            {name + QLatin1Char(')')});
        QList<ProductNamingMaterial> list;
        while (q.next())
            list.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString()});
        q.finish();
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
        // One statement prepared once on the server and run for every product.
        QSqlQuery& q = Database::prepared(
            QStringLiteral("UPDATE 产品表 SET %1 = ?, 单价 = ? "
                           "WHERE 序号 = ? AND lower(型号规格) = lower(CAST(? AS TEXT))")
                .arg(column));
        for (const ProductCellRewrite& r : rewrites) {
            q.bindValue(0, BindableValue(r.cell));
            q.bindValue(1, BindableValue(r.unitPrice));
            q.bindValue(2, r.rowId);
            q.bindValue(3, BindableValue(r.modelSpec));
            ExecPreparedOrThrow(q);
            const int n = q.numRowsAffected();
            q.finish();
            if (n != 1)
                throw DbError(
                    DbError::Kind::Other,
                    QStringLiteral("产品“%1”已不存在，材料修改未保存。").arg(r.modelSpec));
        }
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
