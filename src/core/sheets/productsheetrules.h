#pragma once

#include "core/componentkind.h"
#include "core/records.h"
#include "core/sheets/sheetrules.h"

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
std::optional<ComponentKind> KindOfColumn(int column);

// The two header rows of the product table's columns with their merges ("序号",
// "型号规格", "每 公 里 各 原 料 成 本 消 耗(元)" over the eight kind names, "利润率(%)",
// "单价(元)"), column widths 30, 120, kindWidth (columns 2..9) and 60, the last column
// stretched and right-aligned. The entry sheet and the product list are built from it.
SheetLayout HeaderLayout(int kindWidth);
// The new-product entry sheet: one empty data row, the eight formulas and the profit
// rate take only numbers, the unit price is locked.
SheetLayout EntryLayout();
// The product list: no data rows at start, every column locked.
SheetLayout ListLayout();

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
SheetLayout Layout();
} // namespace Form

// The items of a material pick list: PickItemText(name, price) of each material in the
// order given, or, when there is none, the single placeholder "*" + placeholderPrice +
// "(" + kind + ")" (1 on the entry sheet, 0 in the edit dialog).
QStringList PickListItems(const QList<MaterialRecord>& materials, ComponentKind kind,
                          int placeholderPrice);

// The unit price after a change of the formulas or the profit rate: UnitPriceText when
// at least one of the eight formulas is a term; nothing otherwise (the price keeps its
// text).
std::optional<QString> RecomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText);

// "输入的型号在第" + (row - 1) + "行已经存在！": the number is the running number.
QString DuplicateInSheetMessage(int sheetRow);
QString EmptyModelMessage(); // "型号规格不能为空！"

} // namespace ProductTable

// The rules of the new-product entry sheet: the model comes first (a change in a row
// without model empties the row), models are upper-cased and must be new in the sheet
// and in the catalogue, the profit rate fits three digits before the point, and the unit
// price follows the formulas and the profit rate.
class ProductEntryRules : public SheetRules {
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
    static int FindDuplicateModelRow(const SheetCells& cells, int row);
    // The products of the data rows whose model is not empty after trimming, from the
    // top down, their values trimmed; an empty profit rate stays empty.
    static QList<ProductRecord> Products(const SheetCells& cells);

private:
    IsNewModelCheck m_isNewModel;
};

// The rules of the edit dialog's form: an empty model is refused and gets the loaded
// one back; a model other than the loaded one (letter case aside) must be new in the
// catalogue; the profit rate as on the entry sheet; the unit price follows.
class ProductFormRules : public SheetRules {
public:
    ProductFormRules(QString loadedModel, IsNewModelCheck isNewModel = {});

    LeaveOutcome leaveCell(SheetCells& cells, int row, int col) const override;
    ChangeOutcome cellChanged(SheetCells& cells, int row, int col) const override;

private:
    QString m_loadedModel;
    IsNewModelCheck m_isNewModel;
};
