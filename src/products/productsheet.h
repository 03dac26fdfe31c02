#pragma once

#include "core/componentkind.h"
#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QListWidget;
class QWidget;
class SheetGrid;

// Module ProductSheet: what the new-product entry sheet and the product edit dialog share.
// It lays out the entry sheet, fills the material pick lists from the price list, and
// holds the entry sheet's rules (which keys a cell takes, the duplicate model search,
// the messages, the rows to store) as plain functions, so that they can be run and
// tested without a window. The pick lists keep one DbConnection for the program's life.
namespace ProductSheet {

// Sheet shape: rows 0 and 1 are the header, data rows start at row 2.
inline constexpr int HeaderRows = 2;
inline constexpr int FirstDataRow = 2;
inline constexpr int SheetColumns = 12;
inline constexpr int ModelColumn = 1;
inline constexpr int FirstKindColumn = 2;
inline constexpr int LastKindColumn = 9;
inline constexpr int ProfitColumn = 10;
inline constexpr int PriceColumn = 11;
// The pick list's height in pixels.
inline constexpr int PickListHeight = 50;

// The kind of sheet column 2..9 (Conductor .. Sheath); nothing for other columns.
std::optional<ComponentKind> KindOfColumn(int column);

// Empties the grid and builds the entry sheet: 12 columns, the two header rows with
// their merged captions, one empty data row, the column widths, the colours, the
// read-only unit price column and the running numbers of column 0.
void LayoutEntrySheet(SheetGrid* grid);

// The pick-list items of one kind: PickItemText(分类, 单价) of every material of the
// kind in the order the price list returns them, or, when the kind has none, the
// single placeholder "*" + placeholderPrice + "(" + kind + ")". Throws DbError.
QStringList PickListItems(ComponentKind kind, int placeholderPrice);

// Fills `lista` with the items of the kind and shows it directly below the grid's cell
// (row, col), left-aligned with it and as wide as it. The focus stays where it is.
// The entry sheet offers "*1(kind)" for a kind without materials, the edit dialog
// "*0(kind)". Throws DbError (the list then stays hidden).
void ShowEntryPickList(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind);
void ShowEditPickList(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind);

// The same for a window: on a database failure the list stays hidden and the error is
// shown over `owner` once the current event has been handled. placeholderPrice is 1 on
// the entry sheet and 0 in the edit dialog.
void ShowPickListOrReport(QListWidget* lista, SheetGrid* grid, int row, int col, ComponentKind kind,
                          int placeholderPrice, QWidget* owner);

// Applies a picked item to the cell (row, col) as the user's change. False when the
// cell is empty after trimming: nothing is written and the list is only to be hidden.
bool ApplyPickToCell(SheetGrid* grid, int row, int col, const QString& item);

// The key filter of the entry sheet for a key typed in a cell of (row, col): returns
// the code to pass on, 0 to discard it. The apostrophe is discarded everywhere; in
// columns 2 to 10 of a data row only "." and the digits pass (Enter is discarded too).
// The Enter rule of the first data row is the window's, checked before this one.
int EntryKeyFilter(int code, int row, int col);
// The same for the edit dialog's value column: rows 2 to 10 take only "." and digits.
int EditKeyFilter(int code, int row, int col);

// The models of the data rows, upper-cased and trimmed, indexed by data row (index 0
// is sheet row 2). Returns the sheet row of the first other row holding the model of
// sheet row `row`: first the rows above it from the top down, then the rows below;
// -1 when there is none or the model is empty.
int FindDuplicateModelRow(const QStringList& sheetModels, int row);
int FindDuplicateModelRow(const SheetGrid& grid, int row);

// "输入的型号在第" + (row - 1) + "行已经存在！": the number is the running number.
QString DuplicateInSheetMessage(int sheetRow);
QString ModelInDatabaseMessage(); // "数据库中已存在此型号规格产品！"
QString EmptyModelMessage();      // "型号规格不能为空！"
QString SaveQuestion();     // "保存当前数据后，当前表格会新建，确认保存吗？"
QString SavedMessage();     // "数据保存成功！"
QString NewSheetQuestion(); // "新建添加后，当前数据将丢失，确认是否新建！"
QString DeleteRowQuestion(int sheetRow); // "是否删除第" + (row - 1) + "行数据？"

// The products of the sheet's data rows whose model is not empty after trimming, from
// the top down: columns 1 to 11, trimmed; an empty profit rate stays empty (the store
// writes "0" for it).
QList<ProductRecord> SheetProducts(const SheetGrid& grid);

// The unit price of a row after a change of its formulas or profit rate: the text of
// UnitPriceText when at least one of the eight formulas is a term, nothing otherwise
// (the price then keeps its text).
std::optional<QString> RecomputedPrice(const std::array<QString, ComponentKindCount>& formulas,
                                       const QString& profitText);

} // namespace ProductSheet
