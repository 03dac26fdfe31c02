#include "core/dataaccess/dbconnection.h"

#include "core/dataaccess/databaseengine.h"


struct RecordSet::Data {
    QStringList names;
    int rows = 0;
    std::shared_ptr<const PackedTable> cells = std::make_shared<PackedTable>();
    int position = 0;
    bool open = true;
    int rowsAffected = 0;

    bool validField(int column) const {
        return open && position >= 0 && position < rows && column >= 0 &&
               column < cells->columnCount();
    }
};

RecordSet::RecordSet() : d(std::make_unique<Data>()) {
    d->open = false;
}

RecordSet::~RecordSet() = default;
RecordSet::RecordSet(RecordSet&&) noexcept = default;
RecordSet& RecordSet::operator=(RecordSet&&) noexcept = default;

bool RecordSet::eof() const {
    return !d->open || d->position >= d->rows;
}

void RecordSet::moveFirst() {
    d->position = 0;
}

void RecordSet::moveNext() {
    if (d->position < d->rows)
        ++d->position;
}

int RecordSet::recordCount() const {
    return d->open ? d->rows : 0;
}

void RecordSet::Close() {
    d->open = false;
    d->cells = std::make_shared<PackedTable>();
}

bool RecordSet::isOpen() const {
    return d->open;
}

int RecordSet::fieldCount() const {
    return d->cells->columnCount();
}

QString RecordSet::fieldName(int position) const {
    return d->names.value(position);
}

int RecordSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < d->names.size(); ++i)
        if (d->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString RecordSet::field(int position) const {
    return d->validField(position) ? d->cells->text(d->position, position) : QString();
}

QString RecordSet::field(const QString& name) const {
    return field(fieldIndex(name));
}

QStringList RecordSet::Row() const {
    QStringList row;
    for (int i = 0; i < fieldCount(); ++i)
        row << field(i);
    return row;
}

int RecordSet::rowsAffected() const {
    return d->rowsAffected;
}

std::shared_ptr<const PackedTable> RecordSet::table() const {
    return d->cells;
}

DbConnection::DbConnection(DatabaseEngine& engine) : m_engine(engine) {}

RecordSet DbConnection::Execute(const QString& sql, const QVariantList& values) {
    RecordSet result;
    result.d->open = true;
    auto table = m_engine.read(sql, values, &result.d->names, &result.d->rowsAffected);
    result.d->rows = table->rowCount();
    result.d->cells = std::move(table);
    return result;
}

void DbConnection::beginTrans() {
    m_engine.begin();
}
void DbConnection::commitTrans() {
    m_engine.commit();
}
void DbConnection::rollbackTrans() {
    m_engine.rollback();
}
