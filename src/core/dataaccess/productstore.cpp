#include "core/dataaccess/productstore.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"

#include <QVariant>

namespace {
QString columnList() {
    return productColumnNames().join(QStringLiteral(", "));
}

QString insertSql() {
    return QStringLiteral("INSERT INTO 产品表 (") + columnList() + QStringLiteral(") VALUES (") +
           QStringLiteral("?, ").repeated(10) + QStringLiteral("?)");
}


QStringList storedValues(const ProductRecord& product) {
    QStringList values = product.columnValues();
    if (values[9].trimmed().isEmpty())
        values[9] = QStringLiteral("0");
    return values;
}

QVariantList asValues(const QStringList& texts) {
    QVariantList values;
    values.reserve(texts.size() + 1);
    for (const QString& text : texts)
        values << text;
    return values;
}
} // namespace

DuplicateModelError::DuplicateModelError(QString model, QString detail)
    : DbError(Kind::Constraint, QStringLiteral("数据库中已存在此型号规格产品！"), std::move(detail)),
      m_model(std::move(model)) {}

// The condition "the model is the bound one, whatever the letter case", as the unique
// index of each engine says it.
QString ProductStore::sameModel() const {
    return m_engine.sameTextIgnoringCase(QStringLiteral("型号规格"));
}

// The model is one product whatever the letter case, as the unique index says.
QString ProductStore::findModel() const {
    return QStringLiteral(" FROM 产品表 WHERE ") + sameModel() + QStringLiteral(" LIMIT 1");
}

void ProductStore::throwIfTaken(const DbError& failure, const QString& model) {
    if (failure.kind() != DbError::Kind::Constraint || model.trimmed().isEmpty())
        return;
    bool taken = false;
    try {
        taken = !IsNewModel(model);
    } catch (const DbError&) {
        return; // the original failure says more
    }
    if (taken)
        throw DuplicateModelError(model, failure.detail());
}

std::optional<QString> ProductStore::LookupPrice(const QString& model) {
    const auto rows = m_engine.read(QStringLiteral("SELECT 单价") + findModel(), {model});
    if (rows->rowCount() == 0)
        return std::nullopt;
    return rows->text(0, 0);
}

bool ProductStore::IsNewModel(const QString& model) {
    return m_engine.read(QStringLiteral("SELECT 1") + findModel(), {model})->rowCount() == 0;
}

std::optional<ProductRecord> ProductStore::findProduct(const QString& model) {
    const auto rows = m_engine.read(QStringLiteral("SELECT ") + columnList() + findModel(), {model});
    if (rows->rowCount() == 0)
        return std::nullopt;
    QStringList values;
    for (int i = 0; i < 11; ++i)
        values << rows->text(0, i);
    return ProductRecord::fromColumnValues(values);
}

void ProductStore::insert(const ProductRecord& product) {
    m_engine.execute(insertSql(), asValues(storedValues(product)));
}

void ProductStore::AddProduct(const QString& valuesText) {
    const auto product = parseProductValuesText(valuesText);
    if (!product)
        throw DbError(DbError::Kind::Other, QStringLiteral("产品数据的格式不正确，未能保存。"));
    AddProduct(*product);
}

void ProductStore::AddProduct(const ProductRecord& product) {
    insert(product);
}

void ProductStore::addProducts(const QList<ProductRecord>& products) {
    addProducts(size_t(products.size()), [&products](size_t i, ProductRecord& product) {
        product = products[qsizetype(i)];
    });
}

namespace {
// A statement's values for one product, made in the list the engine hands over.
void fillValues(const ProductRecord& product, QVariantList& values, int extra = 0) {
    const QStringList texts = storedValues(product);
    values.resize(texts.size() + extra);
    for (qsizetype c = 0; c < texts.size(); ++c)
        values[c] = texts[c];
}
} // namespace

void ProductStore::addProducts(size_t count, const ProductSource& product) {
    // One statement run for every product, as one write, each product's values made as
    // its turn comes.
    try {
        ProductRecord record;
        m_engine.executeMany(insertSql(), count, [&](size_t row, QVariantList& values) {
            product(row, record);
            fillValues(record, values);
        });
    } catch (const DbError& e) {
        if (e.kind() != DbError::Kind::Constraint)
            throw;
        // The first model of the list that the catalogue holds is named; a model the list
        // holds twice is none of the catalogue's and keeps the general message.
        ProductRecord record;
        for (size_t i = 0; i < count; ++i) {
            product(i, record);
            throwIfTaken(e, record.modelSpec);
        }
        throw;
    }
}

std::vector<bool> ProductStore::replaceProducts(size_t count, const ProductSource& product) {
    const QString sql = QStringLiteral("UPDATE 产品表 SET ") +
                        productColumnNames().join(QStringLiteral(" = ?, ")) +
                        QStringLiteral(" = ? WHERE ") + sameModel();
    ProductRecord record;
    const std::vector<int> changed =
        m_engine.executeMany(sql, count, [&](size_t row, QVariantList& values) {
            product(row, record);
            fillValues(record, values, 1);
            values.last() = record.modelSpec;
        });
    std::vector<bool> replaced(changed.size());
    for (size_t i = 0; i < changed.size(); ++i)
        replaced[i] = changed[i] > 0;
    return replaced;
}

std::shared_ptr<const PackedTable> ProductStore::allModels() {
    return m_engine.read(QStringLiteral("SELECT 型号规格 FROM 产品表") + m_engine.addingOrder());
}

bool ProductStore::deleteReadProduct(const QStringList& readValues) {
    const ProductRecord read = ProductRecord::fromColumnValues(readValues);
    Transaction t(m_engine);
    if (lockUnchanged(read, QStringLiteral("产品“%1”在列表读出后已被修改（其他用户或材料调价），"
                                           "没有删除。请刷新产品列表后再决定是否删除。"))
            .isEmpty())
        return false;
    const bool deleted = DeleteProduct(read.modelSpec) > 0;
    t.commit();
    return deleted;
}

int ProductStore::DeleteProduct(const QString& model) {
    return m_engine.execute(QStringLiteral("DELETE FROM 产品表 WHERE ") + sameModel(), {model});
}

QStringList ProductStore::lockUnchanged(const ProductRecord& read, const QString& changedMessage) {
    // The stored row, locked until the end on a server (the file's transaction holds
    // the whole file), as text the way the product list shows it.
    QStringList casts;
    for (const QString& column : productColumnNames())
        casts << QStringLiteral("CAST(%1 AS TEXT)").arg(column);
    const auto rows = m_engine.read(QStringLiteral("SELECT ") + casts.join(QStringLiteral(", ")) +
                                        findModel() + m_engine.lockingRows(),
                                    {read.modelSpec});
    QStringList stored;
    if (rows->rowCount() > 0)
        for (int i = 0; i < 11; ++i)
            stored << rows->text(0, i);
    if (!stored.isEmpty() && stored != storedValues(read))
        throw DbError(DbError::Kind::Changed, changedMessage.arg(stored[0]));
    return stored;
}

bool ProductStore::UpdateProduct(const QStringList& newValues, const QStringList& loadedValues) {
    const auto product = productFromValuesArray(newValues);
    const auto loaded = productFromValuesArray(loadedValues);
    if (!product || !loaded)
        throw DbError(DbError::Kind::Other, QStringLiteral("产品数据的格式不正确，未能保存。"));
    try {
        Transaction t(m_engine);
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
    QVariantList values = asValues(storedValues(product));
    values << loadedModel;
    return m_engine.execute(QStringLiteral("UPDATE 产品表 SET ") +
                                productColumnNames().join(QStringLiteral(" = ?, ")) +
                                QStringLiteral(" = ? WHERE ") + sameModel(),
                            values) > 0;
}

int ProductStore::productCount() {
    return m_engine.read(QStringLiteral("SELECT count(*) FROM 产品表"))->text(0, 0).toInt();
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

std::shared_ptr<const PackedTable> ProductStore::searchProducts(const ProductQuery& query) {
    static const QString selectAll = QStringLiteral("SELECT * FROM 产品表");
    // In the order the products were added.
    const QString order = m_engine.addingOrder();
    if (query.listsAll())
        return m_engine.read(selectAll + order);
    const QStringList& columns = productColumnNames();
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
    } else {
        sql = selectAll + QStringLiteral(" WHERE ") + m_engine.likeIgnoringCase(column);
        values << QLatin1Char('%') + likeLiteral(query.keyword) + QLatin1Char('%');
    }
    return m_engine.read(sql + order, values);
}
