#pragma once

#include "widgets/grid/sheetmodel.h"
#include "widgets/grid/sheetpagesetup.h"

#include <QColor>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

class PackedTable;
class QPrinter;
class SheetDelegate;
class SheetSelectionModel;

// SheetGrid is the sheet control of every window that shows rows of cells: the
// new-product entry sheet, the product list, the product edit dialog and the quotation.
// It is a QTableView over a SheetModel, so keyboard, focus and screen readers work as
// in any Qt table, and a load of 100,000 rows stays fast.
//
// Numbering: rows and columns are counted from 0 and include the fixed ones. Rows
// 0 .. fixedRows()-1 are the header rows; they stay visible when the sheet scrolls (a
// second view sharing the model lies over the top of the sheet). Columns
// 0 .. fixedCols()-1 (by default column 0 only) are row-header cells: drawn like the
// header, never current and never edited. With rowNumbers on, an empty cell of column 0
// in a data row shows the running number of that row (1 for the first data row).
//
// Merged ranges show the text of their top-left cell; reading or writing any cell of a
// merged range reads or writes that text. A column of width 0 is hidden.
//
// Events. cellChanged fires after the user changed a cell's text: on every change of
// the editor's text while a cell is edited (a keystroke, a paste, or text an assistive
// tool writes into the editor), on Delete, and for setCellTextAsUser (a pick from a
// list). A cell always holds what its open editor shows.
// The program's own writes (setCellText and the other setters) never fire it, and a
// change that leaves the text as it was fires nothing. leaveCell asks before the
// current cell moves by a user's gesture (mouse, arrows, Tab, Enter, Page keys, Enter
// or Tab inside an editor, a cell selected through the accessibility interface);
// setting cancel keeps the cursor, and an open editor stays open. Moves made by setCurrentCell do not ask. A handler that refuses with a message
// shows it through showLater(), never from inside the handler.
//
// Keys. keyTyped receives the code of every character typed into the sheet, whether a
// cell is being edited or not, and 13 for Enter; the handler may change the code (for
// example upper-case it) or set it to 0 to discard the key. Input-method text goes
// through the same handler one character at a time. Editing keys (Backspace, Delete,
// arrows, Tab, Escape) are the grid's own. Enter, when not discarded, moves the cursor
// according to enterKeyBehavior from the cell that is current once the handler returns.
class SheetGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows WRITE setRows)
    Q_PROPERTY(int cols READ cols WRITE setCols)
    Q_PROPERTY(int fixedRows READ fixedRows WRITE setFixedRows)
    Q_PROPERTY(int fixedCols READ fixedCols WRITE setFixedCols)
    Q_PROPERTY(bool autoRedraw READ autoRedraw WRITE setAutoRedraw)
    Q_PROPERTY(bool stretchLastColumn READ stretchLastColumn WRITE setStretchLastColumn)
    Q_PROPERTY(bool rowNumbers READ rowNumbers WRITE setRowNumbers)
    Q_PROPERTY(bool selectRows READ selectRows WRITE setSelectRows)
    Q_PROPERTY(bool showFocusRect READ showFocusRect WRITE setShowFocusRect)
    Q_PROPERTY(int defaultRowHeight READ defaultRowHeight WRITE setDefaultRowHeight)
    Q_PROPERTY(EnterKeyBehavior enterKeyBehavior READ enterKeyBehavior WRITE setEnterKeyBehavior)
    Q_PROPERTY(QColor fixedBackColor READ fixedBackColor WRITE setFixedBackColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor cellBackColor READ cellBackColor WRITE setCellBackColor)
    Q_PROPERTY(QColor alternateBackColor READ alternateBackColor WRITE setAlternateBackColor)
    Q_PROPERTY(QColor selectionBackColor READ selectionBackColor WRITE setSelectionBackColor)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor)
    Q_PROPERTY(QColor fixedGridColor READ fixedGridColor WRITE setFixedGridColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)

public:
    enum class EnterKeyBehavior { MoveRight, MoveDown, Stay };
    Q_ENUM(EnterKeyBehavior)

    explicit SheetGrid(QWidget* parent = nullptr);
    ~SheetGrid() override;

    SheetModel* sheetModel() const { return m_model; }

    // ---- Shape -------------------------------------------------------------------
    int rows() const;
    void setRows(int rows); // all rows, fixed ones included; new rows are empty
    int cols() const;
    void setCols(int cols);
    int fixedRows() const;
    void setFixedRows(int rows);
    int fixedCols() const;
    void setFixedCols(int cols);
    int dataRowCount() const { return rows() - fixedRows(); }

    void insertRow(int before, int count = 1);
    void removeRow(int row, int count = 1);
    // Appends one row whose cells from firstCol on receive values; returns its number.
    int appendRow(const QStringList& values, int firstCol = 1);
    // Appends many rows at once, as one change of the model.
    void appendRows(const QList<QStringList>& rows, int firstCol = 1);
    // Appends every row of a query's result kept packed (RecordSet::table()): fields from
    // firstField on fill the columns from firstCol on. The fastest way to show a long list.
    void appendRows(std::shared_ptr<const PackedTable> table, int firstField, int firstCol);
    // Removes every data row, keeping the header rows.
    void clearDataRows();
    // Empties every cell and drops merges, locks, alignments, bold texts and row
    // heights; rows, columns and column widths stay.
    void clearAll();
    // Empties the sheet and builds it as the layout describes: shape, header texts,
    // merges, column widths, locks and alignments, blocks of cells, row heights and the
    // common colours. Drawing stays as it was (suspended when it was suspended). The key
    // filter and the rules stay the caller's (SheetRules).
    void applyLayout(const SheetLayout& layout);

    // ---- Cells -------------------------------------------------------------------
    QString cellText(int row, int col) const;
    // The program's write: no cellChanged.
    void setCellText(int row, int col, const QString& text);
    // A write on the user's behalf (a pick from a list): fires cellChanged when the
    // text changes. Returns true when it changed.
    bool setCellTextAsUser(int row, int col, const QString& text);
    void clearRange(int row1, int col1, int row2, int col2);

    bool isCellLocked(int row, int col) const; // fixed cells count as locked
    void setCellLocked(int row, int col, bool locked);
    void setRangeLocked(int row1, int col1, int row2, int col2, bool locked);
    void setColumnLocked(int col, bool locked); // every data row, new ones included

    void setCellAlignment(int row, int col, Qt::Alignment alignment);
    void setRangeAlignment(int row1, int col1, int row2, int col2, Qt::Alignment alignment);
    void setColumnAlignment(int col, Qt::Alignment alignment);
    Qt::Alignment cellAlignment(int row, int col) const;
    void setCellBold(int row, int col, bool bold);

    // Merges the range into one cell. Refused (false) when the range leaves the sheet,
    // is a single cell, overlaps another merge or mixes header rows and data rows.
    bool mergeCells(int row1, int col1, int row2, int col2);
    void unmergeCell(int row, int col); // drops the merge holding that cell
    void clearMerges();
    QList<CellRange> merges() const;

    // ---- Sizes (pixels) ----------------------------------------------------------
    void setColumnWidth(int col, int width); // 0 hides the column
    int columnWidth(int col) const;          // as shown (the stretched last column too)
    void setRowHeight(int row, int height);  // 0 gives the default height back
    int rowHeight(int row) const;
    int defaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int height);
    bool stretchLastColumn() const;
    void setStretchLastColumn(bool on);

    // ---- Behaviour ---------------------------------------------------------------
    bool rowNumbers() const;
    void setRowNumbers(bool on);
    bool selectRows() const { return m_selectRows; }
    void setSelectRows(bool on); // one whole row selected at a time
    bool showFocusRect() const { return m_showFocusRect; }
    void setShowFocusRect(bool on);
    EnterKeyBehavior enterKeyBehavior() const { return m_enterKey; }
    void setEnterKeyBehavior(EnterKeyBehavior behavior) { m_enterKey = behavior; }

    // Drawing suspended (false) collects every change and shows them at once when it is
    // turned back on; rows added meanwhile reach the views as one model reset.
    bool autoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool on);
    void refresh();

    // ---- Cursor ------------------------------------------------------------------
    int currentRow() const; // -1 without a current cell
    int currentCol() const;
    // Moves the cursor without asking leaveCell (clamped to the data cells).
    void setCurrentCell(int row, int col);
    // Opens the editor of the current cell when it can be edited.
    void editCurrentCell();
    bool isEditing() const;

    // Runs show after the current event has been handled; while one message waits,
    // further ones are dropped, so a refused gesture shows its message once.
    void showLater(std::function<void()> show);

    // ---- Colours -----------------------------------------------------------------
    // The colour scheme shared by every sheet of the program.
    void applyCommonScheme();
    QColor fixedBackColor() const { return m_colors.fixedBack; }
    void setFixedBackColor(const QColor& c);
    QColor backgroundColor() const { return m_colors.background; }
    void setBackgroundColor(const QColor& c);
    QColor cellBackColor() const { return m_colors.cellBack; }
    void setCellBackColor(const QColor& c);
    QColor alternateBackColor() const { return m_colors.alternateBack; }
    void setAlternateBackColor(const QColor& c);
    QColor selectionBackColor() const { return m_colors.selectionBack; }
    void setSelectionBackColor(const QColor& c);
    QColor gridColor() const { return m_colors.grid; }
    void setGridColor(const QColor& c);
    QColor fixedGridColor() const { return m_colors.fixedGrid; }
    void setFixedGridColor(const QColor& c);
    QColor borderColor() const { return m_colors.border; }
    void setBorderColor(const QColor& c);
    const SheetColors& colors() const { return m_colors; }

    // ---- Printing and export -----------------------------------------------------
    SheetPageSetup& pageSetup() { return m_pageSetup; }
    const SheetPageSetup& pageSetup() const { return m_pageSetup; }
    void setPageSetup(const SheetPageSetup& setup) { m_pageSetup = setup; }
    // Opens the print preview (modal, through PrintService); printing from it prints.
    void printPreview();
    // Prints at once on the default printer (through PrintService); false, with the
    // reason in lastError(), when there is none or it fails.
    bool printDirect();
    // Prints into a PDF file; false when the file cannot be written.
    bool printToPdf(const QString& fileName);
    // Renders the printout on a printer set up by the caller (orientation included);
    // returns the page count.
    int printTo(QPrinter* printer);
    // Writes the sheet to an Excel workbook, keeping merged ranges, column widths and
    // the page setup. An empty file name asks the user for one through
    // FileDialogService (false when cancelled, lastError() then "已取消导出").
    // includeFixedRows exports the header rows; includeFixedCols exports the fixed
    // columns (the row numbers). True only when the whole workbook was written.
    bool exportToExcel(const QString& fileName = {}, bool includeFixedRows = true,
                       bool includeFixedCols = false);
    QString lastError() const { return m_lastError; }

signals:
    // leaveCell and keyTyped pass their answer back through a reference: connect them
    // directly (the default within the user-interface thread).
    void cellChanged(int row, int col);
    void leaveCell(int row, int col, int newRow, int newCol, bool& cancel);
    void keyTyped(int& code);
    void cellClicked(int row, int col);
    void cellDoubleClicked(int row, int col);
    void cellRightClicked(int row, int col, const QPoint& globalPos);
    // Every change of the current cell, by the user or by the program.
    void currentCellChanged(int row, int col, int previousRow, int previousCol);
    void currentRowChanged(int row, int previousRow);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class SheetDelegate;
    friend class SheetSelectionModel;

    // Asked by the selection model before a user's move; true when allowed.
    bool allowMove(const QModelIndex& from, const QModelIndex& to);
    QModelIndex clampToData(const QModelIndex& index) const;
    void moveCurrentWithoutAsking(const QModelIndex& index);
    // Opens the current cell's editor again after a refused move closed it.
    void reopenEditor();
    // Enter pressed, in an editor or not.
    void handleEnter();
    // Runs the key handler over a text; returns the filtered text.
    QString filterTyped(const QString& text);
    bool isForwardingFiltered() const { return m_forwardingFiltered; }
    void editorOpened(QWidget* editor, const QModelIndex& index);
    void editorClosed(QWidget* editor);
    void layoutViews();
    void updateFrozenGeometry();
    int fixedRowsHeight() const;
    void flushLater();
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

    SheetModel* m_model = nullptr;
    SheetSelectionModel* m_selection = nullptr;
    SheetDelegate* m_delegate = nullptr;
    QTableView* m_frozen = nullptr;
    SheetDelegate* m_frozenDelegate = nullptr;

    QList<int> m_columnWidths; // as set by the program; -1 = default
    int m_defaultRowHeight = 22;
    int m_hiddenHeaderRows = 0;
    bool m_stretchLast = true;
    bool m_selectRows = false;
    bool m_showFocusRect = true;
    bool m_autoRedraw = true;
    EnterKeyBehavior m_enterKey = EnterKeyBehavior::MoveRight;
    SheetColors m_colors;
    SheetPageSetup m_pageSetup;
    QString m_lastError;

    // Cursor bookkeeping across a suspended redraw.
    int m_savedRow = -1;
    int m_savedCol = -1;

    bool m_bypassVeto = false;
    bool m_refusedGesture = false;
    bool m_forwardingFiltered = false;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    QPersistentModelIndex m_closedByFocusOut;
    // The cell whose editor closed because the focus left with the window (a message box
    // came up, another window was activated): editing it goes on when the focus returns.
    QPersistentModelIndex m_reopenWhenFocusReturns;

    bool m_flushQueued = false;
};
