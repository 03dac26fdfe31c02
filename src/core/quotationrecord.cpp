/*
 * Compares stored quotations by what the sheet shows, builds quotation numbers and captions, folds
 * search text into the archive's key form, and names the seat and user that store a quotation. The
 * number functions build on each other: dayKey is the start of first, and revision appends "-R"
 * and a count to a base number. searchKey and prefixEnd together turn a "starts with" search into
 * a range on the key. The seat id is made on the first call that finds none and is written to the
 * settings, so later calls and later runs return the same value.
 */
#include "core/quotationrecord.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

#include "core/appfolders.h"

#include <QSettings>
#include <QSysInfo>
#include <QUuid>

// Lines are compared pair by pair at the same index, so the same lines in another order make the
// contents differ.
bool QuotationRecord::sameContent(const QuotationRecord& other) const {
    const auto sameSender = [](const SenderInfo& a, const SenderInfo& b) {
        return a.senderName == b.senderName && a.senderPhone == b.senderPhone &&
               a.senderFax == b.senderFax;
    };
    const auto sameRecipient = [](const RecipientEntry& a, const RecipientEntry& b) {
        return a.company == b.company && a.contact == b.contact && a.phone == b.phone &&
               a.fax == b.fax;
    };
    // The line counts are checked here first, so indexing other.lines in the loop below stays in
    // range.
    if (!sameSender(sender, other.sender) || !sameRecipient(recipient, other.recipient) ||
        validityDays != other.validityDays || total != other.total ||
        lines.size() != other.lines.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The lines are copied so that clearing storedModel leaves both records as they are; with
        // the defaulted ==, storedModel is the only line field that does not count.
        QuotationLine a = lines[i];
        QuotationLine b = other.lines[i];
        a.storedModel.clear();
        b.storedModel.clear();
        if (!(a == b))
            return false;
    }
    return true;
}

QString QuotationRecord::caption() const {
    return number + QStringLiteral("  ") +
           storedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace QuotationNumber {

QString dayKey(const QDate& day) {
    return QStringLiteral("BJ") + day.toString(QStringLiteral("yyyyMMdd"));
}

QString first(const QDate& day, int running) {
    // The width 3 is a minimum: running 3 gives "003", and 1234 stays "1234".
    return dayKey(day) + QLatin1Char('-') + QStringLiteral("%1").arg(running, 3, 10, QLatin1Char('0'));
}

QString revision(const QString& baseNumber, int revision) {
    return baseNumber + QStringLiteral("-R") + QString::number(revision);
}

QString normalised(const QString& typed) {
    return typed.trimmed().toUpper();
}

} // namespace QuotationNumber

bool QuotationSearch::matchesAll() const {
    return recipient.trimmed().isEmpty() && model.trimmed().isEmpty() &&
           number.trimmed().isEmpty() && !from.isValid() && !to.isValid();
}

QString searchKey(const QString& text) {
    QString key = text.trimmed();
    // Only A to Z are shifted; every other character, including non-ASCII letters, stays as it is.
    for (QChar& c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return key;
}

QString prefixEnd(const QString& prefix) {
    // U+10FFFF sorts after every character a key holds, in UTF-8 as in UTF-16's code points.
    return prefix + QString::fromUcs4(U"\U0010FFFF", 1);
}

namespace SeatIdentity {

QString id() {
    const auto settings = AppFolders::settings(QStringLiteral("kestrova"));
    QString value = settings->value(QStringLiteral("Seat/Id")).toString();
    // An empty stored value counts as none; the new id is synced at once so that another call or
    // run reads the same one.
    if (value.isEmpty()) {
        value = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings->setValue(QStringLiteral("Seat/Id"), value);
        settings->sync();
    }
    return value;
}

QString userName() {
    // USER is tried first, then USERNAME, then on Unix the account of the effective user id.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    // Started without a login's environment (a service, a desktop file run by hand): the
    // account the program runs as.
    if (user.isEmpty())
        if (const passwd* account = getpwuid(geteuid()))
            user = QString::fromLocal8Bit(account->pw_name);
#endif
    // If no name was found, the result is "@" followed by the host name.
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

} // namespace SeatIdentity
