#pragma once

#include "core/componentkind.h"
#include "core/records.h"
#include "core/sheets/productsheetrules.h"

#include <QList>
#include <QString>
#include <functional>

class MaterialStore;
class ProductStore;
class QListWidget;
class QWidget;
class SheetGrid;

// Module ProductSheet: what the windows of the catalogue share on top of the sheet rules
// (core/sheets/productsheetrules.h): where the material pick lists take their materials
// from, showing a pick list under a cell, applying a pick, asking the catalogue, and
// showing what a rule refused.
namespace ProductSheet {

// The pick list's height in pixels.
inline constexpr int PickListHeight = 50;

// Where the pick lists take the materials of a kind from, in the order to offer them.
// The program's source reads the price list (类别表) of the store; a source may throw
// DbError.
using MaterialSource = std::function<QList<MaterialRecord>(ComponentKind kind)>;
// Replaces the source (an empty function gives the price list's back).
void setMaterialSource(MaterialSource source);
QList<MaterialRecord> materialsOfKind(MaterialStore& store, ComponentKind kind);

// The pick-list items of one kind from the material source (ProductTable::pickListItems).
// Throws DbError.
QStringList pickListItems(MaterialStore& store, ComponentKind kind, int placeholderPrice);

// Fills `pickList` with the items of the kind and shows it directly below the grid's cell
// (row, col), left-aligned with it and as wide as it; the focus stays where it is. On a
// database failure the list stays hidden and the error is shown over `owner` once the
// current event has been handled. placeholderPrice is 1 on the entry sheet and 0 in the
// edit dialog.
void showPickListOrReport(MaterialStore& store, QListWidget* pickList, SheetGrid* grid, int row,
                          int col, ComponentKind kind, int placeholderPrice, QWidget* owner);

// Applies a picked item to the cell (row, col) as the user's change. False when the
// cell is empty after trimming: nothing is written and the list is only to be hidden.
bool applyPickToCell(SheetGrid* grid, int row, int col, const QString& item);

// Before a save: when formula cells carry a material price that the price list no
// longer has (it changed while the sheet was open), one question lists them and offers
// the list's prices: Yes writes them in and recomputes the unit prices, No keeps the
// cells as typed. False when the price list could not be read (the error shown):
// nothing is to be stored then.
bool settleStalePrices(MaterialStore& store, QWidget* owner, const ProductSheetRules& rules,
                       SheetCells& cells);

// IsNewModel of the store as the rules ask it: a database failure is an answer too.
IsNewModelCheck catalogueCheck(ProductStore& store);

// Shows the message of a rule's outcome over `owner`: later (after the current event)
// from inside a grid handler, at once otherwise. Nothing when it has none.
void showMessage(QWidget* owner, SheetGrid* grid, const SheetMessage& message, bool later = true);

QString saveQuestion();     // "保存当前数据后，当前表格会新建，确认保存吗？"
QString savedMessage();     // "数据保存成功！"
QString newSheetQuestion(); // "新建添加后，当前数据将丢失，确认是否新建！"
QString deleteRowQuestion(int sheetRow); // "是否删除第" + (row - 1) + "行数据？"

} // namespace ProductSheet
