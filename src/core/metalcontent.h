#pragma once

#include "core/costformula.h"
#include "core/metalprices.h"
#include "core/packedtable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The parts of a cost term "quantity*price(label)" as views into the cell's text, read
// by the same grammar as ParseCostTerm (core/costformula.h) without making strings: two
// decimals before the label, the quantity without blanks around it.
std::optional<CostTermParts> costTermParts(QStringView text);

// Which products the list keeps by their content of one metal: from `low` to `high`
// kg/km, both included, either open. A product naming no cell of the metal holds 0.
struct MetalContentFilter {
    QString metal;
    std::optional<ExactDecimal> low;
    std::optional<ExactDecimal> high;

    bool active() const { return !metal.isEmpty() && (low || high); }
    bool accepts(const ExactDecimal& content) const;
    // "铜 10–200 kg/km", "铜 ≥ 10 kg/km"; empty when not active.
    QString description() const;
};

// MetalContent: a product's weight of each marked metal in kg/km, the sum of the
// quantities of its cost cells naming that metal (the label of the term is the metal's
// name), added exactly.
class MetalContent {
public:
    explicit MetalContent(QStringList metals);

    const QStringList& metals() const { return m_metals; }

    // The content of every metal for one product's cells; nothing for a metal no cell
    // names.
    QList<std::optional<ExactDecimal>> contentOf(const QList<QStringView>& cells) const;

    // How a content is shown in the list: the exact sum, at most three decimals; empty for
    // a product naming no cell of the metal.
    static QString text(const std::optional<ExactDecimal>& content);

    // The products' table with one more column per metal after its own columns, holding
    // text(); only the rows `filter` accepts (all when it is not active). The cost cells
    // are the fields firstCellField .. firstCellField + cellCount - 1. One pass, no string
    // made per cell: the UTF-8 bytes are decoded into one buffer kept for the whole pass.
    PackedTable extended(const PackedTable& products, int firstCellField, int cellCount,
                         const MetalContentFilter& filter) const;

    // The rows of `products` the filter accepts, without extra columns (the list with the
    // metal columns hidden).
    PackedTable filtered(const PackedTable& products, int firstCellField, int cellCount,
                         const MetalContentFilter& filter) const;

private:
    // Adds the cells' quantities into sums (one per metal, reset by the caller).
    void sumInto(const QStringView* cells, qsizetype count, std::optional<ExactDecimal>* sums) const;
    PackedTable pass(const PackedTable& products, int firstCellField, int cellCount,
                     const MetalContentFilter& filter, bool addColumns) const;
    QStringList m_metals;
};
