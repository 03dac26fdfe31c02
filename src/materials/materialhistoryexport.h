#pragma once

#include "core/dataaccess/materialhistory.h"

#include <QList>
#include <QString>

// MaterialHistoryExport writes changes of the price list into an .xlsx workbook: one row
// per change (time, action, kind, names and prices before and after, products repriced,
// user), prices as numbers where they read as numbers. The workbook is written beside its
// name and put in place only when complete.
namespace MaterialHistoryExport {
// True when written; otherwise `error` names the file and the reason, and an earlier
// file at path is left as it was.
bool write(const QList<MaterialHistoryEntry>& entries, const QString& title, const QString& path,
           QString* error);
} // namespace MaterialHistoryExport
