#include "products/productsheet.h"

#include "core/costformula.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"

#include <QListWidget>

namespace ProductSheet {

namespace {

MaterialSource& source() {
    static MaterialSource s;
    return s;
}
} // namespace

void setMaterialSource(MaterialSource s) {
    source() = std::move(s);
}

QList<MaterialRecord> materialsOfKind(MaterialStore& store, ComponentKind kind) {
    return source() ? source()(kind) : store.materialsOfKind(componentKindName(kind));
}

QStringList pickListItems(MaterialStore& store, ComponentKind kind, int placeholderPrice) {
    return ProductTable::pickListItems(materialsOfKind(store, kind), kind, placeholderPrice);
}

void showPickListOrReport(MaterialStore& store, QListWidget* pickList, SheetGrid* grid, int row, int col, ComponentKind kind,
                          int placeholderPrice, QWidget* owner) {
    QStringList items;
    try {
        items = pickListItems(store, kind, placeholderPrice);
    } catch (const DbError& e) {
        pickList->hide();
        const QString text = e.message();
        grid->showLater([owner, text] { MessageService::error(owner, text); });
        return;
    }
    pickList->clear();
    pickList->addItems(items);
    const QRect cell = grid->visualRect(grid->sheetModel()->index(row, col));
    QWidget* host = pickList->parentWidget();
    const QPoint topLeft =
        grid->viewport()->mapTo(host ? host : grid->window(), cell.bottomLeft() + QPoint(0, 1));
    pickList->setGeometry(topLeft.x(), topLeft.y(), cell.width(), PickListHeight);
    pickList->setCurrentRow(-1);
    pickList->show();
    pickList->raise();
}

bool applyPickToCell(SheetGrid* grid, int row, int col, const QString& item) {
    const auto text = applyPickedItem(grid->cellText(row, col), item);
    if (!text)
        return false;
    grid->setCellTextAsUser(row, col, *text);
    return true;
}

bool settleStalePrices(MaterialStore& store, QWidget* owner, const ProductSheetRules& rules,
                       SheetCells& cells) {
    QList<StalePrice> stale;
    try {
        stale = rules.stalePrices(
            cells, [&store](ComponentKind kind) { return materialsOfKind(store, kind); });
    } catch (const DbError& e) {
        MessageService::error(owner, e.message());
        return false;
    }
    if (!stale.isEmpty() && MessageService::ask(owner, rules.stalePriceQuestion(cells, stale)))
        rules.takeListPrices(cells, stale);
    return true;
}

IsNewModelCheck catalogueCheck(ProductStore& store) {
    return [&store](const QString& model) {
        try {
            return ModelAnswer{store.IsNewModel(model) ? ModelAnswer::New : ModelAnswer::Taken, {}};
        } catch (const DbError& e) {
            return ModelAnswer{ModelAnswer::Failed, e.message()};
        }
    };
}

void showMessage(QWidget* owner, SheetGrid* grid, const SheetMessage& message, bool later) {
    if (message.isEmpty())
        return;
    const auto show = [owner, message] {
        MessageService::error(owner, message.text,
                              message.programTitle ? MessageService::applicationTitle()
                                                   : message.title);
    };
    if (later)
        grid->showLater(show);
    else
        show();
}

QString saveQuestion() {
    return QStringLiteral("保存当前数据后，当前表格会新建，确认保存吗？");
}
QString savedMessage() {
    return QStringLiteral("数据保存成功！");
}
QString newSheetQuestion() {
    return QStringLiteral("新建添加后，当前数据将丢失，确认是否新建！");
}

QString deleteRowQuestion(int sheetRow) {
    return QStringLiteral("是否删除第") + QString::number(sheetRow - 1) +
           QStringLiteral("行数据？");
}

} // namespace ProductSheet
