// The PostgreSQL server: several seats on one database.
//
// Everything that the server does differently from the file is here: how a seat connects
// (libpq's own connection, a password asked for when the server wants one, time limits
// on connecting, on locks and on every statement, TCP keepalives), its tables and schema
// version (the table 数据库版本, created under an advisory lock so that seats starting
// together do not collide), the announcement of changes to the other seats (a trigger
// and LISTEN, see CatalogueWatch), its SQL (strpos, lower() for letter case, the column
// 序号 as the order of adding, FOR UPDATE), and the one way its statements run: straight
// through libpq, each statement prepared once on the connection, the rows going from the
// server's result into a packed table as the bytes it sent, and many rows written in one
// pipeline.
#include "serverengine_p.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/schema.h"
#include "serverquery_p.h"
#include "core/dataaccess/sqlerrors.h"

#include <QDate>
#include <QLoggingCategory>
#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <libpq-fe.h>
#include <unordered_set>

Q_LOGGING_CATEGORY(serverNotices, "kestrova.server", QtWarningMsg)

namespace {
// The advisory lock (of the database, for its transaction) under which a seat creates or
// upgrades the tables of a server database.
constexpr qint64 SchemaLock = 0x4b56'5343'4845; // "KVSCHE"

// How many rows of a write of many go to the server before their answers are read: the
// answers of one batch must fit the connection's buffers while the next is sent.
constexpr int PipelineRows = 1000;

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

// A limit in the server's terms: whole milliseconds ("0" is none).
QString milliseconds(double seconds) {
    return QString::number(qint64(std::llround(seconds * 1000)));
}

// The tables on a PostgreSQL server. The schema version is the one row of 数据库版本.
// One product per model whatever the letter case: the unique index is on
// lower(型号规格), and every lookup by model uses that same expression so that the index
// serves it. Note: SQLite's NOCASE folds only the ASCII letters, while the server's
// lower() folds by the database's LC_CTYPE: in a database of a "C" locale that is the
// ASCII letters too, but in, say, de_DE.UTF-8 "Ä" and "ä" become one model on the server
// while they are two in the file.
QStringList serverVersion1() {
    return {
        Schema::productsTable(QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS 产品表_型号规格 "
                       "ON 产品表 (lower(型号规格))"),
        // 序号 keeps the order of adding, which SQLite's rowid gives the file.
        QStringLiteral("CREATE TABLE IF NOT EXISTS 类别表 ("
                       "类别 TEXT NOT NULL, 分类 TEXT NOT NULL, 单价 TEXT NOT NULL DEFAULT '', "
                       "序号 BIGINT GENERATED ALWAYS AS IDENTITY, UNIQUE (类别, 分类))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 记事本 ("
                       "编号 BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "主题 TEXT NOT NULL DEFAULT '', "
                       "内容 TEXT NOT NULL DEFAULT '', 添加日期 TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 系统帐户 ("
                       "编号 INTEGER PRIMARY KEY CHECK (编号 = 1), 用户名 TEXT NOT NULL, "
                       "密码散列 TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 数据库版本 ("
                       "编号 INTEGER PRIMARY KEY CHECK (编号 = 1), 版本 INTEGER NOT NULL)"),
    };
}

// Version 2 on a server: every change of the products or the price list, once
// committed, is announced on the channel "kestrova_catalogue" (the payload names the
// table), so that the other seats can offer to show it.
QStringList serverVersion2() {
    QStringList sql{QStringLiteral(
        "CREATE OR REPLACE FUNCTION kestrova_announce_change() RETURNS trigger "
        "LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_notify('kestrova_catalogue', TG_TABLE_NAME); "
        "RETURN NULL; END $$")};
    for (const QString& table : {QStringLiteral("产品表"), QStringLiteral("类别表")}) {
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1_announce ON %1").arg(table)
            << QStringLiteral("CREATE TRIGGER %1_announce AFTER INSERT OR UPDATE OR DELETE OR "
                              "TRUNCATE ON %1 FOR EACH STATEMENT "
                              "EXECUTE FUNCTION kestrova_announce_change()")
                   .arg(table);
    }
    return sql;
}

// Version 3 on a server: the quotation archive. Numbers and search keys are texts of the
// "C" collation, whose order is the byte order, so that a search by their beginning is a
// range over their index; a stored or deleted quotation is announced on the same channel
// (payload "报价单"), so that the other seats' archive windows show it.
QStringList serverVersion3() {
    QStringList sql = Schema::archiveStatements(
        QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
        QStringLiteral("TEXT COLLATE \"C\""), QString());
    sql << QStringLiteral("DROP TRIGGER IF EXISTS 报价单_announce ON 报价单")
        << QStringLiteral("CREATE TRIGGER 报价单_announce AFTER INSERT OR DELETE OR TRUNCATE "
                          "ON 报价单 FOR EACH STATEMENT EXECUTE FUNCTION kestrova_announce_change()");
    return sql;
}

// Version 4 on a server: the price history, and the metal prices of a quotation.
QStringList serverVersion4() {
    return Schema::historyStatements(
               QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"), QString())
           << Schema::metalPricesColumn(true);
}

// How a server column's text becomes a packed table's text: as the server wrote it, or
// (for numbers, truth values, dates and bytes) as Qt writes that value as text, the form
// the program has always read them in, so that a stored field reads the same as before.
enum class ServerText { Verbatim, Bool, Double, Date, Time, DateTime, Bytes };

ServerText serverText(Oid type) {
    switch (type) {
    case 16: // bool
        return ServerText::Bool;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return ServerText::Double;
    case 1082: // date
        return ServerText::Date;
    case 1083: // time
    case 1266: // timetz
        return ServerText::Time;
    case 1114: // timestamp
    case 1184: // timestamptz
        return ServerText::DateTime;
    case 17: // bytea
        return ServerText::Bytes;
    default: // text, varchar, char, name, the integers and every other type
        return ServerText::Verbatim;
    }
}

QString asQtText(ServerText kind, const char* value, int length) {
    const QString text = QString::fromUtf8(value, length);
    switch (kind) {
    case ServerText::Bool:
        return QVariant(length > 0 && value[0] == 't').toString();
    case ServerText::Double: {
        bool ok = false;
        double d = text.toDouble(&ok);
        if (!ok) {
            if (text.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0)
                d = qQNaN();
            else if (text == QLatin1String("Infinity"))
                d = qInf();
            else if (text == QLatin1String("-Infinity"))
                d = -qInf();
            else
                return {};
        }
        return QVariant(d).toString();
    }
    case ServerText::Date:
        return QVariant(QDate::fromString(text, Qt::ISODate)).toString();
    case ServerText::Time:
        return QVariant(QTime::fromString(text, Qt::ISODate)).toString();
    case ServerText::DateTime:
        return QVariant(QDateTime::fromString(text, Qt::ISODate)).toString();
    case ServerText::Bytes: {
        size_t bytes = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &bytes);
        const QByteArray data(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(bytes));
        PQfreemem(raw);
        return QVariant(data).toString();
    }
    case ServerText::Verbatim:
        break;
    }
    return text;
}

// A bound value as the text the server reads; a null QByteArray for SQL NULL.
QByteArray serverParameter(const QVariant& value) {
    const QVariant& v = value;
    if (v.isNull() && v.typeId() != QMetaType::QString)
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    QByteArray text = v.toString().toUtf8();
    if (text.isNull())
        text = QByteArray("", 0);
    return text;
}

} // namespace

QString DatabaseEngine::serverConnectOptions(const QString& server) {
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


std::unique_ptr<DatabaseEngine> DatabaseEngine::forServer(const QString& server) {
    QString options = serverConnectOptions(server);
    for (const auto& [key, value] : kConnectionDefaults)
        if (!options.contains(QRegularExpression(QStringLiteral("(^| )%1=").arg(key))))
            options += QStringLiteral(" %1='%2'").arg(key, value);
    return std::make_unique<ServerEngine>(options.trimmed(), true);
}

ServerEngine::ServerEngine(QString options, bool announced)
    : m_options(std::move(options)), m_announced(announced) {
    if (m_announced)
        m_watch = std::make_unique<CatalogueWatch>(*this);
}

ServerEngine::~ServerEngine() {
    m_watch.reset();
    close();
}

std::unique_ptr<DatabaseEngine> ServerEngine::another() const {
    auto engine = std::make_unique<ServerEngine>(m_options, false);
    engine->setPassword(password());
    return engine;
}

bool ServerEngine::isOpen() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void ServerEngine::open() {
    close();
    // libpq's own answer: a password wanted or refused is told apart from any other
    // refusal whatever the language of the server's messages.
    static const QRegularExpression timeout(QStringLiteral("connect_timeout='(\\d+)'"));
    const int seconds = timeout.match(m_options).captured(1).toInt();
    ServerProbe probe(m_options, password());
    if (probe.wait(seconds > 0 ? seconds * 1000 : -1) != ServerProbe::State::Connected)
        throw DbError(probe.passwordRefused() ? DbError::Kind::PasswordRefused
                                              : DbError::Kind::OpenFailed,
                      QStringLiteral("无法连接数据库服务器“%1”。").arg(m_options),
                      probe.errorText());
    m_conn = probe.take();
    PQsetClientEncoding(m_conn, "UTF8");
    // Statements are sent without waiting, their answers awaited with a deadline
    // (ServerWait): the window's thread never waits on a server that does not answer.
    PQsetnonblocking(m_conn, 1);
    // What the server says besides answers (a restart ending the session, say) goes to the
    // category "kestrova.server" (off unless QT_LOGGING_RULES turns it on), not to the
    // terminal.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char* message) { qCDebug(serverNotices, "%s", message); },
        nullptr);
    {
        QMutexLocker lock(&m_cancelLock);
        m_cancel = PQgetCancel(m_conn);
    }
    try {
        const ServerLimits limits = serverLimits();
        // The seat's own deadline holds from the first statement on.
        m_statementLimit = limits.statementSeconds;
        // The server's notices ("relation already exists, skipping") are not for the user.
        control(QStringLiteral("SET client_min_messages = warning"));
        control(QStringLiteral("SELECT set_config('lock_timeout', '%1', false), "
                               "set_config('idle_in_transaction_session_timeout', '300000', "
                               "false)")
                    .arg(milliseconds(limits.lockSeconds)));
        setStatementLimit(limits.statementSeconds, false);
        m_usualStatementLimit = limits.statementSeconds;
        createTables();
        if (m_announced)
            control(QStringLiteral("LISTEN kestrova_catalogue"));
    } catch (...) {
        close();
        throw;
    }
    m_opened = true;
    if (m_watch)
        m_watch->listen();
}

void ServerEngine::createTables() {
    Transaction t(*this);
    // Seats starting together on a new or older server database: one creates or upgrades
    // the tables while the others wait here, and they then find them current.
    control(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLock));
    int version = 0;
    if (readRows(QStringLiteral("SELECT to_regclass('数据库版本') IS NOT NULL"), {}, nullptr, nullptr)
            ->text(0, 0) == QLatin1String("true")) {
        const auto rows =
            readRows(QStringLiteral("SELECT 版本 FROM 数据库版本 WHERE 编号 = 1"), {}, nullptr, nullptr);
        version = rows->rowCount() > 0 ? rows->text(0, 0).toInt() : 0;
    }
    if (version > ServerSchemaVersion)
        throw DbError(DbError::Kind::NotADatabase,
                      QStringLiteral("此数据文件由较新版本的程序建立，本程序无法使用。"));
    // A database of the current version is left as it is: its seats may connect with
    // rights on the tables alone, while creating or changing them needs the owner.
    if (version < ServerSchemaVersion)
        for (const QString& sql : serverVersion1())
            control(sql);
    Schema::addFirstAccount(*this);
    if (version < 2)
        for (const QString& sql : serverVersion2())
            control(sql);
    if (version < 3)
        for (const QString& sql : serverVersion3())
            control(sql);
    if (version < 4)
        for (const QString& sql : serverVersion4())
            control(sql);
    if (version < 5) {
        // Version 5: the construction rules, seeded from the standards' values.
        for (const QString& sql : Schema::ruleStatements())
            control(sql);
        Schema::seedRuleTables(*this);
    }
    if (version < ServerSchemaVersion)
        executeOne(QStringLiteral("INSERT INTO 数据库版本 (编号, 版本) VALUES (1, ?) "
                                  "ON CONFLICT (编号) DO UPDATE SET 版本 = excluded.版本"),
                   {ServerSchemaVersion});
    t.commit();
}

void ServerEngine::close() {
    {
        QMutexLocker lock(&m_cancelLock);
        PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    m_statements.clear();
    if (m_conn) {
        if (transactionDepth() > 0 && PQstatus(m_conn) == CONNECTION_OK) {
            try {
                const ServerQuery rollback(m_conn, "ROLLBACK", {}, ServerQuery::Statements::Several,
                                           m_statementLimit);
            } catch (const DbError&) {
                // The connection goes anyway; the server rolls back what it holds.
            }
        }
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_opened = false;
    resetDepth();
}

void ServerEngine::connectionBroke() {
    // What other seats announced meanwhile was not heard.
    if (m_watch)
        m_watch->connectionLost();
}

void ServerEngine::cancelRunningStatement() {
    QMutexLocker lock(&m_cancelLock);
    if (!m_cancel)
        return;
    char error[256];
    PQcancel(m_cancel, error, sizeof error);
}

void ServerEngine::setStatementLimit(double seconds, bool local) {
    control(QStringLiteral("SELECT set_config('statement_timeout', '%1', %2)")
                .arg(milliseconds(seconds), local ? QStringLiteral("true") : QStringLiteral("false")));
    m_statementLimit = seconds;
}

void ServerEngine::useLongStatements(bool on) {
    if (on) {
        const double longer = serverLimits().longStatementSeconds;
        // "0" is no limit: the longer of the two, either way.
        const double limit = m_usualStatementLimit == 0 || longer == 0
                                 ? 0
                                 : std::max(m_usualStatementLimit, longer);
        setStatementLimit(limit, true);
        return;
    }
    // Inside the transaction still (an error on the way): back to the usual limit; the
    // setting ends with the transaction anyway.
    const double usual = m_usualStatementLimit;
    m_statementLimit = usual;
    if (isOpen() && transactionDepth() > 0)
        setStatementLimit(usual, true);
}

QByteArray ServerEngine::prepared(const QString& sql, int values) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    int placeholders = 0;
    const QByteArray text = ServerQuery::numberPlaceholders(sql, &placeholders).toUtf8();
    if (placeholders != values)
        throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                      QStringLiteral("parameter count mismatch"));
    const QByteArray name = "kv_" + QByteArray::number(qulonglong(m_statements.size() + 1));
    PGresult* result = PQsendPrepare(m_conn, name.constData(), text.constData(), 0, nullptr) == 1
                           ? ServerWait::last(m_conn, m_statementLimit)
                           : nullptr;
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString detail =
            QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn))
                .trimmed();
        const QString code = QString::fromLatin1(state ? state : "");
        PQclear(result);
        if (PQstatus(m_conn) == CONNECTION_BAD)
            throwConnectionLost(detail);
        throwServerError(code, detail, {}, m_statementLimit);
    }
    PQclear(result);
    m_statements.emplace(sql, name);
    return name;
}

namespace {
// A prepared statement run once with `values`; the result is the caller's.
struct PreparedRun {
    PGresult* result = nullptr;
    ~PreparedRun() { PQclear(result); }

    PreparedRun(PGconn* conn, const QByteArray& name, const QVariantList& values, double limit) {
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        texts.reserve(values.size());
        for (const QVariant& v : values)
            texts.push_back(serverParameter(v));
        for (const QByteArray& t : texts) {
            pointers.push_back(t.isNull() ? nullptr : t.constData());
            lengths.push_back(int(t.size()));
        }
        if (PQsendQueryPrepared(conn, name.constData(), int(values.size()), pointers.data(),
                                lengths.data(), nullptr, 0) == 1)
            result = ServerWait::last(conn, limit);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString detail =
            QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
        const QString code = QString::fromLatin1(state ? state : "");
        if (PQstatus(conn) == CONNECTION_BAD)
            throwConnectionLost(detail);
        throwServerError(code, detail, {}, limit);
    }
};

int changedRows(PGresult* result) {
    const char* n = PQcmdTuples(result);
    return n && *n ? std::atoi(n) : 0;
}
} // namespace

std::shared_ptr<PackedTable> ServerEngine::readRows(const QString& sql, const QVariantList& values,
                                                    QStringList* columnNames, int* changed) {
    if (sql.trimmed().isEmpty())
        return std::make_shared<PackedTable>();
    const PreparedRun run(m_conn, prepared(sql, int(values.size())), values, m_statementLimit);
    PGresult* q = run.result;
    const bool hasRows = PQresultStatus(q) == PGRES_TUPLES_OK;
    if (changed)
        *changed = hasRows ? 0 : changedRows(q);
    const int columns = hasRows ? PQnfields(q) : 0;
    if (columnNames) {
        columnNames->clear();
        for (int i = 0; i < columns; ++i)
            *columnNames << QString::fromUtf8(PQfname(q, i));
    }
    auto table = newTable(columns);
    std::vector<ServerText> kinds;
    bool verbatim = true;
    for (int i = 0; i < columns; ++i) {
        kinds.push_back(serverText(PQftype(q, i)));
        verbatim = verbatim && kinds.back() == ServerText::Verbatim;
    }
    const int rows = hasRows ? PQntuples(q) : 0;
    table->reserveRows(rows);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < columns; ++i) {
            if (PQgetisnull(q, r, i))
                table->appendCell(nullptr, 0);
            else if (verbatim || kinds[i] == ServerText::Verbatim)
                table->appendCell(PQgetvalue(q, r, i), PQgetlength(q, r, i));
            else
                table->appendCell(asQtText(kinds[i], PQgetvalue(q, r, i), PQgetlength(q, r, i)));
        }
    }
    return table;
}

int ServerEngine::executeOne(const QString& sql, const QVariantList& values) {
    if (sql.trimmed().isEmpty())
        return 0;
    const PreparedRun run(m_conn, prepared(sql, int(values.size())), values, m_statementLimit);
    return changedRows(run.result);
}

std::vector<int> ServerEngine::executeRows(const QString& sql, size_t rows,
                                           const RowValues& rowValues) {
    std::vector<int> changed;
    changed.reserve(rows);
    QVariantList values;
    rowValues(0, values);
    const QByteArray name = prepared(sql, int(values.size()));
    // The rows go out in a pipeline: a batch is sent without waiting for each answer,
    // then the answers are read, so that the write costs the server's work and not a
    // round trip a row.
    if (PQenterPipelineMode(m_conn) != 1)
        throwServerError({}, QString::fromUtf8(PQerrorMessage(m_conn)), {}, m_statementLimit);
    QString failedState;
    QString failedDetail;
    bool lost = false;
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    for (size_t start = 0; start < rows && failedDetail.isEmpty() && !lost;
         start += PipelineRows) {
        const size_t end = std::min(rows, start + PipelineRows);
        size_t sent = 0;
        for (size_t r = start; r < end; ++r) {
            if (r > 0)
                rowValues(r, values);
            texts.clear();
            pointers.clear();
            lengths.clear();
            for (const QVariant& v : values)
                texts.push_back(serverParameter(v));
            for (const QByteArray& t : texts) {
                pointers.push_back(t.isNull() ? nullptr : t.constData());
                lengths.push_back(int(t.size()));
            }
            if (PQsendQueryPrepared(m_conn, name.constData(), int(values.size()), pointers.data(),
                                    lengths.data(), nullptr, 0) != 1) {
                lost = PQstatus(m_conn) == CONNECTION_BAD;
                failedDetail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
                break;
            }
            ++sent;
        }
        if (PQpipelineSync(m_conn) != 1) {
            lost = true;
            failedDetail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            break;
        }
        ServerWait::flush(m_conn, m_statementLimit);
        // One result and a null for each statement sent, then the sync's own result.
        for (size_t i = 0; i < sent; ++i) {
            PGresult* result = ServerWait::next(m_conn, m_statementLimit);
            if (!result) {
                lost = PQstatus(m_conn) == CONNECTION_BAD;
                if (failedDetail.isEmpty())
                    failedDetail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
                break;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                changed.push_back(changedRows(result));
            } else if (status != PGRES_PIPELINE_ABORTED && failedDetail.isEmpty()) {
                const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
                failedState = QString::fromLatin1(state ? state : "");
                failedDetail = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            }
            PQclear(result);
            PQclear(ServerWait::next(m_conn, m_statementLimit)); // the null that ends this statement's results
        }
        if (lost)
            break;
        while (PGresult* result = ServerWait::next(m_conn, m_statementLimit)) {
            const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (sync)
                break;
        }
    }
    if (!lost)
        PQexitPipelineMode(m_conn);
    if (lost || PQstatus(m_conn) == CONNECTION_BAD)
        throwConnectionLost(failedDetail);
    if (!failedDetail.isEmpty() || !failedState.isEmpty())
        throwServerError(failedState, failedDetail, {}, m_statementLimit);
    return changed;
}

// One UPDATE rewrites every row, the entries sent as arrays ($1 the running numbers, $2
// the matches, then one array per column) and joined to the table on the server.
qsizetype ServerEngine::updateManyRows(const RowsUpdate& update) {
    const size_t entries = update.keys.size();
    std::vector<QByteArray> params;
    params.push_back(ServerQuery::int64Array(update.keys));
    params.push_back(ServerQuery::textArray(update.matches));
    QStringList types{QStringLiteral("$1::bigint[]"), QStringLiteral("$2::text[]")};
    QStringList names{QStringLiteral("kv_key"), QStringLiteral("kv_match")};
    QStringList sets;
    for (int c = 0; c < update.columns.size(); ++c) {
        QStringList column;
        column.reserve(qsizetype(entries));
        for (size_t i = 0; i < entries; ++i)
            column << update.values.value(qsizetype(i) * update.columns.size() + c);
        params.push_back(ServerQuery::textArray(column));
        types << QStringLiteral("$%1::text[]").arg(c + 3);
        names << QStringLiteral("kv_%1").arg(c);
        sets << QStringLiteral("%1 = u.kv_%2").arg(update.columns[c]).arg(c);
    }
    const QString rows = QStringLiteral("unnest(%1) WITH ORDINALITY AS u(%2, kv_order)")
                             .arg(types.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
    const QString joined = QStringLiteral("p.%1 = u.kv_key AND lower(p.%2) = lower(u.kv_match)")
                               .arg(update.keyColumn, update.matchColumn);
    // A number given twice: its last entry is the one written (sorting the entries only
    // then, which a change of tens of thousands of rows would feel).
    const std::unordered_set<qint64> distinct(update.keys.begin(), update.keys.end());
    const QString source =
        distinct.size() == entries
            ? rows + QStringLiteral(" ")
            : QStringLiteral("(SELECT DISTINCT ON (kv_key) * FROM %1 ORDER BY kv_key, kv_order "
                             "DESC) AS u ")
                  .arg(rows);
    const ServerQuery written(
        m_conn,
        QStringLiteral("UPDATE %1 AS p SET %2 FROM %3WHERE %4")
            .arg(update.table, sets.join(QStringLiteral(", ")), source, joined)
            .toUtf8(),
        params, ServerQuery::Statements::One, m_statementLimit);
    if (size_t(written.rowsAffected()) == distinct.size())
        return -1;
    // Which entry found no row: the first one, in order.
    const ServerQuery missing(
        m_conn,
        QStringLiteral("SELECT u.kv_order FROM %1 WHERE NOT EXISTS (SELECT 1 FROM %2 AS p "
                       "WHERE %3) ORDER BY u.kv_order LIMIT 1")
            .arg(rows, update.table, joined)
            .toUtf8(),
        params, ServerQuery::Statements::One, m_statementLimit);
    return missing.rows() == 0 ? -1 : qsizetype(missing.int64(0, 0) - 1);
}

void ServerEngine::control(const QString& sql) {
    if (!m_conn)
        throw DbError(DbError::Kind::OpenFailed, QStringLiteral("数据库连接不可用。"));
    const ServerQuery q(m_conn, sql.toUtf8(), {}, ServerQuery::Statements::Several,
                        m_statementLimit);
}

QString ServerEngine::sameTextIgnoringCase(const QString& column) const {
    return QStringLiteral("lower(%1) = lower(CAST(? AS TEXT))").arg(column);
}

// The server's LIKE heeds letter case.
QString ServerEngine::likeIgnoringCase(const QString& column) const {
    return QStringLiteral("lower(%1) LIKE lower(CAST(? AS TEXT)) ESCAPE '\\'").arg(column);
}

QString ServerEngine::cellNamesMaterial(const QString& column) const {
    return QStringLiteral("strpos(%1, '(') > 0 AND substr(%1, strpos(%1, '(') + 1) = ?")
        .arg(column);
}

QString ServerEngine::addingOrder() const {
    return QStringLiteral(" ORDER BY 序号");
}
