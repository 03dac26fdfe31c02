/*
 * Rewrites products for a material's new name and price, and supplies the checks and texts used
 * around that update. cellNamesMaterial decides whether a cost cell belongs to the material, and
 * materialRefusal checks the new name and price. recompute turns one product's cell, unit price
 * and profit rate into its new cell text and unit price. progressValue and the text functions
 * serve the progress display.
 */
#include "core/pricechange.h"

#include "core/costformula.h"

#include <cmath>

namespace PriceChange {

bool cellNamesMaterial(const QString& cell, const QString& name) {
    // The text after the first '(' must be exactly the name and a ')': "0.5*12(铜)" names 铜,
    // "0.5*12(铜(软))" does not, and a cell without '(' names nothing.
    const int open = cell.indexOf(QLatin1Char('('));
    if (open < 0)
        return false;
    const QStringView rest = QStringView(cell).mid(open + 1);
    return rest.size() == name.size() + 1 && rest.startsWith(name) &&
           rest.endsWith(QLatin1Char(')'));
}

std::optional<double> readMaterialPrice(const QString& text) {
    // parseDecimal is only reached for text that isPlainDecimal accepts.
    if (!isPlainDecimal(text))
        return std::nullopt;
    return parseDecimal(text);
}

QString materialRefusal(const QString& name, const QString& price) {
    // The name is checked before the price, so a text with both problems reports the bracket;
    // empty means both pass.
    if (name.contains(QLatin1Char('(')) || name.contains(QLatin1Char(')')))
        return bracketInNameMessage();
    if (!readMaterialPrice(price))
        return priceNotANumberMessage();
    return {};
}

std::optional<double> readStoredNumber(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Thousands separators are stripped before parsing, so "1,234.5" reads as 1234.5; text without
    // commas is parsed without a copy.
    if (!t.contains(QLatin1Char(',')))
        return parseDecimal(t);
    QString digits = t.toString();
    digits.remove(QLatin1Char(','));
    return parseDecimal(digits);
}

std::optional<Rewrite> recompute(const ProductValues& product, const QString& newName,
                                 const QString& newPriceText) {
    const QStringView cell(product.cell);
    const qsizetype open = cell.indexOf(QLatin1Char('('));
    // Quantity and price come from the text before the first '(': the quantity before the first
    // '*', the price up to a second '*' if there is one. A cell with no '*' is not rewritten.
    const QStringView head = open < 0 ? cell : cell.left(open);
    const qsizetype star = head.indexOf(QLatin1Char('*'));
    if (star < 0)
        return std::nullopt;
    const QStringView quantityText = head.left(star);
    QStringView priceText = head.mid(star + 1);
    if (const qsizetype next = priceText.indexOf(QLatin1Char('*')); next >= 0)
        priceText = priceText.left(next);
    const auto quantity = parseDecimal(quantityText);
    const auto oldPrice = parseDecimal(priceText);
    const auto newPrice = parseDecimal(newPriceText);
    const auto unit = readStoredNumber(product.unitPrice);
    // An empty profit rate counts as 0; a non-empty one that does not read makes the rewrite fail,
    // as does any other unreadable number.
    std::optional<double> rate = 0.0;
    if (!QStringView(product.profitRate).trimmed().isEmpty())
        rate = readStoredNumber(product.profitRate);
    if (!quantity || !oldPrice || !newPrice || !unit || !rate)
        return std::nullopt;

    const double factor = 1.0 + *rate / 100.0;
    // A cell that is not one readable term ("0.5*12(铜(软))", "1*2*3(铜)") had no share in
    // the unit price, which the sheets add up from readable terms only; its rewrite is one,
    // so the whole new cost goes in.
    const bool counted = ParseCostTerm(product.cell).has_value();
    const float oldCost = counted ? static_cast<float>(*quantity * *oldPrice) : 0.0f;
    // The unit price loses the old cost with its profit and gains the new cost with profit, each
    // step rounded to float. Quantity 0.5, old price 12, new price 14, unit 100 and rate 10 give
    // factor 1.1, rest 100 - 6.6 = 93.4, and new unit 93.4 + 7.7 = 101.1.
    const float rest = static_cast<float>(*unit - static_cast<double>(oldCost) * factor);
    const double newCost = *quantity * *newPrice;
    const float newUnit = static_cast<float>(static_cast<double>(rest) + newCost * factor);
    if (!std::isfinite(newUnit))
        return std::nullopt;

    Rewrite out;
    // The new cell keeps the quantity text as written and drops anything after a second '*':
    // "1*2*3(铜)" with new price 5 becomes "1*5(铜)".
    out.cell.reserve(quantityText.size() + newPriceText.size() + newName.size() + 3);
    out.cell.append(quantityText)
        .append(QLatin1Char('*'))
        .append(newPriceText)
        .append(QLatin1Char('('))
        .append(newName)
        .append(QLatin1Char(')'));
    out.unitPrice = FormatMoney(newUnit);
    return out;
}

int progressValue(qint64 done, qint64 total) {
    // With no total the result is 0 rather than a division by zero; otherwise 1 of 8 (12.5) gives
    // 12.
    if (total <= 0)
        return 0;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<int>(std::nearbyint(100.0 / static_cast<double>(total) *
                                           static_cast<double>(done)));
}

// Fixed user-facing texts of the update; toUpdateText places the count between its two parts.
QString updatingMaterialText() { return QStringLiteral("正在更新类别"); }
QString materialUpdatedText() { return QStringLiteral("类别更新成功"); }
QString updatingProductsText() { return QStringLiteral("正在更新数据库数据"); }
QString toUpdateText(qint64 n) {
    return QStringLiteral("需要更新") + QString::number(n) + QStringLiteral("条数据");
}
QString updatingText() { return QStringLiteral("更新中......."); }
QString finishedText() { return QStringLiteral("更新完成"); }
QString idleText() { return QStringLiteral("等待处理项目"); }
QString doneMessage() { return QStringLiteral("类别及数据库更新完成！"); }
QString emptyFieldsMessage() { return QStringLiteral("请输入分类名称及当前价格！"); }
QString bracketInNameMessage() {
    return QStringLiteral("分类名称中不能含有半角括号“(”或“)”，可改用全角括号“（）”！");
}
QString priceNotANumberMessage() {
    return QStringLiteral("当前价格必须是数字，例如 12 或 12.50，不能含有文字、符号或单位！");
}

} // namespace PriceChange
