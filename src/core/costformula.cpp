#include "core/costformula.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace {
// [+-]? then digits with at most one ".", at least one digit: "12", "1.", ".5", "-0.25".
bool isDecimalText(QStringView t) {
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}
} // namespace

std::optional<double> parseDecimal(QStringView text) {
    const QStringView t = text.trimmed();
    if (!isDecimalText(t))
        return std::nullopt;
    // The text is ASCII now: its bytes, on the stack when short (it is read many thousand
    // times in a price change).
    char small[64];
    QByteArray large;
    const char* first = small;
    if (t.size() <= qsizetype(sizeof small)) {
        for (qsizetype i = 0; i < t.size(); ++i)
            small[i] = char(t[i].unicode());
    } else {
        large = t.toLatin1();
        first = large.constData();
    }
    const char* const last = first + t.size();
    // std::from_chars reads "." as the point whatever the desktop's number format is
    // (strtod would follow the C library's locale: "0.5" reads as 0 under de_DE).
    const bool negative = *first == '-';
    if (*first == '+' || *first == '-')
        ++first; // from_chars takes no "+"; the sign is put back below
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too large, or so small that it is zero: a non-zero integer digit tells which.
        const char* const point = std::find(first, last, '.');
        if (std::any_of(first, point, [](char c) { return c != '0'; }))
            return std::nullopt;
        value = 0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (negative)
        value = -value;
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        return std::nullopt;
    return value;
}

QString PickItemText(const QString& name, const QString& priceText) {
    return QLatin1Char('*') + priceText + QLatin1Char('(') + name + QLatin1Char(')');
}

QString kindPlaceholder(ComponentKind kind, int price) {
    return PickItemText(componentKindName(kind), QString::number(price));
}

std::optional<QString> applyPickedItem(const QString& cellText, const QString& item) {
    if (cellText.trimmed().isEmpty())
        return std::nullopt;
    const int star = cellText.indexOf(QLatin1Char('*'));
    return (star < 0 ? cellText : cellText.left(star)) + item;
}

std::optional<CostTermParts> splitCostTerm(QStringView text) {
    const QStringView t = text.trimmed();
    const qsizetype open = t.indexOf(QLatin1Char('('));
    if (t.isEmpty() || open < 0 || !t.contains(QLatin1Char('*')) ||
        t.indexOf(QLatin1Char('('), open + 1) >= 0)
        return std::nullopt;
    const QStringView before = t.left(open);
    const qsizetype star = before.indexOf(QLatin1Char('*'));
    if (star <= 0 || star == before.size() - 1 || before.indexOf(QLatin1Char('*'), star + 1) >= 0)
        return std::nullopt;
    QStringView label = t.mid(open + 1);
    if (label.endsWith(QLatin1Char(')')))
        label.chop(1);
    return CostTermParts{before.left(star), before.mid(star + 1), label};
}

std::optional<CostTerm> ParseCostTerm(const QString& text) {
    // "quantity*price(label)" with two decimals. Read in place: a price change reads every
    // product's cell.
    const auto parts = splitCostTerm(text);
    if (!parts)
        return std::nullopt;
    const auto quantity = parseDecimal(parts->quantity);
    const auto price = parseDecimal(parts->price);
    if (!quantity || !price)
        return std::nullopt;
    CostTerm term;
    term.quantity = *quantity;
    term.price = *price;
    term.label = parts->label.toString();
    return term;
}

RowCost SumRowCost(const std::array<QString, ComponentKindCount>& formulas) {
    RowCost row;
    for (const QString& text : formulas) {
        const auto term = ParseCostTerm(text);
        if (!term)
            continue;
        const float sum = static_cast<float>(static_cast<double>(row.total) + term->cost());
        if (!std::isfinite(sum))
            continue; // a cost beyond single precision cannot be priced: it counts as no term
        row.total = sum;
        ++row.termCount;
    }
    return row;
}

QString UnitPriceText(float total, const QString& profitText) {
    const auto profit = parseDecimal(profitText);
    if (!profit || *profit == 0)
        return FormatMoney(total);
    return FormatMoney((1.0 + *profit / 100.0) * static_cast<double>(total));
}

namespace {
// The magnitude of `value` written with `significant` digits, then rounded to two
// decimals with halves away from zero, grouped in threes.
QString formatMoneyDigits(double value, int significant) {
    if (!std::isfinite(value))
        return QStringLiteral("0.00");
    // Scientific notation with `significant` digits, as printf's "%.*e" writes it in the
    // "C" locale: std::to_chars never uses the desktop's decimal comma.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                       std::chars_format::scientific, significant - 1);
    const std::string s(buf, written.ptr);
    const size_t e = s.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    int exponent = 0;
    const char* expFirst = s.c_str() + e + 1;
    if (*expFirst == '+')
        ++expFirst;
    std::from_chars(expFirst, s.c_str() + s.size(), exponent);
    const int pointAt = exponent + 1; // digits before the decimal point
    std::string intPart, fracPart;
    if (pointAt <= 0) {
        intPart = "0";
        fracPart = std::string(-pointAt, '0') + digits;
    } else if (pointAt >= static_cast<int>(digits.size())) {
        intPart = digits + std::string(pointAt - digits.size(), '0');
    } else {
        intPart = digits.substr(0, pointAt);
        fracPart = digits.substr(pointAt);
    }
    fracPart.resize(std::max<size_t>(fracPart.size(), 3), '0');
    std::string cents = intPart + fracPart.substr(0, 2);
    if (fracPart[2] >= '5') {
        int i = static_cast<int>(cents.size()) - 1;
        while (i >= 0 && cents[i] == '9')
            cents[i--] = '0';
        if (i < 0)
            cents.insert(cents.begin(), '1');
        else
            ++cents[i];
    }
    std::string whole = cents.substr(0, cents.size() - 2);
    const std::string fraction = cents.substr(cents.size() - 2);
    size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ',';
        grouped += whole[i];
    }
    const bool zero = whole == "0" && fraction == "00";
    const std::string out = (value < 0 && !zero ? "-" : "") + grouped + "." + fraction;
    return QString::fromLatin1(out.c_str());
}
} // namespace

QString FormatMoney(float value) {
    return formatMoneyDigits(value, 7);
}

QString FormatMoney(double value) {
    return formatMoneyDigits(value, 15);
}

bool ProfitRateFits(const QString& text) {
    const QString t = text.trimmed();
    const int point = t.indexOf(QLatin1Char('.'));
    return (point < 0 ? t.size() : point) <= 3;
}

QString profitRateTooLongMessage() {
    return QStringLiteral("输入的利润率长度不得超过小数点前3位长度！");
}

bool isPlainDecimal(const QString& text) {
    bool digit = false;
    bool point = false;
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digit = true;
        else if (ch == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

bool profitRateIsNumber(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || isPlainDecimal(t);
}

QString profitRateNotANumberMessage() {
    return QStringLiteral("利润率只能填写数字（不带正负号）！");
}
