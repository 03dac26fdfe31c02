/*
 * Provides exact decimal arithmetic and the metal-price logic built on it. ExactDecimal keeps a
 * value as a 64-bit mantissa and a count of decimals. Each operation checks for overflow and
 * returns nothing rather than a wrong value, and normalised() puts each result in its shortest
 * form. MetalSettings reads and writes the chosen metals, factor and unit in the program's
 * settings, and falls back to the defaults for an unusable factor or an empty unit. MetalPrices
 * looks the chosen names up in the price list and multiplies each list price by the factor; the
 * result becomes the quotation's note line, a stored JSON text and, against a later price list,
 * the per-metal moves.
 */
#include "core/metalprices.h"

#include "core/appfolders.h"
#include "core/storedforms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>
#include <cstdlib>

namespace {
// Keys of the "metals" section; read() and write() must use the same three.
const QString kNamesKey = QStringLiteral("metals/names");
const QString kFactorKey = QStringLiteral("metals/factor");
const QString kUnitKey = QStringLiteral("metals/unit");

// The most digits after the point an ExactDecimal keeps: parse refuses more, and normalised rounds
// longer results down to it.
constexpr int MaxScale = 18;

// Callers pass differences of scales no larger than MaxScale, so the largest result is 10^18,
// which fits in qint64.
qint64 powerOfTen(int n) {
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Drops trailing zeros after the point, and digits beyond MaxScale (rounded).
ExactDecimal normalised(ExactDecimal d) {
    // Each step drops one digit and rounds half away from zero on it: mantissa 12345 at scale 20
    // becomes 1235 at scale 19.
    while (d.scale > MaxScale) {
        const qint64 q = d.mantissa / 10;
        const qint64 r = d.mantissa % 10;
        d.mantissa = q + (std::llabs(r) >= 5 ? (d.mantissa < 0 ? -1 : 1) : 0);
        --d.scale;
    }
    // Strips zeros that add nothing, so equal values get the same mantissa and scale: 62500 at
    // scale 3 (62.500) becomes 625 at scale 1.
    while (d.scale > 0 && d.mantissa % 10 == 0) {
        d.mantissa /= 10;
        --d.scale;
    }
    return d;
}
} // namespace

std::optional<ExactDecimal> ExactDecimal::parse(QStringView text) {
    // Blanks around the number are ignored, and a sign is taken only as the first character.
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    ExactDecimal d;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digit = true;
            // Digits build up the mantissa on both sides of the point, and only those after it
            // raise the scale, so "12.50" reads as 1250 at scale 2 before normalising to 125 at
            // scale 1; a value beyond qint64 gives nothing.
            if (__builtin_mul_overflow(d.mantissa, qint64(10), &d.mantissa) ||
                __builtin_add_overflow(d.mantissa, qint64(c - u'0'), &d.mantissa))
                return std::nullopt;
            if (point)
                ++d.scale;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A text with no digits ("-", ".") or more than MaxScale decimals is refused; a point after
    // the digits ("12.") is accepted.
    if (!digit || d.scale > MaxScale)
        return std::nullopt;
    if (negative)
        d.mantissa = -d.mantissa;
    return normalised(d);
}

std::optional<ExactDecimal> ExactDecimal::times(const ExactDecimal& other) const {
    ExactDecimal d;
    // Mantissas multiply and scales add: 62.5 (625, scale 1) times 1000 gives 625000 at scale 1,
    // which normalises to 62500 at scale 0.
    if (__builtin_mul_overflow(mantissa, other.mantissa, &d.mantissa))
        return std::nullopt;
    d.scale = scale + other.scale;
    return normalised(d);
}

std::optional<ExactDecimal> ExactDecimal::plus(const ExactDecimal& other) const {
    ExactDecimal a = *this, b = other;
    // The operand with fewer decimals is widened to the other's scale: for 0.1 + 0.25, 1 at scale
    // 1 becomes 10 at scale 2, and adding 25 gives 35 at scale 2, that is 0.35.
    if (a.scale < b.scale)
        std::swap(a, b);
    qint64 widened = 0;
    if (__builtin_mul_overflow(b.mantissa, powerOfTen(a.scale - b.scale), &widened))
        return std::nullopt;
    ExactDecimal d;
    d.scale = a.scale;
    if (__builtin_add_overflow(a.mantissa, widened, &d.mantissa))
        return std::nullopt;
    return normalised(d);
}

double ExactDecimal::toDouble() const {
    // Through the decimal text: the double nearest to the exact value.
    return toText(MaxScale, false).toDouble();
}

QString ExactDecimal::toText(int decimals, bool grouped) const {
    qint64 m = mantissa;
    int s = scale;
    // All extra digits are dropped at once and the remainder decides the rounding: 12.345 (12345,
    // scale 3) to two places divides by 10 with remainder 5, so 1234 becomes 1235, shown as 12.35.
    if (s > decimals) {
        const qint64 divisor = powerOfTen(s - decimals);
        const qint64 r = m % divisor;
        m /= divisor;
        if (std::llabs(r) * 2 >= divisor) // halves away from zero (|r| < divisor <= 1e18)
            m += mantissa < 0 ? -1 : 1;
        s = decimals;
    }
    const bool negative = m < 0;
    // The magnitude is formatted through quint64, so the minus sign is added only once, at the
    // end.
    QString digits = QString::number(negative ? -quint64(m) : quint64(m));
    // Pads with zeros so at least one digit stands before the point: 5 at scale 2 becomes "005",
    // giving "0.05".
    if (digits.size() <= s)
        digits.prepend(QString(s - digits.size() + 1, QLatin1Char('0')));
    QString whole = digits.left(digits.size() - s);
    QString fraction = digits.right(s);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Commas go in from the right, every three digits of the whole part: "68000" becomes "68,000".
    if (grouped)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QLatin1Char(','));
    QString out = whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    if (negative && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

QStringList MetalSettings::defaultNames() {
    return {QStringLiteral("铜"), QStringLiteral("铝")};
}

QStringList MetalSettings::metalKinds() {
    return {QStringLiteral("导体"), QStringLiteral("屏蔽"), QStringLiteral("铠装")};
}

MetalSettings MetalSettings::read() {
    const std::unique_ptr<QSettings> s = AppFolders::settings(programSettingsName());
    MetalSettings m;
    // A stored list is used whenever the key exists, and empty names are removed from whichever
    // list is taken.
    m.names = s->contains(kNamesKey) ? s->value(kNamesKey).toStringList() : defaultNames();
    m.names.removeAll(QString());
    m.factor = s->value(kFactorKey).toString().trimmed();
    // A factor that is missing or not a positive number is replaced by the default, so a read
    // factor is always a positive number.
    if (!factorProblem(m.factor).isEmpty())
        m.factor = defaultFactor();
    m.unit = s->value(kUnitKey).toString().trimmed();
    if (m.unit.isEmpty())
        m.unit = defaultUnit();
    return m;
}

void MetalSettings::write() const {
    const std::unique_ptr<QSettings> s = AppFolders::settings(programSettingsName());
    s->setValue(kNamesKey, names);
    s->setValue(kFactorKey, factor.trimmed());
    s->setValue(kUnitKey, unit.trimmed());
    // sync() writes the values out at once.
    s->sync();
}

QString MetalSettings::factorProblem(const QString& factor) {
    const std::optional<ExactDecimal> d = ExactDecimal::parse(factor);
    // Rejects zero and negative factors as well as non-numbers: any parsed value whose mantissa is
    // 0 or less fails.
    if (!d || d->mantissa <= 0)
        return QStringLiteral("单位换算系数必须是大于 0 的数字！");
    return {};
}

namespace MetalPrices {

QStringList candidates(const QList<MaterialRecord>& materials) {
    const QStringList kinds = MetalSettings::metalKinds();
    QStringList names;
    // Names keep the order of their first appearance, and a name under two metal kinds is listed
    // once.
    for (const MaterialRecord& m : materials)
        if (kinds.contains(m.kind) && !names.contains(m.name))
            names << m.name;
    return names;
}

std::optional<QString> shownPrice(const QString& listPrice, const QString& factor) {
    const std::optional<ExactDecimal> price = ExactDecimal::parse(listPrice);
    const std::optional<ExactDecimal> f = ExactDecimal::parse(factor);
    if (!price || !f)
        return std::nullopt;
    const std::optional<ExactDecimal> product = price->times(*f);
    if (!product)
        return std::nullopt;
    return product->toText(2, true);
}

QList<MetalPrice> pricesOf(const QList<MaterialRecord>& materials, const MetalSettings& settings) {
    const QStringList kinds = MetalSettings::metalKinds();
    QList<MetalPrice> out;
    for (const QString& name : settings.names) {
        const MaterialRecord* found = nullptr;
        // The kinds form the outer loop, so their order decides, not the list's: a name under both
        // 屏蔽 and 导体 takes the 导体 record even when the 屏蔽 one comes first.
        for (const QString& kind : kinds) {
            for (const MaterialRecord& m : materials)
                if (m.kind == kind && m.name == name) {
                    found = &m;
                    break;
                }
            if (found)
                break;
        }
        // A chosen name with no record under any metal kind is skipped.
        if (!found)
            continue;
        const std::optional<QString> shown = shownPrice(found->price, settings.factor);
        if (!shown)
            continue;
        out.append({found->name, found->kind, found->price, *shown});
    }
    return out;
}

QString noteLine(const QList<MetalPrice>& prices, const QString& unit, const QDate& day) {
    if (prices.isEmpty())
        return {};
    QStringList parts;
    for (const MetalPrice& p : prices)
        parts << p.name + QLatin1Char(' ') + p.shownPrice + QLatin1Char(' ') + unit;
    return QStringLiteral("本报价按 ") + parts.join(QChar(0x3001)) + QStringLiteral(" 核算（") +
           day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("）");
}

QString storedText(const QList<MetalPrice>& prices, const QString& unit) {
    if (prices.isEmpty())
        return {};
    QJsonArray metals;
    for (const MetalPrice& p : prices)
        metals.append(QJsonObject{{QStringLiteral("name"), p.name},
                                  {QStringLiteral("kind"), p.kind},
                                  {QStringLiteral("list"), p.listPrice},
                                  {QStringLiteral("shown"), p.shownPrice}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("unit"), unit}, {QStringLiteral("metals"), metals}})
            .toJson(QJsonDocument::Compact));
}

QList<MetalPrice> fromStoredText(const QString& text, QString* unit) {
    // The unit is cleared first, so every early return leaves it empty.
    if (unit)
        unit->clear();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // A text that is not a JSON object yields no prices.
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    QList<MetalPrice> prices;
    for (const QJsonValue& value : object.value(QStringLiteral("metals")).toArray()) {
        const QJsonObject metal = value.toObject();
        MetalPrice p{metal.value(QStringLiteral("name")).toString(),
                     metal.value(QStringLiteral("kind")).toString(),
                     metal.value(QStringLiteral("list")).toString(),
                     metal.value(QStringLiteral("shown")).toString()};
        // Entries without a name are dropped; other missing fields read as empty texts.
        if (!p.name.isEmpty())
            prices << p;
    }
    // The unit is read only when some price was kept, so a document with no usable metals also
    // leaves it empty.
    if (unit && !prices.isEmpty())
        *unit = object.value(QStringLiteral("unit")).toString();
    return prices;
}

QList<Move> moves(const QList<MetalPrice>& before, const QList<MetalPrice>& now) {
    const QString none = QStringLiteral("—");
    const auto find = [](const QList<MetalPrice>& list, const QString& name) -> const MetalPrice* {
        for (const MetalPrice& p : list)
            if (p.name == name)
                return &p;
        return nullptr;
    };
    const auto change = [](const MetalPrice& from, const MetalPrice& to) -> QString {
        const auto a = ExactDecimal::parse(from.listPrice);
        const auto b = ExactDecimal::parse(to.listPrice);
        // No change is given when either list price does not parse, or when the old one is zero,
        // which would divide by zero.
        if (!a || !b || a->mantissa == 0)
            return {};
        // The percentage is worked out in doubles, rounded to two places by formatting, and read
        // back exactly so that trailing zeros go: 68 to 70 gives 2.9411…, then "2.94", shown as
        // "+2.94%".
        const double percent = (b->toDouble() - a->toDouble()) / a->toDouble() * 100.0;
        const auto rounded = ExactDecimal::parse(QString::number(percent, 'f', 2));
        if (!rounded)
            return {};
        const QString text = rounded->toText(2, false);
        // Signed and unsigned zero both show as "0%"; only a positive change gets a "+", because a
        // negative text already carries its "-".
        if (text == QLatin1String("0") || text == QLatin1String("-0"))
            return QStringLiteral("0%");
        return (percent > 0 ? QStringLiteral("+") : QString()) + text + QLatin1Char('%');
    };
    QList<Move> list;
    // The stored quotation's metals come first, in its order; one missing today gets "—" after and
    // no change.
    for (const MetalPrice& then : before) {
        const MetalPrice* today = find(now, then.name);
        list << Move{then.name, then.shownPrice, today ? today->shownPrice : none,
                     today ? change(then, *today) : QString()};
    }
    // Then come the metals found only in today's list, with "—" as their earlier price.
    for (const MetalPrice& today : now)
        if (!find(before, today.name))
            list << Move{today.name, none, today.shownPrice, QString()};
    return list;
}

} // namespace MetalPrices
