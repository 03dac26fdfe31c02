#include "materials/materialhistoryexport.h"

#include "core/atomicfile.h"
#include "core/pricechange.h"
#include "widgets/cnumericlocale.h"

#include <QFile>
#include <cerrno>
#include <xlsxwriter.h>

bool MaterialHistoryExport::write(const QList<MaterialHistoryEntry>& entries,
                                  const QString& title, const QString& path, QString* error) {
    const CNumericLocale cNumbers; // libxlsxwriter prints sizes with the C library's printf
    AtomicFile out(path);
    const auto failed = [&](const QString& reason) {
        if (!reason.isEmpty())
            out.fail(reason);
        if (error)
            *error = out.errorString();
        return false;
    };
    if (!out.open())
        return failed({});
    const QByteArray file = QFile::encodeName(out.temporaryPath());
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        return failed(QStringLiteral("无法创建工作簿。"));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "调价记录");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* price = workbook_add_format(wb);
    format_set_num_format(price, "#,##0.00##");
    const QByteArray heading = title.toUtf8();
    worksheet_write_string(ws, 0, 0, heading.constData(), bold);
    const QStringList headers{QStringLiteral("时间"),   QStringLiteral("操作"),
                              QStringLiteral("类别"),   QStringLiteral("原名称"),
                              QStringLiteral("新名称"), QStringLiteral("原单价"),
                              QStringLiteral("新单价"), QStringLiteral("调价产品数"),
                              QStringLiteral("用户")};
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(ws, 2, lxw_col_t(c), headers[c].toUtf8().constData(), bold);
    const auto text = [&](lxw_row_t row, lxw_col_t col, const QString& value) {
        if (!value.isEmpty())
            worksheet_write_string(ws, row, col, value.toUtf8().constData(), nullptr);
    };
    const auto number = [&](lxw_row_t row, lxw_col_t col, const QString& value) {
        if (const auto n = PriceChange::readStoredNumber(value))
            worksheet_write_number(ws, row, col, *n, price);
        else
            text(row, col, value);
    };
    lxw_row_t row = 3;
    for (const MaterialHistoryEntry& e : entries) {
        text(row, 0, e.time);
        text(row, 1, e.action);
        text(row, 2, e.kind);
        text(row, 3, e.oldName);
        text(row, 4, e.newName);
        number(row, 5, e.oldPrice);
        number(row, 6, e.newPrice);
        worksheet_write_number(ws, row, 7, double(e.products), nullptr);
        text(row, 8, e.user);
        ++row;
    }
    worksheet_set_column(ws, 0, 0, 20, nullptr);
    worksheet_set_column(ws, 1, 4, 10, nullptr);
    worksheet_set_column(ws, 5, 7, 12, nullptr);
    worksheet_set_column(ws, 8, 8, 18, nullptr);
    worksheet_freeze_panes(ws, 3, 0);
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR)
        return failed(AtomicFile::reasonOf(errno, QString::fromUtf8(lxw_strerror(rc))));
    if (!out.commit())
        return failed({});
    return true;
}
