#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

// The file formats of an export.
enum class ExportFormat {
    Xlsx,    // an Excel workbook
    CsvUtf8, // comma-separated UTF-8 text with a byte-order mark (what Excel opens as UTF-8)
    CsvGbk,  // comma-separated GBK text (what older Chinese programs expect)
};
// "Excel 工作簿（*.xlsx）", "CSV 文本，UTF-8（*.csv）", "CSV 文本，GBK（*.csv）".
QString exportFormatFilter(ExportFormat format);

// TableWriter writes one table (a header row, then rows of texts) into a file, streaming:
// an Excel workbook through libxlsxwriter with its constant-memory option (rows go to the
// file as they come, nothing is gathered), a CSV file through a buffer. The file is
// written beside its name and put in place by commit() (AtomicFile); until then, and
// after any failure, a file of that name keeps what it held. Failures throw
// ExchangeError naming the file and saying why.
class TableWriter {
public:
    // `moneyColumn`: a column of prices written by the program's money format
    // ("1,234.50"); a workbook gets them as numbers shown so, a CSV file as the texts.
    static std::unique_ptr<TableWriter> create(ExportFormat format, const QString& path,
                                               const QString& sheetName, int moneyColumn = -1);
    virtual ~TableWriter();

    // The header row, with column widths in characters.
    virtual void writeHeader(const QStringList& headers, const QList<int>& widths) = 0;
    // One row of UTF-8 texts.
    virtual void writeRow(const QByteArrayView* cells, int count) = 0;
    void writeRow(const QStringList& cells);
    // Completes the file and puts it in place.
    virtual void commit() = 0;

protected:
    TableWriter() = default;
};
