#pragma once

#include <QString>
#include <QStringList>

// The two tables the catalogue is exchanged as, and their columns: the products (model,
// the eight component cells, profit rate, unit price) and the material price list (kind,
// name, price). An export writes a header row of headers() and then the rows; an import
// finds its columns by the header texts (fieldOfHeader), so a file exported is read back
// as it was, and a sheet of an office's own, with headers such as "型号" or "利润率(%)",
// is read too.
namespace ExchangeLayout {

enum class Table { Products, Materials };

// The products' fields: the model, the eight kinds in ComponentKind order, profit, price.
inline constexpr int ProductFieldCount = 11;
inline constexpr int ModelField = 0;
inline constexpr int FirstKindField = 1;
inline constexpr int ProfitField = 9;
inline constexpr int UnitPriceField = 10;

// The price list's fields.
inline constexpr int MaterialFieldCount = 3;
inline constexpr int KindField = 0;
inline constexpr int NameField = 1;
inline constexpr int PriceField = 2;

int fieldCount(Table table);
// The header row an export writes: "型号规格", "导体", ..., "护套", "利润率(%)", "单价(元)";
// "类别", "分类", "单价".
QStringList headers(Table table);
// A field's name in the import dialog and the report: "型号规格", "导体", ..., "利润率",
// "单价"; "类别", "分类", "单价".
QString fieldName(Table table, int field);
// The field a header text names, or -1: blanks, a bracketed unit ("(元)", "（%）") and a
// closing colon are ignored, Latin letters in any case; besides the export's own
// headers, the usual other names ("型号", "规格型号", "利润", "价格", "名称", "材料名称",
// "导体成本", ...).
int fieldOfHeader(Table table, const QString& header);
// A table's name as the dialog shows it: "产品", "原辅材料价格".
QString tableName(Table table);

} // namespace ExchangeLayout
