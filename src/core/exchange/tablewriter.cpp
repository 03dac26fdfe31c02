#include "core/exchange/tablewriter.h"

#include "core/atomicfile.h"
#include "core/cnumericlocale.h"
#include "core/costformula.h"
#include "core/exchange/exchangeerror.h"
#include "core/pricechange.h"
#include "workbookreader_p.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <cerrno>
#include <vector>
#include <xlsxwriter.h>

QString exportFormatFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel 工作簿 (*.xlsx)");
    case ExportFormat::CsvUtf8:
        return QStringLiteral("CSV 文本，UTF-8 (*.csv)");
    case ExportFormat::CsvGbk:
        break;
    }
    return QStringLiteral("CSV 文本，GBK (*.csv)");
}

TableWriter::~TableWriter() = default;

void TableWriter::writeRow(const QStringList& cells) {
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(cells.size()));
    for (const QString& c : cells)
        utf8.push_back(c.toUtf8());
    std::vector<QByteArrayView> views(utf8.begin(), utf8.end());
    writeRow(views.data(), int(views.size()));
}

namespace {

[[noreturn]] void fail(AtomicFile& file, const QString& reason) {
    file.fail(reason);
    throw ExchangeError(file.errorString());
}

// A money text the program wrote ("1,234.50", "-3.00") as its value; nothing for any
// other text, which the workbook keeps as text.
std::optional<double> moneyValue(QByteArrayView utf8) {
    if (utf8.isEmpty() || utf8.size() > 24)
        return std::nullopt;
    const QString text = QString::fromLatin1(utf8.data(), utf8.size());
    const auto value = PriceChange::readStoredNumber(text);
    if (!value || FormatMoney(*value) != text)
        return std::nullopt;
    return value;
}

class XlsxWriter : public TableWriter {
public:
    XlsxWriter(const QString& path, const QString& sheetName, int moneyColumn)
        : m_file(path), m_moneyColumn(moneyColumn) {
        if (!m_file.open())
            throw ExchangeError(m_file.errorString());
        m_file.device()->close(); // libxlsxwriter writes the temporary file by its name
        const QByteArray name = QFile::encodeName(m_file.temporaryPath());
        const QByteArray folder = QFile::encodeName(QFileInfo(m_file.temporaryPath()).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(folder.constData());
        m_workbook = workbook_new_opt(name.constData(), &options);
        if (!m_workbook)
            fail(m_file, QStringLiteral("无法创建工作簿。"));
        const QByteArray sheet = sheetName.left(31).toUtf8();
        m_sheet = workbook_add_worksheet(m_workbook, sheet.constData());
        m_header = workbook_add_format(m_workbook);
        format_set_bold(m_header);
        format_set_bg_color(m_header, 0xDDEBF7);
        format_set_border(m_header, LXW_BORDER_THIN);
        m_money = workbook_add_format(m_workbook);
        format_set_num_format(m_money, "#,##0.00");
    }
    ~XlsxWriter() override {
        if (m_workbook) {
            // Not committed: the workbook is let go without writing it out.
            lxw_workbook_free(m_workbook);
        }
    }

    void writeHeader(const QStringList& headers, const QList<int>& widths) override {
        for (int c = 0; c < widths.size(); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        for (int c = 0; c < headers.size(); ++c) {
            const QByteArray text = headers[c].toUtf8();
            worksheet_write_string(m_sheet, 0, lxw_col_t(c), text.constData(), m_header);
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
        m_row = 1;
        m_lastFilled = 0;
    }

    void writeRow(const QByteArrayView* cells, int count) override {
        for (int c = 0; c < count; ++c) {
            const QByteArrayView cell = cells[c];
            if (cell.isEmpty())
                continue;
            lxw_error rc;
            if (c == m_moneyColumn) {
                if (const auto value = moneyValue(cell)) {
                    rc = worksheet_write_number(m_sheet, m_row, lxw_col_t(c), *value, m_money);
                    check(rc);
                    m_lastFilled = m_row;
                    continue;
                }
            }
            m_text.assign(cell.data(), size_t(cell.size()));
            rc = worksheet_write_string(m_sheet, m_row, lxw_col_t(c), m_text.c_str(), nullptr);
            check(rc);
            m_lastFilled = m_row;
        }
        ++m_row;
    }

    void commit() override {
        lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
        errno = 0;
        const lxw_error rc = workbook_close(workbook);
        if (rc != LXW_NO_ERROR)
            fail(m_file, AtomicFile::reasonOf(errno, QString::fromUtf8(lxw_strerror(rc))));
        // libxlsxwriter keeps the rows in a temporary file until it packs the workbook and
        // does not tell when that file could not be written whole (a full disk): the
        // workbook is read back to its last row before it takes the file's place.
        if (WorkbookBackends::lastRowWritten(m_file.temporaryPath()) != qint64(m_lastFilled) + 1)
            fail(m_file, QStringLiteral("工作簿没有完整写出（磁盘空间可能不足）。"));
        if (!m_file.commit())
            throw ExchangeError(m_file.errorString());
    }

private:
    void check(lxw_error rc) {
        if (rc == LXW_NO_ERROR)
            return;
        if (rc == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            fail(m_file, QStringLiteral("行数超过了 Excel 工作表的上限（1,048,576 行）。"));
        fail(m_file, AtomicFile::reasonOf(errno, QString::fromUtf8(lxw_strerror(rc))));
    }

    // libxlsxwriter prints numbers and sizes with the C library's printf: the "C" number
    // format for as long as the workbook is written (a thread's setting: the writer is
    // made, used and dropped on one thread).
    CNumericLocale m_cNumbers;
    AtomicFile m_file;
    int m_moneyColumn;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_money = nullptr;
    lxw_row_t m_row = 0;
    qint64 m_lastFilled = -1; // the last row holding a cell (0: the header)
    std::string m_text;
};

class CsvWriter : public TableWriter {
public:
    CsvWriter(const QString& path, bool gbk) : m_file(path), m_gbk(gbk) {
        if (!m_file.open())
            throw ExchangeError(m_file.errorString());
        if (!m_gbk)
            m_buffer.append("\xEF\xBB\xBF");
    }

    void writeHeader(const QStringList& headers, const QList<int>&) override {
        TableWriter::writeRow(headers);
    }

    void writeRow(const QByteArrayView* cells, int count) override {
        ++m_row;
        for (int c = 0; c < count; ++c) {
            if (c > 0)
                m_buffer.append(',');
            append(cells[c]);
        }
        m_buffer.append("\r\n");
        if (m_buffer.size() >= (1 << 20))
            flush();
    }

    void commit() override {
        flush();
        if (!m_file.commit())
            throw ExchangeError(m_file.errorString());
    }

private:
    void append(QByteArrayView utf8) {
        bool quote = false;
        for (char ch : utf8)
            if (ch == ',' || ch == '"' || ch == '\n' || ch == '\r') {
                quote = true;
                break;
            }
        if (!utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' '))
            quote = true;
        QByteArray encoded;
        QByteArrayView bytes = utf8;
        if (m_gbk) {
            bool ascii = true;
            for (char ch : utf8)
                if (uchar(ch) >= 0x80) {
                    ascii = false;
                    break;
                }
            if (!ascii) {
                QStringEncoder encoder("GBK");
                const QString text = QString::fromUtf8(utf8);
                encoded = encoder.encode(text);
                if (encoder.hasError())
                    fail(m_file,
                         QStringLiteral("第 %1 行的“%2”含有 GBK 编码无法表示的字符。请改用 UTF-8 导出。")
                             .arg(m_row)
                             .arg(text));
                bytes = encoded;
            }
        }
        if (!quote) {
            m_buffer.append(bytes.data(), bytes.size());
            return;
        }
        m_buffer.append('"');
        for (char ch : bytes) {
            if (ch == '"')
                m_buffer.append('"');
            m_buffer.append(ch);
        }
        m_buffer.append('"');
    }

    void flush() {
        if (!m_buffer.isEmpty() && !m_file.write(m_buffer))
            throw ExchangeError(m_file.errorString());
        m_buffer.clear();
    }

    AtomicFile m_file;
    bool m_gbk;
    QByteArray m_buffer;
    qint64 m_row = 0;
};

} // namespace

std::unique_ptr<TableWriter> TableWriter::create(ExportFormat format, const QString& path,
                                                 const QString& sheetName, int moneyColumn) {
    if (format == ExportFormat::Xlsx)
        return std::make_unique<XlsxWriter>(path, sheetName, moneyColumn);
    return std::make_unique<CsvWriter>(path, format == ExportFormat::CsvGbk);
}
