#include "core/dataaccess/databaseengine.h"

#include "core/appfolders.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

#include <QRegularExpression>
#include <QSettings>
#include <cmath>

namespace {
// A number of seconds of the settings, or `fallback` when it is missing, unreadable
// or negative.
double secondsSetting(const QSettings& settings, const QString& key, double fallback) {
    bool ok = false;
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    return ok && value >= 0 && std::isfinite(value) ? value : fallback;
}

// The old desktop databases' "delete * from" is taken as "DELETE FROM".
QString plainSql(const QString& sql) {
    static const QRegularExpression deleteStar(QStringLiteral("^\\s*delete\\s+\\*\\s+from\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (!sql.contains(QLatin1Char('*')))
        return sql;
    QString text = sql;
    text.replace(deleteStar, QStringLiteral("DELETE FROM"));
    return text;
}
} // namespace

DatabaseEngine::DatabaseEngine() = default;
DatabaseEngine::~DatabaseEngine() = default;

DatabaseEngine::ServerLimits DatabaseEngine::serverLimits() {
    const auto settings = AppFolders::settings(QStringLiteral("kestrova"));
    settings->beginGroup(QStringLiteral("Database"));
    ServerLimits limits;
    limits.lockSeconds =
        secondsSetting(*settings, QStringLiteral("LockTimeout"), limits.lockSeconds);
    limits.statementSeconds =
        secondsSetting(*settings, QStringLiteral("StatementTimeout"), limits.statementSeconds);
    limits.longStatementSeconds = secondsSetting(*settings, QStringLiteral("LongStatementTimeout"),
                                                 limits.longStatementSeconds);
    return limits;
}

std::unique_ptr<DatabaseEngine> DatabaseEngine::configured() {
    const QString server = AppFolders::server();
    return server.isEmpty() ? forFile(AppFolders::databasePath()) : forServer(server);
}

void DatabaseEngine::ensureOpen() {
    if (isOpen())
        return;
    if (wasOpened()) {
        // The connection broke (the server restarted, the network went away). Inside a
        // transaction the server has rolled it back: going on over a new connection
        // would store the rest of the work alone, so the work is stopped. Outside one,
        // the same database is opened again.
        if (m_depth > 0)
            throwConnectionLost({});
        connectionBroke();
    }
    open();
}

std::shared_ptr<PackedTable> DatabaseEngine::read(const QString& sql, const QVariantList& values,
                                                  QStringList* columns, int* changed) {
    ensureOpen();
    return readRows(plainSql(sql), values, columns, changed);
}

int DatabaseEngine::execute(const QString& sql, const QVariantList& values) {
    ensureOpen();
    return executeOne(plainSql(sql), values);
}

std::vector<int> DatabaseEngine::executeMany(const QString& sql,
                                             const std::vector<QVariantList>& rows) {
    return executeMany(sql, rows.size(),
                       [&rows](size_t row, QVariantList& values) { values = rows[row]; });
}

std::vector<int> DatabaseEngine::executeMany(const QString& sql, size_t rows,
                                             const RowValues& values) {
    ensureOpen();
    if (rows == 0)
        return {};
    Transaction t(*this);
    std::vector<int> changed = executeRows(sql, rows, values);
    t.commit();
    return changed;
}

qsizetype DatabaseEngine::updateRows(const RowsUpdate& update) {
    ensureOpen();
    if (update.keys.empty())
        return -1;
    Transaction t(*this);
    const qsizetype unmatched = updateManyRows(update);
    t.commit();
    return unmatched;
}

qsizetype DatabaseEngine::rewriteRows(const RowsRewrite& rewrite) {
    ensureOpen();
    Transaction t(*this);
    const qsizetype rewritten = rewriteManyRows(rewrite);
    t.commit();
    return rewritten;
}

qsizetype DatabaseEngine::rewriteManyRows(const RowsRewrite& rewrite) {
    const auto rows = read(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 ORDER BY %1")
                                   .arg(rewrite.keyColumn, rewrite.matchColumn,
                                        rewrite.readColumns.join(QStringLiteral(", ")),
                                        rewrite.table, rewrite.where) +
                               lockingRows(),
                           rewrite.values);
    RowsUpdate update{rewrite.table, rewrite.keyColumn, rewrite.matchColumn,
                      rewrite.writeColumns, {}, {}, {}};
    const int count = rows->rowCount();
    const qsizetype reads = rewrite.readColumns.size();
    update.keys.reserve(size_t(count));
    QStringList read(reads);
    QStringList written(rewrite.writeColumns.size());
    for (int r = 0; r < count; ++r) {
        for (qsizetype c = 0; c < reads; ++c)
            read[c] = rows->text(r, int(c) + 2);
        const qint64 key = rows->text(r, 0).toLongLong();
        if (!rewrite.rewrite(key, read, written))
            continue;
        update.keys.push_back(key);
        update.matches << rows->text(r, 1);
        update.values << written;
    }
    if (update.keys.empty())
        return 0;
    if (updateManyRows(update) >= 0)
        throw DbError(DbError::Kind::Changed,
                      QStringLiteral("数据在修改期间被其他用户更改，本次修改未保存。"));
    return qsizetype(update.keys.size());
}

void DatabaseEngine::begin() {
    ensureOpen();
    control(m_depth == 0 ? beginStatement() : QStringLiteral("SAVEPOINT kv_level_%1").arg(m_depth));
    ++m_depth;
}

void DatabaseEngine::commit() {
    if (m_depth <= 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("没有可提交的事务。"));
    --m_depth;
    if (m_depth > 0) {
        control(QStringLiteral("RELEASE kv_level_%1").arg(m_depth));
        return;
    }
    try {
        control(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit that failed (a full disk, say) must not leave the changes pending.
        try {
            if (isOpen())
                control(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
        }
        throw;
    }
}

void DatabaseEngine::rollback() {
    if (m_depth <= 0)
        return;
    --m_depth;
    if (!isOpen())
        return;
    // SQLite may already have rolled back the whole transaction after an I/O error;
    // then these statements fail harmlessly. On the server a failed statement spoils
    // the transaction until the rollback to the savepoint, which undoes just this level.
    try {
        if (m_depth > 0) {
            control(QStringLiteral("ROLLBACK TO kv_level_%1").arg(m_depth));
            control(QStringLiteral("RELEASE kv_level_%1").arg(m_depth));
        } else {
            control(QStringLiteral("ROLLBACK"));
        }
    } catch (const DbError&) {
    }
}

Transaction::Transaction(DatabaseEngine& engine) : m_engine(engine) {
    m_engine.begin();
}

Transaction::~Transaction() {
    if (!m_done)
        m_engine.rollback();
}

void Transaction::commit() {
    m_done = true;
    m_engine.commit();
}

LongStatements::LongStatements(DatabaseEngine& engine) : m_engine(engine) {
    if (m_engine.transactionDepth() == 0)
        return;
    m_engine.useLongStatements(true);
    m_changed = true;
}

LongStatements::~LongStatements() {
    if (!m_changed)
        return;
    try {
        m_engine.useLongStatements(false);
    } catch (const DbError&) {
        // The setting ends with the transaction anyway.
    }
}
