#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How a cell's number format shows a number, shared by the workbook readers (.xlsx and
// .xls), so that a workbook saved in either format reads to the same texts: dates as
// 2026-01-31 (and a time when it has one), percentages as the percent figure without
// its sign ("15" for 0.15), everything else in the general format
// (WorkbookReader::numberText: no thousands separators, no currency signs, no fixed
// decimals, "1234.5" for a cell that shows "¥1,234.50").
namespace NumberFormat {

enum class Shown : quint8 { Number, Date, Percent };

// A number format code shows a date or time when, outside quoted texts, escapes and
// bracketed parts (colours, conditions, locales), it holds y, m, d, h or s; a percent
// when it holds "%". Only the positive section counts.
Shown shownBy(const QString& code);

// The built-in number formats (by their number) that show dates and times (Excel's,
// with the Chinese ones) and percentages.
Shown builtInShown(int id);

// A date serial (days since the start of the 1900 or 1904 date system, the fraction
// the time of day) as "2026-01-31" or "2026-01-31 12:30:00", a time alone as "08:15:30".
// Nothing for a number no date stands for: not finite, negative, after 9999-12-31.
std::optional<QString> dateText(double serial, bool date1904);

// A number as its format shows it; nothing when it cannot be shown so (not a finite
// number, a date out of range, a percent too large to be a number).
std::optional<QString> shownText(double value, Shown shown, bool date1904);

// The text of the unreadable cell that stands for such a number.
QString unshownText(double value, Shown shown);

} // namespace NumberFormat
