// The SQLite file: one seat, one self-contained file.
//
// Everything that the file does differently from a server is here: how it is opened and
// kept safe, its tables and schema version (PRAGMA user_version), its SQL (instr, the
// rowid as the order of adding, NOCASE), its transactions (BEGIN IMMEDIATE takes the
// writer's lock at once, so that two programs on one file never fail half way), and the
// one way its statements run: straight through SQLite's C interface, each statement
// compiled once and kept, every field read as its UTF-8 bytes into a packed table.
#include "sqliteengine_p.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/schema.h"
#include "core/dataaccess/sqlerrors.h"
#include "core/atomicfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <sqlite3.h>
#include <algorithm>
#include <exception>
#include <unordered_map>

namespace {
// How long a statement waits for another program that is writing the file.
constexpr int BusyMilliseconds = 5000;

// A statement of the cache, reset and its values cleared whatever way the run ends.
struct Run {
    sqlite3_stmt* stmt;
    ~Run() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

[[noreturn]] void fail(sqlite3* db) {
    throwSqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// Binds `values` in order. Texts are bound as the UTF-8 bytes the file stores, encoded one
// after another into `arena` and held there until the statement has run (no copy inside
// SQLite, and no allocation per text once the arena has grown to a row's size).
// (Not named "bind": with a vector among the arguments a call would find std::bind too,
// which takes a non-const list by a better match and quietly binds nothing.)
void bindValues(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& values,
                std::vector<char>& arena) {
    if (values.size() != sqlite3_bind_parameter_count(stmt))
        throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                      QStringLiteral("parameter count mismatch"));
    const auto textOf = [](const QVariant& v) -> const QString* {
        return v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())
                                                : nullptr;
    };
    // The room every text may take, reserved before any is encoded: the bound pointers
    // must not move.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype room = 0;
    for (const QVariant& v : values)
        if (const QString* text = textOf(v))
            room += utf8.requiredSpace(text->size());
    // (One byte more: an empty text is bound as "", never as a null pointer.)
    if (arena.size() < size_t(room) + 1)
        arena.resize(size_t(room) + 1);
    char* next = arena.data();
    auto bindText = [&](int index, QStringView text) {
        char* start = next;
        next = utf8.appendToBuffer(next, text);
        return sqlite3_bind_text(stmt, index, start, int(next - start), SQLITE_STATIC);
    };
    std::vector<QByteArray> others; // the rare value that is neither number nor text
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QString:
            // Every value of the program's tables is text; a null text is bound as "".
            rc = bindText(i + 1, *textOf(v));
            break;
        default:
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, i + 1);
            } else {
                others.push_back(v.toString().toUtf8());
                rc = sqlite3_bind_text(stmt, i + 1, others.back().constData(),
                                       int(others.back().size()), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            fail(db);
    }
}

// Steps a statement that writes to its end; answers the rows it changed.
int stepToEnd(sqlite3* db, sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(db);
    return sqlite3_changes(db);
}

// The file's tables: 产品表 keyed by SQLite's own running number, one product per
// model whatever the ASCII letter case.
const QStringList& fileTables() {
    static const QStringList tables{
        Schema::productsTable(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS 产品表_型号规格 "
                       "ON 产品表 (型号规格 COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 类别表 ("
                       "类别 TEXT NOT NULL, 分类 TEXT NOT NULL, 单价 TEXT NOT NULL DEFAULT '', "
                       "UNIQUE (类别, 分类))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 记事本 ("
                       "编号 INTEGER PRIMARY KEY AUTOINCREMENT, 主题 TEXT NOT NULL DEFAULT '', "
                       "内容 TEXT NOT NULL DEFAULT '', 添加日期 TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 系统帐户 ("
                       "编号 INTEGER PRIMARY KEY CHECK (编号 = 1), 用户名 TEXT NOT NULL, "
                       "密码散列 TEXT NOT NULL)"),
    };
    return tables;
}

// The quotation archive (version 2): the lines of a quotation kept together by their key
// (a table without rowid), texts in SQLite's own byte order.
const QStringList& fileArchiveTables() {
    static const QStringList tables = Schema::archiveStatements(
        QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("TEXT"),
        QStringLiteral(" WITHOUT ROWID"));
    return tables;
}

// The price history (version 3): a change's products kept together by their key.
const QStringList& fileHistoryTables() {
    static const QStringList tables = Schema::historyStatements(
        QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral(" WITHOUT ROWID"));
    return tables;
}

// A free name beside the file for its copy before an upgrade from `version`.
QString upgradeCopyName(const QString& path, int version) {
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(
        info.completeBaseName() + QStringLiteral("-before-upgrade-v%1-").arg(version) +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = stem + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1").arg(n) + suffix;
    return name;
}

// The rows of one updateRows, as the SQL functions of its UPDATE read them: which entry a
// running number has (the last one given), and each entry's match and values as UTF-8.
struct RowsUpdateState {
    std::unordered_map<qint64, int> entryOfKey;
    std::vector<QByteArray> matches;
    std::vector<QByteArray> values; // entry i, column c at i * columns + c
    int columns = 0;
};

const RowsUpdateState* rowsState(sqlite3_context* context) {
    return static_cast<const RowsUpdateState*>(
        *static_cast<const void* const*>(sqlite3_user_data(context)));
}

void resultText(sqlite3_context* context, const QByteArray& text) {
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_STATIC);
}

// The entry of a running number, or -1.
int entryOf(const RowsUpdateState* state, sqlite3_int64 key) {
    if (!state)
        return -1;
    const auto it = state->entryOfKey.find(key);
    return it == state->entryOfKey.end() ? -1 : it->second;
}

// Equal as SQLite's NOCASE compares: ASCII letters in either case, all else byte for byte.
bool sameIgnoringAsciiCase(const unsigned char* a, int aLength, const QByteArray& b) {
    if (!a || aLength != b.size())
        return false;
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (int i = 0; i < aLength; ++i)
        if (lower(a[i]) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// kv_rewrites(key, match): true when an entry rewrites the row with this running number
// and the row still holds the entry's match (in any ASCII letter case).
void rewritesFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const RowsUpdateState* state = rowsState(context);
    const int entry = entryOf(state, sqlite3_value_int64(argv[0]));
    sqlite3_result_int(context,
                       entry >= 0 && sameIgnoringAsciiCase(sqlite3_value_text(argv[1]),
                                                           sqlite3_value_bytes(argv[1]),
                                                           state->matches[size_t(entry)]));
}

// kv_value(key, column): the new text of that column of the row with this running number.
void valueFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const RowsUpdateState* state = rowsState(context);
    const int entry = entryOf(state, sqlite3_value_int64(argv[0]));
    const int column = sqlite3_value_int(argv[1]);
    if (entry < 0 || column < 0 || column >= state->columns)
        return sqlite3_result_null(context);
    resultText(context, state->values[size_t(entry) * size_t(state->columns) + size_t(column)]);
}

// The rows of one rewriteRows as its UPDATE meets them: the row whose new texts were
// worked out last, by its running number.
struct RowsRewriteState {
    const DatabaseEngine::RowsRewrite* rewrite = nullptr;
    QStringList read;
    QStringList written;
    std::vector<QByteArray> writtenUtf8;
    sqlite3_int64 key = 0;
    bool known = false;
    bool rewritten = false;
    std::exception_ptr failure; // thrown by the rewrite, told once the UPDATE has stopped
};

// kv_rewritten(column, key, read...): the program's new text of that written column of the
// row (NULL when it leaves the row as it was); column -1 answers whether it rewrites the
// row at all. Each row is worked out once, by the first call that meets it.
void rewrittenFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* state = static_cast<RowsRewriteState*>(*static_cast<void* const*>(sqlite3_user_data(context)));
    if (!state || argc < 2)
        return sqlite3_result_null(context);
    const int column = sqlite3_value_int(argv[0]);
    const sqlite3_int64 key = sqlite3_value_int64(argv[1]);
    if (!state->known || state->key != key) {
        state->known = true;
        state->key = key;
        state->rewritten = false;
        try {
            for (int i = 2; i < argc && i - 2 < state->read.size(); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
                state->read[i - 2] =
                    text ? QString::fromUtf8(text, sqlite3_value_bytes(argv[i])) : QString();
            }
            state->rewritten = state->rewrite->rewrite(qint64(key), state->read, state->written);
            if (state->rewritten)
                for (qsizetype c = 0; c < state->written.size(); ++c)
                    state->writtenUtf8[size_t(c)] = state->written[c].toUtf8();
        } catch (...) {
            state->failure = std::current_exception();
            return sqlite3_result_error(context, "the rewrite of a row failed", -1);
        }
    }
    if (column < 0)
        return sqlite3_result_int(context, state->rewritten ? 1 : 0);
    if (!state->rewritten || size_t(column) >= state->writtenUtf8.size())
        return sqlite3_result_null(context);
    const QByteArray& text = state->writtenUtf8[size_t(column)];
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

bool hasSqliteHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}
} // namespace

std::unique_ptr<DatabaseEngine> DatabaseEngine::forFile(const QString& path) {
    return std::make_unique<SqliteEngine>(path, false, true);
}

std::unique_ptr<DatabaseEngine> DatabaseEngine::forFileToRead(const QString& path) {
    return std::make_unique<SqliteEngine>(path, true);
}

SqliteEngine::SqliteEngine(QString path, bool readOnly, bool watched)
    : m_path(std::move(path)), m_readOnly(readOnly) {
    if (watched && !readOnly)
        m_watch = std::make_unique<CatalogueWatch>(*this);
}

SqliteEngine::~SqliteEngine() {
    m_watch.reset();
    close();
}

std::unique_ptr<DatabaseEngine> SqliteEngine::another() const {
    return std::make_unique<SqliteEngine>(m_path, m_readOnly);
}

void SqliteEngine::open() {
    close();
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(m_path);
    // An engine's connection is used by the thread that made it alone (another() gives a
    // worker its own), so SQLite need not lock it at every call.
    const int rc = sqlite3_open_v2(
        path.constData(), &db,
        (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
            SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db))
                               : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DbError(DbError::Kind::OpenFailed,
                      QStringLiteral("无法打开数据库文件“%1”。").arg(m_path), why);
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    // Another program writing the file is waited for, five seconds at most.
    sqlite3_busy_timeout(m_db, BusyMilliseconds);
    // The functions through which one UPDATE writes the rows of updateRows.
    sqlite3_create_function_v2(m_db, "kv_rewrites", 2, SQLITE_UTF8, &m_rowsUpdate,
                               rewritesFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "kv_value", 2, SQLITE_UTF8, &m_rowsUpdate, valueFunction,
                               nullptr, nullptr, nullptr);
    // The function through which one UPDATE rewrites the rows of rewriteRows.
    sqlite3_create_function_v2(m_db, "kv_rewritten", -1, SQLITE_UTF8, &m_rowsRewrite,
                               rewrittenFunction, nullptr, nullptr, nullptr);
    if (m_readOnly)
        return;
    try {
        // One self-contained file (a copy of it is a whole backup) and a full sync on
        // every commit, so a crash or power cut leaves either all of a change or none.
        control(QStringLiteral("PRAGMA journal_mode = DELETE"));
        control(QStringLiteral("PRAGMA synchronous = FULL"));
        readRows(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, nullptr, nullptr);
        createTables();
    } catch (...) {
        close();
        throw;
    }
    if (m_watch)
        m_watch->listen();
}

std::optional<qint64> SqliteEngine::commitsElsewhere() {
    if (!m_db)
        return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    try {
        stmt = prepared(QStringLiteral("PRAGMA data_version"));
    } catch (const DbError&) {
        return std::nullopt;
    }
    if (!stmt)
        return std::nullopt;
    // A look that would wait for another program's commit gives up at once instead.
    sqlite3_busy_timeout(m_db, 0);
    std::optional<qint64> commits;
    {
        Run run{stmt};
        if (sqlite3_step(stmt) == SQLITE_ROW)
            commits = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_busy_timeout(m_db, BusyMilliseconds);
    return commits;
}

void SqliteEngine::createTables() {
    m_upgradeCopy.clear();
    Transaction t(*this);
    const int version = readRows(QStringLiteral("PRAGMA user_version"), {}, nullptr, nullptr)
                            ->text(0, 0)
                            .toInt();
    if (version > FileSchemaVersion)
        throw DbError(DbError::Kind::NotADatabase,
                      QStringLiteral("此数据文件由较新版本的程序建立，本程序无法使用。"));
    if (version >= 1 && version < FileSchemaVersion) {
        // An upgrade: first a copy of the file as it is, made while this transaction holds
        // the writer's lock (no one changes the file meanwhile, and this connection has
        // written nothing yet). Without it the file is left as it was.
        const QString copy = upgradeCopyName(m_path, version);
        QString why;
        if (!AtomicFile::copyFile(m_path, copy, &why))
            throw DbError(DbError::Kind::OpenFailed,
                          QStringLiteral("数据文件需要升级，但无法先保存它的副本，数据文件没有改变。"
                                         "\n%1")
                              .arg(why));
        m_upgradeCopy = copy;
    }
    for (const QString& sql : fileTables())
        control(sql);
    for (const QString& sql : fileArchiveTables())
        control(sql);
    if (version == 2) // the archive without the metal prices
        control(Schema::metalPricesColumn(false));
    for (const QString& sql : fileHistoryTables())
        control(sql);
    for (const QString& sql : Schema::ruleStatements())
        control(sql);
    if (version < 4) // a new file, or one from before the construction rules
        Schema::seedRuleTables(*this);
    Schema::addFirstAccount(*this);
    if (version < FileSchemaVersion)
        control(QStringLiteral("PRAGMA user_version = %1").arg(FileSchemaVersion));
    t.commit();
}

void SqliteEngine::close() {
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) {
        if (transactionDepth() > 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    resetDepth();
}

sqlite3_stmt* SqliteEngine::prepared(const QString& sql) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, &tail) != SQLITE_OK)
        fail(m_db);
    // One statement a call, as on the server: SQLite would run the first and drop the rest.
    for (const char* p = tail; p && *p; ++p) {
        if (!QChar::isSpace(uchar(*p)) && *p != ';') {
            sqlite3_stmt* next = nullptr;
            const int rc = sqlite3_prepare_v2(m_db, tail, -1, &next, nullptr);
            const bool more = rc != SQLITE_OK || next;
            sqlite3_finalize(next);
            if (more) {
                sqlite3_finalize(stmt);
                throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                              QStringLiteral("cannot run several statements in one call"));
            }
            break;
        }
    }
    if (!stmt) // only blanks or a comment
        return nullptr;
    m_statements.emplace(sql, stmt);
    return stmt;
}

std::shared_ptr<PackedTable> SqliteEngine::readRows(const QString& sql, const QVariantList& values,
                                                    QStringList* columns, int* changed) {
    sqlite3_stmt* stmt = prepared(sql);
    if (!stmt)
        return std::make_shared<PackedTable>();
    Run run{stmt};
    bindValues(m_db, stmt, values, m_boundArena);
    const int count = sqlite3_column_count(stmt);
    if (columns) {
        columns->clear();
        for (int i = 0; i < count; ++i)
            *columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    }
    auto table = newTable(count);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            table->appendCell(cell, cell ? sqlite3_column_bytes(stmt, i) : 0);
        }
    }
    if (rc != SQLITE_DONE)
        fail(m_db);
    if (changed)
        *changed = count == 0 ? sqlite3_changes(m_db) : 0;
    return table;
}

int SqliteEngine::executeOne(const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = prepared(sql);
    if (!stmt)
        return 0;
    Run run{stmt};
    bindValues(m_db, stmt, values, m_boundArena);
    return stepToEnd(m_db, stmt);
}

std::vector<int> SqliteEngine::executeRows(const QString& sql, size_t rows,
                                           const RowValues& rowValues) {
    sqlite3_stmt* stmt = prepared(sql);
    std::vector<int> changed;
    if (!stmt)
        return changed;
    changed.reserve(rows);
    QVariantList values;
    for (size_t r = 0; r < rows; ++r) {
        rowValues(r, values);
        Run run{stmt};
        bindValues(m_db, stmt, values, m_boundArena);
        changed.push_back(stepToEnd(m_db, stmt));
    }
    return changed;
}

// One UPDATE rewrites every row: it passes over the table once, as a single statement
// that computed the values itself would, and takes each row's new texts from the entries
// through the functions kv_rewrites and kv_value.
qsizetype SqliteEngine::updateManyRows(const RowsUpdate& update) {
    RowsUpdateState state;
    state.columns = int(update.columns.size());
    const size_t entries = update.keys.size();
    state.entryOfKey.reserve(entries);
    state.matches.reserve(entries);
    state.values.reserve(entries * size_t(state.columns));
    for (size_t i = 0; i < entries; ++i) {
        state.entryOfKey[update.keys[i]] = int(i);
        state.matches.push_back(update.matches.value(qsizetype(i)).toUtf8());
        for (int c = 0; c < state.columns; ++c)
            state.values.push_back(
                update.values.value(qsizetype(i) * state.columns + c).toUtf8());
    }
    QStringList sets;
    for (int c = 0; c < state.columns; ++c)
        sets << QStringLiteral("%1 = kv_value(%2, %3)").arg(update.columns[c], update.keyColumn).arg(c);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE kv_rewrites(%3, %4)")
                            .arg(update.table, sets.join(QStringLiteral(", ")), update.keyColumn,
                                 update.matchColumn);
    m_rowsUpdate = &state;
    int changed = 0;
    try {
        changed = executeOne(sql, {});
    } catch (...) {
        m_rowsUpdate = nullptr;
        throw;
    }
    m_rowsUpdate = nullptr;
    if (size_t(changed) == state.entryOfKey.size())
        return -1;
    // Which entry found no row: the first one, in order.
    const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = ? COLLATE NOCASE")
                               .arg(update.table, update.keyColumn, update.matchColumn);
    for (size_t i = 0; i < entries; ++i)
        if (readRows(exists, {update.keys[i], update.matches.value(qsizetype(i))}, nullptr,
                     nullptr)
                ->rowCount() == 0)
            return qsizetype(i);
    return -1;
}

// One UPDATE passes over the rows the condition selects, as a statement doing the
// arithmetic itself would, and takes each row's new texts from the program's rewrite
// through kv_rewritten: the rows are read and written in the same pass, nothing between.
qsizetype SqliteEngine::rewriteManyRows(const RowsRewrite& rewrite) {
    RowsRewriteState state;
    state.rewrite = &rewrite;
    state.read = QStringList(rewrite.readColumns.size());
    state.written = QStringList(rewrite.writeColumns.size());
    state.writtenUtf8.resize(size_t(rewrite.writeColumns.size()));
    const QString arguments =
        rewrite.keyColumn + QStringLiteral(", ") + rewrite.readColumns.join(QStringLiteral(", "));
    QStringList sets;
    for (qsizetype c = 0; c < rewrite.writeColumns.size(); ++c)
        sets << QStringLiteral("%1 = coalesce(kv_rewritten(%2, %3), %1)")
                    .arg(rewrite.writeColumns[c])
                    .arg(c)
                    .arg(arguments);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE (%3) AND kv_rewritten(-1, %4)")
                            .arg(rewrite.table, sets.join(QStringLiteral(", ")), rewrite.where,
                                 arguments);
    m_rowsRewrite = &state;
    int changed = 0;
    try {
        changed = executeOne(sql, rewrite.values);
    } catch (...) {
        m_rowsRewrite = nullptr;
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw;
    }
    m_rowsRewrite = nullptr;
    return changed;
}

// Statements that pass over the whole catalogue one after another (a price change counts
// the products naming the material, then rewrites them) keep the pages the first one read
// instead of asking the system for each of them again: for as long as they run the page
// cache may hold the whole file, and then goes back to SQLite's usual two megabytes.
void SqliteEngine::useLongStatements(bool on) {
    constexpr qint64 UsualKib = 2000;
    const qint64 kib = on ? std::max(UsualKib, QFileInfo(m_path).size() / 1024 * 2 + 1024) : UsualKib;
    control(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
}

void SqliteEngine::control(const QString& sql) {
    if (!m_db)
        throw DbError(DbError::Kind::OpenFailed, QStringLiteral("数据库连接不可用。"));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(m_db);
}

QString SqliteEngine::sameTextIgnoringCase(const QString& column) const {
    return column + QStringLiteral(" = ? COLLATE NOCASE");
}

// SQLite's LIKE ignores the case of ASCII letters by itself.
QString SqliteEngine::likeIgnoringCase(const QString& column) const {
    return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QString SqliteEngine::cellNamesMaterial(const QString& column) const {
    return QStringLiteral("instr(%1, '(') > 0 AND substr(%1, instr(%1, '(') + 1) = ?").arg(column);
}

QString SqliteEngine::addingOrder() const {
    return QStringLiteral(" ORDER BY rowid");
}

bool DatabaseEngine::isProgramDatabase(const QString& path, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return refuse(QStringLiteral("文件不存在。"));
    if (info.size() == 0)
        return refuse(QStringLiteral("文件是空的。"));
    if (!hasSqliteHeader(path))
        return refuse(QStringLiteral("文件不是本系统的数据文件。"));
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return refuse(QStringLiteral("文件无法打开。"));
    }
    auto firstText = [db](const char* sql, const QByteArray& value = {}) -> std::optional<QStringList> {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
        if (!value.isNull())
            sqlite3_bind_text(stmt, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        QStringList column;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            column << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return column;
    };
    const auto versionRows = firstText("PRAGMA user_version");
    const int version = versionRows && !versionRows->isEmpty() ? versionRows->first().toInt() : -1;
    const auto checkRows = firstText("PRAGMA quick_check");
    const QString check = checkRows && !checkRows->isEmpty() ? checkRows->first() : QString();
    // Each table of the program with exactly its columns, in order.
    QString wrongTable;
    for (const auto& [table, columns] :
         Schema::tables(version >= 1 && version <= FileSchemaVersion ? version : 0)) {
        const auto found =
            firstText("SELECT name FROM pragma_table_info(?) ORDER BY cid", table.toUtf8());
        if (!found || *found != columns) {
            wrongTable = table;
            break;
        }
    }
    sqlite3_close(db);
    if (check != QLatin1String("ok") && !check.isEmpty())
        return refuse(QStringLiteral("文件已损坏。"));
    if (version > FileSchemaVersion)
        return refuse(QStringLiteral("文件由较新版本的程序建立。"));
    if (!wrongTable.isEmpty())
        return refuse(
            QStringLiteral("文件不是本系统的数据文件（“%1”的结构不符）。").arg(wrongTable));
    if (version < 1)
        return refuse(QStringLiteral("文件不是本系统的数据文件（没有版本号）。"));
    if (check.isEmpty())
        return refuse(QStringLiteral("文件无法读取。"));
    return true;
}
