#pragma once

#include "core/exchange/workbookreader.h"

// The readers of each kind of file, behind WorkbookReader.
class WorkbookReader::Backend {
public:
    virtual ~Backend() = default;
    virtual QStringList sheetNames() const = 0;
    virtual SourceTable readSheet(int index, TextEncoding encoding,
                                  const ReadControl& control) const = 0;
};

// The reader of .xlsx workbooks lives in a module of its own, loaded when first needed
// (xlsxmodule.cpp): QuaZip carries its own copy of minizip, whose functions have the
// names of the system's minizip that libxlsxwriter uses, with other arguments. Linked
// into one program, each would call the other's and the program would crash. The module
// is loaded with its own symbols first (RTLD_DEEPBIND) and adds none to the program's.
// Its one entry point, kestrovaOpenXlsx, opens a workbook (throws ExchangeError).
// kestrovaLastRow answers the number of the last row of a workbook's first sheet.
extern "C" {
using OpenXlsxFunction = WorkbookReader::Backend* (*)(const QString& path);
using LastRowFunction = qint64 (*)(const QString& path);
}
#define KESTROVA_XLSX_ENTRY "kestrovaOpenXlsx"
#define KESTROVA_XLSX_LAST_ROW "kestrovaLastRow"

namespace WorkbookBackends {
// Each throws ExchangeError when the file cannot be read as that kind.
std::unique_ptr<WorkbookReader::Backend> openXlsx(const QString& path);
// The last row number of the first sheet of a workbook as written, -1 when its sheet does
// not end as a sheet ends (see TableWriter: libxlsxwriter does not tell when its
// temporary file of rows could not be written whole, e.g. on a full disk).
qint64 lastRowWritten(const QString& path);
std::unique_ptr<WorkbookReader::Backend> openXls(const QString& path);
std::unique_ptr<WorkbookReader::Backend> openCsv(const QString& path, EncodingGuess& guess,
                                                 const ReadControl& control);

// The file's name as messages show it.
QString shown(const QString& path);
// Throws the cancel when it was asked for.
void checkCancel(const ReadControl& control);
} // namespace WorkbookBackends
