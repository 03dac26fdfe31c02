#include "quotation/quotationarchivewindow.h"

#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/quotationarchive.h"
#include "widgets/messageservice.h"
#include "widgets/wholetext.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace {
constexpr int SearchTop = 6;
constexpr int ListTop = 40;
constexpr int TypingPauseMs = 150;

struct ShownColumn {
    const char* title;
    int field;
    int width;
};
const ShownColumn Columns[] = {
    {"报价单号", QuotationArchive::NumberColumn, 150},
    {"日期", QuotationArchive::StoredAtColumn, 130},
    {"收件单位", QuotationArchive::CompanyColumn, 260},
    {"收件人", QuotationArchive::ContactColumn, 90},
    {"行数", QuotationArchive::LinesColumn, 50},
    {"合计金额(元)", QuotationArchive::TotalColumn, 120},
};
constexpr int ShownColumns = int(std::size(Columns));
} // namespace

// The rows of the last search, as the archive read them (packed), shown as they are.
class QuotationListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::shared_ptr<PackedTable> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const PackedTable* rows() const { return m_rows.get(); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_rows ? 0 : m_rows->rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ShownColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!m_rows || !index.isValid())
            return {};
        const int field = Columns[index.column()].field;
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            QString text = m_rows->text(index.row(), field);
            if (field == QuotationArchive::StoredAtColumn)
                text.truncate(16); // yyyy-MM-dd HH:mm
            return text;
        }
        if (role == Qt::TextAlignmentRole &&
            (field == QuotationArchive::LinesColumn || field == QuotationArchive::TotalColumn))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < ShownColumns)
            return QString::fromUtf8(Columns[section].title);
        return {};
    }

private:
    std::shared_ptr<PackedTable> m_rows;
};

QuotationArchiveWindow::QuotationArchiveWindow(Stores& stores, QWidget* parent)
    : TaskWindow(TaskNumber, QStringLiteral("报价单管理"), QIcon(), parent), m_stores(stores) {
    setObjectName(QStringLiteral("frmbjdgl"));
    buildSearchBar();

    m_model = new QuotationListModel(this);
    m_list = new QTableView(body());
    m_list->setObjectName(QStringLiteral("lstQuotations"));
    m_list->setAccessibleName(QStringLiteral("报价单列表"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setWordWrap(false);
    for (int c = 0; c < ShownColumns; ++c)
        m_list->setColumnWidth(c, Columns[c].width);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTableView::customContextMenuRequested, this,
            &QuotationArchiveWindow::showMenuAt);
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit quotationRequested(idAt(index.row()), Request::Open);
    });
    buildMenu();

    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(TypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, &QuotationArchiveWindow::refresh);

    // Another seat stored or deleted a quotation: the list shows it at once.
    if (CatalogueWatch* watch = stores.engine.watch())
        connect(watch, &CatalogueWatch::archiveChangedElsewhere, this, [this] {
            const qint64 current = currentId();
            refresh();
            if (current != 0)
                selectId(current);
        });
    layoutBody();
}

QuotationArchiveWindow::~QuotationArchiveWindow() = default;

void QuotationArchiveWindow::buildSearchBar() {
    QWidget* b = body();
    int x = 8;
    const auto label = [&](const QString& text, QWidget* buddy, int width) {
        auto* l = new QLabel(text, b);
        l->setGeometry(x, SearchTop + 3, width, 18);
        l->setBuddy(buddy);
        x += width;
    };
    const auto edit = [&](const QString& name, const QString& text, int labelWidth, int width) {
        auto* e = new QLineEdit(b);
        keepTextWhole(e); // a search for what was given, never for a shorter text
        e->setObjectName(name);
        e->setClearButtonEnabled(true);
        label(text, e, labelWidth);
        e->setGeometry(x, SearchTop, width, 24);
        x += width + 12;
        connect(e, &QLineEdit::textChanged, this, &QuotationArchiveWindow::searchSoon);
        return e;
    };
    m_recipientEdit = edit(QStringLiteral("txtRecipient"), QStringLiteral("收件单位："), 64, 170);
    m_recipientEdit->setPlaceholderText(QStringLiteral("名称的一部分"));
    m_modelEdit = edit(QStringLiteral("txtModel"), QStringLiteral("型号："), 40, 130);
    m_modelEdit->setPlaceholderText(QStringLiteral("型号开头"));
    m_numberEdit = edit(QStringLiteral("txtNumber"), QStringLiteral("单号："), 40, 140);
    m_numberEdit->setPlaceholderText(QStringLiteral("BJ20261216"));

    m_dateOption = new QCheckBox(QStringLiteral("日期从"), b);
    m_dateOption->setObjectName(QStringLiteral("chkDate"));
    m_dateOption->setGeometry(x, SearchTop + 2, 66, 20);
    x += 66;
    const QDate today = QDate::currentDate();
    const auto dateEdit = [&](const QString& name, const QDate& date) {
        auto* d = new QDateEdit(date, b);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
        d->setGeometry(x, SearchTop, 110, 24);
        x += 110;
        connect(d, &QDateEdit::dateChanged, this, &QuotationArchiveWindow::searchSoon);
        return d;
    };
    m_fromEdit = dateEdit(QStringLiteral("dateFrom"), today.addMonths(-1));
    m_fromEdit->setAccessibleName(QStringLiteral("起始日期"));
    auto* to = new QLabel(QStringLiteral(" 至 "), b);
    to->setGeometry(x, SearchTop + 3, 24, 18);
    x += 24;
    m_toEdit = dateEdit(QStringLiteral("dateTo"), today);
    m_toEdit->setAccessibleName(QStringLiteral("截止日期"));
    connect(m_dateOption, &QCheckBox::toggled, this, [this](bool on) {
        m_fromEdit->setEnabled(on);
        m_toEdit->setEnabled(on);
        searchSoon();
    });

    m_countLabel = new QLabel(b);
    m_countLabel->setObjectName(QStringLiteral("lblCount"));
}

void QuotationArchiveWindow::buildMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mnuArchive"));
    const auto add = [this](const QString& name, const QString& text, Request what) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(name);
        // Run on triggered, however the item is pressed (a screen reader included).
        connect(action, &QAction::triggered, this, [this, what] {
            m_menu->close();
            request(what);
        });
        return action;
    };
    add(QStringLiteral("mnuOpen"), QStringLiteral("打开（只读）"), Request::Open);
    add(QStringLiteral("mnuRevise"), QStringLiteral("修订"), Request::Revise);
    add(QStringLiteral("mnuRequote"), QStringLiteral("按今日价格重新报价"), Request::Requote);
    m_menu->addSeparator();
    add(QStringLiteral("mnuPrint"), QStringLiteral("打印"), Request::Print);
    add(QStringLiteral("mnuPdf"), QStringLiteral("导出 PDF"), Request::ExportPdf);
    add(QStringLiteral("mnuExcel"), QStringLiteral("导出 Excel"), Request::ExportExcel);
    m_menu->addSeparator();
    QAction* remove = m_menu->addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("mnuDelete"));
    connect(remove, &QAction::triggered, this, [this] {
        m_menu->close();
        deleteCurrent();
    });
}

void QuotationArchiveWindow::showMenuAt(const QPoint& pos) {
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        return;
    m_list->selectRow(index.row());
    m_list->setCurrentIndex(index);
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void QuotationArchiveWindow::layoutBody() {
    const int w = width();
    const int h = height() - BodyTop;
    m_list->setGeometry(8, ListTop, qMax(0, w - 16), qMax(0, h - ListTop - 30));
    m_countLabel->setGeometry(8, qMax(0, h - 26), qMax(0, w - 16), 20);
}

void QuotationArchiveWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    layoutBody();
}

void QuotationArchiveWindow::showEvent(QShowEvent* event) {
    TaskWindow::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        refresh();
        m_recipientEdit->setFocus();
    }
}

void QuotationArchiveWindow::searchSoon() {
    m_typing->start();
}

QuotationSearch QuotationArchiveWindow::currentSearch() const {
    QuotationSearch search;
    search.recipient = m_recipientEdit->text();
    search.model = m_modelEdit->text();
    search.number = m_numberEdit->text();
    if (m_dateOption->isChecked()) {
        search.from = m_fromEdit->date();
        search.to = m_toEdit->date();
    }
    return search;
}

void QuotationArchiveWindow::refresh() {
    m_typing->stop();
    m_loadedOnce = true;
    const QuotationSearch search = currentSearch();
    std::shared_ptr<PackedTable> rows;
    try {
        rows = m_stores.quotations.search(search);
    } catch (const DbError& e) {
        m_countLabel->setText(QStringLiteral("查找失败：") + e.message());
        return;
    }
    m_model->setRows(rows);
    const int n = rows->rowCount();
    if (n >= search.limit)
        m_countLabel->setText(
            QStringLiteral("显示最新的 %1 张报价单（还有更早的，请用上面的条件缩小范围）").arg(n));
    else if (search.matchesAll())
        m_countLabel->setText(QStringLiteral("共 %1 张报价单").arg(n));
    else
        m_countLabel->setText(QStringLiteral("找到 %1 张报价单").arg(n));
    if (n > 0 && !m_list->currentIndex().isValid())
        m_list->selectRow(0);
}

int QuotationArchiveWindow::rowCount() const {
    return m_model->rowCount();
}

qint64 QuotationArchiveWindow::idAt(int row) const {
    const PackedTable* rows = m_model->rows();
    return rows && row >= 0 && row < rows->rowCount()
               ? rows->text(row, QuotationArchive::IdColumn).toLongLong()
               : 0;
}

QString QuotationArchiveWindow::numberAt(int row) const {
    const PackedTable* rows = m_model->rows();
    return rows && row >= 0 && row < rows->rowCount()
               ? rows->text(row, QuotationArchive::NumberColumn)
               : QString();
}

qint64 QuotationArchiveWindow::currentId() const {
    const QModelIndex index = m_list->currentIndex();
    return index.isValid() ? idAt(index.row()) : 0;
}

bool QuotationArchiveWindow::selectId(qint64 id) {
    for (int r = 0; r < rowCount(); ++r) {
        if (idAt(r) == id) {
            m_list->selectRow(r);
            return true;
        }
    }
    return false;
}

void QuotationArchiveWindow::request(Request what) {
    const qint64 id = currentId();
    if (id != 0)
        emit quotationRequested(id, what);
}

void QuotationArchiveWindow::deleteCurrent() {
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        return;
    const int row = index.row();
    const qint64 id = idAt(row);
    const QString number = numberAt(row);
    const PackedTable* rows = m_model->rows();
    const QString seat = rows->text(row, QuotationArchive::SeatColumn);
    const QString user = rows->text(row, QuotationArchive::UserColumn);
    if (!MessageService::ask(this, QStringLiteral("确定要删除报价单 %1 吗？删除后不能恢复。").arg(number)))
        return;
    // Several seats share the archive: a quotation another seat stored goes only after a
    // second question.
    if (m_stores.engine.sharesSeats() && seat != SeatIdentity::id() &&
        !MessageService::ask(this, QStringLiteral("报价单 %1 是由其他席位（%2）保存的。\n"
                                                  "确定仍要删除吗？")
                                       .arg(number, user.isEmpty() ? QStringLiteral("未知") : user)))
        return;
    try {
        if (!m_stores.quotations.remove(id))
            MessageService::inform(this, QStringLiteral("报价单 %1 已被删除。").arg(number),
                                   QStringLiteral("提示："));
    } catch (const DbError& e) {
        MessageService::error(this, QStringLiteral("删除报价单失败：") + e.fullText());
        return;
    }
    refresh();
    if (rowCount() > 0)
        m_list->selectRow(qMin(row, rowCount() - 1));
}
