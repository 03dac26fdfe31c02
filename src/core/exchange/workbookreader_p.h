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

namespace WorkbookBackends {
// Each throws ExchangeError when the file cannot be read as that kind.
std::unique_ptr<WorkbookReader::Backend> openXlsx(const QString& path);
std::unique_ptr<WorkbookReader::Backend> openXls(const QString& path);
std::unique_ptr<WorkbookReader::Backend> openCsv(const QString& path, EncodingGuess& guess,
                                                 const ReadControl& control);

// The file's name as messages show it.
QString shown(const QString& path);
// Throws the cancel when it was asked for.
void checkCancel(const ReadControl& control);
} // namespace WorkbookBackends
