#pragma once

#include "core/metalprices.h"
#include "core/recipientlist.h"
#include "core/storedforms.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One line of a stored quotation: the model as typed on the sheet and as the catalogue
// spells it (empty when the catalogue did not know it when the quotation was stored),
// and the sheet's cells as shown.
struct QuotationLine {
    QString model;
    QString storedModel;
    QString quantity;
    QString materialPrice;
    QString profitRate;
    QString factoryPrice;
    QString lineTotal;
    QString remarks;

    friend bool operator==(const QuotationLine&, const QuotationLine&) = default;
};

// A quotation as the archive keeps it: its number ("BJ20261216-003", a revision
// "BJ20261216-003-R1"), when and where it was stored, the sender and recipient as shown,
// the days it is valid, its lines and the total. A stored quotation is never changed:
// a changed sheet is stored as a new revision that names the one it revises.
struct QuotationRecord {
    qint64 id = 0;          // the archive's key; 0 before it is stored
    QString number;         // the quotation number with its revision
    QString baseNumber;     // the number of the first quotation of its revisions
    int revision = 0;       // 0 for the first, 1 for "-R1", ...
    qint64 revises = 0;     // the key of the quotation it revises; 0 when none
    QDateTime storedAt;     // local time
    QString user;           // who stored it: the seat's user at its machine
    QString seat;           // the identity of the seat that stored it (SeatIdentity)
    SenderInfo sender;
    RecipientEntry recipient;
    QString validityDays;
    QList<QuotationLine> lines;
    QString total;          // the grand total, as the sheet shows it without "￥"
    // The metal prices it was priced on and their unit (none for a quotation stored before
    // the prices were kept).
    QList<MetalPrice> metals;
    QString metalUnit;

    // Equal as the sheet shows them: sender, recipient, validity, lines (as typed) and
    // total; the number, the stored models and where it was stored do not count.
    bool sameContent(const QuotationRecord& other) const;
    // "BJ20261216-003  2026-12-16 10:30"
    QString caption() const;
};

namespace QuotationNumber {
// "BJ" + the day as yyyyMMdd: the key under which the numbers of a day are counted.
QString dayKey(const QDate& day);
// "BJ20261216-003": the day's key and its running number, three digits at least.
QString first(const QDate& day, int running);
// "BJ20261216-003-R2".
QString revision(const QString& baseNumber, int revision);
// The text a user typed to find a number, as the numbers are written (upper case,
// trimmed).
QString normalised(const QString& typed);
} // namespace QuotationNumber

// What the archive window searches for; every part left empty (or invalid dates) matches
// everything. The newest first, at most `limit` of them.
struct QuotationSearch {
    QString recipient; // part of the recipient company's name, any letter case
    QString model;     // the beginning of a model of any line, any letter case
    QString number;    // the beginning of the number
    QDate from;        // stored on or after this day
    QDate to;          // stored on or before this day
    int limit = 1000;

    bool matchesAll() const;
};

// The key a text is searched by: ASCII letters folded to lower case, blanks around it
// dropped. The archive keeps models and companies under it, so that a search in any
// letter case uses an index on both engines.
QString searchKey(const QString& text);
// The first text after every text that begins with `prefix` (in the byte order of
// UTF-8): a search for "starts with prefix" is key >= prefix AND key < this.
QString prefixEnd(const QString& prefix);

// SeatIdentity names the seat the program runs on: an identity made once and kept in
// the seat's settings (kestrova.ini, [Seat] Id), and the user at the machine, as
// stored with each quotation. On a server a quotation may be deleted without a second
// question only by the seat that stored it.
namespace SeatIdentity {
QString id();
// "user@host"
QString userName();
} // namespace SeatIdentity
