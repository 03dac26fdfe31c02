#include "core/dataaccess/database.h"

#include "core/appfolders.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/schema.h"
#include "core/dataaccess/serverquery.h"
#include "core/dataaccess/sqlerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>

namespace {
// Qt's connections belong to the thread that opened them, so each thread has its own:
// the program's windows use the main thread's; a worker (or a test playing a second
// seat) opens its own and closes it before it ends.
struct ThreadState {
    QString connection;
    QString probe;
    QString path;
    Database::Engine engine = Database::Engine::Sqlite;
    int depth = 0;
    double statementLimit = 0; // seconds, on a server connection
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared;

    ThreadState() {
        static std::atomic<int> threads{0};
        const int n = threads++;
        const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
        connection = QStringLiteral("kestrova") + suffix;
        probe = QStringLiteral("kestrova-probe") + suffix;
    }
};

ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

// The server password typed at login: the process's, kept in memory only.
QString g_serverPassword;

void execOnConnection(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(state().connection, false));
    ExecOrThrow(q, sql);
}

bool hasSqliteHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}
} // namespace

namespace {
// A value as libpq reads it in a keyword/value connection string.
QString connectValue(QString value) {
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

[[noreturn]] void unreadableServer(const QString& server, const QString& why) {
    throw DbError(DbError::Kind::OpenFailed,
                  QStringLiteral("数据库服务器的地址“%1”无法识别。").arg(server), why);
}

// Splits "key=value key='quoted value'" as libpq does.
QList<std::pair<QString, QString>> splitKeywords(const QString& text) {
    QList<std::pair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        QString key;
        while (i < n && text[i] != QLatin1Char('=') && !text[i].isSpace())
            key += text[i++];
        skipBlanks();
        if (i >= n || text[i] != QLatin1Char('='))
            unreadableServer(text, QStringLiteral("missing \"=\" after \"%1\"").arg(key));
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed)
                unreadableServer(text, QStringLiteral("unterminated quoted value"));
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        pairs.append({key, value});
    }
    return pairs;
}

QList<std::pair<QString, QString>> splitUri(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        unreadableServer(text, url.errorString());
    QList<std::pair<QString, QString>> pairs;
    if (!url.host().isEmpty())
        pairs.append({QStringLiteral("host"), url.host()});
    if (url.port() != -1)
        pairs.append({QStringLiteral("port"), QString::number(url.port())});
    if (!url.userName().isEmpty())
        pairs.append({QStringLiteral("user"), url.userName()});
    const QString dbname = url.path().mid(1);
    if (!dbname.isEmpty())
        pairs.append({QStringLiteral("dbname"), dbname});
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        pairs.append({key, value});
    return pairs;
}

// What a server connection gets unless its own connection string says otherwise: a
// server that is down is reported after ten seconds; a connection whose other end went
// silent (the server switched off, a cable pulled) is given up within about a minute,
// while idle or waiting for an answer (keepalives) and while what was sent stays
// unacknowledged (tcp_user_timeout, milliseconds).
const std::pair<QLatin1String, QLatin1String> kConnectionDefaults[] = {
    {QLatin1String("connect_timeout"), QLatin1String("10")},
    {QLatin1String("keepalives"), QLatin1String("1")},
    {QLatin1String("keepalives_idle"), QLatin1String("30")},
    {QLatin1String("keepalives_interval"), QLatin1String("10")},
    {QLatin1String("keepalives_count"), QLatin1String("3")},
    {QLatin1String("tcp_user_timeout"), QLatin1String("60000")},
};

// A number of seconds of the settings, or `fallback` when it is missing, unreadable
// or negative.
double secondsSetting(const QSettings& settings, const QString& key, double fallback) {
    bool ok = false;
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    return ok && value >= 0 && std::isfinite(value) ? value : fallback;
}

// A limit in the server's terms: whole milliseconds ("0" is none).
QString milliseconds(double seconds) {
    return QString::number(qint64(std::llround(seconds * 1000)));
}

void setStatementLimit(QSqlDatabase db, double seconds, bool local) {
    QSqlQuery q(db);
    ExecOrThrow(q, QStringLiteral("SELECT set_config('statement_timeout', '%1', %2)")
                       .arg(milliseconds(seconds), local ? QStringLiteral("true")
                                                         : QStringLiteral("false")));
    q.finish();
    state().statementLimit = seconds;
}

void openServer(const QString& server) {
    QString options = Database::serverConnectOptions(server);
    for (const auto& [key, value] : kConnectionDefaults)
        if (!options.contains(QRegularExpression(QStringLiteral("(^| )%1=").arg(key))))
            options += QStringLiteral(" %1='%2'").arg(key, value);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), state().connection);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(state().connection);
        throw DbError(DbError::Kind::OpenFailed,
                      QStringLiteral("本机没有安装 PostgreSQL 数据库驱动（QPSQL），无法连接服务器。"));
    }
    // libpq's own answer first: a password wanted or refused is told apart from any
    // other refusal whatever the language of the server's messages.
    {
        static const QRegularExpression timeout(QStringLiteral("connect_timeout='(\\d+)'"));
        const int seconds = timeout.match(options).captured(1).toInt();
        ServerProbe probe(options, g_serverPassword);
        if (probe.wait(seconds > 0 ? seconds * 1000 : -1) != ServerProbe::State::Connected) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(state().connection);
            throw DbError(probe.passwordRefused() ? DbError::Kind::PasswordRefused
                                                  : DbError::Kind::OpenFailed,
                          QStringLiteral("无法连接数据库服务器“%1”。").arg(options),
                          probe.errorText());
        }
    }
    db.setConnectOptions(options);
    db.setPassword(g_serverPassword);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(state().connection);
        throw DbError(DbError::Kind::OpenFailed,
                      QStringLiteral("无法连接数据库服务器“%1”。").arg(options), error.text());
    }
    state().path = options;
    state().engine = Database::Engine::Server;
    // The server's notices ("relation already exists, skipping") are not for the user.
    QSqlQuery(QStringLiteral("SET client_min_messages = warning"), db);
    const Database::ServerLimits limits = Database::serverLimits();
    try {
        QSqlQuery q(db);
        ExecOrThrow(q, QStringLiteral("SELECT set_config('lock_timeout', '%1', false), "
                                      "set_config('idle_in_transaction_session_timeout', "
                                      "'300000', false)")
                           .arg(milliseconds(limits.lockSeconds)));
        q.finish();
        setStatementLimit(db, limits.statementSeconds, false);
    } catch (...) {
        Database::close();
        throw;
    }
}
} // namespace

QString Database::serverConnectOptions(const QString& server) {
    const QString text = server.trimmed();
    const bool uri = text.startsWith(QLatin1String("postgresql://")) ||
                     text.startsWith(QLatin1String("postgres://"));
    QStringList keys;
    QMap<QString, QString> values;
    for (const auto& [key, value] : uri ? splitUri(text) : splitKeywords(text)) {
        if (key == QLatin1String("password"))
            continue; // from ~/.pgpass or PGPASSWORD only
        if (!values.contains(key))
            keys << key;
        values[key] = value;
    }
    QStringList parts;
    for (const QString& key : keys)
        parts << key + QLatin1Char('=') + connectValue(values[key]);
    return parts.join(QLatin1Char(' '));
}

Database::ServerLimits Database::serverLimits() {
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

double Database::statementLimit() {
    return state().engine == Engine::Server ? state().statementLimit : 0;
}

LongStatements::LongStatements() {
    if (Database::engine() != Database::Engine::Server || Database::transactionDepth() == 0)
        return;
    const double before = Database::statementLimit();
    const double longer = Database::serverLimits().longStatementSeconds;
    // "0" is no limit: the longer of the two, either way.
    const double limit = before == 0 || longer == 0 ? 0 : std::max(before, longer);
    setStatementLimit(Database::connection(), limit, true);
    m_before = before;
}

LongStatements::~LongStatements() {
    if (m_before < 0)
        return;
    // Inside the transaction still (an error on the way): back to the usual limit; the
    // setting ends with the transaction anyway, so a failure here changes nothing.
    if (Database::isOpen() && Database::transactionDepth() > 0) {
        try {
            setStatementLimit(Database::connection(), m_before, true);
        } catch (const DbError&) {
        }
    }
    state().statementLimit = m_before;
}

void Database::setServerPassword(const QString& password) {
    g_serverPassword = password;
}

QString Database::serverPassword() {
    return g_serverPassword;
}

Database::Engine Database::engine() {
    if (isOpen() || !state().path.isEmpty()) // open, or broken and to be opened again
        return state().engine;
    // What ensureOpen() will open: a statement worded before that must fit it.
    return AppFolders::server().isEmpty() ? Engine::Sqlite : Engine::Server;
}

void Database::open(const QString& target, Engine engine) {
    close();
    if (engine == Engine::Server) {
        openServer(target);
        try {
            Schema::ensure(QSqlDatabase::database(state().connection, false));
        } catch (...) {
            close();
            throw;
        }
        if (state().connection == QLatin1String("kestrova"))
            CatalogueWatch::instance()->listen();
        return;
    }
    const QString& path = target;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), state().connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(state().connection);
            throw DbError(DbError::Kind::OpenFailed,
                          QStringLiteral("无法打开数据库文件“%1”。").arg(path), error.text());
        }
    }
    state().path = path;
    try {
        QSqlDatabase db = QSqlDatabase::database(state().connection, false);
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
    if (isOpen())
        return;
    ThreadState& s = state();
    if (QSqlDatabase::contains(s.connection) && !s.path.isEmpty()) {
        // The connection broke (the server restarted, the network went away). Inside a
        // transaction the server has rolled it back: going on over a new connection
        // would store the rest of the work alone, so the work is stopped. Outside one,
        // the same database is opened again.
        if (s.depth > 0)
            ThrowConnectionLost({});
        const QString target = s.path;
        const Engine engine = s.engine;
        // What other seats announced meanwhile was not heard.
        if (engine == Engine::Server && s.connection == QLatin1String("kestrova"))
            CatalogueWatch::instance()->connectionLost();
        open(target, engine);
        return;
    }
    const QString server = AppFolders::server();
    if (server.isEmpty())
        open(AppFolders::databasePath());
    else
        open(server, Engine::Server);
}

void Database::close() {
    state().prepared.clear();
    if (QSqlDatabase::contains(state().connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(state().connection, false);
            if (state().depth > 0 && db.isOpen())
                QSqlQuery(QStringLiteral("ROLLBACK"), db);
            db.close();
        }
        QSqlDatabase::removeDatabase(state().connection);
    }
    state().depth = 0;
    state().path.clear();
    state().engine = Engine::Sqlite;
}

bool Database::isOpen() {
    return QSqlDatabase::contains(state().connection) &&
           QSqlDatabase::database(state().connection, false).isOpen();
}

QString Database::path() {
    return state().path;
}

QSqlDatabase Database::connection() {
    ensureOpen();
    return QSqlDatabase::database(state().connection, false);
}

QSqlQuery& Database::prepared(const QString& sql) {
    QSqlDatabase db = connection();
    auto it = state().prepared.find(sql);
    if (it == state().prepared.end()) {
        auto q = std::make_unique<QSqlQuery>(db);
        // On a server, a forward-only query is read row by row and keeps the connection
        // busy until the next statement, which holds back the other seats' announcements
        // (CatalogueWatch); the prepared statements read few rows, so they read them all.
        q->setForwardOnly(state().engine != Engine::Server);
        if (!q->prepare(sql))
            ThrowSqlError(q->lastError());
        it = state().prepared.emplace(sql, std::move(q)).first;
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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), state().probe);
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
    QSqlDatabase::removeDatabase(state().probe);
    return ok ? true : fail(reason);
}

void Database::begin() {
    connection();
    const QString start =
        state().engine == Engine::Server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
    execOnConnection(state().depth == 0 ? start
                                  : QStringLiteral("SAVEPOINT kv_level_%1").arg(state().depth));
    ++state().depth;
}

void Database::commit() {
    if (state().depth <= 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("没有可提交的事务。"));
    --state().depth;
    if (state().depth > 0) {
        execOnConnection(QStringLiteral("RELEASE kv_level_%1").arg(state().depth));
        return;
    }
    try {
        execOnConnection(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit that failed (a full disk, say) must not leave the changes pending.
        QSqlQuery(QStringLiteral("ROLLBACK"), QSqlDatabase::database(state().connection, false));
        throw;
    }
}

void Database::rollback() {
    if (state().depth <= 0)
        return;
    --state().depth;
    QSqlDatabase db = QSqlDatabase::database(state().connection, false);
    // SQLite may already have rolled back the whole transaction after an I/O error;
    // then these statements fail harmlessly. On the server a failed statement spoils
    // the transaction until the rollback to the savepoint, which undoes just this level.
    if (state().depth > 0) {
        QSqlQuery(QStringLiteral("ROLLBACK TO kv_level_%1").arg(state().depth), db);
        QSqlQuery(QStringLiteral("RELEASE kv_level_%1").arg(state().depth), db);
    } else {
        QSqlQuery(QStringLiteral("ROLLBACK"), db);
    }
}

int Database::transactionDepth() {
    return state().depth;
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
