#pragma once

#include <QStringList>

#include "core/quotationrecord.h"
#include "core/sheets/sheetrules.h"

#include <QList>
#include <QString>
#include <functional>

// The quick quotation sheet ("ksbj"), without its window: row 0 the header, rows 1 to 32
// one quotation line each, row 33 the total. Column 0 is hidden, the model spans
// columns 2 and 3.
namespace QuoteSheet {

inline constexpr int Rows = 34;
inline constexpr int Columns = 10;
inline constexpr int LineCount = 32;
inline constexpr int FirstLine = 1;
inline constexpr int LastLine = 32;
inline constexpr int TotalRow = 33;

inline constexpr int LineNoColumn = 1;
inline constexpr int ModelColumn = 2; // merged with column 3
inline constexpr int QuantityColumn = 4;
inline constexpr int MaterialPriceColumn = 5;
inline constexpr int ProfitColumn = 6;
inline constexpr int FactoryPriceColumn = 7;
inline constexpr int LineTotalColumn = 8;
inline constexpr int RemarksColumn = 9;

inline constexpr int FixedRowHeight = 28; // the header row and the total row

// InitQuoteSheet as a layout: the header texts, column widths 0, 30, 60, 60, 65, 110,
// 60, 110, 140 and 100, the model merged over columns 2 and 3 in every row but the
// total, the total merged over columns 1 to 9 in bold with "合计金额：0.00元", line
// numbers "1".."lines", columns 1, 5, 7 and 8 locked, columns 4 and 6 taking numbers
// only. `lines` is 32 on screen; a printout lays out only the lines it carries.
SheetLayout sheetLayout(int lines = LineCount);

// The item rows of a sheet of `lines` lines: 1..lines; the total row is lines + 1.
inline int totalRowOf(int lines) { return lines + 1; }

// The number a cell shows: "￥" and the digit-grouping commas ignored, blanks around
// it allowed. An empty cell, or one that is not a number, reads as 0.
double cellNumber(const QString& text);
// "￥" + FormatMoney(amount).
QString moneyText(double amount);
// "合计金额：" + FormatMoney(total) + "元".
QString totalLabel(double total);

// A line has a model when its model cell is not empty after trimming.
bool hasModel(const SheetCells& cells, int row);
// True when at least one line of rows 1..32 has a model.
bool anyModel(const SheetCells& cells);
// The item rows that have a model, from the top down.
QList<int> linesWithModel(const SheetCells& cells);

// The lines with a model, from the top down, as the archive keeps them (the stored model
// left empty for the archive to fill in).
QList<QuotationLine> sheetLines(const SheetCells& cells);
// The sum of the line totals as shown, the figure of the total row.
double sheetTotal(const SheetCells& cells);
// A new sheet holding `lines` from the top (at most 32), the total recomputed.
void fillSheet(SheetCells& cells, const QList<QuotationLine>& lines);

QString unknownModelMessage();    // "数据库中没有此规格型号的数据存在，如需请先添加！"
QString modelWithoutPriceMessage(); // the product exists but has no unit price
QString quantityMissingMessage(); // "请输入需求数量！"
QString quantityNotANumberMessage(); // "需求数量只能填写数字（不带正负号）！"

// Why the quantity of a line with a model can't be taken, as the message to show, or an
// empty text when it can: it must be a plain number without sign, unit or digit grouping
// after trimming ("12", "0.5", ".5", "12."; "0" is taken), in ASCII digits (not "１２"),
// and at most FieldLength::Quantity characters long. Empty is quantityMissingMessage.
QString quantityProblem(const QString& text);

// A line total at or above this many yuan is refused: the 32 lines' sum then still shows
// to the cent (FormatMoney keeps 15 significant digits).
inline constexpr double LineTotalLimit = 1e11;
QString lineTotalTooLargeMessage(); // the line total reaches LineTotalLimit

// The first cell of the sheet's lines with a model whose text can't be put out (printed,
// exported or stored): a quantity quantityProblem refuses, a profit rate that is not a
// plain number or has more than three digits before its point, or a line total at or
// above LineTotalLimit (reported on the quantity). row -1 when every line is fit.
struct UnfitCell {
    int row = -1;
    int col = -1;
    QString message;
};
UnfitCell firstUnfitCell(const SheetCells& cells);
QString newSheetQuestion();       // "是否新建当前报价单？"
QString exportedMessage();        // "当前报价表数据成功导出！"

} // namespace QuoteSheet

// The catalogue's answer to "what does this model cost per kilometre?".
struct PriceAnswer {
    enum Kind { Found, Unknown, NoPrice, Failed } kind = Unknown;
    QString price; // the stored unit price text, when Found
    QString error; // why, when Failed
};
// Asks the catalogue (ProductStore::LookupPrice in the program, a table in tests).
using LookupPriceCheck = std::function<PriceAnswer(const QString& model)>;

// The rules of the quotation sheet: a model must be in the catalogue and brings its
// price along, a line with a model needs a quantity, an empty profit rate becomes "0"
// and a rate keeps to three digits before the point; every user's change recomputes
// its line (RecalcLine) and the grand total.
class QuoteSheetRules : public SheetRules {
public:
    explicit QuoteSheetRules(LookupPriceCheck lookupPrice = {});

    // The apostrophe nowhere; only "0".."9" and "." in the quantity and profit-rate
    // columns of rows 1..32. Enter is the window's (see EnterColumn).
    int filterKey(const SheetCells& cells, int code, int row, int col) const override;
    // Leaving a model cell looks the model up (untrimmed) and writes its price into
    // column 5, recomputing the line when the price changed; an unknown model, or one
    // without price, keeps the cursor. A line with a model needs a quantity that
    // quantityProblem takes and that keeps the line total below LineTotalLimit; its
    // profit rate is checked (an empty one becomes "0").
    LeaveOutcome leaveCell(SheetCells& cells, int row, int col) const override;
    // RecalcLine for a change in rows 1..32; without a model the line is emptied and
    // the cursor goes to its model cell.
    ChangeOutcome cellChanged(SheetCells& cells, int row, int col) const override;

    // RecalcLine: the ex-factory price (column 7) from the material price and the
    // profit rate, the line total (column 8) from the quantity and the ex-factory price
    // as shown, then the grand total. Without a model, columns 2..9 are emptied.
    static void RecalcLine(SheetCells& cells, int row);
    // Sums column 8 of rows 1..32 as shown, writes the total label into row 33 and
    // returns the total.
    static double recalcTotal(SheetCells& cells);
    // A new sheet: columns 2..9 of rows 1..32 emptied, "合计金额：0.00元" in row 33.
    static void clearSheet(SheetCells& cells);
    // Where Enter leaves the cursor in row `row` once the sheet moved it to column
    // `col`: on from the cells the user can't edit (5 to 6 when the quantity is there,
    // then 7 to 9 when the profit rate is there, then 1 to 2). Other rows keep col.
    static int enterColumn(const SheetCells& cells, int row, int col);

    // What asking the catalogue again for every line gave.
    struct PriceChangeLine {
        int row = 0;
        QString model;
        QString oldPrice;
        QString newPrice;
    };
    struct Repricing {
        int changed = 0;       // lines whose price changed (and were recomputed)
        QList<PriceChangeLine> changes; // those lines, with the price before and now
        QStringList missing;   // models no longer in the catalogue, or without a price
        QString error;         // why the catalogue could not be asked; then nothing changed
    };
    // Asks the catalogue again for the price of every line with a model and writes the
    // prices that changed, recomputing those lines and the total. A model no longer in
    // the catalogue (or without a price) keeps its line as it is and is named.
    Repricing repriceLines(SheetCells& cells) const;

private:
    LookupPriceCheck m_lookupPrice;
};
