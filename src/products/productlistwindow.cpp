#include "products/productlistwindow.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/sheets/productsheetrules.h"
#include "core/storedforms.h"
#include "products/producteditdialog.h"
#include "products/productmenu.h"
#include "products/productsearch.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/filedialogservice.h"
#include "widgets/printerinstalled.h"
#include "widgets/skinnedbutton.h"

#include <QComboBox>
#include <QDir>
#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QStandardPaths>

namespace {
using ProductTable::HeaderRows;
constexpr int GridLeft = 8;
constexpr int GridTop = 52;   // window pixel 88
constexpr int SearchTop = 12; // window pixel 48

QString noPrinterMessage() {
    return QStringLiteral("需要安装打印模块后才能完成，请先安装打印机！");
}

QString noCompanyMessage() {
    return QStringLiteral("请先在菜单“系统管理”中的“基本信息设置”界面中填写公司的相关信息！");
}

QFont kaiti() {
    QFont font(QStringLiteral("楷体_GB2312"));
    font.setPointSizeF(14.25);
    return font;
}
} // namespace

ProductListWindow::ProductListWindow(Stores& stores, QWidget* parent)
    : TaskWindow(TaskNumber, QStringLiteral("管理基本材料"), QIcon(), parent),
      m_stores(stores), m_openedOn(QDate::currentDate()) {
    setObjectName(QStringLiteral("frmgljbcl"));
    QWidget* b = body();

    m_searchFrame = new QFrame(b);
    m_searchFrame->setObjectName(QStringLiteral("Shapes"));
    m_searchFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette framePalette = m_searchFrame->palette();
    framePalette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    m_searchFrame->setPalette(framePalette);
    m_searchFrame->setGeometry(GridLeft, 4, 400, 41);

    auto* keywordLabel = new QLabel(QStringLiteral("关键字"), b);
    keywordLabel->hide(); // the box shows its own hint; the label names it for screen readers
    m_keywordEdit = new QLineEdit(ProductSearch::placeholder(), b);
    m_keywordEdit->setObjectName(QStringLiteral("searcha"));
    m_keywordEdit->setAccessibleName(QStringLiteral("关键字"));
    keywordLabel->setBuddy(m_keywordEdit);
    m_keywordEdit->setFont(kaiti());
    m_keywordEdit->setGeometry(16, SearchTop, 161, 25);
    m_keywordEdit->installEventFilter(this);

    m_columnCombo = new QComboBox(b);
    m_columnCombo->setObjectName(QStringLiteral("searchb"));
    m_columnCombo->setAccessibleName(QStringLiteral("搜索列"));
    m_columnCombo->setEditable(false);
    m_columnCombo->setFont(kaiti());
    m_columnCombo->setGeometry(184, SearchTop, 113, 25);
    m_columnCombo->addItems(ProductSearch::columnEntries());
    m_columnCombo->setCurrentIndex(0);

    m_exactOption = new QRadioButton(QStringLiteral("精确"), b);
    m_exactOption->setObjectName(QStringLiteral("optsa_0"));
    m_exactOption->setGeometry(304, SearchTop, 49, 25);
    m_exactOption->setChecked(true);
    m_partOption = new QRadioButton(QStringLiteral("模糊"), b);
    m_partOption->setObjectName(QStringLiteral("optsa_1"));
    m_partOption->setGeometry(360, SearchTop, 49, 25);

    m_searchButton = new SkinnedButton(QStringLiteral("快速搜索"), b);
    m_searchButton->setObjectName(QStringLiteral("cmda"));
    m_searchButton->setButtonStyle(2);
    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPointSizeF(9);
    m_searchButton->setFont(buttonFont);
    m_searchButton->setGeometry(416, SearchTop, 97, 25);

    m_changedNotice = new QLabel(QStringLiteral("其他用户已修改产品数据，列表可能不是最新的。"), b);
    m_changedNotice->setObjectName(QStringLiteral("lblChanged"));
    QPalette noticePalette = m_changedNotice->palette();
    noticePalette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_changedNotice->setPalette(noticePalette);
    m_changedNotice->setGeometry(524, SearchTop, 300, 25);
    m_changedNotice->hide();
    m_refreshButton = makeCommandButton(QStringLiteral("cmdRefresh"), QStringLiteral("刷新列表"), b);
    m_refreshButton->setGeometry(828, SearchTop, 80, 25);
    m_refreshButton->hide();
    connect(m_refreshButton, &SkinnedButton::Click, this, &ProductListWindow::loadlist);
    // Other seats' changes are told where the engine announces them.
    if (CatalogueWatch* watch = stores.engine.watch())
        connect(watch, &CatalogueWatch::changedElsewhere, this, &ProductListWindow::offerRefresh);

    m_grid = new SheetGrid(b);
    m_grid->setObjectName(QStringLiteral("Grida"));
    m_grid->setAccessibleName(QStringLiteral("产品列表"));
    m_grid->move(GridLeft, GridTop);
    m_grid->setSelectRows(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setContextMenuPolicy(Qt::PreventContextMenu);

    connect(m_searchButton, &SkinnedButton::Click, this, &ProductListWindow::loadlist);
    connect(m_grid, &SheetGrid::cellDoubleClicked, this, [this](int row, int) {
        if (row >= HeaderRows)
            openEditor(row);
    });
    connect(m_grid, &SheetGrid::cellRightClicked, this,
            [this](int, int, const QPoint& pos) { onRightClick(pos); });

    loadlist();
    setUpPage();
    layoutBody();
}

void ProductListWindow::buildHeader() {
    m_grid->applyLayout(ProductTable::listLayout());
}

void ProductListWindow::offerRefresh() {
    m_changedNotice->show();
    m_refreshButton->show();
}

bool ProductListWindow::refreshOffered() const {
    return !m_refreshButton->isHidden();
}

void ProductListWindow::loadlist() {
    m_changedNotice->hide();
    m_refreshButton->hide();
    m_grid->setAutoRedraw(false);
    buildHeader();
    const ProductSearch::Query query =
        ProductSearch::build(m_keywordEdit->text(), m_columnCombo->currentText(), m_exactOption->isChecked());
    try {
        // Fields 1 to 11 of every product go to columns 1 to 11, kept packed.
        m_grid->appendRows(m_stores.products.searchProducts(query), 1, 1);
    } catch (const DbError& e) {
        MessageService::error(this, e.message());
    }
    m_grid->setAutoRedraw(true);
}

void ProductListWindow::setUpPage() {
    SheetPageSetup setup;
    setup.orientation = QPageLayout::Landscape;
    setup.setMargins(0.2, 0.2, 1.5, 1.0, 0.8, 0.6);
    setup.title = QStringLiteral("    ") + companyName() + QStringLiteral("产品列表") +
                  QStringLiteral("    ");
    QFont titleFont(QStringLiteral("楷体_GB2312"));
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    setup.titleFont = titleFont;
    setup.titleAlignment = Qt::AlignHCenter;
    setup.footer = QStringLiteral("第 &P 页　　共 &N 页");
    SheetTitleBlock date;
    date.text =
        QLocale(QLocale::Chinese, QLocale::China).toString(m_openedOn, QLocale::ShortFormat) +
        QStringLiteral("     ");
    date.alignment = Qt::AlignRight;
    date.everyPage = true;
    setup.titleBlocks << date;
    m_grid->setPageSetup(setup);
}

void ProductListWindow::layoutBody() {
    const int w = body()->width();
    const int h = body()->height();
    const int innerWidth = qMax(0, w - 2 * GridLeft);
    m_searchFrame->resize(innerWidth, m_searchFrame->height());
    m_grid->resize(innerWidth, qMax(0, h - GridTop - 8));
}

void ProductListWindow::showEvent(QShowEvent* event) {
    TaskWindow::showEvent(event);
    if (!m_shownOnce) {
        // The list has the focus first, so that the keyword box keeps its hint.
        m_shownOnce = true;
        contextMenu(); // its items act from now on, however they are invoked

        m_grid->setFocus();
    }
}

void ProductListWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    layoutBody();
}

bool ProductListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_keywordEdit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_keywordEdit->clear();
            break;
        case QEvent::FocusOut:
            if (m_keywordEdit->text().trimmed().isEmpty())
                m_keywordEdit->setText(ProductSearch::placeholder());
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->text() == QStringLiteral("'"))
                return true;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                loadlist();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TaskWindow::eventFilter(watched, event);
}

ProductMenu* ProductListWindow::contextMenu() {
    if (m_menu)
        return m_menu;
    ProductMenu* m = qobject_cast<ProductMenu*>(services().productMenu);
    if (!m) {
        if (!m_localMenu)
            m_localMenu = ProductMenu::create(this);
        m = m_localMenu;
    }
    m_menu = m;
    connectMenu(m);
    return m;
}

void ProductListWindow::connectMenu(ProductMenu* m) {
    // The menu outlives this window when the main window owns it: the connections have
    // this window as their context, so they end with it and a window created again
    // connects afresh, once.
    const auto onTriggered = [this, m](QAction* action, auto run) {
        connect(action, &QAction::triggered, this, [m, run] {
            m->hide();
            run();
        });
    };
    onTriggered(m->editAction(), [this] { editSelected(); });
    onTriggered(m->deleteAction(), [this] { deleteSelected(); });
    onTriggered(m->previewAction(), [this] { printPreview(); });
    onTriggered(m->printAction(), [this] { printDirect(); });
    onTriggered(m->exportAction(), [this] { exportExcel(); });
}

ProductMenu* ProductListWindow::prepareContextMenu() {
    if (m_grid->dataRowCount() == 0)
        return nullptr;
    ProductMenu* m = contextMenu();
    const bool onProduct = m_grid->currentRow() >= HeaderRows;
    m->editAction()->setEnabled(onProduct);
    m->deleteAction()->setEnabled(onProduct);
    return m;
}

void ProductListWindow::onRightClick(const QPoint& globalPos) {
    QMenu* m = prepareContextMenu();
    if (!m)
        return;
    // The chosen item runs through its triggered signal (connectMenu).
    m->exec(globalPos);
}

void ProductListWindow::openEditor(int row) {
    if (row < HeaderRows || row >= m_grid->rows())
        return;
    QStringList values;
    for (int c = 1; c <= 11; ++c)
        values << m_grid->cellText(row, c);
    ProductEditDialog dialog(m_stores, values, this);
    if (dialog.exec() != QDialog::Accepted || dialog.newValues().size() < 12)
        return;
    for (int c = 1; c <= 11; ++c)
        m_grid->setCellText(row, c, dialog.newValues().at(c));
}

void ProductListWindow::editSelected() {
    openEditor(m_grid->currentRow());
}

void ProductListWindow::deleteSelected() {
    const int row = m_grid->currentRow();
    if (row < HeaderRows)
        return;
    if (!MessageService::ask(
            this,
            QStringLiteral(
                "是否删除当前选定的内容，删除时同时删除数据库，删除后将无法恢复，是否删除？")))
        return;
    QStringList read;
    for (int c = 1; c <= 11; ++c)
        read << m_grid->cellText(row, c);
    try {
        // Only the product as listed: one changed meanwhile (another seat, a price
        // change) is not deleted unseen.
        if (!m_stores.products.deleteReadProduct(read)) {
            MessageService::error(
                this, QStringLiteral("此产品已不在数据库中（可能已被其他用户删除或改了型号），"
                                     "已从列表中移去。"));
            offerRefresh();
        }
    } catch (const DbError& e) {
        MessageService::error(this, e.message());
        if (e.kind() == DbError::Kind::Changed)
            offerRefresh();
        return;
    }
    const int col = m_grid->currentCol();
    m_grid->removeRow(row);
    if (m_grid->dataRowCount() > 0)
        m_grid->setCurrentCell(qMin(row, m_grid->rows() - 1), col);
}

bool ProductListWindow::readyToPrint() {
    if (!PrinterInstalled()) {
        MessageService::inform(this, noPrinterMessage(), QStringLiteral("提示！"));
        return false;
    }
    if (!CompanyInfo::readStored()) {
        MessageService::show(this, MessageService::Icon::None, QString(), noCompanyMessage(),
                             false);
        return false;
    }
    return true;
}

void ProductListWindow::printPreview() {
    if (readyToPrint())
        m_grid->printPreview();
}

void ProductListWindow::printDirect() {
    if (readyToPrint() && !m_grid->printDirect())
        MessageService::error(this, QStringLiteral("打印失败：") + m_grid->lastError());
}

void ProductListWindow::exportExcel(const QString& fileName) {
    QString path = fileName;
    if (path.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        path = FileDialogService::askSave(this, QStringLiteral("导出 Excel"),
                                          QDir(folder).filePath(QStringLiteral("产品列表.xlsx")),
                                          QStringLiteral("Excel 工作簿 (*.xlsx)"));
        if (path.isEmpty())
            return;
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
    }
    if (m_grid->exportToExcel(path))
        MessageService::success(this, QStringLiteral("当前数据导出成功！"));
    else
        MessageService::error(this, QStringLiteral("导出失败：") + m_grid->lastError());
}
