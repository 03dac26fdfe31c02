#pragma once

#include "core/componentkind.h"
#include "core/records.h"
#include "core/sheets/sheetrules.h"

#include <functional>
#include <optional>

// The sheets of the product catalogue, without their windows.
namespace ProductTable {

// The product table's sheet: rows 0 and 1 are the header, data rows start at row 2;
// column 1 the model, 2..9 the eight formulas, 10 the profit rate, 11 the unit price.
inline constexpr int HeaderRows = 2;
inline constexpr int FirstDataRow = 2;
inline constexpr int Columns = 12;
inline constexpr int ModelColumn = 1;
inline constexpr int FirstKindColumn = 2;
inline constexpr int LastKindColumn = 9;
inline constexpr int ProfitColumn = 10;
inline constexpr int PriceColumn = 11;

// The kind of sheet column 2..9 (Conductor .. Sheath); nothing for other columns.
std::optional<ComponentKind> kindOfColumn(int column);

// The two header rows of the product table's columns with their merges ("序号",
// "型号规格", "每 公 里 各 原 料 成 本 消 耗(元)" over the eight kind names, "利润率(%)",
// "单价(元)"), column widths 30, 120, kindWidth (columns 2..9) and 60, the last column
// stretched and right-aligned. The entry sheet and the product list are built from it.
SheetLayout headerLayout(int kindWidth);
// The new-product entry sheet: one empty data row, the eight formulas and the profit
// rate take only numbers, the unit price is locked.
SheetLayout entryLayout();
// The product list: no data rows at start, every column locked.
SheetLayout listLayout();

// The edit dialog's form: 12 rows, 2 columns; captions in column 0, values in column 1
// (row 1 the model, rows 2..9 the formulas, row 10 the profit rate, row 11 the unit
// price, locked); rows 2..10 take only numbers.
namespace Form {
inline constexpr int Rows = 12;
inline constexpr int ValueCol = 1;
inline constexpr int ModelRow = 1;
inline constexpr int FirstKindRow = 2;
inline constexpr int LastKindRow = 9;
inline constexpr int ProfitRow = 10;
inline constexpr int PriceRow = 11;
inline constexpr int RowHeight = 18;
SheetLayout sheetLayout();
} // namespace Form

// The items of a material pick list: PickItemText(name, price) of each material in the
// order given, or, when there is none, the single placeholder "*" + placeholderPrice +
// "(" + kind + ")" (1 on the entry sheet, 0 in the edit dialog).
QStringList pickListItems(const QList<MaterialRecord>& materials, ComponentKind kind,
                          int placeholderPrice);

// The unit price after a change of the formulas or the profit rate: an empty text when
// the profit rate is not a plain number (profitRateIsNumber: it prices nothing);
// otherwise UnitPriceText when at least one of the eight formulas is a term, nothing
// when none is (the price keeps its text).
std::optional<QString> recomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText);


// "输入的型号在第" + (row - 1) + "行已经存在！": the number is the running number.
QString duplicateInSheetMessage(int sheetRow);
QString emptyModelMessage(); // "型号规格不能为空！"

} // namespace ProductTable

// A cell naming a material whose price in the price list is no longer the cell's: the
// price list changed after the material was picked (in the material window, or on
// another seat).
struct StalePrice {
    int row = -1;
    int col = -1;
    ComponentKind kind = ComponentKind::Conductor;
    QString material;
    QString cellPrice; // as the cell writes it
    QString listPrice; // the price list's now
    friend bool operator==(const StalePrice&, const StalePrice&) = default;
};

// The price list's materials of a kind, as they are now (may throw).
using MaterialsOfKindLookup = std::function<QList<MaterialRecord>(ComponentKind kind)>;

// ListPriceCheck compares the price a formula cell carries with the price list: the
// cell's term (ParseCostTerm) names a material by its label, and the material of the
// cell's kind with that name has a price now. Prices are compared as numbers ("12" and
// "12.0" are one price).
class ListPriceCheck {
public:
    // The cell against the materials of its kind: nothing when the cell is not one
    // readable term, names no material of the list, the list's price is not a number,
    // or both prices are the same number. row and col are left to the caller.
    static std::optional<StalePrice> compare(const QString& cellText, ComponentKind kind,
                                             const QList<MaterialRecord>& materials);
    // The cell text with the list's price in place of its own, the quantity kept.
    static QString withListPrice(const QString& cellText, const StalePrice& stale);
    // The question asked before a save: one line per cell (at most ten, then how many
    // more), each "where kind“material”：表中 old 元，现价 new 元", where `where` names
    // the cell's row (may be empty).
    static QString Question(const QList<StalePrice>& stale,
                            const std::function<QString(int row)>& where);
};

// What the two sheets of the catalogue share: the check, before a save, of the prices
// their formula cells copied from the price list.
class ProductSheetRules : public SheetRules {
public:
    using SheetRules::SheetRules;

    // The formula cells (of the rows that are saved) whose material's price list price
    // is no longer the cell's, from the top down; the price list is read once per kind.
    QList<StalePrice> stalePrices(const SheetCells& cells,
                                  const MaterialsOfKindLookup& materials) const;
    // The question that offers to take the price list's prices.
    QString stalePriceQuestion(const SheetCells& cells, const QList<StalePrice>& stale) const;
    // Writes the price list's prices into those cells and recomputes the unit prices.
    void takeListPrices(SheetCells& cells, const QList<StalePrice>& stale) const;

protected:
    struct FormulaCell {
        int row;
        int col;
        ComponentKind kind;
    };
    // The non-empty formula cells of what a save stores.
    virtual QList<FormulaCell> formulaCells(const SheetCells& cells) const = 0;
    // How the question names a row ("第1行 YJV22 "), empty for a single product.
    virtual QString rowName(const SheetCells& cells, int row) const = 0;
};

// A cell the checks before a save refuse, with the message to show.
struct CellRefusal {
    int row = -1;
    int col = -1;
    SheetMessage message;
};

// The rules of the new-product entry sheet: the model comes first (a change in a row
// without model empties the row), models are upper-cased and must be new in the sheet
// and in the catalogue, the profit rate fits three digits before the point, and the unit
// price follows the formulas and the profit rate.
class ProductEntryRules : public ProductSheetRules {
public:
    explicit ProductEntryRules(IsNewModelCheck isNewModel = {});

    LeaveOutcome leaveCell(SheetCells& cells, int row, int col) const override;
    // A change of columns 2..10 of a data row: without a model the row's columns 2..11
    // are emptied and the cursor goes to its model; otherwise the price is recomputed
    // and, for a formula column, the pick list of its kind is wanted.
    ChangeOutcome cellChanged(SheetCells& cells, int row, int col) const override;

    // Enter in the first data row starts a new row on top when its model and its profit
    // rate are both filled in.
    bool startsNewRow(const SheetCells& cells, int code, int row) const;
    // The sheet row of the first other row holding the model of `row` (upper-cased and
    // trimmed): first the rows above from the top down, then the rows below; -1 when
    // there is none or the model is empty.
    static int findDuplicateModelRow(const SheetCells& cells, int row);
    // The sheet row of the first data row holding the model (upper-cased and trimmed,
    // as the sheet keeps models); -1 when none does.
    static int findModelRow(const SheetCells& cells, const QString& model);
    // The products of the data rows whose model is not empty after trimming, from the
    // top down, their values trimmed; an empty profit rate stays empty.
    static QList<ProductRecord> products(const SheetCells& cells);
    // The checks of leaving a cell that a click on "保存数据" skips (no cell is left),
    // made on every row with a model before it is stored: a model twice on the sheet,
    // a profit rate refused. The first refused cell from the top down; nothing when all
    // pass. The catalogue is not asked here: the store refuses a taken model itself.
    static std::optional<CellRefusal> refusalBeforeSave(const SheetCells& cells);

protected:
    QList<FormulaCell> formulaCells(const SheetCells& cells) const override;
    QString rowName(const SheetCells& cells, int row) const override;

private:
    IsNewModelCheck m_isNewModel;
};

// The rules of the edit dialog's form: an empty model is refused and gets the loaded
// one back; a model other than the loaded one (letter case aside) must be new in the
// catalogue; the profit rate as on the entry sheet; the unit price follows.
class ProductFormRules : public ProductSheetRules {
public:
    ProductFormRules(QString loadedModel, IsNewModelCheck isNewModel = {});

    LeaveOutcome leaveCell(SheetCells& cells, int row, int col) const override;
    ChangeOutcome cellChanged(SheetCells& cells, int row, int col) const override;

protected:
    QList<FormulaCell> formulaCells(const SheetCells& cells) const override;
    QString rowName(const SheetCells& cells, int row) const override;

private:
    QString m_loadedModel;
    IsNewModelCheck m_isNewModel;
};
