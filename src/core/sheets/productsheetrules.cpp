#include "core/sheets/productsheetrules.h"

#include "core/costformula.h"

#include <algorithm>

namespace ProductTable {

std::optional<ComponentKind> kindOfColumn(int column) {
    if (column < FirstKindColumn || column > LastKindColumn)
        return std::nullopt;
    return componentKindAt(column - FirstKindColumn);
}

SheetLayout headerLayout(int kindWidth) {
    SheetLayout layout;
    layout.rows = HeaderRows;
    layout.fixedRows = HeaderRows;
    layout.fixedCols = 1;
    layout.rowNumbers = true;
    layout.stretchLastColumn = true;
    layout.columns.resize(Columns);
    layout.columns[0] = {30, false, Qt::AlignCenter, SheetKeys::Any};
    layout.columns[ModelColumn].width = 120;
    for (int c = FirstKindColumn; c <= LastKindColumn; ++c)
        layout.columns[c].width = kindWidth;
    layout.columns[ProfitColumn].width = 60;
    layout.columns[PriceColumn].alignment = Qt::AlignRight | Qt::AlignVCenter;

    const auto caption = [&layout](int row1, int col1, int row2, int col2, const QString& text) {
        layout.merges << CellRange{row1, col1, row2, col2};
        layout.texts << SheetCellText{row1, col1, text};
    };
    caption(0, 0, 1, 0, QStringLiteral("序号"));
    caption(0, ModelColumn, 1, ModelColumn, QStringLiteral("型号规格"));
    caption(0, FirstKindColumn, 0, LastKindColumn,
            QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    for (ComponentKind kind : AllComponentKinds)
        layout.texts << SheetCellText{1, FirstKindColumn + static_cast<int>(kind),
                                      componentKindName(kind)};
    caption(0, ProfitColumn, 1, ProfitColumn, QStringLiteral("利润率(%)"));
    caption(0, PriceColumn, 1, PriceColumn, QStringLiteral("单价(元)"));
    SheetCellStyle header;
    header.range = {0, 0, HeaderRows - 1, Columns - 1};
    header.alignment = Qt::AlignCenter;
    layout.cellStyles << header;
    return layout;
}

SheetLayout entryLayout() {
    SheetLayout layout = headerLayout(90);
    layout.rows = HeaderRows + 1;
    for (int c = FirstKindColumn; c <= ProfitColumn; ++c)
        layout.columns[c].keys = SheetKeys::Number;
    layout.columns[PriceColumn].locked = true;
    return layout;
}

SheetLayout listLayout() {
    SheetLayout layout = headerLayout(100);
    for (SheetColumn& column : layout.columns)
        column.locked = true;
    return layout;
}

namespace Form {
SheetLayout sheetLayout() {
    SheetLayout layout;
    layout.rows = Rows;
    layout.fixedRows = 1;
    layout.fixedCols = 1;
    layout.rowNumbers = false;
    layout.stretchLastColumn = true;
    layout.defaultRowHeight = RowHeight;
    layout.columns = {SheetColumn{100}, SheetColumn{}};
    layout.texts << SheetCellText{0, 0, QStringLiteral("类       别")}
                 << SheetCellText{0, ValueCol, QStringLiteral("数 量 及 耗 材")}
                 << SheetCellText{ModelRow, 0, QStringLiteral("规 格 型 号")};
    for (ComponentKind kind : AllComponentKinds)
        layout.texts << SheetCellText{FirstKindRow + static_cast<int>(kind), 0,
                                      componentKindCaption(kind)};
    layout.texts << SheetCellText{ProfitRow, 0, QStringLiteral("利 润 率(%)")}
                 << SheetCellText{PriceRow, 0, QStringLiteral("单   价(元)")};
    SheetCellStyle captions;
    captions.range = {0, 0, Rows - 1, 0};
    captions.alignment = Qt::AlignCenter;
    SheetCellStyle valueHeader;
    valueHeader.range = {0, ValueCol, 0, ValueCol};
    valueHeader.alignment = Qt::AlignCenter;
    SheetCellStyle numbers;
    numbers.range = {FirstKindRow, ValueCol, ProfitRow, ValueCol};
    numbers.keys = SheetKeys::Number;
    SheetCellStyle price;
    price.range = {PriceRow, ValueCol, PriceRow, ValueCol};
    price.locked = true;
    layout.cellStyles << captions << valueHeader << numbers << price;
    return layout;
}
} // namespace Form

QStringList pickListItems(const QList<MaterialRecord>& materials, ComponentKind kind,
                          int placeholderPrice) {
    QStringList items;
    items.reserve(qMax<qsizetype>(1, materials.size()));
    for (const MaterialRecord& m : materials)
        items << PickItemText(m.name, m.price);
    if (items.isEmpty())
        items << kindPlaceholder(kind, placeholderPrice);
    return items;
}

std::optional<QString> recomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText) {
    if (!profitRateIsNumber(profitText))
        return QString();
    const RowCost cost = SumRowCost(formulas);
    if (cost.termCount == 0)
        return std::nullopt;
    return UnitPriceText(cost.total, profitText);
}

QString duplicateInSheetMessage(int sheetRow) {
    return QStringLiteral("输入的型号在第") + QString::number(sheetRow - 1) +
           QStringLiteral("行已经存在！");
}

QString emptyModelMessage() {
    return QStringLiteral("型号规格不能为空！");
}

} // namespace ProductTable

using namespace ProductTable;

// ---- prices against the price list ---------------------------------------------------

std::optional<StalePrice> ListPriceCheck::compare(const QString& cellText, ComponentKind kind,
                                                  const QList<MaterialRecord>& materials) {
    const auto term = ParseCostTerm(cellText);
    if (!term)
        return std::nullopt;
    const auto material = std::find_if(materials.cbegin(), materials.cend(),
                                       [&](const MaterialRecord& m) { return m.name == term->label; });
    if (material == materials.cend())
        return std::nullopt;
    const auto listPrice = parseDecimal(material->price);
    if (!listPrice || *listPrice == term->price)
        return std::nullopt;
    StalePrice stale;
    stale.kind = kind;
    stale.material = material->name;
    // A readable term: the price is what stands between its "*" and its "(".
    stale.cellPrice = cellText.section(QLatin1Char('*'), 1).section(QLatin1Char('('), 0, 0).trimmed();
    stale.listPrice = material->price.trimmed();
    return stale;
}

QString ListPriceCheck::withListPrice(const QString& cellText, const StalePrice& stale) {
    return applyPickedItem(cellText, PickItemText(stale.material, stale.listPrice)).value_or(cellText);
}

QString ListPriceCheck::Question(const QList<StalePrice>& stale,
                                 const std::function<QString(int row)>& where) {
    constexpr int MaxLines = 10;
    QString text = QStringLiteral("表中的材料价格与原辅材料价格表不同：\n");
    for (int i = 0; i < stale.size() && i < MaxLines; ++i) {
        const StalePrice& s = stale.at(i);
        text += (where ? where(s.row) : QString()) + componentKindName(s.kind) +
                QStringLiteral("“%1”：表中 %2 元，价格表 %3 元\n").arg(s.material, s.cellPrice, s.listPrice);
    }
    if (stale.size() > MaxLines)
        text += QStringLiteral("……另有 %1 处\n").arg(stale.size() - MaxLines);
    return text + QStringLiteral("\n是否按价格表的价格更新这些单元格并重新计算单价？\n"
                                 "选“是”按价格表更新后保存，选“否”按表中所填价格保存。");
}

QList<StalePrice> ProductSheetRules::stalePrices(const SheetCells& cells,
                                                 const MaterialsOfKindLookup& materials) const {
    std::array<std::optional<QList<MaterialRecord>>, ComponentKindCount> read;
    QList<StalePrice> stale;
    for (const FormulaCell& cell : formulaCells(cells)) {
        auto& ofKind = read[static_cast<int>(cell.kind)];
        if (!ofKind)
            ofKind = materials(cell.kind);
        if (auto s = ListPriceCheck::compare(cells.text(cell.row, cell.col), cell.kind, *ofKind)) {
            s->row = cell.row;
            s->col = cell.col;
            stale << *s;
        }
    }
    return stale;
}

QString ProductSheetRules::stalePriceQuestion(const SheetCells& cells,
                                              const QList<StalePrice>& stale) const {
    return ListPriceCheck::Question(stale, [&](int row) { return rowName(cells, row); });
}

void ProductSheetRules::takeListPrices(SheetCells& cells, const QList<StalePrice>& stale) const {
    for (const StalePrice& s : stale) {
        cells.setText(s.row, s.col, ListPriceCheck::withListPrice(cells.text(s.row, s.col), s));
        cellChanged(cells, s.row, s.col);
    }
}

// ---- entry sheet ---------------------------------------------------------------------

ProductEntryRules::ProductEntryRules(IsNewModelCheck isNewModel)
    : ProductSheetRules(entryLayout()), m_isNewModel(std::move(isNewModel)) {}

LeaveOutcome ProductEntryRules::leaveCell(SheetCells& cells, int row, int col) const {
    if (row < FirstDataRow)
        return LeaveOutcome::allow();
    if (col == ModelColumn) {
        const QString upper = cells.text(row, ModelColumn).toUpper();
        cells.setText(row, ModelColumn, upper);
        const QString model = upper.trimmed();
        if (model.isEmpty())
            return LeaveOutcome::allow();
        const int duplicate = findDuplicateModelRow(cells, row);
        if (duplicate >= 0) {
            SheetMessage message{duplicateInSheetMessage(duplicate)};
            message.programTitle = true;
            return LeaveOutcome::refuse(message);
        }
        return SheetChecks::modelIsNew(model, m_isNewModel);
    }
    if (col == ProfitColumn && !cells.text(row, ModelColumn).trimmed().isEmpty())
        return SheetChecks::profitRateOnLeaving(cells, row, col);
    return LeaveOutcome::allow();
}

ChangeOutcome ProductEntryRules::cellChanged(SheetCells& cells, int row, int col) const {
    ChangeOutcome outcome;
    if (row < FirstDataRow || col < FirstKindColumn || col > ProfitColumn)
        return outcome;
    if (cells.text(row, ModelColumn).trimmed().isEmpty()) {
        // The model comes first: a row without one takes no costs.
        for (int c = FirstKindColumn; c <= PriceColumn; ++c)
            cells.setText(row, c, QString());
        outcome.focusRow = row;
        outcome.focusCol = ModelColumn;
        return outcome;
    }
    if (const auto kind = kindOfColumn(col))
        outcome.pickListKind = static_cast<int>(*kind);
    std::array<QString, ComponentKindCount> formulas;
    for (int i = 0; i < ComponentKindCount; ++i)
        formulas[i] = cells.text(row, FirstKindColumn + i);
    if (const auto price = recomputedPrice(formulas, cells.text(row, ProfitColumn)))
        cells.setText(row, PriceColumn, *price);
    return outcome;
}

bool ProductEntryRules::startsNewRow(const SheetCells& cells, int code, int row) const {
    return code == 13 && row == FirstDataRow &&
           !cells.text(row, ModelColumn).trimmed().isEmpty() &&
           !cells.text(row, ProfitColumn).trimmed().isEmpty();
}

namespace {
QString sheetModel(const SheetCells& cells, int row) {
    return cells.text(row, ModelColumn).trimmed().toUpper();
}
} // namespace

int ProductEntryRules::findDuplicateModelRow(const SheetCells& cells, int row) {
    const int rows = cells.rowCount();
    if (row < FirstDataRow || row >= rows)
        return -1;
    const QString model = sheetModel(cells, row);
    if (model.isEmpty())
        return -1;
    for (int r = FirstDataRow; r < rows; ++r)
        if (r != row && sheetModel(cells, r) == model)
            return r;
    return -1;
}

int ProductEntryRules::findModelRow(const SheetCells& cells, const QString& model) {
    const QString wanted = model.trimmed().toUpper();
    for (int r = FirstDataRow; r < cells.rowCount() && !wanted.isEmpty(); ++r)
        if (sheetModel(cells, r) == wanted)
            return r;
    return -1;
}

QList<ProductRecord> ProductEntryRules::products(const SheetCells& cells) {
    QList<ProductRecord> products;
    for (int r = FirstDataRow; r < cells.rowCount(); ++r) {
        if (cells.text(r, ModelColumn).trimmed().isEmpty())
            continue;
        QStringList values;
        for (int c = ModelColumn; c <= PriceColumn; ++c)
            values << cells.text(r, c).trimmed();
        products << ProductRecord::fromColumnValues(values);
    }
    return products;
}

std::optional<CellRefusal> ProductEntryRules::refusalBeforeSave(const SheetCells& cells) {
    for (int r = FirstDataRow; r < cells.rowCount(); ++r) {
        if (cells.text(r, ModelColumn).trimmed().isEmpty())
            continue;
        const int duplicate = findDuplicateModelRow(cells, r);
        if (duplicate >= 0) {
            SheetMessage message{duplicateInSheetMessage(duplicate)};
            message.programTitle = true;
            return CellRefusal{r, ModelColumn, message};
        }
        const QString profit = cells.text(r, ProfitColumn);
        if (!profitRateIsNumber(profit))
            return CellRefusal{r, ProfitColumn, {profitRateNotANumberMessage()}};
        if (!ProfitRateFits(profit))
            return CellRefusal{r, ProfitColumn, {profitRateTooLongMessage()}};
    }
    return std::nullopt;
}

QList<ProductSheetRules::FormulaCell> ProductEntryRules::formulaCells(const SheetCells& cells) const {
    QList<FormulaCell> found;
    for (int r = FirstDataRow; r < cells.rowCount(); ++r) {
        if (cells.text(r, ModelColumn).trimmed().isEmpty())
            continue;
        for (int c = FirstKindColumn; c <= LastKindColumn; ++c)
            if (!cells.text(r, c).trimmed().isEmpty())
                found << FormulaCell{r, c, *kindOfColumn(c)};
    }
    return found;
}

QString ProductEntryRules::rowName(const SheetCells& cells, int row) const {
    return QStringLiteral("第%1行 %2 ").arg(row - 1).arg(cells.text(row, ModelColumn).trimmed());
}

// ---- edit dialog's form ----------------------------------------------------------------

namespace {
// Models are one product whatever the case of their ASCII letters.
QString asciiFolded(const QString& text) {
    QString out = text;
    for (QChar& ch : out)
        if (ch.unicode() < 128)
            ch = ch.toLower();
    return out;
}
} // namespace

ProductFormRules::ProductFormRules(QString loadedModel, IsNewModelCheck isNewModel)
    : ProductSheetRules(Form::sheetLayout()), m_loadedModel(std::move(loadedModel)),
      m_isNewModel(std::move(isNewModel)) {}

LeaveOutcome ProductFormRules::leaveCell(SheetCells& cells, int row, int col) const {
    if (col != Form::ValueCol)
        return LeaveOutcome::allow();
    if (row == Form::ModelRow) {
        const QString model = cells.text(row, col).trimmed();
        const QString loaded = m_loadedModel.trimmed();
        if (model.isEmpty()) {
            cells.setText(row, col, m_loadedModel);
            return LeaveOutcome::refuse({emptyModelMessage()});
        }
        // The product's own model in another letter case is still its own.
        if (model == loaded || asciiFolded(model) == asciiFolded(loaded))
            return LeaveOutcome::allow();
        return SheetChecks::modelIsNew(model, m_isNewModel);
    }
    if (row == Form::ProfitRow)
        return SheetChecks::profitRateOnLeaving(cells, row, col);
    return LeaveOutcome::allow();
}

ChangeOutcome ProductFormRules::cellChanged(SheetCells& cells, int row, int col) const {
    if (col != Form::ValueCol || row < Form::FirstKindRow || row > Form::ProfitRow)
        return {};
    std::array<QString, ComponentKindCount> formulas;
    for (int i = 0; i < ComponentKindCount; ++i)
        formulas[i] = cells.text(Form::FirstKindRow + i, Form::ValueCol);
    if (const auto price = recomputedPrice(formulas, cells.text(Form::ProfitRow, Form::ValueCol)))
        cells.setText(Form::PriceRow, Form::ValueCol, *price);
    return {};
}

QList<ProductSheetRules::FormulaCell> ProductFormRules::formulaCells(const SheetCells& cells) const {
    QList<FormulaCell> found;
    for (int r = Form::FirstKindRow; r <= Form::LastKindRow; ++r)
        if (!cells.text(r, Form::ValueCol).trimmed().isEmpty())
            found << FormulaCell{r, Form::ValueCol, componentKindAt(r - Form::FirstKindRow)};
    return found;
}

QString ProductFormRules::rowName(const SheetCells&, int) const {
    return QString();
}
