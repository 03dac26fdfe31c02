#include "products/producteditdialog.h"

#include "core/costformula.h"
#include "core/dataaccess/dberror.h"
#include "products/productsheet.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>

using namespace ProductTable::Form;

namespace {
constexpr int Margin = 4;
const QColor FrameColour(192, 0, 0);

} // namespace

ProductEditDialog::ProductEditDialog(Stores& stores, const QStringList& values, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_stores(stores),
      m_rules(values.value(ModelRow - 1), ProductSheet::catalogueCheck(stores.products)),
      m_cells(nullptr) {
    setObjectName(QStringLiteral("frmgljbclxg"));
    setWindowTitle(QStringLiteral("修改产品"));
    setFixedSize(DialogWidth, DialogHeight);
    setModal(true);

    m_grid = new SheetGrid(this);
    m_grid->setObjectName(QStringLiteral("Grida"));
    m_grid->setAccessibleName(QStringLiteral("产品数据"));
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setGeometry(Margin, Margin, DialogWidth - 2 * Margin, Rows * RowHeight + 2);
    m_cells = SheetGridCells(m_grid);

    m_pickList = new QListWidget(this);
    m_pickList->setObjectName(QStringLiteral("lista"));
    m_pickList->setAccessibleName(QStringLiteral("材料选择列表"));
    m_pickList->setFocusPolicy(Qt::ClickFocus);
    m_pickList->hide();

    m_confirmButton = makeCommandButton(QStringLiteral("cmda"), QStringLiteral("确认修改"), this);
    m_restoreButton = makeCommandButton(QStringLiteral("cmdb"), QStringLiteral("重新修改"), this);
    m_backButton = makeCommandButton(QStringLiteral("cmdc"), QStringLiteral("放弃/返回"), this);
    const int buttonTop = m_grid->geometry().bottom() + 8;
    const int buttonWidth = (DialogWidth - 2 * Margin - 2 * 6) / 3;
    int x = Margin;
    for (SkinnedButton* button : {m_confirmButton, m_restoreButton, m_backButton}) {
        button->setGeometry(x, buttonTop, buttonWidth, 26);
        x += buttonWidth + 6;
    }

    // The form: captions in column 0, values in column 1.
    m_grid->setAutoRedraw(false);
    m_grid->applyLayout(m_rules.layout());
    m_grid->setShowFocusRect(false);
    m_grid->setEnterKeyBehavior(SheetGrid::EnterKeyBehavior::MoveDown);

    m_loadedValues.reserve(12);
    m_loadedValues << QString();
    for (int i = 1; i <= 11; ++i) {
        m_loadedValues << values.value(i - 1);
        m_grid->setCellText(i, ValueCol, m_loadedValues.at(i));
    }
    m_grid->setAutoRedraw(true);
    m_grid->setCurrentCell(ModelRow, ValueCol);

    connect(m_confirmButton, &SkinnedButton::Click, this, &ProductEditDialog::confirm);
    connect(m_restoreButton, &SkinnedButton::Click, this, &ProductEditDialog::restore);
    connect(m_backButton, &SkinnedButton::Click, this, &QDialog::reject);
    connect(m_grid, &SheetGrid::cellChanged, this, &ProductEditDialog::onCellChanged);
    connect(m_grid, &SheetGrid::keyTyped, this, &ProductEditDialog::onKeyTyped);
    connect(m_grid, &SheetGrid::leaveCell, this, &ProductEditDialog::onLeaveCell);
    // A click that moves onto a kind row opens its list on the press; the same click's
    // release must not close it again. A further click on the row does.
    connect(m_grid, &SheetGrid::cellClicked, this, [this](int row, int) {
        const bool justOpened = row == m_listShownByMove;
        m_listShownByMove = -1;
        if (!justOpened)
            hidePickList(false);
    });
    connect(m_grid, &SheetGrid::cellDoubleClicked, this, [this](int row, int) {
        if (!m_grid->cellText(row, ValueCol).trimmed().isEmpty())
            showPickListFor(row);
    });
    connect(m_grid, &SheetGrid::currentRowChanged, this,
            [this](int row, int) { onCurrentRowChanged(row); });
    connect(m_pickList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickItem(m_pickList->row(item)); });
    connect(m_pickList, &QListWidget::itemDoubleClicked, this, [this] { hidePickList(true); });
    connect(m_pickList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        pickItem(m_pickList->row(item));
        hidePickList(true);
    });
}

void ProductEditDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_grid->setFocus();
}

void ProductEditDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(FrameColour);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProductEditDialog::onCellChanged(int row, int col) {
    m_rules.cellChanged(m_cells, row, col);
}

void ProductEditDialog::onKeyTyped(int& code) {
    code = m_rules.filterKey(m_cells, code, m_grid->currentRow(), m_grid->currentCol());
}

void ProductEditDialog::onLeaveCell(int row, int col, int, int, bool& cancel) {
    if (col == ValueCol && !leaveAllowed(row, false))
        cancel = true;
}

bool ProductEditDialog::leaveAllowed(int row, bool showNow) {
    const LeaveOutcome outcome = m_rules.leaveCell(m_cells, row, ValueCol);
    ProductSheet::showMessage(this, m_grid, outcome.message, !showNow);
    // A catalogue that cannot be asked lets the cursor move on, but nothing is stored.
    return outcome.allowed && !(showNow && outcome.lookupFailed);
}

void ProductEditDialog::onCurrentRowChanged(int row) {
    if (row >= FirstKindRow && row <= LastKindRow) {
        showPickListFor(row);
        m_listShownByMove = row;
    } else {
        m_listShownByMove = -1;
        hidePickList(false);
    }
}

void ProductEditDialog::showPickListFor(int row) {
    if (row < FirstKindRow || row > LastKindRow)
        return;
    ProductSheet::showPickListOrReport(m_stores.materials, m_pickList, m_grid, row, ValueCol,
                                 componentKindAt(row - FirstKindRow), 0, this);
}

void ProductEditDialog::hidePickList(bool focusGrid) {
    m_pickList->hide();
    if (focusGrid)
        m_grid->setFocus();
}

void ProductEditDialog::pickItem(int index) {
    QListWidgetItem* item = m_pickList->item(index);
    const int row = m_grid->currentRow();
    if (!item || row < FirstKindRow || row > LastKindRow) {
        hidePickList(false);
        return;
    }
    if (!ProductSheet::applyPickToCell(m_grid, row, ValueCol, item->text()))
        hidePickList(false);
}

void ProductEditDialog::restore() {
    hidePickList(false);
    for (int i = 1; i <= 11; ++i)
        m_grid->setCellText(i, ValueCol, m_loadedValues.at(i));
}

void ProductEditDialog::confirm() {
    bool changed = false;
    for (int i = 1; i <= 11 && !changed; ++i)
        changed = m_grid->cellText(i, ValueCol) != m_loadedValues.at(i);
    if (!changed) {
        reject();
        return;
    }
    // The checks of leaving a row hold for a click straight from the sheet too.
    if (!leaveAllowed(ModelRow, true)) {
        m_grid->setCurrentCell(ModelRow, ValueCol);
        return;
    }
    if (!leaveAllowed(ProfitRow, true)) {
        m_grid->setCurrentCell(ProfitRow, ValueCol);
        return;
    }
    if (!ProductSheet::settleStalePrices(m_stores.materials, this, m_rules, m_cells))
        return;
    QStringList values{QString()};
    for (int i = 1; i <= 11; ++i)
        values << m_grid->cellText(i, ValueCol).trimmed();
    if (values[ProfitRow].isEmpty())
        values[ProfitRow] = QStringLiteral("0");
    try {
        if (!m_stores.products.UpdateProduct(values, m_loadedValues)) {
            MessageService::error(this, QStringLiteral("此产品已不在数据库中，修改未能保存。"));
            return;
        }
    } catch (const DbError& e) {
        if (dynamic_cast<const DuplicateModelError*>(&e))
            m_grid->setCurrentCell(ModelRow, ValueCol);
        MessageService::error(this, e.message());
        return;
    }
    m_newValues = values;
    accept();
}
