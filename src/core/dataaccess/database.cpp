#include "core/dataaccess/database.h"

#include "core/appfolders.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/schema.h"
#include "core/dataaccess/sqlerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <map>
#include <memory>

namespace {
const QString kConnection = QStringLiteral("kestrova");
const QString kProbe = QStringLiteral("kestrova-probe");

QString g_path;
int g_depth = 0;
std::map<QString, std::unique_ptr<QSqlQuery>> g_prepared;

void execOnConnection(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(kConnection, false));
    ExecOrThrow(q, sql);
}

bool hasSqliteHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}
} // namespace

void Database::open(const QString& path) {
    close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnection);
            throw DbError(DbError::Kind::OpenFailed,
                          QStringLiteral("无法打开数据库文件“%1”。").arg(path), error.text());
        }
    }
    g_path = path;
    try {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        // One self-contained file (a copy of it is a whole backup) and a full sync on
        // every commit, so a crash or power cut leaves either all of a change or none.
        execOnConnection(QStringLiteral("PRAGMA journal_mode = DELETE"));
        execOnConnection(QStringLiteral("PRAGMA synchronous = FULL"));
        execOnConnection(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        Schema::ensure(db);
    } catch (...) {
        close();
        throw;
    }
}

void Database::ensureOpen() {
    if (!isOpen())
        open(AppFolders::databasePath());
}

void Database::close() {
    g_prepared.clear();
    if (QSqlDatabase::contains(kConnection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            if (g_depth > 0 && db.isOpen())
                QSqlQuery(QStringLiteral("ROLLBACK"), db);
            db.close();
        }
        QSqlDatabase::removeDatabase(kConnection);
    }
    g_depth = 0;
    g_path.clear();
}

bool Database::isOpen() {
    return QSqlDatabase::contains(kConnection) &&
           QSqlDatabase::database(kConnection, false).isOpen();
}

QString Database::path() {
    return g_path;
}

QSqlDatabase Database::connection() {
    ensureOpen();
    return QSqlDatabase::database(kConnection, false);
}

QSqlQuery& Database::prepared(const QString& sql) {
    QSqlDatabase db = connection();
    auto it = g_prepared.find(sql);
    if (it == g_prepared.end()) {
        auto q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            ThrowSqlError(q->lastError());
        it = g_prepared.emplace(sql, std::move(q)).first;
    }
    return *it->second;
}

bool Database::isProgramDatabase(const QString& path, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("文件不存在。"));
    if (info.size() == 0)
        return fail(QStringLiteral("文件是空的。"));
    if (!hasSqliteHeader(path))
        return fail(QStringLiteral("文件不是本系统的数据文件。"));
    bool ok = false;
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kProbe);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            reason = QStringLiteral("文件无法打开。");
        } else {
            QSqlQuery q(db);
            int version = -1;
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
            q.finish();
            QString check;
            if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next())
                check = q.value(0).toString();
            q.finish();
            // Each table of the program with exactly its columns, in order.
            QString wrongTable;
            for (const auto& [table, columns] : Schema::Tables()) {
                QStringList found;
                q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
                q.addBindValue(table);
                if (q.exec())
                    while (q.next())
                        found << q.value(0).toString();
                q.finish();
                if (found != columns) {
                    wrongTable = table;
                    break;
                }
            }
            if (check != QLatin1String("ok") && !check.isEmpty())
                reason = QStringLiteral("文件已损坏。");
            else if (version > SchemaVersion)
                reason = QStringLiteral("文件由较新版本的程序建立。");
            else if (!wrongTable.isEmpty())
                reason =
                    QStringLiteral("文件不是本系统的数据文件（“%1”的结构不符）。").arg(wrongTable);
            else if (version < 1)
                reason = QStringLiteral("文件不是本系统的数据文件（没有版本号）。");
            else if (check.isEmpty())
                reason = QStringLiteral("文件无法读取。");
            else
                ok = true;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kProbe);
    return ok ? true : fail(reason);
}

void Database::begin() {
    connection();
    execOnConnection(g_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                  : QStringLiteral("SAVEPOINT kv_level_%1").arg(g_depth));
    ++g_depth;
}

void Database::commit() {
    if (g_depth <= 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("没有可提交的事务。"));
    --g_depth;
    if (g_depth > 0) {
        execOnConnection(QStringLiteral("RELEASE kv_level_%1").arg(g_depth));
        return;
    }
    try {
        execOnConnection(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit that failed (a full disk, say) must not leave the changes pending.
        QSqlQuery(QStringLiteral("ROLLBACK"), QSqlDatabase::database(kConnection, false));
        throw;
    }
}

void Database::rollback() {
    if (g_depth <= 0)
        return;
    --g_depth;
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    // SQLite may already have rolled back the whole transaction after an I/O error;
    // then these statements fail harmlessly.
    if (g_depth > 0) {
        QSqlQuery(QStringLiteral("ROLLBACK TO kv_level_%1").arg(g_depth), db);
        QSqlQuery(QStringLiteral("RELEASE kv_level_%1").arg(g_depth), db);
    } else {
        QSqlQuery(QStringLiteral("ROLLBACK"), db);
    }
}

int Database::transactionDepth() {
    return g_depth;
}

Transaction::Transaction() {
    Database::begin();
}

Transaction::~Transaction() {
    if (!m_done)
        Database::rollback();
}

void Transaction::commit() {
    m_done = true;
    Database::commit();
}

sqlite3* Database::nativeHandle() {
    const QVariant handle = connection().driver()->handle();
    sqlite3* db = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        throw DbError(DbError::Kind::OpenFailed, QStringLiteral("数据库连接不可用。"));
    return db;
}
