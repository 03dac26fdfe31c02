#pragma once

#include "core/dataaccess/materialhistory.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QDateEdit;
class QDateTimeAxis;
class QLineSeries;
class QTabWidget;
class QTableView;
class MaterialHistoryModel;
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
    void setHistory(const MaterialHistoryEntries& entries);
    void clear() { setHistory({}); }

    QTableView* table() const { return m_table; }
    int rowCount() const { return int(m_entries.size()); }
    // The text of a cell of the table.
    QString textAt(int row, int column) const;
    QChartView* chartView() const { return m_chartView; }
    // Brings the chart's tab to the front.
    void showChart();
    QLineSeries* series() const { return m_series; }
    // The change of a row of the table; 0 when none.
    qint64 changeAt(int row) const;
    // Shows the chart's points between two moments only (the zoom to a date range; also
    // the fields `dtpFrom` and `dtpTo` above the chart, which follow every zoom).
    void zoomToRange(const QDateTime& from, const QDateTime& to);
    // The whole history again (`cmdAllDates`, or a right click on the chart).
    void showAll();
    // The x axis's range shown now.
    QDateTime shownFrom() const;
    QDateTime shownTo() const;

    // "yyyy-MM-dd HH:mm:ss" as the history writes it, read without a general date parser
    // (thousands of points); invalid for any other text.
    static QDateTime readTime(const QString& text);
    // The chart's points: a change's time and the material's price after it, oldest first,
    // for every change that left a price (not a delete).
    static QList<QPointF> pricePoints(const MaterialHistoryEntries& entries);

    // The points drawn of those between two moments: all of them when they are few, else
    // per slice of the axis the first, lowest, highest and last (the line looks the same).
    static QList<QPointF> drawnPoints(const QList<QPointF>& points, double from, double to,
                                      int slices);

signals:
    void undoRequested(qint64 change);
    void exportRequested(bool allKinds);

private:
    void showMenu(const QPoint& pos);
    QTabWidget* m_tabs;
    QTableView* m_table;
    MaterialHistoryModel* m_model;
    QChartView* m_chartView;
    QChart* m_chart;
    QLineSeries* m_series;
    QDateTimeAxis* m_timeAxis;
    QValueAxis* m_priceAxis;
    void drawRange();
    void showRangeInFields();
    QWidget* m_chartPage = nullptr;
    QDateEdit* m_fromField = nullptr;
    QDateEdit* m_toField = nullptr;
    bool m_showingRange = false;
    QDateTime m_allFrom;
    QDateTime m_allTo;
    MaterialHistoryEntries m_entries;
    QList<QPointF> m_points; // every point, oldest first
    bool m_drawing = false;
};
