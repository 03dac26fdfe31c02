#include "materials/materialhistoryview.h"

#include "core/pricechange.h"

#include <QChart>
#include <QDateTime>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A chart view whose right click shows the whole history again (a drag zooms in).
class HistoryChartView : public QChartView {
public:
    using QChartView::QChartView;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            chart()->zoomReset();
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }
};
} // namespace

MaterialHistoryView::MaterialHistoryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picHistory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabHistory"));
    layout->addWidget(m_tabs);

    m_table = new QTableWidget(0, 8, this);
    m_table->setObjectName(QStringLiteral("lstHistory"));
    m_table->setAccessibleName(QStringLiteral("调价历史"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("原名称"),
         QStringLiteral("新名称"), QStringLiteral("原单价"), QStringLiteral("新单价"),
         QStringLiteral("调价产品数"), QStringLiteral("用户")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &MaterialHistoryView::showMenu);
    m_tabs->addTab(m_table, QStringLiteral("调价记录"));

    m_chart = new QChart();
    m_chart->legend()->hide();
    m_series = new QLineSeries(m_chart);
    m_series->setName(QStringLiteral("单价"));
    m_series->setPointsVisible(true);
    m_chart->addSeries(m_series);
    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setFormat(QStringLiteral("yyyy-MM-dd"));
    m_timeAxis->setTitleText(QStringLiteral("日期"));
    m_priceAxis = new QValueAxis(m_chart);
    m_priceAxis->setTitleText(QStringLiteral("单价"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_priceAxis, Qt::AlignLeft);
    m_series->attachAxis(m_timeAxis);
    m_series->attachAxis(m_priceAxis);
    m_chartView = new HistoryChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("chartHistory"));
    m_chartView->setAccessibleName(QStringLiteral("价格走势"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setRubberBand(QChartView::HorizontalRubberBand);
    m_chartView->setToolTip(QStringLiteral("拖动选择日期范围放大，右键显示全部"));
    connect(m_series, &QLineSeries::hovered, this, [this](const QPointF& point, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(point.x()));
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("%1\n单价：%2")
                               .arg(when.toString(TimeFormat),
                                    QLocale::c().toString(point.y(), 'g', 12)),
                           m_chartView);
    });
    m_tabs->addTab(m_chartView, QStringLiteral("价格走势"));
}

QList<QPointF> MaterialHistoryView::pricePoints(const QList<MaterialHistoryEntry>& entries) {
    QList<QPointF> points;
    points.reserve(entries.size());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const auto price = PriceChange::readStoredNumber(it->newPrice);
        const QDateTime when = QDateTime::fromString(it->time, TimeFormat);
        if (!price || !when.isValid())
            continue;
        points.append(QPointF(double(when.toMSecsSinceEpoch()), *price));
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return points;
}

void MaterialHistoryView::setHistory(const QList<MaterialHistoryEntry>& entries) {
    m_entries = entries;
    m_table->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const MaterialHistoryEntry& e = entries[r];
        const QStringList cells{e.time,     e.action,   e.oldName,
                                e.newName,  e.oldPrice, e.newPrice,
                                QString::number(e.products), e.user};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 4 && c <= 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();

    const QList<QPointF> points = pricePoints(entries);
    m_chart->zoomReset();
    m_series->replace(points);
    if (points.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        m_timeAxis->setRange(now.addDays(-30), now);
        m_priceAxis->setRange(0, 1);
        return;
    }
    double low = points.first().y();
    double high = low;
    for (const QPointF& p : points) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    const double margin = high > low ? (high - low) * 0.1 : std::max(1.0, high * 0.1);
    QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(points.first().x()));
    QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(points.last().x()));
    if (from == to) {
        from = from.addDays(-1);
        to = to.addDays(1);
    }
    m_timeAxis->setRange(from, to);
    m_priceAxis->setRange(low - margin, high + margin);
}

void MaterialHistoryView::zoomToRange(const QDateTime& from, const QDateTime& to) {
    m_timeAxis->setRange(from, to);
}

QDateTime MaterialHistoryView::shownFrom() const { return m_timeAxis->min(); }
QDateTime MaterialHistoryView::shownTo() const { return m_timeAxis->max(); }

qint64 MaterialHistoryView::changeAt(int row) const {
    return row >= 0 && row < m_entries.size() ? m_entries[row].id : 0;
}

void MaterialHistoryView::showMenu(const QPoint& pos) {
    const int row = m_table->rowAt(pos.y());
    if (row >= 0)
        m_table->selectRow(row);
    const qint64 change = changeAt(row);
    const QString action = row >= 0 ? m_entries[row].action : QString();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuHistory"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* undo = menu->addAction(QStringLiteral("撤销此次调价"));
    undo->setObjectName(QStringLiteral("mnuUndo"));
    undo->setEnabled(change != 0 && (action == MaterialHistory::priceChangeAction() ||
                                     action == MaterialHistory::renameAction() ||
                                     action == MaterialHistory::renamePriceAction()));
    menu->addSeparator();
    QAction* kind = menu->addAction(QStringLiteral("导出本类别调价历史到 Excel…"));
    kind->setObjectName(QStringLiteral("mnuExportKind"));
    QAction* all = menu->addAction(QStringLiteral("导出全部调价历史到 Excel…"));
    all->setObjectName(QStringLiteral("mnuExportAll"));
    // Each item acts through its signal (an item pressed through the accessibility tree
    // does not end exec()), and closes the menu.
    connect(undo, &QAction::triggered, this, [this, change, menu] {
        menu->close();
        emit undoRequested(change);
    });
    connect(kind, &QAction::triggered, this, [this, menu] {
        menu->close();
        emit exportRequested(false);
    });
    connect(all, &QAction::triggered, this, [this, menu] {
        menu->close();
        emit exportRequested(true);
    });
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}
