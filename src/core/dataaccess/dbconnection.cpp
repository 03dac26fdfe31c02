#include "core/dataaccess/dbconnection.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/serverquery.h"
#include "core/dataaccess/sqlerrors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <sqlite3.h>
#include <vector>

namespace {
const QString kRowId = QStringLiteral("kv_rowid_");

QString quoteIdentifier(QString name) {
    if (name.size() >= 2 &&
        ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
         (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))))
        name = name.mid(1, name.size() - 2);
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// A plain query on one table can have its rows written back: it is run with the
// table's rowid (on the server: the row's ctid) as a hidden last column. Returns the
// table, or an empty text.
QString updatableTable(const QString& sql, QString* rewritten) {
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\"[^\"]+\"|\\[[^\\]]+\\]|[^\\s,();]+)"
                       "(\\s+(where|order)\\b.*)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression complex(
        QStringLiteral(
            "\\b(join|group\\s+by|distinct|union|intersect|except|having)\\b|\\(\\s*select"),
        QRegularExpression::CaseInsensitiveOption);
    // The server refuses a row's ctid beside an aggregate (SQLite takes any row's).
    static const QRegularExpression aggregate(
        QStringLiteral("\\b(count|sum|min|max|avg|total|string_agg|group_concat)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = plain.match(sql);
    if (!m.hasMatch() || complex.match(sql).hasMatch())
        return {};
    if (Database::onServer() && aggregate.match(m.captured(1)).hasMatch())
        return {};
    const QString table = m.captured(2);
    const QString rowId = Database::onServer() ? QStringLiteral("CAST(ctid AS TEXT)") : QStringLiteral("rowid");
    *rewritten = QStringLiteral("SELECT ") + m.captured(1) + QStringLiteral(", ") + rowId +
                 QStringLiteral(" AS ") +
                 kRowId + QStringLiteral(" FROM ") + table + m.captured(3);
    return quoteIdentifier(table);
}
} // namespace

struct RecordSet::Data {
    QStringList names;
    int columns = 0;
    int rows = 0;
    std::shared_ptr<PackedTable> cells = std::make_shared<PackedTable>();
    QHash<qsizetype, QString> written; // fields written back since the query ran
    std::vector<qint64> rowIds;        // when updatable
    QStringList rowTids;               // the same on the server: each row's ctid
    QString table;                     // quoted; empty when not updatable
    int position = 0;
    bool open = true;
    int rowsAffected = 0;
    QMap<int, QString> pending;

    bool validField(int column) const {
        return open && position >= 0 && position < rows && column >= 0 && column < columns;
    }
};

RecordSet::RecordSet() : d(std::make_unique<Data>()) {
    d->open = false;
}

RecordSet::~RecordSet() {
    // Never a write point: a failure here could reach nobody.
    if (d && d->open && !d->pending.isEmpty())
        qWarning("RecordSet of %s destroyed with %d field(s) not written back; they are dropped",
                 qUtf8Printable(d->table), static_cast<int>(d->pending.size()));
}

RecordSet::RecordSet(RecordSet&&) noexcept = default;
RecordSet& RecordSet::operator=(RecordSet&&) noexcept = default;

bool RecordSet::Eof() const {
    return !d->open || d->position >= d->rows;
}

void RecordSet::MoveFirst() {
    Update();
    d->position = 0;
}

void RecordSet::MoveNext() {
    Update();
    if (d->position < d->rows)
        ++d->position;
}

int RecordSet::RecordCount() const {
    return d->open ? d->rows : 0;
}

void RecordSet::Close() {
    if (!d->open)
        return;
    Update();
    d->open = false;
    d->cells = std::make_shared<PackedTable>();
    d->written.clear();
    d->rowIds.clear();
    d->rowTids.clear();
}

bool RecordSet::IsOpen() const {
    return d->open;
}

int RecordSet::FieldCount() const {
    return d->columns;
}

QString RecordSet::FieldName(int position) const {
    return d->names.value(position);
}

int RecordSet::FieldIndex(const QString& name) const {
    for (int i = 0; i < d->columns; ++i)
        if (d->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString RecordSet::Field(int position) const {
    if (!d->validField(position))
        return {};
    if (auto it = d->pending.find(position); it != d->pending.end())
        return *it;
    if (!d->written.isEmpty()) {
        auto it = d->written.constFind(static_cast<qsizetype>(d->position) * d->columns + position);
        if (it != d->written.cend())
            return *it;
    }
    return d->cells->text(d->position, position);
}

QString RecordSet::Field(const QString& name) const {
    return Field(FieldIndex(name));
}

QStringList RecordSet::Row() const {
    QStringList row;
    for (int i = 0; i < d->columns; ++i)
        row << Field(i);
    return row;
}

bool RecordSet::IsUpdatable() const {
    return !d->table.isEmpty();
}

void RecordSet::SetField(int position, const QString& value) {
    if (!d->validField(position))
        throw DbError(DbError::Kind::Other, QStringLiteral("记录集中没有这个字段或当前记录。"));
    if (!IsUpdatable())
        throw DbError(DbError::Kind::Other, QStringLiteral("这个记录集不能修改。"));
    d->pending[position] = value;
}

void RecordSet::SetField(const QString& name, const QString& value) {
    SetField(FieldIndex(name), value);
}

void RecordSet::Update() {
    if (!d->open || d->pending.isEmpty() || d->position >= d->rows)
        return;
    QString sql = QStringLiteral("UPDATE ") + d->table + QStringLiteral(" SET ");
    QVariantList values;
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it) {
        if (!values.isEmpty())
            sql += QStringLiteral(", ");
        sql += quoteIdentifier(d->names[it.key()]) + QStringLiteral(" = ?");
        values << it.value();
    }
    const bool server = Database::onServer();
    if (server) {
        // An update gives the row a new ctid: keep it for the next write to the row.
        sql += QStringLiteral(" WHERE ctid = CAST(? AS tid) RETURNING CAST(ctid AS TEXT)");
        values << d->rowTids.value(d->position);
    } else {
        sql += QStringLiteral(" WHERE rowid = ?");
        values << d->rowIds[d->position];
    }
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    ExecOrThrow(q, sql, values);
    int changed = 0;
    if (server) {
        while (q.next()) {
            d->rowTids[d->position] = q.value(0).toString();
            ++changed;
        }
    } else {
        changed = q.numRowsAffected();
    }
    q.finish();
    if (changed != 1)
        throw DbError(DbError::Kind::Other, QStringLiteral("要修改的记录已不存在，修改未能保存。"));
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it)
        d->written[static_cast<qsizetype>(d->position) * d->columns + it.key()] = it.value();
    d->pending.clear();
}

void RecordSet::CancelUpdate() {
    d->pending.clear();
}

bool RecordSet::HasPendingChanges() const {
    return d->open && !d->pending.isEmpty();
}

int RecordSet::RowsAffected() const {
    return d->rowsAffected;
}

std::shared_ptr<const PackedTable> RecordSet::Table() const {
    if (d->written.isEmpty() && d->pending.isEmpty())
        return d->cells;
    auto copy = std::make_shared<PackedTable>(d->columns);
    copy->reserveRows(d->rows);
    const int keep = d->position;
    for (d->position = 0; d->position < d->rows; ++d->position)
        for (int c = 0; c < d->columns; ++c)
            copy->appendCell(Field(c));
    d->position = keep;
    return copy;
}

DbConnection::DbConnection() = default;
DbConnection::~DbConnection() = default;

namespace {
// How a server column's text becomes the record set's text: as the server wrote it, or
// (for the types Qt's driver reads as numbers, truth values, dates or bytes) the way
// that value reads as text, so that a field reads the same whichever way it came.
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
    const QVariant v = BindableValue(value);
    if (v.isNull() && v.typeId() != QMetaType::QString)
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    QByteArray text = v.toString().toUtf8();
    if (text.isNull())
        text = QByteArray("", 0);
    return text;
}

// Owns a compiled statement for the length of one Execute.
struct Statement {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }

    [[noreturn]] void fail() const {
        ThrowSqliteError(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }

    void bind(const QVariantList& values) {
        if (values.size() != sqlite3_bind_parameter_count(stmt))
            throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                          QStringLiteral("parameter count mismatch"));
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            int rc = SQLITE_OK;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                break;
            default:
                if (v.isNull() && v.typeId() != QMetaType::QString) {
                    rc = sqlite3_bind_null(stmt, i + 1);
                } else {
                    // Every value of the program's tables is text; a null text is bound as "".
                    const QString text = v.toString();
                    rc = sqlite3_bind_text16(stmt, i + 1, text.utf16(),
                                             static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
                }
            }
            if (rc != SQLITE_OK)
                fail();
        }
    }
};
} // namespace

RecordSet DbConnection::Execute(const QString& sql, const QVariantList& values) {
    static const QRegularExpression deleteStar(QStringLiteral("^\\s*delete\\s+\\*\\s+from\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    text.replace(deleteStar, QStringLiteral("DELETE FROM"));
    // A statement on the server, straight through libpq on the shared connection: the
    // rows go from the server's result into the record set as the bytes it sent.
    const auto executeOnServer = [](RecordSet::Data& d, const QString& sql, bool withRowId,
                                    const QVariantList& values) {
        if (sql.trimmed().isEmpty())
            return;
        std::vector<QByteArray> params;
        QByteArray statement;
        if (values.isEmpty()) {
            statement = sql.toUtf8();
        } else {
            int placeholders = 0;
            statement = ServerQuery::numberPlaceholders(sql, &placeholders).toUtf8();
            if (placeholders != values.size())
                throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                              QStringLiteral("parameter count mismatch"));
            params.reserve(values.size());
            for (const QVariant& v : values)
                params.push_back(serverParameter(v));
        }
        ServerQuery q(statement, params, ServerQuery::Statements::One);
        const int columns = q.hasRows() ? q.columns() : 0;
        const bool rowIds = withRowId && columns > 0;
        if (!rowIds)
            d.table.clear();
        d.columns = columns - (rowIds ? 1 : 0);
        d.cells = std::make_shared<PackedTable>(d.columns);
        for (int i = 0; i < d.columns; ++i)
            d.names << QString::fromUtf8(PQfname(q.result(), i));
        std::vector<ServerText> kinds;
        bool verbatim = true;
        for (int i = 0; i < d.columns; ++i) {
            kinds.push_back(serverText(PQftype(q.result(), i)));
            verbatim = verbatim && kinds.back() == ServerText::Verbatim;
        }
        const int rows = columns > 0 ? q.rows() : 0;
        d.cells->reserveRows(rows);
        if (rowIds)
            d.rowTids.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < d.columns; ++i) {
                if (q.isNull(r, i))
                    d.cells->appendCell(nullptr, 0);
                else if (verbatim || kinds[i] == ServerText::Verbatim)
                    d.cells->appendCell(q.value(r, i), q.length(r, i));
                else
                    d.cells->appendCell(asQtText(kinds[i], q.value(r, i), q.length(r, i)));
            }
            if (rowIds)
                d.rowTids << q.text(r, d.columns);
        }
        d.rows = rows;
        if (columns == 0)
            d.rowsAffected = q.rowsAffected();
    };

    RecordSet result;
    result.d->open = true;
    QString rewritten;
    const QString table = updatableTable(text, &rewritten);
    if (Database::onServer()) {
        result.d->table = table;
        executeOnServer(*result.d, table.isEmpty() ? text : rewritten, !table.isEmpty(), values);
        return result;
    }
    const QByteArray utf8 = (table.isEmpty() ? text : rewritten).toUtf8();

    // Statements run on the shared connection's own handle: a query's rows go straight
    // from the database into the record set, one text per field.
    Statement st;
    st.db = Database::nativeHandle();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(st.db, utf8.constData(), static_cast<int>(utf8.size()), &st.stmt,
                           &tail) != SQLITE_OK)
        st.fail();
    if (!st.stmt) // only blanks or a comment
        return result;
    // One statement a call, as on the server: SQLite would run the first and drop the rest.
    {
        Statement next;
        next.db = st.db;
        const int rc = sqlite3_prepare_v2(st.db, tail,
                                          static_cast<int>(utf8.constData() + utf8.size() - tail),
                                          &next.stmt, nullptr);
        if (rc != SQLITE_OK || next.stmt)
            throw DbError(DbError::Kind::Other, QStringLiteral("数据库操作失败。"),
                          QStringLiteral("cannot run several statements in one call"));
    }
    st.bind(values);

    RecordSet::Data& d = *result.d;
    const int columns = sqlite3_column_count(st.stmt);
    const bool withRowId = !table.isEmpty() && columns > 0;
    d.table = withRowId ? table : QString();
    d.columns = columns - (withRowId ? 1 : 0);
    d.cells = std::make_shared<PackedTable>(d.columns);
    for (int i = 0; i < d.columns; ++i)
        d.names << QString::fromUtf8(sqlite3_column_name(st.stmt, i));
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        for (int i = 0; i < d.columns; ++i) {
            const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, i));
            d.cells->appendCell(cell, cell ? sqlite3_column_bytes(st.stmt, i) : 0);
        }
        if (withRowId)
            d.rowIds.push_back(sqlite3_column_int64(st.stmt, d.columns));
        ++d.rows;
    }
    if (rc != SQLITE_DONE)
        st.fail();
    if (columns == 0)
        d.rowsAffected = sqlite3_changes(st.db);
    return result;
}

void DbConnection::Close() {}

void DbConnection::BeginTrans() {
    Database::begin();
}
void DbConnection::CommitTrans() {
    Database::commit();
}
void DbConnection::RollbackTrans() {
    Database::rollback();
}
