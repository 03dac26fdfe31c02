// Number formats as the workbook readers show them; compiled into the workbook module too.

#include "numberformat_p.h"

#include "core/exchange/workbookreader.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace NumberFormat {

Shown shownBy(const QString& code) {
    bool quoted = false;
    bool percent = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                break;
            const QString inside = code.mid(i + 1, close - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time
            if (!inside.isEmpty() && (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') ||
                                      inside[0] == QLatin1Char('s')) &&
                inside.count(inside[0]) == inside.size())
                return Shown::Date;
            i = close;
            continue;
        }
        if (c == QLatin1Char(';'))
            break; // the positive section decides
        const char16_t l = c.toLower().unicode();
        if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's')
            return Shown::Date;
        if (c == QLatin1Char('%'))
            percent = true;
    }
    return percent ? Shown::Percent : Shown::Number;
}

Shown builtInShown(int id) {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58))
        return Shown::Date;
    if (id == 9 || id == 10)
        return Shown::Percent;
    return Shown::Number;
}

namespace {
// The last serial of each system: 9999-12-31.
constexpr double LastSerial1900 = 2958465.0;
constexpr double LastSerial1904 = 2957003.0;
} // namespace

std::optional<QString> dateText(double serial, bool date1904) {
    // Also false for NaN: nothing below converts a number that is not one.
    if (!(serial >= 0 && serial < (date1904 ? LastSerial1904 : LastSerial1900) + 1.0))
        return std::nullopt;
    const double days = std::floor(serial);
    const qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    const qint64 whole = qint64(days) + seconds / 86400;
    if (double(whole) > (date1904 ? LastSerial1904 : LastSerial1900))
        return std::nullopt; // rounded up into the year 10000
    QString day;
    if (date1904)
        day = QDate(1904, 1, 1).addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    else if (whole == 60)
        day = QStringLiteral("1900-02-29"); // the day the 1900 system counts though it never was
    else if (whole > 60)
        day = QDate(1899, 12, 30).addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    else if (whole > 0)
        day = QDate(1899, 12, 31).addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    if (day.isEmpty())
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (seconds % 86400 == 0)
        return day;
    return day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QString> shownText(double value, Shown shown, bool date1904) {
    if (!std::isfinite(value))
        return std::nullopt;
    switch (shown) {
    case Shown::Date:
        return dateText(value, date1904);
    case Shown::Percent:
        if (!std::isfinite(value * 100.0))
            return std::nullopt;
        return WorkbookReader::numberText(value * 100.0);
    case Shown::Number:
        break;
    }
    return WorkbookReader::numberText(value);
}

QString unshownText(double value, Shown shown) {
    if (!std::isfinite(value))
        return QStringLiteral("不是有效的数值");
    if (shown == Shown::Date)
        return QStringLiteral("超出日期范围的数值 %1").arg(WorkbookReader::numberText(value));
    return QStringLiteral("超出范围的数值 %1").arg(WorkbookReader::numberText(value));
}

} // namespace NumberFormat
