#pragma once

#include "core/sheets/sheetlayout.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <memory>

class PackedTable;

// The colours a sheet is drawn with.
struct SheetColors {
    QColor fixedBack{231, 235, 247};
    QColor background{231, 235, 247};
    QColor cellBack{255, 255, 255};
    QColor alternateBack{239, 243, 255};
    QColor selectionBack{110, 180, 230};
    QColor grid{148, 190, 231};
    QColor fixedGrid{90, 158, 214};
    QColor border{90, 158, 214};
};

// SheetModel holds the cells of a sheet: their texts, which cells are locked, their
// alignment and weight, the row heights and the merged ranges. Rows and columns are
// numbered like the sheet, fixed ones included. Views write through setData, which is
// how the user's edits arrive and the only path that emits userEdited; the program
// writes through setText and the other setters, which never do. Between beginBatch and
// endBatch every change is collected and reaches the views as one model reset.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { FixedRole = Qt::UserRole + 1, LockedRole };

    explicit SheetModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shape.
    void setRowTotal(int rows);
    void setColumnTotal(int cols);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int cols);
    void insertSheetRows(int before, int count);
    void removeSheetRows(int row, int count);
    void appendSheetRows(const QList<QStringList>& rows, int firstCol);
    // Appends every row of a packed table: field firstField and the ones after it go to
    // the columns from firstCol on. The texts stay packed until a cell is read or written.
    void appendPackedRows(std::shared_ptr<const PackedTable> table, int firstField, int firstCol);
    void clearAll();

    // Cells. A cell inside a merged range stands for the range's top-left cell.
    bool isValidCell(int row, int col) const;
    bool isFixed(int row, int col) const { return row < m_fixedRows || col < m_fixedCols; }
    QString text(int row, int col) const;
    QString displayText(int row, int col) const;         // with the running row number
    bool setText(int row, int col, const QString& text); // true when it changed
    bool setTextAsUser(int row, int col, const QString& text);
    bool isLocked(int row, int col) const;
    void setLocked(int row, int col, bool locked);
    void setColumnLocked(int col, bool locked);
    Qt::Alignment alignment(int row, int col) const;
    void setAlignment(int row, int col, Qt::Alignment alignment);
    void setColumnAlignment(int col, Qt::Alignment alignment);
    bool isBold(int row, int col) const;
    void setBold(int row, int col, bool bold);
    int rowHeight(int row) const; // 0 = the sheet's default
    void setRowHeight(int row, int height);
    bool hasRowHeights() const { return m_rowsWithHeight > 0; }

    bool rowNumbers() const { return m_rowNumbers; }
    void setRowNumbers(bool on);

    // Merged ranges.
    bool addMerge(const CellRange& range);
    void removeMergeAt(int row, int col);
    void clearMerges();
    const QList<CellRange>& merges() const { return m_merges; }
    const CellRange* mergeAt(int row, int col) const;

    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batch; }

signals:
    // The user changed the text of a cell.
    void userEdited(int row, int col);
    // Rows, columns, merges, fixed rows or row heights changed: views re-apply them.
    void layoutNeeded();

private:
    struct CellStyle {
        Qt::Alignment alignment;
        bool locked = false;
        bool bold = false;
    };
    struct Row {
        QStringList texts;
        QList<CellStyle> styles; // empty until a cell of the row gets a style
        int height = 0;
        int source = -1;   // index into m_sources while the texts are still packed
        int sourceRow = 0; // the row of that packed table
    };
    struct PackedSource {
        std::shared_ptr<const PackedTable> table;
        int firstField = 0;
        int firstCol = 0;
    };

    CellStyle style(int row, int col) const;
    QString rowText(const Row& row, int col) const;
    // Unpacks a row's texts before the first write to it.
    QStringList& writableTexts(int row);
    void dropUnusedSources();
    CellStyle& styleRef(int row, int col);
    void cellChanged(int row, int col);
    void shiftMergesForInsert(int before, int count);
    void shiftMergesForRemove(int row, int count);

    QList<Row> m_rows;
    QList<PackedSource> m_sources;
    int m_cols = 0;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    bool m_rowNumbers = true;
    bool m_batch = false;
    int m_rowsWithHeight = 0; // rows whose height differs from the default
    QList<bool> m_columnLocked;
    QList<Qt::Alignment> m_columnAlignment;
    QList<CellRange> m_merges;
};
