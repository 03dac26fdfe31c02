#include "widgets/grid/sheetexcelexport.h"

#include "core/cnumericlocale.h"
#include "widgets/grid/sheetgrid.h"

#include "core/atomicfile.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <xlsxwriter.h>

namespace {

// One format per look: header or not, weight, alignment and number format.
struct FormatCache {
    lxw_workbook* workbook = nullptr;
    QColor fixedBack;
    QHash<QString, lxw_format*> formats;

    lxw_format* get(bool fixed, Qt::Alignment align, bool bold, const QString& numberFormat) {
        int h = 0;
        if (align & Qt::AlignHCenter)
            h = 1;
        else if (align & Qt::AlignRight)
            h = 2;
        const QString key = QStringLiteral("%1%2%3|").arg(int(fixed)).arg(int(bold)).arg(h) +
                            numberFormat;
        if (lxw_format* f = formats.value(key))
            return f;
        lxw_format* f = workbook_add_format(workbook);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_align(f, h == 1 ? LXW_ALIGN_CENTER : h == 2 ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
        if (fixed) {
            format_set_bg_color(f, lxw_color_t(fixedBack.rgb() & 0xFFFFFF));
            format_set_pattern(f, LXW_PATTERN_SOLID);
        }
        if (bold || fixed)
            format_set_bold(f);
        if (!numberFormat.isEmpty())
            format_set_num_format(f, numberFormat.toUtf8().constData());
        formats.insert(key, f);
        return f;
    }
};

QString quoted(const QString& text) {
    return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

std::optional<SheetExcelExport::Number> SheetExcelExport::numberOf(const QString& text) {
    QString t = text.trimmed();
    Number n;
    QString prefix, suffix;
    if (t.startsWith(QChar(0xFFE5))) { // ￥
        prefix = t.left(1);
    } else if (const qsizetype colon = t.indexOf(QChar(0xFF1A)); colon >= 0) { // ：
        prefix = t.left(colon + 1);
        static const QRegularExpression digit(QStringLiteral("[0-9]"));
        if (prefix.contains(digit))
            return std::nullopt;
    }
    if (t.endsWith(QChar(0x5143))) // 元
        suffix = t.right(1);
    t = t.mid(prefix.size(), t.size() - prefix.size() - suffix.size());
    // Digits grouped in threes or not grouped at all, no leading zero, no sign but "-":
    // anything else would not be shown again as it was.
    static const QRegularExpression shape(
        QStringLiteral("^(-?)([1-9][0-9]{0,2}(?:,[0-9]{3})+|[1-9][0-9]*|0)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(2);
    const QString decimals = m.captured(3);
    QString digits = whole + decimals;
    digits.remove(QLatin1Char(','));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 15) // more than a workbook's number holds exactly
        return std::nullopt;
    bool ok = false;
    QString plain = m.captured(1) + whole + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals);
    plain.remove(QLatin1Char(','));
    n.value = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return std::nullopt;
    QString body = whole.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (!decimals.isEmpty())
        body += QLatin1Char('.') + QString(decimals.size(), QLatin1Char('0'));
    n.format = quoted(prefix) + body + quoted(suffix);
    if (!prefix.isEmpty()) // the sign after the prefix, as shown
        n.format += QLatin1Char(';') + quoted(prefix) + QLatin1Char('-') + body + quoted(suffix);
    if (n.format == QStringLiteral("0"))
        n.format.clear(); // the workbook's general format shows whole numbers so
    return n;
}

QString SheetExcelExport::excelHeaderText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("&P"), QStringLiteral("\x01"));
    t.replace(QStringLiteral("&N"), QStringLiteral("\x02"));
    t.replace(QStringLiteral("&"), QStringLiteral("&&"));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&P"));
    t.replace(QStringLiteral("\x02"), QStringLiteral("&N"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Tab-separated fields: the leading tabs of a line go, the others become a blank.
    static const QRegularExpression leadingTabs(QStringLiteral("(^|\n)\t+"));
    t.replace(leadingTabs, QStringLiteral("\\1"));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return t;
}

bool SheetExcelExport::write(const SheetGrid& grid, const QString& path, bool includeFixedRows,
                             bool includeFixedCols, QString* error) {
    const CNumericLocale cNumbers; // libxlsxwriter prints sizes with the C library's printf
    const SheetModel& model = *grid.sheetModel();
    // The workbook is written beside the file's name and put in place when complete.
    AtomicFile out(path);
    auto failed = [&](const QString& reason) {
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

    // A column whose data cells all read as numbers (one at least) holds numbers; a
    // merged range counts in its first column. Header cells stay texts.
    QList<int> numbers(model.columnCount(), 0); // >0: numbers, -1: texts
    for (int r = fixedRows; r < model.rowCount(); ++r) {
        if (rowAt[r] < 0)
            continue;
        for (int c = 0; c < model.columnCount(); ++c) {
            const CellRange* m = model.mergeAt(r, c);
            if (m && (m->row1 != r || m->col1 != c))
                continue;
            if (model.isFixed(r, c) || numbers[c] < 0)
                continue;
            const QString text = model.displayText(r, c);
            if (!text.trimmed().isEmpty())
                numbers[c] = numberOf(text) ? 1 : -1;
        }
    }
    auto numberAt = [&](int r, int c) -> std::optional<Number> {
        if (model.isFixed(r, c) || numbers.value(c) <= 0)
            return std::nullopt;
        return numberOf(model.displayText(r, c));
    };

    FormatCache formats{wb, grid.colors().fixedBack, {}};
    auto fmt = [&](int r, int c, const std::optional<Number>& n) {
        return formats.get(model.isFixed(r, c), model.alignment(r, c), model.isBold(r, c),
                           n ? n->format : QString());
    };

    // Merged ranges first: the part of each range that is exported.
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
        const std::optional<Number> n = numberAt(m.row1, m.col1);
        const QByteArray text = model.displayText(m.row1, m.col1).toUtf8();
        lxw_format* f = fmt(m.row1, m.col1, n);
        if (r1 != r2 || c1 != c2)
            worksheet_merge_range(ws, lxw_row_t(r1), lxw_col_t(c1), lxw_row_t(r2), lxw_col_t(c2),
                                  n ? "" : text.constData(), f);
        if (n)
            worksheet_write_number(ws, lxw_row_t(r1), lxw_col_t(c1), n->value, f);
        else if (r1 == r2 && c1 == c2)
            worksheet_write_string(ws, lxw_row_t(r1), lxw_col_t(c1), text.constData(), f);
    }

    for (int r = 0; r < model.rowCount(); ++r) {
        if (rowAt[r] < 0)
            continue;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (colAt[c] < 0 || model.mergeAt(r, c))
                continue;
            const QString text = model.displayText(r, c);
            const std::optional<Number> n = numberAt(r, c);
            lxw_format* f = fmt(r, c, n);
            if (text.isEmpty())
                worksheet_write_blank(ws, lxw_row_t(rowAt[r]), lxw_col_t(colAt[c]), f);
            else if (n)
                worksheet_write_number(ws, lxw_row_t(rowAt[r]), lxw_col_t(colAt[c]), n->value, f);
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

    errno = 0;
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR)
        return failed(AtomicFile::reasonOf(errno, QString::fromUtf8(lxw_strerror(rc))));
    if (!out.commit())
        return failed({});
    return true;
}
