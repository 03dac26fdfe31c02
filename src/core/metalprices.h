#pragma once

#include "core/records.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A decimal number held exactly: mantissa x 10^-scale. The metal prices and a product's
// metal content are read from texts and shown again as texts, so that "62.5" x 1000 is
// "62,500" and 0.1 + 0.2 is "0.3", never a binary float's neighbour.
struct ExactDecimal {
    qint64 mantissa = 0;
    int scale = 0; // digits after the point

    // A plain decimal text (blanks around it, an optional sign, digits with at most one
    // "."); nothing for anything else or for more digits than 18.
    static std::optional<ExactDecimal> parse(QStringView text);
    // Nothing when the result does not fit.
    std::optional<ExactDecimal> times(const ExactDecimal& other) const;
    std::optional<ExactDecimal> plus(const ExactDecimal& other) const;
    double toDouble() const;
    // Rounded to `decimals` places (halves away from zero), trailing zeros and a bare point
    // dropped; digits grouped in threes with "," when `grouped`.
    QString toText(int decimals, bool grouped) const;
};

// The company's choice of "metals": the materials under 导体, 屏蔽 and 铠装 whose prices a
// quotation states and whose weight the product list can show. Kept in the program's
// settings (section "metals": "names", the names in their order; "factor", the factor from
// the price list's unit to the shown one; "unit", the shown unit). Unset, the names are
// 铜 and 铝 and the factor turns 元/kg into 元/吨.
struct MetalSettings {
    QStringList names;
    QString factor;
    QString unit;

    static QStringList defaultNames();
    static QString defaultFactor() { return QStringLiteral("1000"); }
    static QString defaultUnit() { return QStringLiteral("元/吨"); }
    // The kinds whose materials may be metals.
    static QStringList metalKinds();

    static MetalSettings read();
    void write() const;
    // Why the factor cannot be stored (not a positive decimal number), or empty.
    static QString factorProblem(const QString& factor);
};

// One metal's price as the quotation states it.
struct MetalPrice {
    QString name;
    QString kind;
    QString listPrice;  // as the price list holds it
    QString shownPrice; // x factor, grouped: "68,000"
    friend bool operator==(const MetalPrice&, const MetalPrice&) = default;
};

namespace MetalPrices {

// The names under the metal kinds in the price list, each once, in the list's order:
// what the settings offer.
QStringList candidates(const QList<MaterialRecord>& materials);

// The marked metals found in the price list, in the order of the settings' names; a name
// under several metal kinds counts once, with the first of 导体, 屏蔽, 铠装 that has it.
// A metal whose price is no number, or would not fit once multiplied, is left out.
QList<MetalPrice> pricesOf(const QList<MaterialRecord>& materials, const MetalSettings& settings);

// The price shown for a price list price: exact price x factor, two decimals at most,
// grouped in threes. Nothing when either is no number.
std::optional<QString> shownPrice(const QString& listPrice, const QString& factor);

// The quotation's line: "本报价按 铜 68,000 元/吨、铝 19,500 元/吨 核算（2026-12-16）";
// empty when there are no metals.
QString noteLine(const QList<MetalPrice>& prices, const QString& unit, const QDate& day);

// The prices a quotation was priced on, as the archive keeps them with it: a JSON text
// {"unit":"元/吨","metals":[{"name":"铜","kind":"导体","list":"68","shown":"68,000"}]};
// empty when there are none.
QString storedText(const QList<MetalPrice>& prices, const QString& unit);
// Read back; empty (and `unit` empty) for an empty or unreadable text.
QList<MetalPrice> fromStoredText(const QString& text, QString* unit);

// How far one metal moved between a stored quotation's prices and today's, as shown.
struct Move {
    QString name;
    QString before; // shown price then, "—" when the quotation had none
    QString after;  // shown price now, "—" when the price list has none now
    QString change; // "+2.94%", "-1.5%", "0%"; empty when either side is missing
    friend bool operator==(const Move&, const Move&) = default;
};
// The metals of either side, the quotation's first in their order, then the new ones; the
// change is worked out from the price list's prices (the factor may have changed since).
QList<Move> moves(const QList<MetalPrice>& before, const QList<MetalPrice>& now);

} // namespace MetalPrices
