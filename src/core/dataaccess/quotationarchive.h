#pragma once

#include "core/packedtable.h"
#include "core/quotationrecord.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class DatabaseEngine;

// QuotationArchive keeps every quotation stored from the quotation window (the tables
// 报价客户, 报价单, 报价明细 and 报价单号计数, see Schema::archiveTables): storing one, a
// revision of one, reading one back, the archive window's list and searches, a
// customer's last quotations, and deleting one. A stored quotation is never changed.
//
// Numbers are counted in the storing transaction: the day's row of 报价单号计数
// ("BJ20261216") is counted up and read back in one statement, which on a server holds
// that row until the transaction ends, so two seats storing at once get two numbers; the
// number's unique index stands behind it. A revision is counted under the number of its
// first quotation. Everything of one quotation is written in one transaction: after a
// crash, a full disk or a lost server it is there whole or not at all, and the failure
// comes as DbError with nothing stored.
//
// Every search uses an index on both engines: the newest first is the key's order; a
// part of a recipient's name is looked for in the narrow table of companies (one row a
// company) and its quotations found by their company index; the beginning of a model in
// the lines' index of model keys; the beginning of a number in the numbers' index; a date
// range in the days' index.
class QuotationArchive {
public:
    explicit QuotationArchive(DatabaseEngine& engine) : m_engine(engine) {}

    // The columns of search() and customerHistory(), in order.
    enum ListColumn {
        IdColumn,
        NumberColumn,
        StoredAtColumn,
        CompanyColumn,
        ContactColumn,
        LinesColumn,
        TotalColumn,
        SeatColumn,
        UserColumn,
        ListColumnCount
    };

    // Stores `quotation` (its lines, sender, recipient, validity and total; who stores it
    // in user and seat) as a new quotation numbered for the day of `now`, or, with
    // `revises` the key of a stored quotation, as its next revision. The stored model of
    // each line is the catalogue's spelling of it (empty when the catalogue does not know
    // it). Answers the quotation as stored, with its key, number and time. Throws DbError:
    // a quotation without lines is refused (emptyMessage()), and so is a revision of a
    // quotation that is gone.
    QuotationRecord store(const QuotationRecord& quotation, qint64 revises = 0,
                          const QDateTime& now = QDateTime::currentDateTime());

    // A stored quotation with its lines; nothing when there is none with that key.
    std::optional<QuotationRecord> load(qint64 id);

    // The quotations that match, the newest first, at most search.limit of them: the
    // columns of ListColumn, one row each.
    std::shared_ptr<PackedTable> search(const QuotationSearch& search);

    // The last `limit` quotations to the recipient company `company` (in any letter
    // case), the newest first, in the columns of ListColumn.
    std::shared_ptr<PackedTable> customerHistory(const QString& company, int limit = 20);

    // Deletes a quotation and its lines, in one transaction; false when it was not there.
    bool remove(qint64 id);

    // How many quotations are stored.
    qint64 count();

    static QString emptyMessage();

private:
    QString listColumns() const;

    DatabaseEngine& m_engine;
};
