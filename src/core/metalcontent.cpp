#include "core/metalcontent.h"

#include "core/costformula.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

std::optional<CostTermParts> costTermParts(QStringView text) {
    // As ParseCostTerm: the term's parts, and two decimals before the label.
    auto parts = splitCostTerm(text);
    if (!parts || !parseDecimal(parts->quantity) || !parseDecimal(parts->price))
        return std::nullopt;
    parts->quantity = parts->quantity.trimmed();
    return parts;
}

namespace {
int compare(const ExactDecimal& a, const ExactDecimal& b) {
    // a - b, exactly; both fit, so their difference is found by comparing at one scale.
    const std::optional<ExactDecimal> negB = ExactDecimal{-b.mantissa, b.scale};
    const std::optional<ExactDecimal> diff = a.plus(*negB);
    if (diff)
        return diff->mantissa < 0 ? -1 : diff->mantissa > 0 ? 1 : 0;
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}
} // namespace

bool MetalContentFilter::accepts(const ExactDecimal& content) const {
    if (low && compare(content, *low) < 0)
        return false;
    if (high && compare(content, *high) > 0)
        return false;
    return true;
}

QString MetalContentFilter::description() const {
    if (!active())
        return {};
    const QString unit = QStringLiteral(" kg/km");
    if (low && high)
        return metal + QLatin1Char(' ') + low->toText(6, false) + QChar(0x2013) +
               high->toText(6, false) + unit;
    if (low)
        return metal + QStringLiteral(" ≥ ") + low->toText(6, false) + unit;
    return metal + QStringLiteral(" ≤ ") + high->toText(6, false) + unit;
}

MetalContent::MetalContent(QStringList metals) : m_metals(std::move(metals)) {}

QList<std::optional<ExactDecimal>> MetalContent::contentOf(const QList<QStringView>& cells) const {
    QList<std::optional<ExactDecimal>> sums(m_metals.size());
    sumInto(cells.constData(), cells.size(), sums.data());
    return sums;
}

void MetalContent::sumInto(const QStringView* cells, qsizetype count,
                           std::optional<ExactDecimal>* sums) const {
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView cell = cells[i];
        const std::optional<CostTermParts> term = costTermParts(cell);
        if (!term)
            continue;
        const qsizetype metal = m_metals.indexOf(term->label);
        if (metal < 0)
            continue;
        const std::optional<ExactDecimal> quantity = ExactDecimal::parse(term->quantity);
        if (!quantity)
            continue;
        const ExactDecimal before = sums[metal].value_or(ExactDecimal{});
        if (const std::optional<ExactDecimal> sum = before.plus(*quantity))
            sums[metal] = *sum;
    }
}

QString MetalContent::text(const std::optional<ExactDecimal>& content) {
    return content ? content->toText(3, false) : QString();
}

PackedTable MetalContent::extended(const PackedTable& products, int firstCellField, int cellCount,
                                   const MetalContentFilter& filter) const {
    return pass(products, firstCellField, cellCount, filter, true);
}

PackedTable MetalContent::filtered(const PackedTable& products, int firstCellField, int cellCount,
                                   const MetalContentFilter& filter) const {
    return pass(products, firstCellField, cellCount, filter, false);
}

PackedTable MetalContent::pass(const PackedTable& products, int firstCellField, int cellCount,
                               const MetalContentFilter& filter, bool addColumns) const {
    const int columns = products.columnCount();
    PackedTable out(columns + (addColumns ? int(m_metals.size()) : 0));
    const int rows = products.rowCount();
    out.reserveRows(rows);
    const qsizetype filterMetal = filter.active() ? m_metals.indexOf(filter.metal) : -1;
    const MetalContent filterOnly(filterMetal < 0 && filter.active() ? QStringList{filter.metal}
                                                                    : QStringList{});
    // The decoded cells of one row, in one buffer reused from row to row.
    std::vector<QChar> buffer;
    std::vector<QStringView> cells(static_cast<size_t>(cellCount));
    std::vector<std::optional<ExactDecimal>> sums(static_cast<size_t>(m_metals.size()));
    std::optional<ExactDecimal> filterSum;
    QByteArray shown;
    // A cell can name a metal only when its bytes hold the name's: the others are not
    // decoded at all (most cells of a catalogue name no metal).
    QList<QByteArray> names;
    for (const QString& metal : m_metals + filterOnly.m_metals)
        names << metal.toUtf8();
    const auto mayName = [&names](QByteArrayView bytes) {
        if (bytes.isEmpty())
            return false;
        for (const QByteArray& name : names)
            if (bytes.contains(name))
                return true;
        return false;
    };
    for (int row = 0; row < rows; ++row) {
        qsizetype need = 0;
        for (int i = 0; i < cellCount; ++i)
            need += products.bytes(row, firstCellField + i).size();
        if (buffer.size() < size_t(need))
            buffer.resize(size_t(need) * 2 + 64);
        QChar* at = buffer.data();
        for (int i = 0; i < cellCount; ++i) {
            const QByteArrayView bytes = products.bytes(row, firstCellField + i);
            if (!mayName(bytes)) {
                cells[i] = QStringView();
                continue;
            }
            QStringDecoder decoder(QStringDecoder::Utf8);
            QChar* end = decoder.appendToBuffer(at, bytes);
            cells[i] = QStringView(at, end - at);
            at = end;
        }
        std::fill(sums.begin(), sums.end(), std::nullopt);
        if (addColumns || filterMetal >= 0)
            sumInto(cells.data(), cellCount, sums.data());
        if (filter.active()) {
            filterSum.reset();
            if (filterMetal < 0)
                filterOnly.sumInto(cells.data(), cellCount, &filterSum);
            const std::optional<ExactDecimal>& content =
                filterMetal >= 0 ? sums[size_t(filterMetal)] : filterSum;
            if (!filter.accepts(content.value_or(ExactDecimal{})))
                continue;
        }
        for (int c = 0; c < columns; ++c) {
            const QByteArrayView b = products.bytes(row, c);
            out.appendCell(b.data(), int(b.size()));
        }
        if (addColumns)
            for (const std::optional<ExactDecimal>& sum : sums) {
                if (!sum) {
                    out.appendCell(nullptr, 0);
                    continue;
                }
                shown = text(sum).toLatin1();
                out.appendCell(shown.constData(), int(shown.size()));
            }
    }
    return out;
}
