#pragma once

#include "core/sheets/sheetlayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The cells a sheet's rules read and write. The sheet control offers them for a shown
// sheet (SheetGridCells); SheetTable keeps them in memory, for the rules without a
// window. Writes through setText are the program's own: they never count as the user's
// change of a cell.
class SheetCells {
public:
    virtual ~SheetCells() = default;
    virtual int rowCount() const = 0; // all rows, fixed ones included
    virtual QString text(int row, int col) const = 0;
    virtual void setText(int row, int col, const QString& text) = 0;
};

// Cells kept in memory: rows of texts, a missing cell reading as empty.
class SheetTable : public SheetCells {
public:
    explicit SheetTable(int rows = 0) : m_rows(rows) {}
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QString text(int row, int col) const override { return m_rows.value(row).value(col); }
    void setText(int row, int col, const QString& text) override;
    // Sets the texts of a row from column firstCol on, adding rows as needed.
    void setRow(int row, const QStringList& texts, int firstCol = 0);
    QStringList row(int row) const { return m_rows.value(row); }

private:
    QList<QStringList> m_rows;
};

// A message a rule asks the window to show: always with the error icon; its title is
// `title`, or the program's own title when programTitle is set.
struct SheetMessage {
    QString text;
    QString title = QStringLiteral("错误：");
    bool programTitle = false;

    bool isEmpty() const { return text.isEmpty(); }
};

// The answer to "may the cursor leave this cell?". A refusal keeps the cursor in the
// cell and comes with its message; an allowed move can carry a message too (the
// catalogue could not be asked).
struct LeaveOutcome {
    bool allowed = true;
    SheetMessage message;
    bool lookupFailed = false; // the catalogue did not answer; message holds why

    static LeaveOutcome allow() { return {}; }
    static LeaveOutcome refuse(const SheetMessage& message) { return {false, message, false}; }
};

// What the window has to do after the rules handled a change of a cell.
struct ChangeOutcome {
    int focusRow = -1; // the cursor goes to (focusRow, focusCol) when focusRow >= 0
    int focusCol = -1;
    int pickListKind = -1; // a ComponentKind index: the pick list of that kind is wanted
};

// The catalogue's answer to "is this model new?".
struct ModelAnswer {
    enum Kind { New, Taken, Failed } kind = New;
    QString error; // why, when Failed
};
// Asks the catalogue (ProductStore::IsNewModel in the program, a table in tests).
using IsNewModelCheck = std::function<ModelAnswer(const QString& model)>;

// SheetRules holds the rules of one sheet apart from the control that shows it: its
// layout and key filter, the checks made when the cursor leaves a cell and what a
// user's change of a cell recomputes. A window applies layout() to its SheetGrid and
// wires the grid's keyTyped, leaveCell and cellChanged signals to these functions over
// the grid's cells, then shows the messages and moves the cursor as the outcomes say.
// The rules depend on the database only through functions handed to them.
//
// The quotation sheet is one more subclass of this shape: QuoteSheetRules with a layout
// of 34 rows and 10 columns (column 0 hidden, columns 2 and 3 merged in rows 0 to 32,
// columns 1 to 9 of row 33 merged and bold with "合计金额：0.00元", columns 1, 5, 7, 8
// locked in rows 1 to 32, Number keys for columns 4 and 6 in rows 1 to 32), a
// std::function for LookupPrice handed in like IsNewModelCheck, leaveCell doing the
// model lookup (writing column 5, or refusing with "失败："), the quantity check and
// profitRateOnLeaving, and cellChanged doing RecalcLine (emptying a line without model,
// the ex-factory price, the line total and the grand total in row 33). The Enter moves
// of the quotation are one more function like ProductEntryRules::startsNewRow; its
// window only wires the grid and shows the outcomes.
class SheetRules {
public:
    explicit SheetRules(SheetLayout layout) : m_layout(std::move(layout)) {}
    virtual ~SheetRules() = default;

    const SheetLayout& layout() const { return m_layout; }

    // The key filter for a character typed into (row, col): the code to pass on, 0 to
    // discard it. By default the layout's filter.
    virtual int filterKey(const SheetCells& cells, int code, int row, int col) const;
    // The checks made before the cursor leaves (row, col); they may rewrite the cell
    // (an empty profit rate becomes "0"). By default every move is allowed.
    virtual LeaveOutcome leaveCell(SheetCells& cells, int row, int col) const;
    // What the user's change of (row, col) recomputes. By default nothing.
    virtual ChangeOutcome cellChanged(SheetCells& cells, int row, int col) const;

private:
    SheetLayout m_layout;
};

namespace SheetChecks {
// The profit-rate cell when the cursor leaves it: an empty one (after trimming)
// receives "0" and is allowed; one that is not a plain number (a sign, letters: see
// profitRateIsNumber) is refused with profitRateNotANumberMessage; one with more than
// three characters before its first "." with "输入的利润率长度不得超过小数点前3位长度！".
LeaveOutcome profitRateOnLeaving(SheetCells& cells, int row, int col);
// A model the catalogue must not hold yet: Taken is refused with
// "数据库中已存在此型号规格产品！"; Failed is allowed with the reason as its message.
LeaveOutcome modelIsNew(const QString& model, const IsNewModelCheck& isNewModel);
} // namespace SheetChecks
