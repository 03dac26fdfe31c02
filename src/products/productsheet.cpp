#include "products/productsheet.h"

#include "core/costformula.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"

#include <QListWidget>

namespace ProductSheet {

namespace {
// The pick lists' connection, kept for the life of the program.
DbConnection& pickListConnection() {
    static DbConnection connection;
    return connection;
}

bool isDataRow(int row) {
    return row >= FirstDataRow;
}

bool isNumberKey(int code) {
    return code == '.' || (code >= '0' && code <= '9');
}

void showPickList(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind,
                  int placeholderPrice) {
    const QStringList items = PickListItems(kind, placeholderPrice);
    lista->clear();
    lista->addItems(items);
    const QRect cell = grid->visualRect(grid->sheetModel()->index(row, col));
    QWidget* host = lista->parentWidget();
    const QPoint topLeft =
        grid->viewport()->mapTo(host ? host : grid->window(), cell.bottomLeft() + QPoint(0, 1));
    lista->setGeometry(topLeft.x(), topLeft.y(), cell.width(), PickListHeight);
    lista->setCurrentRow(-1);
    lista->show();
    lista->raise();
}
} // namespace

std::optional<ComponentKind> KindOfColumn(int column) {
    if (column < FirstKindColumn || column > LastKindColumn)
        return std::nullopt;
    return ComponentKindAt(column - FirstKindColumn);
}

void LayoutEntrySheet(SheetGrid* grid) {
    grid->setAutoRedraw(false);
    grid->clearAll();
    grid->setCols(SheetColumns);
    grid->setFixedRows(HeaderRows);
    grid->setFixedCols(1);
    grid->setRows(HeaderRows + 1);
    grid->clearAll();
    grid->applyCommonScheme();
    grid->setRowNumbers(true);
    grid->setStretchLastColumn(true);

    grid->mergeCells(0, 0, 1, 0);
    grid->setCellText(0, 0, QStringLiteral("序号"));
    grid->mergeCells(0, 1, 1, 1);
    grid->setCellText(0, ModelColumn, QStringLiteral("型号规格"));
    grid->mergeCells(0, FirstKindColumn, 0, LastKindColumn);
    grid->setCellText(0, FirstKindColumn, QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    for (ComponentKind kind : AllComponentKinds)
        grid->setCellText(1, FirstKindColumn + static_cast<int>(kind), ComponentKindName(kind));
    grid->mergeCells(0, ProfitColumn, 1, ProfitColumn);
    grid->setCellText(0, ProfitColumn, QStringLiteral("利润率(%)"));
    grid->mergeCells(0, PriceColumn, 1, PriceColumn);
    grid->setCellText(0, PriceColumn, QStringLiteral("单价(元)"));
    grid->setRangeAlignment(0, 0, 1, SheetColumns - 1, Qt::AlignCenter);
    grid->setColumnAlignment(0, Qt::AlignCenter);

    grid->setColumnWidth(0, 30);
    grid->setColumnWidth(ModelColumn, 120);
    for (int c = FirstKindColumn; c <= LastKindColumn; ++c)
        grid->setColumnWidth(c, 90);
    grid->setColumnWidth(ProfitColumn, 60);
    grid->setColumnLocked(PriceColumn, true);
    grid->setColumnAlignment(PriceColumn, Qt::AlignRight | Qt::AlignVCenter);
    grid->setAutoRedraw(true);
}

QStringList PickListItems(ComponentKind kind, int placeholderPrice) {
    DbConnection& db = pickListConnection();
    RecordSet rs = db.Execute(QStringLiteral("select 分类,单价 from 类别表 where 类别=?"),
                              {ComponentKindName(kind)});
    QStringList items;
    while (!rs.Eof()) {
        items << PickItemText(rs.Field(0), rs.Field(1));
        rs.MoveNext();
    }
    if (items.isEmpty())
        items << KindPlaceholder(kind, placeholderPrice);
    rs.Close();
    db.Close();
    return items;
}

void ShowEntryPickList(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind) {
    showPickList(lista, grid, row, col, kind, 1);
}

void ShowEditPickList(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind) {
    showPickList(lista, grid, row, col, kind, 0);
}

void ShowPickListOrReport(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind,
                          int placeholderPrice, QWidget* owner) {
    try {
        showPickList(lista, grid, row, col, kind, placeholderPrice);
    } catch (const DbError& e) {
        lista->hide();
        const QString text = e.message();
        grid->showLater([owner, text] { MessageService::error(owner, text); });
    }
}

bool ApplyPickToCell(SheetGrid* grid, int row, int col, const QString& item) {
    const auto text = ApplyPickedItem(grid->cellText(row, col), item);
    if (!text)
        return false;
    grid->setCellTextAsUser(row, col, *text);
    return true;
}

int EntryKeyFilter(int code, int row, int col) {
    if (code == '\'')
        return 0;
    if (isDataRow(row) && col >= FirstKindColumn && col <= ProfitColumn && !isNumberKey(code))
        return 0;
    return code;
}

int EditKeyFilter(int code, int row, int col) {
    if (code == '\'')
        return 0;
    if (col == 1 && row >= 2 && row <= 10 && !isNumberKey(code))
        return 0;
    return code;
}

int FindDuplicateModelRow(const QStringList& sheetModels, int row) {
    const int index = row - FirstDataRow;
    if (index < 0 || index >= sheetModels.size())
        return -1;
    const QString model = sheetModels.at(index).trimmed().toUpper();
    if (model.isEmpty())
        return -1;
    const auto same = [&](int i) { return sheetModels.at(i).trimmed().toUpper() == model; };
    for (int i = 0; i < index; ++i)
        if (same(i))
            return i + FirstDataRow;
    for (int i = index + 1; i < sheetModels.size(); ++i)
        if (same(i))
            return i + FirstDataRow;
    return -1;
}

int FindDuplicateModelRow(const SheetGrid& grid, int row) {
    QStringList models;
    for (int r = FirstDataRow; r < grid.rows(); ++r)
        models << grid.cellText(r, ModelColumn);
    return FindDuplicateModelRow(models, row);
}

QString DuplicateInSheetMessage(int sheetRow) {
    return QStringLiteral("输入的型号在第") + QString::number(sheetRow - 1) +
           QStringLiteral("行已经存在！");
}

QString ModelInDatabaseMessage() {
    return QStringLiteral("数据库中已存在此型号规格产品！");
}
QString EmptyModelMessage() {
    return QStringLiteral("型号规格不能为空！");
}
QString SaveQuestion() {
    return QStringLiteral("保存当前数据后，当前表格会新建，确认保存吗？");
}
QString SavedMessage() {
    return QStringLiteral("数据保存成功！");
}
QString NewSheetQuestion() {
    return QStringLiteral("新建添加后，当前数据将丢失，确认是否新建！");
}

QString DeleteRowQuestion(int sheetRow) {
    return QStringLiteral("是否删除第") + QString::number(sheetRow - 1) +
           QStringLiteral("行数据？");
}

QList<ProductRecord> SheetProducts(const SheetGrid& grid) {
    QList<ProductRecord> products;
    for (int r = FirstDataRow; r < grid.rows(); ++r) {
        if (grid.cellText(r, ModelColumn).trimmed().isEmpty())
            continue;
        QStringList values;
        for (int c = ModelColumn; c <= PriceColumn; ++c)
            values << grid.cellText(r, c).trimmed();
        products << ProductRecord::fromColumnValues(values);
    }
    return products;
}

std::optional<QString> RecomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText) {
    const RowCost cost = SumRowCost(formulas);
    if (cost.termCount == 0)
        return std::nullopt;
    return UnitPriceText(cost.total, profitText);
}

} // namespace ProductSheet
