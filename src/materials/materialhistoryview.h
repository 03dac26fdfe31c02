#pragma once

#include "core/dataaccess/materialhistory.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTabWidget;
class QTableWidget;
class QValueAxis;

// MaterialHistoryView shows the history of one material: a table of its changes, newest
// first (`lstHistory`), and a line chart of its price over time (`chartHistory`, dates on
// the x axis; a drag across the chart zooms to that date range, a right click shows all
// again; the value and date of a point show as a tooltip). Its context menu undoes the
// chosen change (撤销此次调价) or exports the history; the window does the work.
class MaterialHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit MaterialHistoryView(QWidget* parent = nullptr);

    // The changes to show, newest first (MaterialHistory::historyOf).
    void setHistory(const QList<MaterialHistoryEntry>& entries);
    void clear() { setHistory({}); }

    QTableWidget* table() const { return m_table; }
    QChartView* chartView() const { return m_chartView; }
    QLineSeries* series() const { return m_series; }
    // The change of a row of the table; 0 when none.
    qint64 changeAt(int row) const;
    // Shows the chart's points between two moments only (the zoom to a date range).
    void zoomToRange(const QDateTime& from, const QDateTime& to);
    // The x axis's range shown now.
    QDateTime shownFrom() const;
    QDateTime shownTo() const;

    // The chart's points: a change's time and the material's price after it, oldest first,
    // for every change that left a price (not a delete).
    static QList<QPointF> pricePoints(const QList<MaterialHistoryEntry>& entries);

signals:
    void undoRequested(qint64 change);
    void exportRequested(bool allKinds);

private:
    void showMenu(const QPoint& pos);
    QTabWidget* m_tabs;
    QTableWidget* m_table;
    QChartView* m_chartView;
    QChart* m_chart;
    QLineSeries* m_series;
    QDateTimeAxis* m_timeAxis;
    QValueAxis* m_priceAxis;
    QList<MaterialHistoryEntry> m_entries;
};
