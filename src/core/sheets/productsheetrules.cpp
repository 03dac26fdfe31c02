#include "core/sheets/productsheetrules.h"

#include "core/costformula.h"

namespace ProductTable {

std::optional<ComponentKind> KindOfColumn(int column) {
    if (column < FirstKindColumn || column > LastKindColumn)
        return std::nullopt;
    return ComponentKindAt(column - FirstKindColumn);
}

SheetLayout HeaderLayout(int kindWidth) {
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
                                      ComponentKindName(kind)};
    caption(0, ProfitColumn, 1, ProfitColumn, QStringLiteral("利润率(%)"));
    caption(0, PriceColumn, 1, PriceColumn, QStringLiteral("单价(元)"));
    SheetCellStyle header;
    header.range = {0, 0, HeaderRows - 1, Columns - 1};
    header.alignment = Qt::AlignCenter;
    layout.cellStyles << header;
    return layout;
}

SheetLayout EntryLayout() {
    SheetLayout layout = HeaderLayout(90);
    layout.rows = HeaderRows + 1;
    for (int c = FirstKindColumn; c <= ProfitColumn; ++c)
        layout.columns[c].keys = SheetKeys::Number;
    layout.columns[PriceColumn].locked = true;
    return layout;
}

SheetLayout ListLayout() {
    SheetLayout layout = HeaderLayout(100);
    for (SheetColumn& column : layout.columns)
        column.locked = true;
    return layout;
}

namespace Form {
SheetLayout Layout() {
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
                                      ComponentKindCaption(kind)};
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

QStringList PickListItems(const QList<MaterialRecord>& materials, ComponentKind kind,
                          int placeholderPrice) {
    QStringList items;
    items.reserve(qMax<qsizetype>(1, materials.size()));
    for (const MaterialRecord& m : materials)
        items << PickItemText(m.name, m.price);
    if (items.isEmpty())
        items << KindPlaceholder(kind, placeholderPrice);
    return items;
}

std::optional<QString> RecomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText) {
    const RowCost cost = SumRowCost(formulas);
    if (cost.termCount == 0)
        return std::nullopt;
    return UnitPriceText(cost.total, profitText);
}

QString DuplicateInSheetMessage(int sheetRow) {
    return QStringLiteral("输入的型号在第") + QString::number(sheetRow - 1) +
           QStringLiteral("行已经存在！");
}

QString EmptyModelMessage() {
    return QStringLiteral("型号规格不能为空！");
}

} // namespace ProductTable

using namespace ProductTable;

// ---- entry sheet ---------------------------------------------------------------------

ProductEntryRules::ProductEntryRules(IsNewModelCheck isNewModel)
    : SheetRules(EntryLayout()), m_isNewModel(std::move(isNewModel)) {}

LeaveOutcome ProductEntryRules::leaveCell(SheetCells& cells, int row, int col) const {
    if (row < FirstDataRow)
        return LeaveOutcome::allow();
    if (col == ModelColumn) {
        const QString upper = cells.text(row, ModelColumn).toUpper();
        cells.setText(row, ModelColumn, upper);
        const QString model = upper.trimmed();
        if (model.isEmpty())
            return LeaveOutcome::allow();
        const int duplicate = FindDuplicateModelRow(cells, row);
        if (duplicate >= 0) {
            SheetMessage message{DuplicateInSheetMessage(duplicate)};
            message.programTitle = true;
            return LeaveOutcome::refuse(message);
        }
        return SheetChecks::ModelIsNew(model, m_isNewModel);
    }
    if (col == ProfitColumn && !cells.text(row, ModelColumn).trimmed().isEmpty())
        return SheetChecks::ProfitRateOnLeaving(cells, row, col);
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
    if (const auto kind = KindOfColumn(col))
        outcome.pickListKind = static_cast<int>(*kind);
    std::array<QString, ComponentKindCount> formulas;
    for (int i = 0; i < ComponentKindCount; ++i)
        formulas[i] = cells.text(row, FirstKindColumn + i);
    if (const auto price = RecomputedPrice(formulas, cells.text(row, ProfitColumn)))
        cells.setText(row, PriceColumn, *price);
    return outcome;
}

bool ProductEntryRules::startsNewRow(const SheetCells& cells, int code, int row) const {
    return code == 13 && row == FirstDataRow &&
           !cells.text(row, ModelColumn).trimmed().isEmpty() &&
           !cells.text(row, ProfitColumn).trimmed().isEmpty();
}

int ProductEntryRules::FindDuplicateModelRow(const SheetCells& cells, int row) {
    const int rows = cells.rowCount();
    if (row < FirstDataRow || row >= rows)
        return -1;
    const QString model = cells.text(row, ModelColumn).trimmed().toUpper();
    if (model.isEmpty())
        return -1;
    const auto same = [&](int r) {
        return cells.text(r, ModelColumn).trimmed().toUpper() == model;
    };
    for (int r = FirstDataRow; r < row; ++r)
        if (same(r))
            return r;
    for (int r = row + 1; r < rows; ++r)
        if (same(r))
            return r;
    return -1;
}

QList<ProductRecord> ProductEntryRules::Products(const SheetCells& cells) {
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
    : SheetRules(Form::Layout()), m_loadedModel(std::move(loadedModel)),
      m_isNewModel(std::move(isNewModel)) {}

LeaveOutcome ProductFormRules::leaveCell(SheetCells& cells, int row, int col) const {
    if (col != Form::ValueCol)
        return LeaveOutcome::allow();
    if (row == Form::ModelRow) {
        const QString model = cells.text(row, col).trimmed();
        const QString loaded = m_loadedModel.trimmed();
        if (model.isEmpty()) {
            cells.setText(row, col, m_loadedModel);
            return LeaveOutcome::refuse({EmptyModelMessage()});
        }
        // The product's own model in another letter case is still its own.
        if (model == loaded || asciiFolded(model) == asciiFolded(loaded))
            return LeaveOutcome::allow();
        return SheetChecks::ModelIsNew(model, m_isNewModel);
    }
    if (row == Form::ProfitRow)
        return SheetChecks::ProfitRateOnLeaving(cells, row, col);
    return LeaveOutcome::allow();
}

ChangeOutcome ProductFormRules::cellChanged(SheetCells& cells, int row, int col) const {
    if (col != Form::ValueCol || row < Form::FirstKindRow || row > Form::ProfitRow)
        return {};
    std::array<QString, ComponentKindCount> formulas;
    for (int i = 0; i < ComponentKindCount; ++i)
        formulas[i] = cells.text(Form::FirstKindRow + i, Form::ValueCol);
    if (const auto price = RecomputedPrice(formulas, cells.text(Form::ProfitRow, Form::ValueCol)))
        cells.setText(Form::PriceRow, Form::ValueCol, *price);
    return {};
}
