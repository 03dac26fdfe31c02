// The reader of Excel 97-2003 workbooks (.xls), through FreeXL.

#include "core/exchange/exchangeerror.h"
#include "workbookreader_p.h"

#include <QFile>
#include <freexl.h>

using namespace WorkbookBackends;

namespace {

class XlsBackend : public WorkbookReader::Backend {
public:
    explicit XlsBackend(QString path) : m_path(std::move(path)) {
        const QByteArray name = QFile::encodeName(m_path);
        const int rc = freexl_open(name.constData(), &m_freexl.handle);
        m_handle = m_freexl.handle;
        if (rc != FREEXL_OK)
            throw ExchangeError(
                QStringLiteral("无法读取 Excel 97-2003 工作簿“%1”（文件已损坏，或不是表格程序保存的"
                               "工作簿；FreeXL 错误 %2）。请在表格程序中打开并另存为 .xlsx，再导入。")
                    .arg(shown(m_path))
                    .arg(rc));
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED)
            throw ExchangeError(
                QStringLiteral("工作簿“%1”设有打开密码，无法读取。请在表格程序中打开它，取消密码后另存为"
                               " .xlsx，再导入。")
                    .arg(shown(m_path)));
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned int i = 0; i < count; ++i) {
            const char* sheet = nullptr;
            if (freexl_get_worksheet_name(m_handle, (unsigned short)i, &sheet) == FREEXL_OK && sheet)
                m_sheets << QString::fromUtf8(sheet);
            else
                m_sheets << QStringLiteral("工作表%1").arg(i + 1);
        }
        if (m_sheets.isEmpty())
            throw ExchangeError(QStringLiteral("工作簿“%1”中没有工作表。").arg(shown(m_path)));
    }

    QStringList sheetNames() const override { return m_sheets; }

    SourceTable readSheet(int index, TextEncoding, const ReadControl& control) const override {
        SourceTable table(m_sheets[index]);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, (unsigned short)index) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            throw ExchangeError(
                QStringLiteral("无法读取工作簿“%1”的工作表“%2”。").arg(shown(m_path), m_sheets[index]));
        using Kind = SourceTable::CellKind;
        for (unsigned int r = 0; r < rows; ++r) {
            table.beginRow(qint64(r) + 1);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(m_handle, r, c, &value) != FREEXL_OK) {
                    table.addCell(c, Kind::Unreadable, QStringLiteral("无法读取的单元格"));
                    continue;
                }
                switch (value.type) {
                case FREEXL_CELL_INT:
                    table.addCell(c, Kind::Number, QString::number(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    table.addCell(c, Kind::Number, WorkbookReader::numberText(value.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value)
                        table.addCell(c, value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT
                                             ? Kind::Text
                                             : Kind::Number,
                                      QByteArrayView(value.value.text_value));
                    break;
                default:
                    break;
                }
            }
            table.endRow();
            if ((r & 0x3FF) == 0x3FF) {
                checkCancel(control);
                if (control.progress)
                    control.progress(r, rows);
            }
        }
        if (control.progress)
            control.progress(rows, rows);
        return table;
    }

private:
    // FreeXL's handle, closed also when opening failed halfway.
    struct Handle {
        const void* handle = nullptr;
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() {
            if (handle)
                freexl_close(handle);
        }
    };
    QString m_path;
    Handle m_freexl;
    const void* m_handle = nullptr;
    QStringList m_sheets;
};

} // namespace

namespace WorkbookBackends {

std::unique_ptr<WorkbookReader::Backend> openXls(const QString& path) {
    return std::make_unique<XlsBackend>(path);
}

} // namespace WorkbookBackends
