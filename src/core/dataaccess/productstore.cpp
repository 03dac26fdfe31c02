#include "core/dataaccess/productstore.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
QString columnList() {
    return ProductColumnNames().join(QStringLiteral(", "));
}

QString insertSql() {
    return QStringLiteral("INSERT INTO 产品表 (") + columnList() + QStringLiteral(") VALUES (") +
           QStringLiteral("?, ").repeated(10) + QStringLiteral("?)");
}

// The condition "the model is the bound one, whatever the letter case", as the unique
// index of each engine says it (the server's index is on lower(型号规格)).
QString sameModel() {
    return Database::onServer() ? QStringLiteral("lower(型号规格) = lower(CAST(? AS TEXT))")
                                : QStringLiteral("型号规格 = ? COLLATE NOCASE");
}

QString updateSql() {
    return QStringLiteral("UPDATE 产品表 SET ") +
           ProductColumnNames().join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE ") +
           sameModel();
}

// The model is one product whatever the letter case, as the unique index says.
QString findModel() {
    return QStringLiteral(" FROM 产品表 WHERE ") + sameModel() + QStringLiteral(" LIMIT 1");
}

QStringList storedValues(const ProductRecord& product) {
    QStringList values = product.columnValues();
    if (values[9].trimmed().isEmpty())
        values[9] = QStringLiteral("0");
    return values;
}

void bindAll(QSqlQuery& q, const QStringList& values) {
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, BindableValue(values[i]));
}

// After a write that broke a rule of the table (its transaction rolled back): when the
// model is now taken, another product holds it (stored meanwhile, perhaps on another
// seat), and that is what the user is told. Any other failure is left as it was.
void throwIfTaken(const DbError& failure, const QString& model) {
    if (failure.kind() != DbError::Kind::Constraint || model.trimmed().isEmpty())
        return;
    bool taken = false;
    try {
        taken = !ProductStore().IsNewModel(model);
    } catch (const DbError&) {
        return; // the original failure says more
    }
    if (taken)
        throw DuplicateModelError(model, failure.detail());
}
} // namespace

DuplicateModelError::DuplicateModelError(QString model, QString detail)
    : DbError(Kind::Constraint, QStringLiteral("数据库中已存在此型号规格产品！"), std::move(detail)),
      m_model(std::move(model)) {}

std::optional<QString> ProductStore::LookupPrice(const QString& model) {
    QSqlQuery& q = Database::prepared(QStringLiteral("SELECT 单价") + findModel());
    q.bindValue(0, BindableValue(model));
    ExecPreparedOrThrow(q);
    std::optional<QString> price;
    if (q.next())
        price = q.value(0).toString();
    q.finish();
    return price;
}

bool ProductStore::IsNewModel(const QString& model) {
    QSqlQuery& q = Database::prepared(QStringLiteral("SELECT 1") + findModel());
    q.bindValue(0, BindableValue(model));
    ExecPreparedOrThrow(q);
    const bool found = q.next();
    q.finish();
    return !found;
}

std::optional<ProductRecord> ProductStore::FindProduct(const QString& model) {
    QSqlQuery& q = Database::prepared(QStringLiteral("SELECT ") + columnList() + findModel());
    q.bindValue(0, BindableValue(model));
    ExecPreparedOrThrow(q);
    std::optional<ProductRecord> found;
    if (q.next()) {
        QStringList values;
        for (int i = 0; i < 11; ++i)
            values << q.value(i).toString();
        found = ProductRecord::fromColumnValues(values);
    }
    q.finish();
    return found;
}

void ProductStore::insert(const ProductRecord& product) {
    QSqlQuery& q = Database::prepared(insertSql());
    bindAll(q, storedValues(product));
    ExecPreparedOrThrow(q);
}

void ProductStore::AddProduct(const QString& valuesText) {
    const auto product = ParseProductValuesText(valuesText);
    if (!product)
        throw DbError(DbError::Kind::Other, QStringLiteral("产品数据的格式不正确，未能保存。"));
    AddProduct(*product);
}

void ProductStore::AddProduct(const ProductRecord& product) {
    insert(product);
}

void ProductStore::AddProducts(const QList<ProductRecord>& products) {
    const ProductRecord* adding = nullptr;
    try {
        Transaction t;
        for (const ProductRecord& p : products) {
            adding = &p;
            insert(p);
        }
        t.commit();
    } catch (const DbError& e) {
        if (adding)
            throwIfTaken(e, adding->modelSpec);
        throw;
    }
}

bool ProductStore::DeleteReadProduct(const QStringList& readValues) {
    const ProductRecord read = ProductRecord::fromColumnValues(readValues);
    Transaction t;
    if (lockUnchanged(read, QStringLiteral("产品“%1”在列表读出后已被修改（其他用户或材料调价），"
                                           "没有删除。请刷新产品列表后再决定是否删除。"))
            .isEmpty())
        return false;
    const bool deleted = DeleteProduct(read.modelSpec) > 0;
    t.commit();
    return deleted;
}

int ProductStore::DeleteProduct(const QString& model) {
    QSqlQuery& q =
        Database::prepared(QStringLiteral("DELETE FROM 产品表 WHERE ") + sameModel());
    q.bindValue(0, BindableValue(model));
    ExecPreparedOrThrow(q);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

QStringList ProductStore::lockUnchanged(const ProductRecord& read, const QString& changedMessage) {
    // The stored row, locked until the end on a server (the file's transaction holds
    // the whole file), as text the way the product list shows it.
    QStringList casts;
    for (const QString& column : ProductColumnNames())
        casts << QStringLiteral("CAST(%1 AS TEXT)").arg(column);
    QSqlQuery& q = Database::prepared(
        QStringLiteral("SELECT ") + casts.join(QStringLiteral(", ")) + findModel() +
        (Database::onServer() ? QStringLiteral(" FOR UPDATE") : QString()));
    q.bindValue(0, BindableValue(read.modelSpec));
    ExecPreparedOrThrow(q);
    QStringList stored;
    if (q.next())
        for (int i = 0; i < 11; ++i)
            stored << q.value(i).toString();
    q.finish();
    if (!stored.isEmpty() && stored != storedValues(read))
        throw DbError(DbError::Kind::Changed, changedMessage.arg(stored[0]));
    return stored;
}

bool ProductStore::UpdateProduct(const QStringList& newValues, const QStringList& loadedValues) {
    const auto product = ProductFromValuesArray(newValues);
    const auto loaded = ProductFromValuesArray(loadedValues);
    if (!product || !loaded)
        throw DbError(DbError::Kind::Other, QStringLiteral("产品数据的格式不正确，未能保存。"));
    try {
        Transaction t;
        if (lockUnchanged(*loaded, QStringLiteral("产品“%1”在打开后已被修改（其他用户或材料调价），"
                                                  "本次修改未保存。请刷新产品列表后重新修改。"))
                .isEmpty())
            return false;
        const bool updated = UpdateProduct(*product, loaded->modelSpec);
        t.commit();
        return updated;
    } catch (const DbError& e) {
        // The product's own model in another letter case is no other product's.
        if (product->modelSpec.trimmed().compare(loaded->modelSpec.trimmed(), Qt::CaseInsensitive))
            throwIfTaken(e, product->modelSpec);
        throw;
    }
}

bool ProductStore::UpdateProduct(const ProductRecord& product, const QString& loadedModel) {
    QSqlQuery& q = Database::prepared(updateSql());
    const QStringList values = storedValues(product);
    bindAll(q, values);
    q.bindValue(values.size(), BindableValue(loadedModel));
    ExecPreparedOrThrow(q);
    const int n = q.numRowsAffected();
    q.finish();
    return n > 0;
}

int ProductStore::ProductCount() {
    QSqlQuery& q = Database::prepared(QStringLiteral("SELECT count(*) FROM 产品表"));
    ExecPreparedOrThrow(q);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

namespace {
// Characters that LIKE would read as wildcards are matched as themselves.
QString likeLiteral(const QString& keyword) {
    QString out;
    out.reserve(keyword.size() + 2);
    for (QChar ch : keyword) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}
} // namespace

std::shared_ptr<const PackedTable> ProductStore::SearchProducts(const ProductQuery& query) {
    static const QString selectAll = QStringLiteral("SELECT * FROM 产品表");
    // The file gives the rows in the order they were added; the server only when asked.
    const QString order = Database::onServer() ? QStringLiteral(" ORDER BY 序号") : QString();
    DbConnection db;
    if (query.listsAll())
        return db.Execute(selectAll + order).Table();
    const QStringList& columns = ProductColumnNames();
    const int i = columns.indexOf(query.column);
    if (i < 0)
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("产品表没有“%1”这一列。").arg(query.column));
    // The column text is one of the fixed names, never the caller's own text.
    const QString& column = columns.at(i);
    QString sql;
    QVariantList values;
    if (query.exact && i == 0) {
        sql = selectAll + QStringLiteral(" WHERE ") + sameModel();
        values << query.keyword;
    } else if (query.exact) {
        sql = selectAll + QStringLiteral(" WHERE ") + column + QStringLiteral(" = ?");
        values << query.keyword;
    } else if (Database::onServer()) {
        // SQLite's LIKE ignores the case of ASCII letters; the server's does not.
        sql = selectAll + QStringLiteral(" WHERE lower(") + column +
              QStringLiteral(") LIKE lower(CAST(? AS TEXT)) ESCAPE '\\'");
        values << QLatin1Char('%') + likeLiteral(query.keyword) + QLatin1Char('%');
    } else {
        sql =
            selectAll + QStringLiteral(" WHERE ") + column + QStringLiteral(" LIKE ? ESCAPE '\\'");
        values << QLatin1Char('%') + likeLiteral(query.keyword) + QLatin1Char('%');
    }
    return db.Execute(sql + order, values).Table();
}
