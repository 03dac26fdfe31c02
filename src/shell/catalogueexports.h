#pragma once

#include "core/exchange/exchangelayout.h"
#include "core/exchange/tablewriter.h"

#include <QString>

class QWidget;
struct Stores;

// The menu commands "导出产品目录…" (mnudccp) and "导出原辅材料价格表…" (mnudcjg): the whole
// catalogue or the price list into an Excel workbook or a CSV file (UTF-8 with byte-order
// mark, or GBK), in the column layout the import reads. The file name is asked through
// FileDialogService (its extension picks workbook or CSV; a CSV file's encoding is asked
// through MessageService: 是 for UTF-8, 否 for GBK); the rows are written on a thread and a
// connection of their own, in a ProgressWindow with 取消; the outcome is told.
namespace CatalogueExports {

void exportTable(QWidget* parent, Stores& stores, ExchangeLayout::Table table);
// The format a chosen file name and answer give.
ExportFormat formatOf(const QString& path, bool utf8);
QString askEncodingText(); // the question asked for a CSV file

} // namespace CatalogueExports
