#include "quotation/quotationwindow.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/costformula.h"
#include "core/metalprices.h"
#include "core/dataaccess/quotationarchive.h"
#include "core/quoteprintpreparation.h"
#include "core/storedforms.h"
#include "widgets/filedialogservice.h"
#include "widgets/wholetext.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/paneltitlebar.h"
#include "widgets/printservice.h"
#include "widgets/skinnedbutton.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

using namespace QuoteSheet;

namespace {
// Window pixels, as the layout of the window is given; the body starts at BodyTop.
constexpr int ButtonTop = 40;
constexpr int ButtonHeight = 25;
constexpr int GridLeft = 8;
constexpr int SheetTop = 72;
constexpr int PanelLeft = 464;
constexpr int PanelWidth = 193;
constexpr int LabelX = 8;
constexpr int FieldX = 72;
constexpr int FieldWidth = 105;
constexpr int FieldHeight = 18;
// The metal prices at the panel's foot: a title strip and a list of up to four metals.
constexpr int MetalListHeight = 70;
constexpr int MetalBlockHeight = PanelTitleBar::Height + MetalListHeight + 4;

const QString FailedTitle = QStringLiteral("失败：");

SkinnedButton* makeButton(const QString& name, const QString& caption, int x, int width,
                          QWidget* parent) {
    SkinnedButton* button = makeCommandButton(name, caption, parent);
    button->setGeometry(x, ButtonTop - TaskWindow::BodyTop, width, ButtonHeight);
    return button;
}

MessageService::Icon messageIcon(QuotePrintRefusal::Icon icon) {
    switch (icon) {
    case QuotePrintRefusal::Icon::Information:
        return MessageService::Icon::Information;
    case QuotePrintRefusal::Icon::Error:
        return MessageService::Icon::Error;
    case QuotePrintRefusal::Icon::None:
        break;
    }
    return MessageService::Icon::None;
}
} // namespace

QuotationWindow::QuotationWindow(Stores& stores, QWidget* parent)
    : TaskWindow(TaskNumber, QStringLiteral("快速报价"), QIcon(), parent), m_stores(stores),
      m_rules([&products = stores.products](const QString& model) {
          PriceAnswer answer;
          try {
              const std::optional<QString> price = products.LookupPrice(model);
              if (!price)
                  answer.kind = PriceAnswer::Unknown;
              else if (price->trimmed().isEmpty())
                  answer.kind = PriceAnswer::NoPrice;
              else
                  answer = {PriceAnswer::Found, *price, {}};
          } catch (const DbError& e) {
              answer.kind = PriceAnswer::Failed;
              answer.error = e.message();
          }
          return answer;
      }),
      m_cells(nullptr) {
    setObjectName(QStringLiteral("frmksbj"));
    QWidget* b = body();

    m_printButton = makeButton(QStringLiteral("cmda"), QStringLiteral("直接打印"), 8, 90, b);
    m_previewButton = makeButton(QStringLiteral("cmdb"), QStringLiteral("打印预览"), 104, 90, b);
    m_newSheetButton = makeButton(QStringLiteral("cmdc"), QStringLiteral("新建报价表"), 200, 98, b);
    m_excelButton = makeButton(QStringLiteral("cmdd"), QStringLiteral("导出 Excel"), 304, 90, b);
    m_pdfButton = makeButton(QStringLiteral("cmde"), QStringLiteral("导出 PDF"), 400, 90, b);
    m_saveButton = makeButton(QStringLiteral("cmdSave"), QStringLiteral("保存报价单"), 496, 98, b);
    m_saveButton->setToolTip(QStringLiteral("保存到报价单管理 (Ctrl+S)"));
    m_repriceButton = makeButton(QStringLiteral("cmdReprice"), QStringLiteral("重新取价"), 600, 90, b);
    m_repriceButton->hide();
    m_reviseButton = makeButton(QStringLiteral("cmdRevise"), QStringLiteral("修订"), 600, 90, b);
    m_reviseButton->hide();
    m_storedNotice = new QLabel(b);
    m_storedNotice->setObjectName(QStringLiteral("lblStored"));
    m_storedNotice->setGeometry(696, ButtonTop - TaskWindow::BodyTop, 420, ButtonHeight);
    QPalette storedPalette = m_storedNotice->palette();
    storedPalette.setColor(QPalette::WindowText, QColor(0, 64, 160));
    m_storedNotice->setPalette(storedPalette);
    m_storedNotice->hide();
    m_changedNotice = new QLabel(QStringLiteral("其他用户已修改产品价格，报价表中的价格可能已变动。"), b);
    m_changedNotice->setObjectName(QStringLiteral("lblChanged"));
    QPalette noticePalette = m_changedNotice->palette();
    noticePalette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_changedNotice->setPalette(noticePalette);
    m_changedNotice->setGeometry(696, ButtonTop - TaskWindow::BodyTop, 360, ButtonHeight);
    m_changedNotice->hide();

    m_grid = new SheetGrid(b);
    m_grid->setObjectName(QStringLiteral("Grida"));
    m_grid->setAccessibleName(QStringLiteral("报价表"));
    m_grid->move(GridLeft, SheetTop - BodyTop);
    m_grid->setEnterKeyBehavior(SheetGrid::EnterKeyBehavior::MoveRight);
    m_cells = SheetGridCells(m_grid);

    // InitQuoteSheet: drawing suspended while the sheet is laid out.
    m_grid->setAutoRedraw(false);
    m_grid->applyLayout(m_rules.layout());
    m_grid->setAutoRedraw(true);
    m_grid->refresh();

    buildPanel();

    // The sender as stored; the recipient boxes start empty.
    const SenderInfo sender = SenderInfo::read();
    m_fields[0]->setText(sender.senderName);
    m_fields[1]->setText(sender.senderPhone);
    m_fields[2]->setText(sender.senderFax);
    loadRecipients();

    connect(m_printButton, &SkinnedButton::Click, this, &QuotationWindow::printDirect);
    connect(m_previewButton, &SkinnedButton::Click, this, &QuotationWindow::printPreview);
    connect(m_newSheetButton, &SkinnedButton::Click, this, &QuotationWindow::newSheet);
    connect(m_excelButton, &SkinnedButton::Click, this, &QuotationWindow::exportExcel);
    connect(m_pdfButton, &SkinnedButton::Click, this, &QuotationWindow::exportPdf);
    connect(m_repriceButton, &SkinnedButton::Click, this, &QuotationWindow::repriceLines);
    connect(m_saveButton, &SkinnedButton::Click, this, &QuotationWindow::saveQuotation);
    connect(m_reviseButton, &SkinnedButton::Click, this, &QuotationWindow::reviseShown);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setObjectName(QStringLiteral("keySave"));
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, &QuotationWindow::saveQuotation);
    // Other seats' changes are told where the engine announces them.
    if (CatalogueWatch* watch = stores.engine.watch())
        connect(watch, &CatalogueWatch::changedElsewhere, this, &QuotationWindow::offerReprice);
    connect(m_grid, &SheetGrid::cellChanged, this, &QuotationWindow::onCellChanged);
    connect(m_grid, &SheetGrid::keyTyped, this, &QuotationWindow::onKeyTyped);
    connect(m_grid, &SheetGrid::leaveCell, this, &QuotationWindow::onLeaveCell);
    connect(m_grid, &SheetGrid::currentCellChanged, this,
            [this](int row, int col) { onCurrentCellChanged(row, col); });
    connect(m_recipientList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { pickRecipient(item->text()); });
    connect(m_fields[3], &QLineEdit::editingFinished, this, [this] { showCustomerHistory(); });
    connect(m_historyList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const qint64 id = item->data(0, Qt::UserRole).toLongLong();
        if (m_stored && m_stored->id == id && m_readOnly)
            return;
        if (anyModel(m_cells) && !m_readOnly && changedSinceStored() &&
            !MessageService::ask(this, QStringLiteral("当前报价表尚未保存，打开历史报价单将替换它，"
                                                      "是否继续？")))
            return;
        openStored(id, OpenMode::ReadOnly);
    });
    layoutBody();
}

QuotationWindow::~QuotationWindow() = default;

void QuotationWindow::buildPanel() {
    m_panel = new QWidget(body());
    m_panel->setObjectName(QStringLiteral("Pright"));
    m_panel->setGeometry(PanelLeft, SheetTop - BodyTop, PanelWidth, 560);

    const auto strip = [this](const QString& title, int y) {
        auto* bar = new PanelTitleBar(title, m_panel);
        bar->setGeometry(0, y, PanelWidth, PanelTitleBar::Height);
    };
    strip(QStringLiteral("发件单位"), 0);
    strip(QStringLiteral("收件单位"), 128);
    strip(QStringLiteral("收件单位列表"), 288);

    const QString labels[7] = {
        QStringLiteral("发 件 人："), QStringLiteral("电    话："), QStringLiteral("传    真："),
        QStringLiteral("收文单位："), QStringLiteral("收 件 人："), QStringLiteral("电    话："),
        QStringLiteral("传    真：")};
    const int tops[7] = {32, 64, 96, 160, 192, 224, 256};
    for (int i = 0; i < 7; ++i) {
        auto* box = new QLineEdit(m_panel);
        keepTextWhole(box); // printed and stored as given
        box->setObjectName(QStringLiteral("p%1").arg(i + 1));
        box->setGeometry(FieldX, tops[i], FieldWidth, FieldHeight);
        box->setFrame(true);
        auto* label = new QLabel(labels[i], m_panel);
        label->setGeometry(LabelX, tops[i] + 1, FieldX - LabelX, 16);
        label->setBuddy(box);
        m_fields[i] = box;
    }

    m_recipientList = new QListWidget(m_panel);
    m_recipientList->setObjectName(QStringLiteral("List1"));
    m_recipientList->setAccessibleName(QStringLiteral("收件单位列表"));
    m_recipientList->setGeometry(LabelX, 312, 185, 120);
    m_recipientList->setSortingEnabled(true);
    m_recipientList->sortItems(Qt::AscendingOrder);

    m_countLabel = new QLabel(m_panel);
    m_countLabel->setObjectName(QStringLiteral("cs"));
    m_countLabel->setGeometry(LabelX, 434, 185, 16);
    QPalette red = m_countLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_countLabel->setPalette(red);

    // Below: the recipient's last quotations, or a re-quote's changed prices.
    m_lowerTitle = new PanelTitleBar(QStringLiteral("历史报价"), m_panel);
    m_lowerTitle->setObjectName(QStringLiteral("ptHistory"));
    m_lowerTitle->setGeometry(0, 454, PanelWidth, PanelTitleBar::Height);
    const auto makeList = [this](const QString& name, const QString& title,
                                 const QStringList& headers) {
        auto* list = new QTreeWidget(m_panel);
        list->setObjectName(name);
        list->setAccessibleName(title);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setColumnCount(int(headers.size()));
        list->setHeaderLabels(headers);
        list->header()->setStretchLastSection(true);
        list->header()->setMinimumSectionSize(16);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideMiddle); // a revision's "-R1" stays in sight
        list->setIndentation(0);
        QFont small = list->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        list->setFont(small);
        return list;
    };
    m_historyList = makeList(QStringLiteral("lstHistory"), QStringLiteral("历史报价"),
                             {QStringLiteral("单号"), QStringLiteral("日期"), QStringLiteral("合计")});
    m_historyList->setColumnWidth(0, 96);
    m_historyList->setColumnWidth(1, 34);
    m_historyList->setToolTip(QStringLiteral("单击打开该报价单（只读）"));
    m_requoteList = makeList(QStringLiteral("lstRequote"), QStringLiteral("价格变动"),
                             {QStringLiteral("行"), QStringLiteral("型号"), QStringLiteral("原价"),
                              QStringLiteral("现价")});
    m_requoteList->setColumnWidth(0, 20);
    m_requoteList->setColumnWidth(1, 66);
    m_requoteList->setColumnWidth(2, 46);
    m_requoteList->hide();

    m_metalTitle = new PanelTitleBar(QStringLiteral("金属价格"), m_panel);
    m_metalTitle->setObjectName(QStringLiteral("ptMetals"));
    m_metalList = makeList(QStringLiteral("lstMetals"), QStringLiteral("金属价格"),
                           {QStringLiteral("材料"), QStringLiteral("价格")});
    m_metalList->setColumnWidth(0, 60);
    m_metalList->setSelectionMode(QAbstractItemView::NoSelection);
    m_metalList->setFocusPolicy(Qt::NoFocus);
    m_metalList->setToolTip(QStringLiteral("在“基本信息设置”中选择哪些材料计为金属；"
                                           "打印、PDF 和 Excel 注明这些价格"));
}

void QuotationWindow::refreshMetalPrices() {
    const MetalSettings settings = MetalSettings::read();
    m_metalUnit = settings.unit;
    QList<MetalPrice> prices;
    try {
        prices = MetalPrices::pricesOf(m_stores.materials.allMaterials(), settings);
    } catch (const DbError&) {
        // The price list cannot be read now: the panel keeps what it showed.
        return;
    }
    m_metalPrices = prices;
    m_metalList->clear();
    for (const MetalPrice& p : m_metalPrices) {
        auto* item = new QTreeWidgetItem(
            m_metalList, {p.name, p.shownPrice + QLatin1Char(' ') + m_metalUnit});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(1, QStringLiteral("%1（%2）价格表单价 %3").arg(p.name, p.kind, p.listPrice));
    }
    if (m_metalPrices.isEmpty())
        new QTreeWidgetItem(m_metalList, {settings.names.isEmpty()
                                              ? QStringLiteral("（未设置金属材料）")
                                              : QStringLiteral("（价格表中没有所设金属）"),
                                          QString()});
}

QString QuotationWindow::metalLine() const {
    // A stored quotation shown read-only was priced on the metal prices of its day, kept
    // with it (none for one stored before they were kept: today's would misstate them).
    if (m_readOnly)
        return m_stored ? MetalPrices::noteLine(m_stored->metals, m_stored->metalUnit,
                                                m_stored->storedAt.date())
                        : QString();
    return MetalPrices::noteLine(m_metalPrices, m_metalUnit, today());
}

void QuotationWindow::showPanelList(bool requote) {
    m_lowerTitle->setTitle(requote ? QStringLiteral("价格变动（原价 / 现价）")
                                   : QStringLiteral("历史报价"));
    m_requoteList->setVisible(requote);
    m_historyList->setVisible(!requote);
}

QLineEdit* QuotationWindow::field(int number) const {
    return number >= 1 && number <= 7 ? m_fields[number - 1] : nullptr;
}

QDate QuotationWindow::today() const {
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void QuotationWindow::loadRecipients() {
    // A missing or unreadable file leaves the list empty.
    const RecipientList::ReadResult read = RecipientList::read();
    m_recipientList->clear();
    if (read.error.isEmpty())
        m_recipientList->addItems(read.entries);
    m_countLabel->setText(QStringLiteral("报价记录：") + QString::number(m_recipientList->count()) +
                  QStringLiteral(" 条"));
}

RecipientEntry QuotationWindow::typedRecipient() const {
    return {m_fields[3]->text(), m_fields[4]->text(), m_fields[5]->text(), m_fields[6]->text()};
}

void QuotationWindow::pickRecipient(const QString& entry) {
    const RecipientEntry e = RecipientEntry::fromLine(entry);
    m_fields[3]->setText(e.company);
    m_fields[4]->setText(e.contact);
    m_fields[5]->setText(e.phone);
    m_fields[6]->setText(e.fax);
    showCustomerHistory();
}

// ---- another seat's changes ----------------------------------------------------------

void QuotationWindow::offerReprice() {
    refreshMetalPrices();
    if (m_readOnly)
        return; // a stored quotation keeps the prices it was sent with
    // Only a sheet with lines has prices that may be out of date; a line added from now
    // on is looked up when it is checked anyway.
    for (int row = FirstLine; row <= LastLine; ++row) {
        if (hasModel(m_cells, row)) {
            m_changedNotice->show();
            m_repriceButton->show();
            return;
        }
    }
}

bool QuotationWindow::repriceOffered() const {
    return !m_repriceButton->isHidden();
}

void QuotationWindow::repriceLines() {
    m_grid->setAutoRedraw(false);
    const QuoteSheetRules::Repricing result = m_rules.repriceLines(m_cells);
    m_grid->setAutoRedraw(true);
    m_grid->refresh();
    if (!result.error.isEmpty()) {
        MessageService::error(this, result.error);
        return;
    }
    m_changedNotice->hide();
    m_repriceButton->hide();
    QString text = result.changed == 0
                       ? QStringLiteral("报价表中的价格都是最新的。")
                       : QStringLiteral("已按最新价格更新 %1 行。").arg(result.changed);
    if (!result.missing.isEmpty())
        text += QStringLiteral("\n以下型号已不在产品库中或没有单价，未作更改：%1")
                    .arg(result.missing.join(QStringLiteral("、")));
    MessageService::inform(this, text);
}

// ---- layout ------------------------------------------------------------------------

void QuotationWindow::layoutBody() {
    const int w = width();
    const int h = height();
    m_grid->resize(qMax(0, w - 220), qMax(0, h - 116));
    m_panel->move(m_grid->width() + 15, SheetTop - BodyTop);
    m_panel->resize(PanelWidth, qMax(560 + MetalBlockHeight, m_grid->height()));
    const int listTop = 478;
    const int listHeight = qMax(80, m_panel->height() - listTop - 4 - MetalBlockHeight);
    const int metalTop = listTop + listHeight + 4;
    m_metalTitle->setGeometry(0, metalTop, PanelWidth, PanelTitleBar::Height);
    m_metalList->setGeometry(LabelX, metalTop + PanelTitleBar::Height, 185, MetalListHeight);
    m_historyList->setGeometry(LabelX, listTop, 185, listHeight);
    m_requoteList->setGeometry(LabelX, listTop, 185, listHeight);
}

void QuotationWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    layoutBody();
}

void QuotationWindow::showEvent(QShowEvent* event) {
    TaskWindow::showEvent(event);
    refreshMetalPrices();
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_grid->setCurrentCell(FirstLine, ModelColumn);
        m_grid->setFocus();
    }
}

// ---- the sheet's events ------------------------------------------------------------

void QuotationWindow::showRuleMessage(const SheetMessage& message) {
    if (message.isEmpty())
        return;
    m_grid->showLater([this, message] {
        MessageService::error(this, message.text,
                              message.programTitle ? MessageService::applicationTitle()
                                                   : message.title);
    });
}

void QuotationWindow::onCellChanged(int row, int col) {
    const ChangeOutcome outcome = m_rules.cellChanged(m_cells, row, col);
    if (outcome.focusRow >= 0) {
        m_grid->setCurrentCell(outcome.focusRow, outcome.focusCol);
        m_grid->setFocus();
    }
}

bool QuotationWindow::keepsStoredPrice(int row, int col) const {
    return col == ModelColumn && row >= FirstLine && row < m_keptModels.size() &&
           !m_keptModels[row].isEmpty() && m_keptModels[row] == m_grid->cellText(row, col);
}

void QuotationWindow::onLeaveCell(int row, int col, int, int, bool& cancel) {
    if (m_readOnly || keepsStoredPrice(row, col))
        return;
    const LeaveOutcome outcome = m_rules.leaveCell(m_cells, row, col);
    showRuleMessage(outcome.message);
    if (!outcome.allowed)
        cancel = true;
}

bool QuotationWindow::settleCurrentCell() {
    if (m_readOnly)
        return true;
    const int row = m_grid->currentRow();
    const int col = m_grid->currentCol();
    if (row < 0 || col < 0 || keepsStoredPrice(row, col))
        return settleOtherLines();
    // The cell holds whatever its editor shows, so the check works on the text the user
    // sees, whether the editor is still open or the click on the button closed it.
    const LeaveOutcome outcome = m_rules.leaveCell(m_cells, row, col);
    if (outcome.allowed && !outcome.lookupFailed)
        return settleOtherLines();
    // The cursor stays in the cell to be mended; an editor still open stays open.
    QWidget* focused = QApplication::focusWidget();
    if (focused != m_grid && !m_grid->isAncestorOf(focused))
        m_grid->setFocus();
    showRuleMessage(outcome.message);
    return false;
}

bool QuotationWindow::settleOtherLines() {
    // A cell the cursor never left (a text set through the accessibility interface, a
    // sheet opened for revision) is checked too: nothing unfit is put out.
    const UnfitCell unfit = firstUnfitCell(m_cells);
    if (unfit.row < 0)
        return true;
    m_grid->setCurrentCell(unfit.row, unfit.col);
    m_grid->setFocus();
    showRuleMessage({unfit.message});
    return false;
}

void QuotationWindow::onKeyTyped(int& code) {
    const int row = m_grid->currentRow();
    const int col = m_grid->currentCol();
    if (code == 13) {
        // Enter moves the cursor on as the sheet does; from where it lands, the cells
        // the user can't edit are passed over (see QuoteSheetRules::enterColumn).
        if (row >= FirstLine && row <= LastLine) {
            m_enterPending = true;
            QTimer::singleShot(0, this, [this] { m_enterPending = false; });
        }
        return;
    }
    code = m_rules.filterKey(m_cells, code, row, col);
}

void QuotationWindow::onCurrentCellChanged(int row, int col) {
    if (!m_enterPending)
        return;
    m_enterPending = false;
    const int target = QuoteSheetRules::enterColumn(m_cells, row, col);
    if (target != col)
        m_grid->setCurrentCell(row, target);
}

// ---- buttons -----------------------------------------------------------------------

void QuotationWindow::newSheet() {
    if (!anyModel(m_cells))
        return;
    if (!MessageService::ask(this, newSheetQuestion(), QStringLiteral("提示：")))
        return;
    setReadOnly(false);
    clearMarks();
    m_stored.reset();
    m_revising = false;
    m_keptModels.clear();
    showPanelList(false);
    updateCaption();
    QuoteSheetRules::clearSheet(m_cells);
    m_grid->setCurrentCell(FirstLine, ModelColumn);
    m_grid->setFocus();
}

bool QuotationWindow::PreparePrint(bool checkPrinter) {
    // The rules (QuotePrintPreparation) decide on what this window holds.
    QuotePrintInput input;
    input.printerMissing = checkPrinter && !PrintService::printerInstalled();
    for (int i = 0; i < m_recipientList->count(); ++i)
        input.shownRecipients << m_recipientList->item(i)->text();
    input.recipient = typedRecipient();
    input.sender = {m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text()};
    input.storedCompany = CompanyInfo::readStored();
    input.companyName = companyName();
    input.today = today();
    input.quotationNumber = currentNumber();
    refreshMetalPrices();
    input.metalLine = metalLine();
    const QuotePrintOutcome outcome = QuotePrintPreparation().prepare(input);
    m_printReady = outcome.ready();
    if (const std::optional<QuotePrintRefusal>& refusal = outcome.refusal) {
        MessageService::show(this, messageIcon(refusal->icon), refusal->title, refusal->message,
                             false);
        return false;
    }

    // The page: portrait, margins, the title, the footer with today's dates.
    SheetPageSetup setup;
    setup.orientation = QPageLayout::Portrait;
    setup.setMargins(0.5, 0.5, 4.0, 2.0, 2.5, 2.5);
    setup.title = outcome.page.title;
    QFont titleFont(QStringLiteral("楷体_GB2312"));
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    setup.titleFont = titleFont;
    setup.titleAlignment = Qt::AlignHCenter;
    setup.footer = outcome.page.footer;
    setup.footerAlignment = Qt::AlignLeft;
    setup.footerFont = QFont(QStringLiteral("宋体"), 9);
    setup.footerTabStops = {{0, SheetTabStop::Label}, {-1, SheetTabStop::Text},
                            {0.5, SheetTabStop::Centred}};
    // A long model goes on over more lines within its column, never over the figures.
    setup.wrappedColumns = {ModelColumn};

    // One block of details, on every page, in two columns of labels and values.
    SheetTitleBlock block;
    block.text = outcome.page.detailsBlock;
    block.alignment = Qt::AlignLeft;
    block.everyPage = true;
    block.font = QFont(QStringLiteral("宋体"), 10);
    block.tabStops = {{0, SheetTabStop::Label}, {-1, SheetTabStop::Text},
                      {0.5, SheetTabStop::Label}, {-1, SheetTabStop::Text}};
    block.lineSpacing = 1.4;
    setup.titleBlocks = {block};
    m_grid->setPageSetup(setup);

    // The list as the file now holds it.
    loadRecipients();
    return true;
}

std::unique_ptr<SheetGrid> QuotationWindow::printedSheet(bool allLines) const {
    QList<int> lines;
    if (allLines)
        for (int row = FirstLine; row <= LastLine; ++row)
            lines << row;
    else
        lines = linesWithModel(m_cells);
    auto sheet = std::make_unique<SheetGrid>();
    sheet->setAutoRedraw(false);
    sheet->applyLayout(sheetLayout(int(lines.size())));
    sheet->setFont(m_grid->font());
    for (int i = 0; i < lines.size(); ++i)
        for (int c = LineNoColumn; c <= RemarksColumn; ++c)
            if (allLines || c != ModelColumn + 1)
                sheet->setCellText(i + 1, c, m_grid->cellText(lines.at(i), c));
    sheet->setCellText(totalRowOf(int(lines.size())), LineNoColumn,
                       m_grid->cellText(TotalRow, LineNoColumn));
    sheet->setPageSetup(m_grid->pageSetup());
    sheet->setAutoRedraw(true);
    return sheet;
}

void QuotationWindow::printDirect() {
    if (!settleCurrentCell())
        return;
    // What goes to the customer is stored first (a printer is needed for it to go).
    if (anyModel(m_cells) && PrintService::printerInstalled() && !storeIfChanged(false))
        return;
    if (!PreparePrint() || !m_printReady)
        return;
    const std::unique_ptr<SheetGrid> sheet = printedSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    QString error;
    if (!PrintService::printDirect(
            printer, [&sheet](QPrinter* p) { return sheet->printTo(p); }, &error))
        MessageService::error(this, QStringLiteral("打印失败：") + error, FailedTitle);
}

void QuotationWindow::printPreview() {
    if (!settleCurrentCell())
        return;
    if (anyModel(m_cells) && PrintService::printerInstalled() && !storeIfChanged(false))
        return;
    if (!PreparePrint() || !m_printReady)
        return;
    const std::unique_ptr<SheetGrid> sheet = printedSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    PrintService::preview(this, printer, [&sheet](QPrinter* p) { return sheet->printTo(p); });
}

QString QuotationWindow::defaultFileName(const QString& suffix) const {
    QString company = m_fields[3]->text().trimmed();
    // Characters a file name can't hold.
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& ch : company)
        if (bad.contains(ch))
            ch = QLatin1Char('_');
    if (company.isEmpty())
        company = QStringLiteral("报价单");
    const QString number = currentNumber();
    if (!number.isEmpty())
        return company + QLatin1Char('_') + number + suffix;
    return company + today().toString(QStringLiteral("yyyyMMdd")) + suffix;
}

void QuotationWindow::exportPdf() {
    if (!settleCurrentCell())
        return;
    if (anyModel(m_cells) && !storeIfChanged(false))
        return;
    const QString path = FileDialogService::askSave(
        this, QStringLiteral("导出 PDF"), defaultFileName(QStringLiteral(".pdf")),
        QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return; // cancelled: nothing is stored, nothing said
    if (!PreparePrint(false) || !m_printReady)
        return;
    QString file = path;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    const std::unique_ptr<SheetGrid> sheet = printedSheet();
    if (!sheet->printToPdf(file)) {
        MessageService::error(this, QStringLiteral("导出 PDF 失败：") + sheet->lastError(),
                              FailedTitle);
        return;
    }
    MessageService::success(this, QStringLiteral("当前报价表已导出为 PDF 文件！"));
}

void QuotationWindow::exportExcel() {
    if (!settleCurrentCell())
        return;
    if (!anyModel(m_cells))
        return;
    if (!storeIfChanged(false))
        return;
    const QString path = FileDialogService::askSave(
        this, QStringLiteral("导出 Excel"), defaultFileName(QStringLiteral(".xlsx")),
        QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return; // cancelled
    QString file = path;
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    // The workbook is the sheet with the metal prices' line under its total.
    refreshMetalPrices();
    const QString line = metalLine();
    std::unique_ptr<SheetGrid> withLine;
    SheetGrid* exported = m_grid;
    if (!line.isEmpty()) {
        withLine = printedSheet(true);
        // In the model column, a column of texts: the line total and the grand total stay
        // numbers in the workbook; the text runs on over the empty cells to its right.
        withLine->appendRow({line}, ModelColumn);
        exported = withLine.get();
    }
    if (!exported->exportToExcel(file, true, false)) {
        MessageService::error(this, QStringLiteral("导出 Excel 失败：") + exported->lastError(),
                              FailedTitle);
        return;
    }
    MessageService::success(this, exportedMessage());
}

// ---- the archive ---------------------------------------------------------------------

QuotationRecord QuotationWindow::sheetQuotation() const {
    QuotationRecord q;
    q.user = SeatIdentity::userName();
    q.seat = SeatIdentity::id();
    q.sender = {m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text()};
    q.recipient = typedRecipient();
    if (const std::optional<QString> stored = CompanyInfo::readStored())
        q.validityDays = CompanyInfo::fromStored(*stored).validityDays;
    q.lines = sheetLines(m_cells);
    q.total = FormatMoney(sheetTotal(m_cells));
    q.metals = m_metalPrices;
    q.metalUnit = m_metalUnit;
    return q;
}

bool QuotationWindow::changedSinceStored() const {
    if (!m_stored)
        return true;
    QuotationRecord shown = sheetQuotation();
    // A stored quotation keeps the validity it was sent with.
    shown.validityDays = m_stored->validityDays;
    return !shown.sameContent(*m_stored);
}

QString QuotationWindow::currentNumber() const {
    if (!m_stored || m_revising)
        return {};
    if (m_readOnly || !changedSinceStored())
        return m_stored->number;
    return {};
}

bool QuotationWindow::hasUnsavedLines() const {
    return anyModel(m_cells) && !m_readOnly && (m_revising || changedSinceStored());
}

bool QuotationWindow::saveQuotation() {
    if (!settleCurrentCell())
        return false;
    return storeIfChanged(true);
}

bool QuotationWindow::storeIfChanged(bool tell) {
    if (!anyModel(m_cells)) {
        MessageService::error(this, QuotationArchive::emptyMessage(), QStringLiteral("提示："));
        return false;
    }
    if (m_stored && !m_revising && (m_readOnly || !changedSinceStored())) {
        if (tell)
            MessageService::inform(
                this, QStringLiteral("报价单 %1 已保存，内容没有变化。").arg(m_stored->number),
                QStringLiteral("提示："));
        return true;
    }
    refreshMetalPrices(); // stored with the prices it is priced on now
    const QuotationRecord sheet = sheetQuotation();
    const qint64 revises = m_stored ? m_stored->id : 0;
    QuotationRecord stored;
    try {
        stored = m_stores.quotations.store(sheet, revises,
                                           QDateTime(today(), QTime::currentTime()));
    } catch (const DbError& e) {
        // Nothing was stored; the sheet stays as it is.
        MessageService::error(this,
                              QStringLiteral("报价单保存失败，报价表没有改变。\n") + e.fullText(),
                              FailedTitle);
        return false;
    }
    m_stored = stored;
    m_revising = false;
    updateCaption();
    showPanelList(false);
    showCustomerHistory();
    if (tell)
        MessageService::success(this, stored.revises != 0
                                          ? QStringLiteral("报价单已保存为修订版：%1").arg(stored.number)
                                          : QStringLiteral("报价单已保存，编号：%1").arg(stored.number));
    return true;
}

void QuotationWindow::updateCaption() {
    QString detail;
    if (m_stored) {
        if (m_revising)
            detail = QStringLiteral("修订 %1").arg(m_stored->number);
        else if (m_readOnly)
            detail = m_stored->caption() + QStringLiteral("（只读）");
        else
            detail = m_stored->caption();
    } else if (!m_captionDetail.isEmpty()) {
        detail = m_captionDetail;
    }
    setCaptionDetail(detail);
    if (m_readOnly) {
        m_storedNotice->setText(QStringLiteral("已保存的报价单，只读。修改请按“修订”。"));
        m_storedNotice->show();
    } else if (m_revising) {
        m_storedNotice->setText(
            QStringLiteral("保存后成为 %1 的修订版。").arg(m_stored->baseNumber));
        m_storedNotice->show();
    } else {
        m_storedNotice->hide();
    }
    m_reviseButton->setVisible(m_readOnly);
}

void QuotationWindow::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    for (int c : {ModelColumn, ModelColumn + 1, QuantityColumn, ProfitColumn, RemarksColumn})
        m_grid->setColumnLocked(c, readOnly);
    for (QLineEdit* field : m_fields)
        field->setReadOnly(readOnly);
    if (readOnly) {
        m_changedNotice->hide();
        m_repriceButton->hide();
    }
    if (!readOnly && m_todayFromStored) {
        m_today = QDate();
        m_todayFromStored = false;
    }
}

void QuotationWindow::clearMarks() {
    for (int r = FirstLine; r <= LastLine; ++r)
        m_grid->setCellBold(r, MaterialPriceColumn, false);
    m_requoteList->clear();
}

bool QuotationWindow::openStored(qint64 id, OpenMode mode) {
    std::optional<QuotationRecord> q;
    try {
        q = m_stores.quotations.load(id);
    } catch (const DbError& e) {
        MessageService::error(this, QStringLiteral("无法读取报价单：") + e.fullText(), FailedTitle);
        return false;
    }
    if (!q) {
        MessageService::error(this, QStringLiteral("该报价单已不存在（可能已被删除）。"),
                              FailedTitle);
        return false;
    }
    showStored(*q, mode);
    return true;
}

void QuotationWindow::showStored(const QuotationRecord& quotation, OpenMode mode) {
    m_grid->setAutoRedraw(false);
    setReadOnly(false);
    clearMarks();
    fillSheet(m_cells, quotation.lines);
    m_fields[0]->setText(quotation.sender.senderName);
    m_fields[1]->setText(quotation.sender.senderPhone);
    m_fields[2]->setText(quotation.sender.senderFax);
    m_fields[3]->setText(quotation.recipient.company);
    m_fields[4]->setText(quotation.recipient.contact);
    m_fields[5]->setText(quotation.recipient.phone);
    m_fields[6]->setText(quotation.recipient.fax);
    m_captionDetail.clear();
    m_keptModels.clear();
    if (mode != OpenMode::Requote) {
        m_keptModels = QStringList(LastLine + 1, QString());
        for (int i = 0; i < quotation.lines.size() && i < LineCount; ++i)
            m_keptModels[FirstLine + i] = quotation.lines[i].model;
    }
    QuoteSheetRules::Repricing repricing;
    QList<MetalPrices::Move> metalMoves;
    switch (mode) {
    case OpenMode::ReadOnly:
        m_stored = quotation;
        m_revising = false;
        setReadOnly(true);
        m_today = quotation.storedAt.date();
        m_todayFromStored = true;
        break;
    case OpenMode::Revise:
        m_stored = quotation;
        m_revising = true;
        break;
    case OpenMode::Requote:
        m_stored.reset();
        m_revising = false;
        m_captionDetail = QStringLiteral("按今日价格重新报价（依据 %1）").arg(quotation.number);
        repricing = m_rules.repriceLines(m_cells);
        for (const QuoteSheetRules::PriceChangeLine& change : repricing.changes) {
            m_grid->setCellBold(change.row, MaterialPriceColumn, true);
            auto* item = new QTreeWidgetItem(m_requoteList,
                                             {QString::number(change.row), change.model,
                                              change.oldPrice, change.newPrice});
            item->setToolTip(1, change.model);
            item->setToolTip(3, QStringLiteral("原价 %1 → 现价 %2").arg(change.oldPrice, change.newPrice));
        }
        for (const QString& model : repricing.missing) {
            auto* item = new QTreeWidgetItem(m_requoteList, {QString(), model, QStringLiteral("—"),
                                                             QStringLiteral("无此型号")});
            item->setToolTip(1, model + QStringLiteral("：已不在产品库中或没有单价，保留原价格"));
            item->setForeground(3, QColor(176, 0, 0));
        }
        // How far each metal moved since the quotation was priced.
        refreshMetalPrices();
        metalMoves = MetalPrices::moves(quotation.metals, m_metalPrices);
        if (!quotation.metals.isEmpty()) {
            for (const MetalPrices::Move& move : metalMoves) {
                auto* item = new QTreeWidgetItem(m_requoteList, {QStringLiteral("金"), move.name,
                                                                 move.before, move.after});
                const QString tip = QStringLiteral("%1：%2 → %3 %4%5")
                                        .arg(move.name, move.before, move.after, m_metalUnit,
                                             move.change.isEmpty()
                                                 ? QString()
                                                 : QStringLiteral("（%1）").arg(move.change));
                for (int c = 0; c < 4; ++c)
                    item->setToolTip(c, tip);
                item->setForeground(0, QColor(150, 110, 0));
            }
        }
        break;
    }
    m_grid->setAutoRedraw(true);
    m_grid->refresh();
    updateCaption();
    if (mode == OpenMode::Requote) {
        showPanelList(true);
        if (!repricing.error.isEmpty()) {
            MessageService::error(this, QStringLiteral("无法取得今日价格，报价表保留原价格：") +
                                            repricing.error);
            return;
        }
        QString text = repricing.changes.isEmpty()
                           ? QStringLiteral("已按今日价格重新报价，各行价格都没有变动。")
                           : QStringLiteral("已按今日价格重新报价，%1 行价格有变动（已加粗，"
                                            "原价与现价列在右侧）。")
                                 .arg(repricing.changes.size());
        if (!repricing.missing.isEmpty())
            text += QStringLiteral("\n以下型号已不在产品库中或没有单价，保留原价格：%1")
                        .arg(repricing.missing.join(QStringLiteral("、")));
        text += metalMovesText(quotation, metalMoves);
        MessageService::inform(this, text, QStringLiteral("提示："));
    } else {
        showPanelList(false);
        showCustomerHistory();
    }
    m_grid->setCurrentCell(FirstLine, ModelColumn);
}

QString QuotationWindow::metalMovesText(const QuotationRecord& quotation,
                                       const QList<MetalPrices::Move>& moves) const {
    if (quotation.metals.isEmpty())
        return QStringLiteral("\n原报价单没有记录金属价格。");
    QStringList parts;
    for (const MetalPrices::Move& move : moves)
        parts << QStringLiteral("%1 %2 → %3%4")
                     .arg(move.name, move.before, move.after,
                          move.change.isEmpty() ? QString() : QStringLiteral("（%1）").arg(move.change));
    return QStringLiteral("\n金属价格（%1，原报价 %2 → 今日）：%3")
        .arg(m_metalUnit, quotation.storedAt.date().toString(QStringLiteral("yyyy-MM-dd")),
             parts.join(QStringLiteral("；")));
}

void QuotationWindow::reviseShown() {
    if (!m_stored || !m_readOnly)
        return;
    setReadOnly(false);
    m_revising = true;
    updateCaption();
    m_grid->setFocus();
}

void QuotationWindow::showCustomerHistory(const QString& company) {
    const QString name = company.isEmpty() ? m_fields[3]->text() : company;
    m_historyList->clear();
    if (name.trimmed().isEmpty())
        return;
    std::shared_ptr<PackedTable> rows;
    try {
        rows = m_stores.quotations.customerHistory(name, 20);
    } catch (const DbError& e) {
        qWarning("customer history: %s", qUtf8Printable(e.fullText()));
        return;
    }
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QDateTime at = QDateTime::fromString(rows->text(r, QuotationArchive::StoredAtColumn),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        auto* item = new QTreeWidgetItem(
            m_historyList, {rows->text(r, QuotationArchive::NumberColumn),
                            at.toString(QStringLiteral("MM-dd")),
                            rows->text(r, QuotationArchive::TotalColumn)});
        item->setData(0, Qt::UserRole, rows->text(r, QuotationArchive::IdColumn).toLongLong());
        item->setToolTip(0, rows->text(r, QuotationArchive::NumberColumn) + QStringLiteral("  ") +
                                at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                                QStringLiteral("  ￥") + rows->text(r, QuotationArchive::TotalColumn));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
}
