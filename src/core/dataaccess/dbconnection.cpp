#include "core/dataaccess/dbconnection.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace {
const QString kRowId = QStringLiteral("kv_rowid_");

QString quoteIdentifier(QString name) {
    if (name.size() >= 2 && ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
                             (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))))
        name = name.mid(1, name.size() - 2);
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// A plain query on one table can have its rows written back: it is run with the
// table's rowid as a hidden last column. Returns the table, or an empty text.
QString updatableTable(const QString& sql, QString* rewritten) {
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\"[^\"]+\"|\\[[^\\]]+\\]|[^\\s,();]+)"
                       "(\\s+(where|order)\\b.*)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption |
            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression complex(
        QStringLiteral("\\b(join|group\\s+by|distinct|union|intersect|except|having)\\b|\\(\\s*select"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = plain.match(sql);
    if (!m.hasMatch() || complex.match(sql).hasMatch())
        return {};
    const QString table = m.captured(2);
    *rewritten = QStringLiteral("SELECT ") + m.captured(1) + QStringLiteral(", rowid AS ") + kRowId +
                 QStringLiteral(" FROM ") + table + m.captured(3);
    return quoteIdentifier(table);
}
} // namespace

struct RecordSet::Data {
    QStringList names;
    int columns = 0;
    int rows = 0;
    std::vector<QString> cells; // row-major
    std::vector<qint64> rowIds; // when updatable
    QString table;              // quoted; empty when not updatable
    int position = 0;
    bool open = true;
    int rowsAffected = 0;
    QMap<int, QString> pending;

    bool validField(int column) const {
        return open && position >= 0 && position < rows && column >= 0 && column < columns;
    }
};

RecordSet::RecordSet() : d(std::make_unique<Data>()) { d->open = false; }

RecordSet::~RecordSet() {
    if (d && d->open && !d->pending.isEmpty()) {
        try {
            Update();
        } catch (const DbError&) {
            // Destroyed without MoveNext or Close: nobody is left to tell.
        }
    }
}

RecordSet::RecordSet(RecordSet&&) noexcept = default;
RecordSet& RecordSet::operator=(RecordSet&&) noexcept = default;

bool RecordSet::Eof() const { return !d->open || d->position >= d->rows; }
bool RecordSet::Bof() const { return !d->open || d->rows == 0 || d->position < 0; }

void RecordSet::MoveFirst() {
    Update();
    d->position = 0;
}

void RecordSet::MoveNext() {
    Update();
    if (d->position < d->rows)
        ++d->position;
}

int RecordSet::RecordCount() const { return d->open ? d->rows : 0; }

void RecordSet::Close() {
    if (!d->open)
        return;
    Update();
    d->open = false;
    d->cells.clear();
    d->cells.shrink_to_fit();
    d->rowIds.clear();
}

bool RecordSet::IsOpen() const { return d->open; }

int RecordSet::FieldCount() const { return d->columns; }

QString RecordSet::FieldName(int position) const { return d->names.value(position); }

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
    return d->cells[static_cast<size_t>(d->position) * d->columns + position];
}

QString RecordSet::Field(const QString& name) const { return Field(FieldIndex(name)); }

QStringList RecordSet::Row() const {
    QStringList row;
    for (int i = 0; i < d->columns; ++i)
        row << Field(i);
    return row;
}

bool RecordSet::IsUpdatable() const { return !d->table.isEmpty(); }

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
    sql += QStringLiteral(" WHERE rowid = ?");
    values << d->rowIds[d->position];
    QSqlQuery q(Database::connection());
    ExecOrThrow(q, sql, values);
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it)
        d->cells[static_cast<size_t>(d->position) * d->columns + it.key()] = it.value();
    d->pending.clear();
}

int RecordSet::RowsAffected() const { return d->rowsAffected; }

DbConnection::DbConnection() = default;
DbConnection::~DbConnection() = default;

RecordSet DbConnection::Execute(const QString& sql, const QVariantList& values) {
    static const QRegularExpression deleteStar(QStringLiteral("^\\s*delete\\s+\\*\\s+from\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    text.replace(deleteStar, QStringLiteral("DELETE FROM"));

    RecordSet result;
    result.d->open = true;
    QString rewritten;
    const QString table = updatableTable(text, &rewritten);
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    ExecOrThrow(q, table.isEmpty() ? text : rewritten, values);
    RecordSet::Data& d = *result.d;
    if (q.isSelect()) {
        const QSqlRecord record = q.record();
        d.table = table;
        d.columns = record.count() - (table.isEmpty() ? 0 : 1);
        for (int i = 0; i < d.columns; ++i)
            d.names << record.fieldName(i);
        while (q.next()) {
            for (int i = 0; i < d.columns; ++i)
                d.cells.push_back(q.value(i).toString());
            if (!table.isEmpty())
                d.rowIds.push_back(q.value(d.columns).toLongLong());
            ++d.rows;
        }
        if (q.lastError().isValid()) {
            const QSqlError error = q.lastError();
            q.finish();
            ThrowSqlError(error);
        }
    } else {
        d.rowsAffected = q.numRowsAffected();
    }
    q.finish();
    return result;
}

void DbConnection::Close() {}

void DbConnection::BeginTrans() { Database::begin(); }
void DbConnection::CommitTrans() { Database::commit(); }
void DbConnection::RollbackTrans() { Database::rollback(); }
