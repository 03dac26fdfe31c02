#include "products/productentrywindow.h"

#include "core/costformula.h"
#include "core/dataaccess/dberror.h"
#include "products/productsheet.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>

using namespace ProductSheet;
using namespace ProductTable;

namespace {
constexpr int ButtonTop = 4; // body pixels
constexpr int ButtonWidth = 97;
constexpr int ButtonHeight = 25;
constexpr int GridLeft = 8;
constexpr int GridTop = 36;

} // namespace

ProductEntryWindow::ProductEntryWindow(Stores& stores, QWidget* parent)
    : TaskWindow(TaskNumber, QStringLiteral("添加基本材料"), QIcon(), parent),
      m_stores(stores), m_rules(catalogueCheck(stores.products)), m_cells(nullptr) {
    setObjectName(QStringLiteral("frmtjjbcl"));
    QWidget* b = body();

    m_saveButton = makeCommandButton(QStringLiteral("cmda"), QStringLiteral("保存数据"), b);
    m_newSheetButton = makeCommandButton(QStringLiteral("cmdb"), QStringLiteral("新建添加"), b);
    m_deleteButton = makeCommandButton(QStringLiteral("cmdc"), QStringLiteral("删除选择"), b);
    int x = GridLeft;
    for (SkinnedButton* button : {m_saveButton, m_newSheetButton, m_deleteButton}) {
        button->setGeometry(x, ButtonTop, ButtonWidth, ButtonHeight);
        x += ButtonWidth + 6;
    }

    m_grid = new SheetGrid(b);
    m_grid->setObjectName(QStringLiteral("Grida"));
    m_grid->setAccessibleName(QStringLiteral("新产品录入表"));
    m_grid->move(GridLeft, GridTop);
    m_cells = SheetGridCells(m_grid);

    m_pickList = new QListWidget(b);
    m_pickList->setObjectName(QStringLiteral("lista"));
    m_pickList->setAccessibleName(QStringLiteral("材料选择列表"));
    m_pickList->setFocusPolicy(Qt::ClickFocus);
    m_pickList->hide();

    resetSheet();

    connect(m_saveButton, &SkinnedButton::Click, this, &ProductEntryWindow::save);
    connect(m_newSheetButton, &SkinnedButton::Click, this, &ProductEntryWindow::newSheet);
    connect(m_deleteButton, &SkinnedButton::Click, this, &ProductEntryWindow::deleteRow);
    connect(m_grid, &SheetGrid::cellChanged, this, &ProductEntryWindow::onCellChanged);
    connect(m_grid, &SheetGrid::keyTyped, this, &ProductEntryWindow::onKeyTyped);
    connect(m_grid, &SheetGrid::leaveCell, this, &ProductEntryWindow::onLeaveCell);
    connect(m_grid, &SheetGrid::cellClicked, this, [this] { hidePickList(false); });
    connect(m_grid, &SheetGrid::cellDoubleClicked, this, &ProductEntryWindow::onCellDoubleClicked);
    connect(m_pickList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickItem(m_pickList->row(item)); });
    connect(m_pickList, &QListWidget::itemDoubleClicked, this, [this] { hidePickList(true); });
    // Enter on an item picks it and gives the focus back to the sheet.
    connect(m_pickList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        pickItem(m_pickList->row(item));
        hidePickList(true);
    });
    layoutBody();
}

void ProductEntryWindow::resetSheet() {
    hidePickList(false);
    m_grid->applyLayout(m_rules.layout());
    m_grid->setCurrentCell(FirstDataRow, ModelColumn);
}

void ProductEntryWindow::layoutBody() {
    QWidget* b = body();
    m_grid->resize(qMax(0, b->width() - 2 * GridLeft), qMax(0, b->height() - GridTop - 8));
}

void ProductEntryWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    layoutBody();
}

void ProductEntryWindow::showEvent(QShowEvent* event) {
    TaskWindow::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_grid->setCurrentCell(FirstDataRow, ModelColumn);
        m_grid->setFocus();
    }
}

void ProductEntryWindow::setButtonsEnabled(bool on) {
    for (SkinnedButton* button : {m_saveButton, m_newSheetButton, m_deleteButton})
        button->setEnabled(on);
}

void ProductEntryWindow::onCellChanged(int row, int col) {
    const ChangeOutcome outcome = m_rules.cellChanged(m_cells, row, col);
    if (outcome.focusRow >= 0) {
        m_grid->setCurrentCell(outcome.focusRow, outcome.focusCol);
        m_grid->setFocus();
        return;
    }
    // A list already shown stays as it is; a pick from it goes to the active cell.
    if (outcome.pickListKind >= 0 && m_pickList->isHidden())
        showPickListFor(row, col);
}

void ProductEntryWindow::showPickListFor(int row, int col) {
    const auto kind = kindOfColumn(col);
    if (!kind)
        return;
    showPickListOrReport(m_stores.materials, m_pickList, m_grid, row, col, *kind, 1, this);
}

void ProductEntryWindow::hidePickList(bool focusGrid) {
    m_pickList->hide();
    if (focusGrid)
        m_grid->setFocus();
}

void ProductEntryWindow::pickItem(int index) {
    QListWidgetItem* item = m_pickList->item(index);
    if (!item)
        return;
    const int row = m_grid->currentRow();
    const int col = m_grid->currentCol();
    if (row < FirstDataRow || !kindOfColumn(col)) {
        hidePickList(false);
        return;
    }
    if (!applyPickToCell(m_grid, row, col, item->text()))
        hidePickList(false);
}

void ProductEntryWindow::onCellDoubleClicked(int row, int col) {
    if (row >= FirstDataRow && kindOfColumn(col) && !m_grid->cellText(row, col).trimmed().isEmpty())
        showPickListFor(row, col);
}

void ProductEntryWindow::onKeyTyped(int& code) {
    const int row = m_grid->currentRow();
    const int col = m_grid->currentCol();
    if (code == 13 && row == FirstDataRow) {
        if (m_rules.startsNewRow(m_cells, code, row)) {
            code = 0;
            // The cell being left is checked as for any other move.
            if (!leaveAllowed(row, col))
                return;
            hidePickList(false);
            m_grid->insertRow(FirstDataRow);
            m_grid->setCurrentCell(FirstDataRow, ModelColumn);
            m_grid->setFocus();
        }
        return;
    }
    code = m_rules.filterKey(m_cells, code, row, col);
}

void ProductEntryWindow::onLeaveCell(int row, int col, int, int, bool& cancel) {
    if (!leaveAllowed(row, col))
        cancel = true;
}

bool ProductEntryWindow::leaveAllowed(int row, int col) {
    const LeaveOutcome outcome = m_rules.leaveCell(m_cells, row, col);
    // A catalogue that cannot be asked now lets the row pass: saving will find out.
    showMessage(this, m_grid, outcome.message);
    return outcome.allowed;
}

void ProductEntryWindow::save() {
    // A click on the button leaves no cell: the checks of leaving are made here.
    if (const auto refusal = ProductEntryRules::refusalBeforeSave(m_cells)) {
        refuseCell(refusal->row, refusal->col, refusal->message);
        return;
    }
    const int row = m_grid->currentRow();
    if (m_grid->dataRowCount() < 1 || row < FirstDataRow ||
        m_grid->cellText(row, ModelColumn).trimmed().isEmpty() ||
        m_grid->cellText(row, PriceColumn).trimmed().isEmpty())
        return;
    if (!MessageService::ask(this, saveQuestion()))
        return;
    if (!settleStalePrices(m_stores.materials, this, m_rules, m_cells))
        return;
    setButtonsEnabled(false);
    try {
        m_stores.products.addProducts(ProductEntryRules::products(m_cells));
    } catch (const DuplicateModelError& e) {
        // Stored meanwhile, perhaps on another seat: nothing of the sheet was stored.
        setButtonsEnabled(true);
        refuseCell(ProductEntryRules::findModelRow(m_cells, e.model()), ModelColumn,
                   {e.message()});
        return;
    } catch (const DbError& e) {
        // Nothing was stored; every row stays on the sheet.
        setButtonsEnabled(true);
        MessageService::error(this, e.message());
        return;
    }
    MessageService::success(this, savedMessage());
    resetSheet();
    setButtonsEnabled(true);
    m_grid->setFocus();
}

void ProductEntryWindow::refuseCell(int row, int col, const SheetMessage& message) {
    hidePickList(false);
    if (row >= FirstDataRow)
        m_grid->setCurrentCell(row, col);
    m_grid->setFocus();
    showMessage(this, m_grid, message, false);
}

void ProductEntryWindow::newSheet() {
    if (m_grid->dataRowCount() < 2)
        return;
    if (!MessageService::ask(this, newSheetQuestion()))
        return;
    resetSheet();
    m_grid->setFocus();
}

void ProductEntryWindow::deleteRow() {
    const int row = m_grid->currentRow();
    if (m_grid->dataRowCount() < 2 || row < FirstDataRow)
        return;
    if (!MessageService::ask(this, deleteRowQuestion(row)))
        return;
    hidePickList(false);
    const int col = m_grid->currentCol();
    m_grid->removeRow(row);
    m_grid->setCurrentCell(qMin(row, m_grid->rows() - 1), col);
    m_grid->setFocus();
}
