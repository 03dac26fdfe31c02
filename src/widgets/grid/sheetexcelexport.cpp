#include "widgets/grid/sheetexcelexport.h"

#include "widgets/cnumericlocale.h"
#include "widgets/grid/sheetgrid.h"

#include <QFile>
#include <QHash>
#include <xlsxwriter.h>

namespace {

lxw_format* formatFor(lxw_workbook* wb, QHash<int, lxw_format*>& cache, bool fixed,
                      Qt::Alignment align, bool bold, const QColor& fixedBack) {
    int h = 0;
    if (align & Qt::AlignHCenter)
        h = 1;
    else if (align & Qt::AlignRight)
        h = 2;
    const int key = (fixed ? 1 : 0) | (bold ? 2 : 0) | (h << 2);
    if (lxw_format* f = cache.value(key))
        return f;
    lxw_format* f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_align(f, h == 1 ? LXW_ALIGN_CENTER : h == 2 ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
    if (fixed) {
        format_set_bg_color(f, lxw_color_t(fixedBack.rgb() & 0xFFFFFF));
        format_set_pattern(f, LXW_PATTERN_SOLID);
    }
    if (bold || fixed)
        format_set_bold(f);
    cache.insert(key, f);
    return f;
}

} // namespace

QString SheetExcelExport::excelHeaderText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("&P"), QStringLiteral("\x01"));
    t.replace(QStringLiteral("&N"), QStringLiteral("\x02"));
    t.replace(QStringLiteral("&"), QStringLiteral("&&"));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&P"));
    t.replace(QStringLiteral("\x02"), QStringLiteral("&N"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

bool SheetExcelExport::write(const SheetGrid& grid, const QString& path, bool includeFixedRows,
                             bool includeFixedCols, QString* error) {
    const CNumericLocale cNumbers; // libxlsxwriter prints sizes with the C library's printf
    const SheetModel& model = *grid.sheetModel();
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("无法创建工作簿");
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);

    // Exported rows and columns and their places in the worksheet (-1: left out).
    const int fixedRows = std::min(model.fixedRows(), model.rowCount());
    QList<int> rowAt(model.rowCount(), -1);
    QList<int> colAt(model.columnCount(), -1);
    int nRows = 0;
    for (int r = includeFixedRows ? 0 : fixedRows; r < model.rowCount(); ++r)
        rowAt[r] = nRows++;
    int nCols = 0;
    for (int c = includeFixedCols ? 0 : model.fixedCols(); c < model.columnCount(); ++c)
        if (grid.columnWidth(c) > 0)
            colAt[c] = nCols++;

    for (int c = 0; c < model.columnCount(); ++c)
        if (colAt[c] >= 0)
            worksheet_set_column_pixels(ws, lxw_col_t(colAt[c]), lxw_col_t(colAt[c]),
                                        uint32_t(grid.columnWidth(c)), nullptr);
    worksheet_set_default_row(ws, grid.defaultRowHeight() * 0.75, LXW_FALSE);
    for (int r = 0; r < model.rowCount(); ++r)
        if (rowAt[r] >= 0 && model.rowHeight(r) > 0)
            worksheet_set_row_pixels(ws, lxw_row_t(rowAt[r]), uint32_t(model.rowHeight(r)),
                                     nullptr);

    QHash<int, lxw_format*> formats;
    const QColor fixedBack = grid.colors().fixedBack;
    auto fmt = [&](int r, int c) {
        return formatFor(wb, formats, model.isFixed(r, c), model.alignment(r, c),
                         model.isBold(r, c), fixedBack);
    };

    // Merged ranges first: the part of each range that is exported.
    QList<CellRange> merged;
    for (const CellRange& m : model.merges()) {
        int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
        for (int r = m.row1; r <= m.row2; ++r)
            if (rowAt.value(r, -1) >= 0) {
                r1 = r1 < 0 ? rowAt[r] : r1;
                r2 = rowAt[r];
            }
        for (int c = m.col1; c <= m.col2; ++c)
            if (colAt.value(c, -1) >= 0) {
                c1 = c1 < 0 ? colAt[c] : c1;
                c2 = colAt[c];
            }
        if (r1 < 0 || c1 < 0)
            continue;
        const QByteArray text = model.displayText(m.row1, m.col1).toUtf8();
        lxw_format* f = fmt(m.row1, m.col1);
        if (r1 == r2 && c1 == c2)
            worksheet_write_string(ws, lxw_row_t(r1), lxw_col_t(c1), text.constData(), f);
        else
            worksheet_merge_range(ws, lxw_row_t(r1), lxw_col_t(c1), lxw_row_t(r2), lxw_col_t(c2),
                                  text.constData(), f);
        merged.append(m);
    }

    for (int r = 0; r < model.rowCount(); ++r) {
        if (rowAt[r] < 0)
            continue;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (colAt[c] < 0 || model.mergeAt(r, c))
                continue;
            const QString text = model.displayText(r, c);
            lxw_format* f = fmt(r, c);
            if (text.isEmpty())
                worksheet_write_blank(ws, lxw_row_t(rowAt[r]), lxw_col_t(colAt[c]), f);
            else
                worksheet_write_string(ws, lxw_row_t(rowAt[r]), lxw_col_t(colAt[c]),
                                       text.toUtf8().constData(), f);
        }
    }

    // Header rows stay in view and are printed on every page.
    if (includeFixedRows && fixedRows > 0 && nRows > fixedRows) {
        worksheet_freeze_panes(ws, lxw_row_t(fixedRows), 0);
        worksheet_repeat_rows(ws, 0, lxw_row_t(fixedRows - 1));
    }

    // Page setup; a text Excel cannot hold is left out of the workbook's page setup only.
    const SheetPageSetup& ps = grid.pageSetup();
    if (ps.orientation == QPageLayout::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_set_margins(ws, ps.leftMargin / 2.54, ps.rightMargin / 2.54, ps.topMargin / 2.54,
                          ps.bottomMargin / 2.54);
    auto place = [](Qt::Alignment a) {
        if (a & Qt::AlignLeft)
            return QStringLiteral("&L");
        if (a & Qt::AlignRight)
            return QStringLiteral("&R");
        return QStringLiteral("&C");
    };
    lxw_header_footer_options hopt{ps.headerMargin / 2.54, nullptr, nullptr, nullptr};
    if (!ps.title.isEmpty()) {
        const QByteArray h = (place(ps.titleAlignment) + excelHeaderText(ps.title)).toUtf8();
        if (h.size() <= 255)
            worksheet_set_header_opt(ws, h.constData(), ps.headerMargin > 0 ? &hopt : nullptr);
    }
    lxw_header_footer_options fopt{ps.footerMargin / 2.54, nullptr, nullptr, nullptr};
    if (!ps.footer.isEmpty()) {
        const QByteArray f = (place(ps.footerAlignment) + excelHeaderText(ps.footer)).toUtf8();
        if (f.size() <= 255)
            worksheet_set_footer_opt(ws, f.constData(), ps.footerMargin > 0 ? &fopt : nullptr);
    }

    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}
