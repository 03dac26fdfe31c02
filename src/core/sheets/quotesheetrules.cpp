#include "core/sheets/quotesheetrules.h"

#include "core/costformula.h"
#include "core/fieldlength.h"

#include <charconv>
#include <cmath>

namespace QuoteSheet {

namespace {
constexpr int Widths[Columns] = {0, 30, 60, 60, 65, 110, 60, 110, 140, 100};
constexpr Qt::Alignment CentreAligned = Qt::AlignCenter;
constexpr Qt::Alignment RightAligned = Qt::AlignRight | Qt::AlignVCenter;
} // namespace

SheetLayout sheetLayout(int lines) {
    lines = qBound(0, lines, LineCount);
    const int total = totalRowOf(lines);
    SheetLayout layout;
    layout.rows = lines + 2;
    layout.fixedRows = 1;
    layout.fixedCols = 1;
    layout.rowNumbers = false;
    layout.stretchLastColumn = false;
    layout.refuseApostrophe = true;
    layout.columns.resize(Columns);
    for (int c = 0; c < Columns; ++c)
        layout.columns[c].width = Widths[c];
    for (int c : {LineNoColumn, MaterialPriceColumn, FactoryPriceColumn, LineTotalColumn})
        layout.columns[c].locked = true;
    for (int c : {LineNoColumn, ProfitColumn})
        layout.columns[c].alignment = CentreAligned;
    for (int c : {QuantityColumn, MaterialPriceColumn, FactoryPriceColumn, LineTotalColumn})
        layout.columns[c].alignment = RightAligned;
    for (int c : {QuantityColumn, ProfitColumn})
        layout.columns[c].keys = SheetKeys::Number;

    for (int r = 0; r < total; ++r)
        layout.merges << CellRange{r, ModelColumn, r, ModelColumn + 1};
    layout.merges << CellRange{total, LineNoColumn, total, RemarksColumn};

    layout.texts << SheetCellText{0, LineNoColumn, QStringLiteral("序号")}
                 << SheetCellText{0, ModelColumn, QStringLiteral("型 号 规 格")}
                 << SheetCellText{0, QuantityColumn, QStringLiteral("数量(公里)")}
                 << SheetCellText{0, MaterialPriceColumn, QStringLiteral("材料价(元/公里)")}
                 << SheetCellText{0, ProfitColumn, QStringLiteral("利润率(%)")}
                 << SheetCellText{0, FactoryPriceColumn, QStringLiteral("出厂价(元/公里)")}
                 << SheetCellText{0, LineTotalColumn, QStringLiteral("合  计(元)")}
                 << SheetCellText{0, RemarksColumn, QStringLiteral("备   注")};
    for (int r = 1; r <= lines; ++r)
        layout.texts << SheetCellText{r, LineNoColumn, QString::number(r)};
    layout.texts << SheetCellText{total, LineNoColumn, totalLabel(0)};

    SheetCellStyle header;
    header.range = {0, 0, 0, Columns - 1};
    header.alignment = CentreAligned;
    SheetCellStyle totalCell;
    totalCell.range = {total, LineNoColumn, total, RemarksColumn};
    totalCell.alignment = RightAligned;
    totalCell.locked = true;
    totalCell.bold = true;
    layout.cellStyles << header << totalCell;
    layout.rowHeights << SheetRowHeight{0, FixedRowHeight} << SheetRowHeight{total, FixedRowHeight};
    return layout;
}

double cellNumber(const QString& text) {
    QString t = text;
    t.remove(QChar(0xFFE5)); // ￥
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty())
        return 0;
    const QByteArray bytes = t.toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || end != last)
        return 0;
    return value;
}

QString moneyText(double amount) {
    return QChar(0xFFE5) + FormatMoney(amount);
}

QString totalLabel(double total) {
    return QStringLiteral("合计金额：") + FormatMoney(total) + QStringLiteral("元");
}

bool hasModel(const SheetCells& cells, int row) {
    return !cells.text(row, ModelColumn).trimmed().isEmpty();
}

bool anyModel(const SheetCells& cells) {
    return !linesWithModel(cells).isEmpty();
}

QList<int> linesWithModel(const SheetCells& cells) {
    QList<int> rows;
    const int last = qMin(LastLine, cells.rowCount() - 2);
    for (int r = FirstLine; r <= last; ++r)
        if (hasModel(cells, r))
            rows << r;
    return rows;
}

QList<QuotationLine> sheetLines(const SheetCells& cells) {
    QList<QuotationLine> lines;
    for (int r : linesWithModel(cells))
        lines.append({cells.text(r, ModelColumn), QString(), cells.text(r, QuantityColumn),
                      cells.text(r, MaterialPriceColumn), cells.text(r, ProfitColumn),
                      cells.text(r, FactoryPriceColumn), cells.text(r, LineTotalColumn),
                      cells.text(r, RemarksColumn)});
    return lines;
}

double sheetTotal(const SheetCells& cells) {
    double total = 0;
    for (int r = FirstLine; r <= LastLine && r < cells.rowCount(); ++r)
        total += cellNumber(cells.text(r, LineTotalColumn));
    return total;
}

void fillSheet(SheetCells& cells, const QList<QuotationLine>& lines) {
    QuoteSheetRules::clearSheet(cells);
    for (int i = 0; i < lines.size() && i < LineCount; ++i) {
        const QuotationLine& line = lines[i];
        const int r = FirstLine + i;
        cells.setText(r, ModelColumn, line.model);
        cells.setText(r, QuantityColumn, line.quantity);
        cells.setText(r, MaterialPriceColumn, line.materialPrice);
        cells.setText(r, ProfitColumn, line.profitRate);
        cells.setText(r, FactoryPriceColumn, line.factoryPrice);
        cells.setText(r, LineTotalColumn, line.lineTotal);
        cells.setText(r, RemarksColumn, line.remarks);
    }
    QuoteSheetRules::recalcTotal(cells);
}

QString unknownModelMessage() {
    return QStringLiteral("数据库中没有此规格型号的数据存在，如需请先添加！");
}
QString modelWithoutPriceMessage() {
    return QStringLiteral("此规格型号的产品还没有单价，请先在“管理基本材料”中补全！");
}
QString quantityMissingMessage() {
    return QStringLiteral("请输入需求数量！");
}
QString quantityNotANumberMessage() {
    return QStringLiteral("需求数量只能填写数字（不带正负号）！");
}

QString quantityProblem(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return quantityMissingMessage();
    if (!isPlainDecimal(t))
        return quantityNotANumberMessage();
    return FieldLength::refusal(QStringLiteral("数量(公里)"), FieldLength::Quantity, t);
}

QString lineTotalTooLargeMessage() {
    return QStringLiteral("一行的合计不能达到 1000 亿元，请核对需求数量！");
}

namespace {
// The line total the quantity gives with the ex-factory price as shown.
bool lineTotalFits(const SheetCells& cells, int row) {
    const double total = cellNumber(cells.text(row, QuantityColumn)) *
                         cellNumber(cells.text(row, FactoryPriceColumn));
    return std::abs(total) < LineTotalLimit;
}
} // namespace

UnfitCell firstUnfitCell(const SheetCells& cells) {
    const int last = qMin(LastLine, cells.rowCount() - 2);
    for (int r = FirstLine; r <= last; ++r) {
        if (cells.text(r, ModelColumn).isEmpty())
            continue;
        if (QString why = quantityProblem(cells.text(r, QuantityColumn)); !why.isEmpty())
            return {r, QuantityColumn, why};
        const QString rate = cells.text(r, ProfitColumn);
        if (!profitRateIsNumber(rate))
            return {r, ProfitColumn, profitRateNotANumberMessage()};
        if (!ProfitRateFits(rate))
            return {r, ProfitColumn, profitRateTooLongMessage()};
        if (!lineTotalFits(cells, r))
            return {r, QuantityColumn, lineTotalTooLargeMessage()};
    }
    return {};
}

QString newSheetQuestion() {
    return QStringLiteral("是否新建当前报价单？");
}
QString exportedMessage() {
    return QStringLiteral("当前报价表数据成功导出！");
}

} // namespace QuoteSheet

using namespace QuoteSheet;

namespace {
bool isItemRow(int row) {
    return row >= FirstLine && row <= LastLine;
}
bool isModelColumn(int col) {
    return col == ModelColumn || col == ModelColumn + 1;
}
// A line has a model here when its model cell is not empty: blanks count.
bool modelCellFilled(const SheetCells& cells, int row) {
    return !cells.text(row, ModelColumn).isEmpty();
}
} // namespace

QuoteSheetRules::QuoteSheetRules(LookupPriceCheck lookupPrice)
    : SheetRules(sheetLayout()), m_lookupPrice(std::move(lookupPrice)) {}

int QuoteSheetRules::filterKey(const SheetCells&, int code, int row, int col) const {
    if (code == '\'')
        return 0;
    if (isItemRow(row) && (col == QuantityColumn || col == ProfitColumn) &&
        !(code == '.' || (code >= '0' && code <= '9')))
        return 0;
    return code;
}

LeaveOutcome QuoteSheetRules::leaveCell(SheetCells& cells, int row, int col) const {
    if (!isItemRow(row))
        return LeaveOutcome::allow();
    if (isModelColumn(col)) {
        const QString model = cells.text(row, ModelColumn);
        if (model.trimmed().isEmpty() || !m_lookupPrice)
            return LeaveOutcome::allow();
        const PriceAnswer answer = m_lookupPrice(model);
        switch (answer.kind) {
        case PriceAnswer::Found:
            break;
        case PriceAnswer::Unknown:
            return LeaveOutcome::refuse({unknownModelMessage(), QStringLiteral("失败：")});
        case PriceAnswer::NoPrice:
            return LeaveOutcome::refuse({modelWithoutPriceMessage(), QStringLiteral("失败：")});
        case PriceAnswer::Failed: {
            // The catalogue could not be asked: the line keeps its price for now.
            LeaveOutcome outcome;
            outcome.message.text = answer.error;
            outcome.lookupFailed = true;
            return outcome;
        }
        }
        if (cells.text(row, MaterialPriceColumn) != answer.price) {
            cells.setText(row, MaterialPriceColumn, answer.price);
            RecalcLine(cells, row);
        }
        return LeaveOutcome::allow();
    }
    if (col == QuantityColumn) {
        if (!modelCellFilled(cells, row))
            return LeaveOutcome::allow();
        if (QString why = quantityProblem(cells.text(row, QuantityColumn)); !why.isEmpty())
            return LeaveOutcome::refuse({why});
        if (!lineTotalFits(cells, row))
            return LeaveOutcome::refuse({lineTotalTooLargeMessage()});
        return LeaveOutcome::allow();
    }
    if (col == ProfitColumn && modelCellFilled(cells, row))
        return SheetChecks::profitRateOnLeaving(cells, row, col);
    return LeaveOutcome::allow();
}

QuoteSheetRules::Repricing QuoteSheetRules::repriceLines(SheetCells& cells) const {
    Repricing result;
    if (!m_lookupPrice)
        return result;
    QList<std::pair<int, QString>> prices;
    for (int row = 1; row <= LineCount; ++row) {
        const QString model = cells.text(row, ModelColumn);
        if (model.trimmed().isEmpty())
            continue;
        const PriceAnswer answer = m_lookupPrice(model);
        if (answer.kind == PriceAnswer::Failed) {
            result.error = answer.error;
            return result; // all lines or none
        }
        if (answer.kind != PriceAnswer::Found) {
            result.missing << model;
            continue;
        }
        if (cells.text(row, MaterialPriceColumn) != answer.price)
            prices.append({row, answer.price});
    }
    for (const auto& [row, price] : prices) {
        result.changes.append(
            {row, cells.text(row, ModelColumn), cells.text(row, MaterialPriceColumn), price});
        cells.setText(row, MaterialPriceColumn, price);
        RecalcLine(cells, row);
    }
    result.changed = int(prices.size());
    return result;
}

ChangeOutcome QuoteSheetRules::cellChanged(SheetCells& cells, int row, int col) const {
    ChangeOutcome outcome;
    if (!isItemRow(row) || col < LineNoColumn || col > RemarksColumn)
        return outcome;
    const bool emptied = !hasModel(cells, row);
    RecalcLine(cells, row);
    if (emptied) {
        outcome.focusRow = row;
        outcome.focusCol = ModelColumn;
    }
    return outcome;
}

void QuoteSheetRules::RecalcLine(SheetCells& cells, int row) {
    if (!isItemRow(row))
        return;
    if (!hasModel(cells, row)) {
        for (int c = ModelColumn; c <= RemarksColumn; ++c)
            if (!cells.text(row, c).isEmpty())
                cells.setText(row, c, QString());
        recalcTotal(cells);
        return;
    }
    const double material = cellNumber(cells.text(row, MaterialPriceColumn));
    const double rate = cellNumber(cells.text(row, ProfitColumn));
    cells.setText(row, FactoryPriceColumn, moneyText(material * (1 + rate / 100)));
    // The line total is taken from the price as shown, cut to two decimals.
    const double shownPrice = cellNumber(cells.text(row, FactoryPriceColumn));
    const double quantity = cellNumber(cells.text(row, QuantityColumn));
    cells.setText(row, LineTotalColumn, moneyText(quantity * shownPrice));
    recalcTotal(cells);
}

double QuoteSheetRules::recalcTotal(SheetCells& cells) {
    double total = 0;
    for (int r = FirstLine; r <= LastLine && r < cells.rowCount(); ++r)
        total += cellNumber(cells.text(r, LineTotalColumn));
    cells.setText(TotalRow, LineNoColumn, totalLabel(total));
    return total;
}

void QuoteSheetRules::clearSheet(SheetCells& cells) {
    for (int r = FirstLine; r <= LastLine; ++r)
        for (int c = ModelColumn; c <= RemarksColumn; ++c)
            if (!cells.text(r, c).isEmpty())
                cells.setText(r, c, QString());
    cells.setText(TotalRow, LineNoColumn, totalLabel(0));
}

int QuoteSheetRules::enterColumn(const SheetCells& cells, int row, int col) {
    if (!isItemRow(row))
        return col;
    if (col == MaterialPriceColumn && !cells.text(row, QuantityColumn).isEmpty())
        col = ProfitColumn;
    if (col == FactoryPriceColumn && !cells.text(row, ProfitColumn).isEmpty())
        col = RemarksColumn;
    if (col == LineNoColumn)
        col = ModelColumn;
    return col;
}
