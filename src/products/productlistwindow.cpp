#include "products/productlistwindow.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/metalcontent.h"
#include "core/metalprices.h"
#include "core/sheets/productsheetrules.h"
#include "core/storedforms.h"
#include "products/producteditdialog.h"
#include "products/productmenu.h"
#include "products/productsearch.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/wholetext.h"
#include "widgets/messageservice.h"
#include "widgets/filedialogservice.h"
#include "widgets/printerinstalled.h"
#include "widgets/skinnedbutton.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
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
    keepTextWhole(m_keywordEdit); // a search for what was given, never for a shorter text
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
    m_filterNotice = new QLabel(b);
    m_filterNotice->setObjectName(QStringLiteral("lblMetalFilter"));
    m_filterNotice->setPalette(noticePalette);
    m_filterNotice->setGeometry(916, SearchTop, 300, 25);
    m_filterNotice->hide();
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
            [this](int row, int, const QPoint& pos) {
                if (row >= 0 && row < HeaderRows) {
                    if (QMenu* m = prepareHeaderMenu())
                        m->exec(pos);
                    return;
                }
                onRightClick(pos);
            });

    loadlist();
    setUpPage();
    layoutBody();
}

void ProductListWindow::buildHeader() {
    SheetLayout layout = ProductTable::listLayout();
    const int first = layout.cols();
    // The price column no longer stretches to the edge: the metal columns follow it.
    if (!m_shownMetals.isEmpty())
        layout.columns[ProductTable::PriceColumn].width = 90;
    for (int i = 0; i < m_shownMetals.size(); ++i) {
        const int col = first + i;
        layout.columns.append(SheetColumn{90, true, Qt::AlignRight | Qt::AlignVCenter});
        layout.merges << CellRange{0, col, 1, col};
        layout.texts << SheetCellText{0, col, m_shownMetals.at(i) + QStringLiteral("(kg/km)")};
        SheetCellStyle header;
        header.range = {0, col, 1, col};
        header.alignment = Qt::AlignCenter;
        layout.cellStyles << header;
    }
    m_grid->applyLayout(layout);
}

QStringList ProductListWindow::availableMetals() const {
    return MetalSettings::read().names;
}

void ProductListWindow::setMetalColumnShown(const QString& metal, bool shown) {
    QStringList chosen = m_shownMetals;
    chosen.removeAll(metal);
    if (shown)
        chosen << metal;
    // In the order of the settings; a metal no longer marked goes.
    QStringList ordered;
    for (const QString& name : availableMetals())
        if (chosen.contains(name))
            ordered << name;
    if (ordered == m_shownMetals)
        return;
    m_shownMetals = ordered;
    loadlist();
}

int ProductListWindow::metalColumn(const QString& metal) const {
    const qsizetype i = m_shownMetals.indexOf(metal);
    return i < 0 ? -1 : ProductTable::Columns + int(i);
}

void ProductListWindow::setMetalFilter(const MetalContentFilter& filter) {
    m_metalFilter = filter.active() ? filter : MetalContentFilter{};
    loadlist();
}

QMenu* ProductListWindow::prepareHeaderMenu() {
    if (!m_headerMenu) {
        m_headerMenu = new QMenu(this);
        m_headerMenu->setObjectName(QStringLiteral("mnuColumns"));
    }
    m_headerMenu->clear();
    m_headerMenu->addSection(QStringLiteral("金属含量列（kg/km）"));
    const QStringList metals = availableMetals();
    for (const QString& metal : metals) {
        QAction* a = m_headerMenu->addAction(metal + QStringLiteral(" 含量"));
        a->setObjectName(QStringLiteral("mnuMetal"));
        a->setData(metal);
        a->setCheckable(true);
        a->setChecked(m_shownMetals.contains(metal));
        // Acted on through triggered, however the item is pressed (see connectMenu).
        connect(a, &QAction::triggered, this, [this, metal](bool on) {
            m_headerMenu->hide();
            setMetalColumnShown(metal, on);
        });
    }
    if (metals.isEmpty())
        m_headerMenu->addAction(QStringLiteral("（未设置金属材料）"))->setEnabled(false);
    m_headerMenu->addSeparator();
    QAction* filter = m_headerMenu->addAction(QStringLiteral("按金属含量筛选…"));
    filter->setObjectName(QStringLiteral("mnuMetalFilter"));
    filter->setEnabled(!metals.isEmpty());
    connect(filter, &QAction::triggered, this, [this] {
        m_headerMenu->hide();
        askMetalFilter();
    });
    QAction* off = m_headerMenu->addAction(QStringLiteral("取消金属含量筛选"));
    off->setObjectName(QStringLiteral("mnuMetalFilterOff"));
    off->setEnabled(m_metalFilter.active());
    connect(off, &QAction::triggered, this, [this] {
        m_headerMenu->hide();
        setMetalFilter({});
    });
    return m_headerMenu;
}

bool ProductListWindow::askMetalFilter() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmMetalFilter"));
    dialog.setWindowTitle(QStringLiteral("按金属含量筛选"));
    auto* form = new QFormLayout(&dialog);
    auto* metal = new QComboBox(&dialog);
    metal->setObjectName(QStringLiteral("cboMetal"));
    metal->addItems(availableMetals());
    if (!m_metalFilter.metal.isEmpty())
        metal->setCurrentText(m_metalFilter.metal);
    auto* low = new QLineEdit(&dialog);
    keepTextWhole(low);
    low->setObjectName(QStringLiteral("txtLow"));
    auto* high = new QLineEdit(&dialog);
    keepTextWhole(high);
    high->setObjectName(QStringLiteral("txtHigh"));
    if (m_metalFilter.low)
        low->setText(m_metalFilter.low->toText(6, false));
    if (m_metalFilter.high)
        high->setText(m_metalFilter.high->toText(6, false));
    form->addRow(QStringLiteral("金属："), metal);
    form->addRow(QStringLiteral("含量不少于(kg/km)："), low);
    form->addRow(QStringLiteral("含量不多于(kg/km)："), high);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("筛选"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    MetalContentFilter chosen;
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        chosen = {};
        chosen.metal = metal->currentText();
        for (auto [box, bound] : {std::pair{low, &chosen.low}, std::pair{high, &chosen.high}}) {
            const QString text = box->text().trimmed();
            if (text.isEmpty())
                continue;
            const std::optional<ExactDecimal> value = ExactDecimal::parse(text);
            if (!value || value->mantissa < 0) {
                MessageService::error(&dialog, QStringLiteral("含量只能填写不小于 0 的数字！"));
                box->setFocus();
                return;
            }
            *bound = value;
        }
        if (chosen.low && chosen.high && chosen.low->toDouble() > chosen.high->toDouble()) {
            MessageService::error(&dialog, QStringLiteral("含量下限不能大于上限！"));
            low->setFocus();
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setMetalFilter(chosen);
    return true;
}

void ProductListWindow::offerRefresh() {
    m_changedNotice->show();
    m_refreshButton->show();
}

bool ProductListWindow::refreshOffered() const {
    return !m_refreshButton->isHidden();
}

void ProductListWindow::loadlist() {
    m_filterNotice->setText(QStringLiteral("金属含量筛选：") + m_metalFilter.description());
    m_filterNotice->setVisible(m_metalFilter.active());
    m_changedNotice->hide();
    m_refreshButton->hide();
    m_grid->setAutoRedraw(false);
    buildHeader();
    const ProductSearch::Query query =
        ProductSearch::build(m_keywordEdit->text(), m_columnCombo->currentText(), m_exactOption->isChecked());
    try {
        // Fields 1 to 11 of every product go to columns 1 to 11, kept packed; the metal
        // contents, when asked for, after them.
        std::shared_ptr<const PackedTable> products = m_stores.products.searchProducts(query);
        if (!m_shownMetals.isEmpty() || m_metalFilter.active()) {
            using namespace ProductTable;
            const int cells = LastKindColumn - FirstKindColumn + 1;
            if (!m_shownMetals.isEmpty())
                products = std::make_shared<const PackedTable>(MetalContent(m_shownMetals).extended(
                    *products, FirstKindColumn, cells, m_metalFilter));
            else
                products = std::make_shared<const PackedTable>(
                    MetalContent({m_metalFilter.metal})
                        .filtered(*products, FirstKindColumn, cells, m_metalFilter));
        }
        m_grid->appendRows(products, 1, 1);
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
    // The shown metal contents follow the edited cells.
    if (!m_shownMetals.isEmpty()) {
        QList<QStringView> cells;
        for (int c = ProductTable::FirstKindColumn; c <= ProductTable::LastKindColumn; ++c)
            cells << QStringView(dialog.newValues().at(c));
        const auto sums = MetalContent(m_shownMetals).contentOf(cells);
        for (int i = 0; i < sums.size(); ++i)
            m_grid->setCellText(row, ProductTable::Columns + i, MetalContent::text(sums.at(i)));
    }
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
