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
#include <QTimeZone>
#include <QAbstractTableModel>
#include <QTableView>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>
#include <functional>
#include <array>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A chart view whose right click shows the whole history again (a drag zooms in).
class HistoryChartView : public QChartView {
public:
    HistoryChartView(QChart* chart, QWidget* parent, std::function<void()> showAll)
        : QChartView(chart, parent), m_showAll(std::move(showAll)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            m_showAll();
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_showAll;
};

// A click into a date field's text chooses the part (year, month or day) clicked, so that
// digits typed next replace it, as after Tab; by itself the field only puts the cursor
// there, inside the part, where typed digits make no date and are dropped. A drag that
// selected text keeps its selection.
class SectionOnClick : public QObject {
public:
    SectionOnClick(QDateEdit* field, QLineEdit* text) : QObject(field), m_field(field), m_text(text) {
        text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The press has put the cursor (and with it the current part) where clicked.
        if (watched == m_text && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            !m_text->hasSelectedText() && m_field->isEnabled() && !m_field->isReadOnly())
            m_field->setSelectedSection(m_field->currentSection());
        return QObject::eventFilter(watched, event);
    }

private:
    QDateEdit* m_field;
    QLineEdit* m_text;
};
} // namespace

// The table's rows, straight from the entries: no item per cell, so that thousands of
// changes show at once.
class MaterialHistoryModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    static constexpr int Columns = 8;

    void setEntries(const MaterialHistoryEntries* entries) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_entries ? 0 : int(m_entries->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : Columns;
    }
    // The field each column shows.
    static QString text(const MaterialHistoryEntries& entries, int row, int column) {
        using Field = MaterialHistoryEntries::Field;
        static constexpr std::array<Field, Columns> fields{
            Field::Time,     Field::Action,   Field::OldName,  Field::NewName,
            Field::OldPrice, Field::NewPrice, Field::Products, Field::User};
        return entries.text(row, fields[size_t(column)]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !m_entries)
            return {};
        if (role == Qt::DisplayRole)
            return text(*m_entries, index.row(), index.column());
        if (role == Qt::TextAlignmentRole && index.column() >= 4 && index.column() <= 6)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList headers{
            QStringLiteral("时间"),   QStringLiteral("操作"),   QStringLiteral("原名称"),
            QStringLiteral("新名称"), QStringLiteral("原单价"), QStringLiteral("新单价"),
            QStringLiteral("调价产品数"), QStringLiteral("用户")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const MaterialHistoryEntries* m_entries = nullptr;
};

MaterialHistoryView::MaterialHistoryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picHistory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabHistory"));
    layout->addWidget(m_tabs);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("lstHistory"));
    m_table->setAccessibleName(QStringLiteral("调价历史"));
    m_model = new MaterialHistoryModel(this);
    m_model->setEntries(&m_entries);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    // Column widths from the first rows only.
    m_table->horizontalHeader()->setResizeContentsPrecision(50);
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
    // A zoom draws the points of the new range.
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] {
        drawRange();
        showRangeInFields();
    });
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (m_points.size() > 400 && int(area.width()) > 100)
            drawRange();
    });
    m_chartView = new HistoryChartView(m_chart, this, [this] { showAll(); });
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
    // The date range by keyboard too: from, to, and all again.
    auto* chartPage = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 2, 0, 0);
    auto* rangeBar = new QHBoxLayout();
    const auto dateField = [&](const QString& objectName, const QString& label) {
        auto* caption = new QLabel(label, chartPage);
        auto* field = new QDateEdit(chartPage);
        field->setObjectName(objectName);
        field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        field->setCalendarPopup(true);
        caption->setBuddy(field);
        // The name the label shows, on the field and on the text box inside it.
        const QString name = QString(label).remove(QStringLiteral("(&F)")).remove(
            QStringLiteral("(&T)")).remove(QChar(0xFF1A));
        field->setAccessibleName(name);
        if (auto* text = field->findChild<QLineEdit*>()) {
            text->setAccessibleName(name);
            new SectionOnClick(field, text);
        }
        rangeBar->addWidget(caption);
        rangeBar->addWidget(field);
        connect(field, &QDateEdit::dateChanged, this, [this] {
            if (!m_showingRange && m_fromField->date() <= m_toField->date())
                zoomToRange(QDateTime(m_fromField->date(), QTime(0, 0)),
                            QDateTime(m_toField->date(), QTime(23, 59, 59)));
        });
        return field;
    };
    m_fromField = dateField(QStringLiteral("dtpFrom"), QStringLiteral("从(&F)："));
    m_toField = dateField(QStringLiteral("dtpTo"), QStringLiteral("到(&T)："));
    auto* all = new QPushButton(QStringLiteral("全部(&A)"), chartPage);
    all->setObjectName(QStringLiteral("cmdAllDates"));
    connect(all, &QPushButton::clicked, this, &MaterialHistoryView::showAll);
    rangeBar->addWidget(all);
    rangeBar->addStretch();
    chartLayout->addLayout(rangeBar);
    chartLayout->addWidget(m_chartView);
    m_chartPage = chartPage;
    m_tabs->addTab(chartPage, QStringLiteral("价格走势"));
}

namespace {
// yyyy-MM-dd HH:mm:ss as its day and time of day; false for any other text.
template <typename Text>
bool readDayAndTime(const Text& text, QDate* day, QTime* time);
} // namespace

QDateTime MaterialHistoryView::readTime(const QString& text) {
    QDate day;
    QTime time;
    if (!readDayAndTime(text, &day, &time))
        return {};
    return QDateTime(day, time);
}

namespace {
// The text as QString or as its UTF-8 bytes.
char16_t charAt(const QString& text, int i) { return text[i].unicode(); }
char16_t charAt(QByteArrayView text, int i) { return char16_t(uchar(text[i])); }

template <typename Text>
bool readDayAndTime(const Text& text, QDate* day, QTime* clock) {
    if (text.size() != 19 || charAt(text, 4) != u'-' || charAt(text, 7) != u'-' ||
        charAt(text, 10) != u' ' || charAt(text, 13) != u':' || charAt(text, 16) != u':')
        return false;
    const auto number = [&](int from, int length, bool* ok) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = charAt(text, i);
            if (c < u'0' || c > u'9')
                *ok = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    bool ok = true;
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return false;
    *day = date;
    *clock = time;
    return true;
}
} // namespace

QList<QPointF> MaterialHistoryView::pricePoints(const MaterialHistoryEntries& entries) {
    // The local times as moments: where the time zone keeps one offset all year (no
    // daylight saving, as in China) by arithmetic, else through QDateTime point by point.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const bool oneOffset = zone.isValid() && !zone.hasDaylightTime();
    const qint64 offsetMs = oneOffset ? qint64(zone.offsetFromUtc(QDateTime::currentDateTime())) * 1000 : 0;
    constexpr qint64 EpochDay = 2440588; // the Julian day of 1970-01-01
    QList<QPointF> points;
    points.reserve(entries.size());
    using Field = MaterialHistoryEntries::Field;
    for (qsizetype row = entries.size() - 1; row >= 0; --row) {
        QDate day;
        QTime time;
        if (!readDayAndTime(entries.bytes(row, Field::Time), &day, &time))
            continue;
        const auto price = PriceChange::readStoredNumber(entries.text(row, Field::NewPrice));
        if (!price)
            continue;
        const qint64 ms = oneOffset ? (day.toJulianDay() - EpochDay) * 86400000 +
                                          time.msecsSinceStartOfDay() - offsetMs
                                    : QDateTime(day, time).toMSecsSinceEpoch();
        points.append(QPointF(double(ms), *price));
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return points;
}

void MaterialHistoryView::setHistory(const MaterialHistoryEntries& entries) {
    m_entries = entries;
    m_model->setEntries(&m_entries);
    m_table->resizeColumnsToContents();

    const QList<QPointF> points = pricePoints(entries);
    m_chart->zoomReset();
    m_points = points;
    // Each point marked while they can be told apart.
    m_series->setPointsVisible(points.size() <= 200);
    if (points.isEmpty()) {
        m_series->clear();
        const QDateTime now = QDateTime::currentDateTime();
        m_allFrom = now.addDays(-30);
        m_allTo = now;
        m_timeAxis->setRange(m_allFrom, m_allTo);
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
    m_priceAxis->setRange(low - margin, high + margin);
    // Changes within a day or two are told apart by their time of day.
    m_timeAxis->setFormat(from.daysTo(to) < 2 ? QStringLiteral("MM-dd HH:mm")
                                              : QStringLiteral("yyyy-MM-dd"));
    m_allFrom = from;
    m_allTo = to;
    m_timeAxis->setRange(from, to); // draws the points of that range (drawRange)
    drawRange();
}

void MaterialHistoryView::showAll() {
    m_chart->zoomReset();
    if (m_allFrom.isValid())
        m_timeAxis->setRange(m_allFrom, m_allTo);
}

QList<QPointF> MaterialHistoryView::drawnPoints(const QList<QPointF>& points, double from,
                                                double to, int slices) {
    const auto begin = std::lower_bound(points.begin(), points.end(), from,
                                        [](const QPointF& p, double x) { return p.x() < x; });
    const auto end = std::upper_bound(points.begin(), points.end(), to,
                                      [](double x, const QPointF& p) { return x < p.x(); });
    // One point on either side, so that the line runs to the edges.
    const auto first = begin == points.begin() ? begin : begin - 1;
    const auto last = end == points.end() ? end : end + 1;
    if (last - first <= qsizetype(slices) * 4 || to <= from)
        return QList<QPointF>(first, last);
    QList<QPointF> drawn;
    drawn.reserve(slices * 4 + 2);
    const double width = (to - from) / slices;
    auto it = first;
    while (it != last) {
        const qint64 slice = qint64((it->x() - from) / width);
        auto low = it, high = it, next = it;
        for (; next != last && qint64((next->x() - from) / width) == slice; ++next) {
            if (next->y() < low->y())
                low = next;
            if (next->y() > high->y())
                high = next;
        }
        const auto lastOfSlice = next - 1;
        // In their order along the axis.
        std::array<decltype(it), 4> kept{it, low, high, lastOfSlice};
        std::sort(kept.begin(), kept.end());
        for (size_t k = 0; k < kept.size(); ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                drawn.append(*kept[k]);
        it = next;
    }
    return drawn;
}

void MaterialHistoryView::drawRange() {
    if (m_drawing)
        return;
    m_drawing = true;
    // A slice of two pixels: its first, lowest, highest and last point draw it as all do.
    const int slices = std::max(100, int(m_chart->plotArea().width()) / 2);
    m_series->replace(drawnPoints(m_points, double(m_timeAxis->min().toMSecsSinceEpoch()),
                                  double(m_timeAxis->max().toMSecsSinceEpoch()), slices));
    m_drawing = false;
}

void MaterialHistoryView::zoomToRange(const QDateTime& from, const QDateTime& to) {
    m_timeAxis->setRange(from, to);
}

void MaterialHistoryView::showChart() { m_tabs->setCurrentWidget(m_chartPage); }

void MaterialHistoryView::showRangeInFields() {
    const QScopedValueRollback showing(m_showingRange, true);
    m_fromField->setDate(m_timeAxis->min().date());
    m_toField->setDate(m_timeAxis->max().date());
}

QDateTime MaterialHistoryView::shownFrom() const { return m_timeAxis->min(); }
QDateTime MaterialHistoryView::shownTo() const { return m_timeAxis->max(); }

QString MaterialHistoryView::textAt(int row, int column) const {
    return row >= 0 && row < m_entries.size() && column >= 0 &&
                   column < MaterialHistoryModel::Columns
               ? MaterialHistoryModel::text(m_entries, row, column)
               : QString();
}

qint64 MaterialHistoryView::changeAt(int row) const {
    return row >= 0 && row < m_entries.size() ? m_entries.id(row) : 0;
}

void MaterialHistoryView::showMenu(const QPoint& pos) {
    const int row = m_table->rowAt(pos.y());
    if (row >= 0)
        m_table->selectRow(row);
    const qint64 change = changeAt(row);
    const QString action = row >= 0 && row < m_entries.size()
                               ? m_entries.text(row, MaterialHistoryEntries::Field::Action)
                               : QString();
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
