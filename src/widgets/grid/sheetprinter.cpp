#include "widgets/grid/sheetprinter.h"

#include "widgets/grid/sheetdelegate.h"
#include "widgets/grid/sheetgrid.h"

#include "core/atomicfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

QFont SheetTitleBlock::defaultFont() {
    QFont f;
    f.setFamilies({QStringLiteral("NSimSun"), QStringLiteral("新宋体"),
                   QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("AR PL UMing CN")});
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(10);
    return f;
}

namespace {

constexpr double kLogicalDpi = 96.0;

double cmToPx(double cm) {
    return cm / 2.54 * kLogicalDpi;
}

// A font whose size is given in logical pixels, so that it scales with the painter.
QFont pixelFont(const QFont& font, double scale = 1.0) {
    QFont f = SheetPrinter::withFallbacks(font);
    double px = f.pointSizeF() > 0 ? f.pointSizeF() * kLogicalDpi / 72.0 : f.pixelSize();
    if (px <= 0)
        px = 12;
    f.setPixelSize(std::max(1, qRound(px * scale)));
    return f;
}

QStringList splitLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

double textHeight(const QString& text, const QFont& font) {
    if (text.isEmpty())
        return 0;
    return splitLines(text).size() * QFontMetricsF(font).lineSpacing();
}

void drawLines(QPainter& p, const QString& text, const QFont& font, Qt::Alignment align,
               double left, double right, double top, double spacing = 1.0) {
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double step = fm.lineSpacing() * spacing;
    double y = top;
    for (const QString& line : splitLines(text)) {
        const QRectF r(left, y, right - left, step);
        p.drawText(r, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += step;
    }
}

// Tabbed text: the fields of every line at their stops (see SheetTabStop).
class TabbedText {
public:
    TabbedText(const QString& text, const QFont& font, const QList<SheetTabStop>& stops,
               double width)
        : m_font(font), m_metrics(font), m_stops(stops), m_width(width) {
        const int n = std::max<int>(1, int(stops.size()));
        for (const QString& line : splitLines(text)) {
            QStringList fields = line.split(QLatin1Char('\t'));
            while (fields.size() > n) // more fields than stops: the last stop takes them
                fields[n - 1] += QLatin1Char(' ') + fields.takeAt(n);
            m_lines << fields;
        }
        if (m_stops.isEmpty())
            m_stops << SheetTabStop{0, SheetTabStop::Text};
        layOut();
        // Rather than shorten a text, the whole text gets smaller type, down to four
        // fifths of its size.
        const int full = m_font.pixelSize();
        for (int px = full - 1; full > 0 && px >= full * 4 / 5 && shortensText(); --px) {
            m_font.setPixelSize(px);
            m_metrics = QFontMetricsF(m_font);
            layOut();
        }
    }

    // Draws the lines from top on, each lineHeight high; rules with pen.
    void draw(QPainter& p, double left, double top, double lineHeight, const QPen& rule) const {
        p.setFont(m_font);
        const double baseline = (lineHeight - m_metrics.height()) / 2 + m_metrics.ascent();
        double y = top;
        for (const QStringList& fields : m_lines) {
            if (isRule(fields)) {
                const QPen pen = p.pen();
                p.setPen(rule);
                p.drawLine(QPointF(left, y + lineHeight / 2), QPointF(left + m_width, y + lineHeight / 2));
                p.setPen(pen);
            } else {
                for (int i = 0; i < fields.size(); ++i)
                    drawField(p, i, fields.at(i), left, y + baseline);
            }
            y += lineHeight;
        }
    }

    // Where field i starts, from the left edge of the sheet.
    double x(int i) const { return m_positions.value(i); }

private:
    static bool isRule(const QStringList& fields) {
        const QString t = fields.join(QString()).trimmed();
        return !t.isEmpty() && t.count(QLatin1Char('-')) == t.size();
    }
    static QString withoutBlanks(QString text) {
        text.remove(QLatin1Char(' '));
        text.remove(QChar(0x3000));
        return text;
    }
    double em() const { return m_metrics.horizontalAdvance(QChar(0x4E00)); }
    double gapAfter(int i) const {
        return m_stops.at(i).kind == SheetTabStop::Label ? 0.25 * em() : 1.5 * em();
    }
    double fixedAt(int i) const { return m_stops.at(i).at >= 0 ? m_stops.at(i).at * m_width : -1; }

    void layOut() {
        const int n = int(m_stops.size());
        m_widths.fill(0, n);
        for (const QStringList& fields : m_lines) {
            if (isRule(fields))
                continue;
            for (int i = 0; i < fields.size(); ++i) {
                const SheetTabStop::Kind kind = m_stops.at(i).kind;
                const QString t = kind == SheetTabStop::Label ? withoutBlanks(fields.at(i)) : fields.at(i);
                m_widths[i] = std::max(m_widths[i], m_metrics.horizontalAdvance(t));
            }
        }
        // From the left: each stop at its place, never over the field before it.
        m_positions.fill(0, n);
        int previous = -1; // the last field that takes room
        for (int i = 0; i < n; ++i) {
            const double place = std::max(0.0, fixedAt(i));
            if (m_stops.at(i).kind == SheetTabStop::Centred) {
                m_positions[i] = fixedAt(i) >= 0 ? place : m_width / 2;
                continue;
            }
            m_positions[i] = previous < 0 ? place
                                  : std::max(place, m_positions[previous] + m_widths[previous] + gapAfter(previous));
            previous = i;
        }
        // Running past the sheet: a stop pushed beyond its place gives way (the text before
        // it is shortened), and the fields after it move with it.
        if (previous >= 0) {
            double over = m_positions[previous] + m_widths[previous] - m_width;
            for (int k = previous; k > 0 && over > 0; --k) {
                if (m_stops.at(k).kind == SheetTabStop::Centred || fixedAt(k) < 0)
                    continue;
                const double give = std::min(over, m_positions[k] - fixedAt(k));
                if (give <= 0)
                    continue;
                for (int j = k; j < n; ++j)
                    if (m_stops.at(j).kind != SheetTabStop::Centred)
                        m_positions[j] -= give;
                over -= give;
            }
        }
    }

    bool shortensText() const {
        for (const QStringList& fields : m_lines)
            for (int i = 0; i < fields.size() && !isRule(fields); ++i)
                if (m_stops.at(i).kind == SheetTabStop::Text &&
                    m_metrics.horizontalAdvance(fields.at(i)) > room(i) + 0.01)
                    return true;
        return false;
    }

    // The room of field i: up to the next field that takes room, or the sheet's edge.
    double room(int i) const {
        for (int j = i + 1; j < m_stops.size(); ++j)
            if (m_stops.at(j).kind != SheetTabStop::Centred)
                return m_positions[j] - gapAfter(i) - m_positions[i];
        return m_width - m_positions[i];
    }

    void drawField(QPainter& p, int i, const QString& text, double left, double baseline) const {
        switch (m_stops.at(i).kind) {
        case SheetTabStop::Centred:
            p.drawText(QPointF(left + m_positions[i] - m_metrics.horizontalAdvance(text) / 2, baseline), text);
            break;
        case SheetTabStop::Label: {
            // The colon keeps its place at the end; the characters before it spread.
            QString t = withoutBlanks(text);
            QString colon;
            if (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':')))
                colon = t.right(1);
            t.chop(colon.size());
            const double colonX = left + m_positions[i] + m_widths[i] - m_metrics.horizontalAdvance(colon);
            const double natural = m_metrics.horizontalAdvance(t);
            const double room = colonX - (left + m_positions[i]);
            const double spread = t.size() > 1 ? (room - natural) / (t.size() - 1) : 0;
            double x = left + m_positions[i];
            for (const QChar ch : std::as_const(t)) {
                p.drawText(QPointF(x, baseline), QString(ch));
                x += m_metrics.horizontalAdvance(ch) + spread;
            }
            if (!colon.isEmpty())
                p.drawText(QPointF(colonX, baseline), colon);
            break;
        }
        case SheetTabStop::Text:
            p.drawText(QPointF(left + m_positions[i], baseline),
                       m_metrics.elidedText(text, Qt::ElideRight, std::max(0.0, room(i))));
            break;
        }
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    QList<SheetTabStop> m_stops;
    double m_width;
    QList<QStringList> m_lines;
    QList<double> m_widths; // the widest field of each stop
    QList<double> m_positions;
};

} // namespace

QFont SheetPrinter::withFallbacks(const QFont& font) {
    QFont f = font;
    QStringList families = f.families();
    if (families.isEmpty())
        families << f.family();
    QStringList all = families;
    for (const QString& fam : families) {
        if (fam.contains(QStringLiteral("楷")) ||
            fam.contains(QStringLiteral("Kai"), Qt::CaseInsensitive))
            all << QStringLiteral("AR PL UKai CN");
        else if (fam.contains(QStringLiteral("宋")) ||
                 fam.contains(QStringLiteral("Sun"), Qt::CaseInsensitive))
            all << QStringLiteral("AR PL UMing CN");
    }
    all << QStringLiteral("WenQuanYi Micro Hei");
    all.removeDuplicates();
    f.setFamilies(all);
    return f;
}

QString SheetPrinter::expandPageFields(QString text, int page, int pageCount) {
    text.replace(QStringLiteral("&P"), QString::number(page));
    text.replace(QStringLiteral("&N"), QString::number(pageCount));
    return text;
}

QList<int> SheetPrinter::paginate(const QList<double>& heights, const QList<bool>& keepWithPrevious,
                                  double firstPage, double otherPages) {
    QList<int> starts{0};
    double room = firstPage;
    double used = 0;
    int i = 0;
    const int n = int(heights.size());
    while (i < n) {
        // The rows that must go together: i and every following row kept with it.
        int end = i + 1;
        double block = heights.at(i);
        while (end < n && keepWithPrevious.value(end)) {
            block += heights.at(end);
            ++end;
        }
        if (used > 0 && used + block > room) {
            starts.append(i);
            room = otherPages;
            used = 0;
        }
        used += block; // a block taller than a page still gets a page of its own
        i = end;
    }
    return starts;
}

bool SheetPrinter::writePdf(const SheetGrid& grid, const QString& path, QString* error) {
    // The pages are made in memory and written beside the file's name, so that a file
    // that could not be written whole never replaces an earlier one.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(1200);
        writer.setCreator(QCoreApplication::applicationName());
        QPageLayout layout(QPageSize(QPageSize::A4), grid.pageSetup().orientation, QMarginsF());
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        if (render(grid, &writer) == 0) {
            if (error)
                *error = AtomicFile::writeFailure(path, QStringLiteral("无法生成页面。"));
            return false;
        }
    }
    return AtomicFile::writeFile(path, pdf.data(), error);
}

int SheetPrinter::render(const SheetGrid& grid, QPagedPaintDevice* device) {
    const SheetPageSetup& ps = grid.pageSetup();
    const SheetModel& model = *grid.sheetModel();
    if (auto* printer = dynamic_cast<QPrinter*>(device))
        printer->setFullPage(true);

    QPainter p;
    if (!p.begin(device))
        return 0;
    const double k = device->logicalDpiX() / kLogicalDpi;
    const QRectF paper = device->pageLayout().fullRectPixels(device->logicalDpiX());
    const double pageW = paper.width() / k;
    const double pageH = paper.height() / k;
    p.scale(k, k);

    const double left = cmToPx(ps.leftMargin);
    const double right = pageW - cmToPx(ps.rightMargin);
    const double gap = 6;

    const QFont titleFont = pixelFont(ps.titleFont);
    const QFont footerFont = pixelFont(ps.footerFont);
    // Sizes with a two-digit page count; the texts themselves are expanded per page.
    const double titleH = textHeight(ps.title, titleFont);
    const double footerH = textHeight(ps.footer, footerFont);
    auto blockHeight = [](const SheetTitleBlock& b) {
        return textHeight(b.text, pixelFont(b.font)) * b.lineSpacing;
    };
    auto blocksHeight = [&](bool firstPage) {
        double h = 0;
        for (const SheetTitleBlock& b : ps.titleBlocks)
            if (firstPage || b.everyPage)
                h += blockHeight(b) + gap;
        return h;
    };
    const double headerTop = cmToPx(ps.headerMargin);
    auto bodyTop = [&](bool firstPage) {
        double top = headerTop + (titleH > 0 ? titleH + gap : 0) + blocksHeight(firstPage);
        return std::max(cmToPx(ps.topMargin), top);
    };
    const double footerTop = pageH - cmToPx(ps.footerMargin) - footerH;
    const double bodyBottom =
        std::min(pageH - cmToPx(ps.bottomMargin), footerH > 0 ? footerTop - gap : pageH);

    // Columns as shown, the stretching last one filling the page.
    QList<int> cols;
    QList<double> widths;
    for (int c = 0; c < model.columnCount(); ++c) {
        const int w = grid.columnWidth(c);
        if (w > 0) {
            cols << c;
            widths << w;
        }
    }
    double tableW = 0;
    for (double w : widths)
        tableW += w;
    const double availW = std::max(10.0, right - left);
    double scale = 1.0;
    if (tableW > availW) {
        scale = availW / tableW;
    } else if (grid.stretchLastColumn() && !widths.isEmpty()) {
        widths.last() += availW - tableW;
    }
    for (double& w : widths)
        w *= scale;
    QList<double> colX;
    double x = left;
    for (double w : widths) {
        colX << x;
        x += w;
    }
    const double tableRight = x;

    const int fixedRows = std::min(model.fixedRows(), model.rowCount());
    const QFont cellFont = pixelFont(grid.font(), scale);
    // The printed width of the cell (r, cols[i]): its merged range's when it starts one.
    auto cellWidth = [&](int r, int i) {
        const CellRange* m = model.mergeAt(r, cols.at(i));
        const int lastCol = m ? m->col2 : cols.at(i);
        double w = 0;
        for (int j = i; j < cols.size() && cols.at(j) <= lastCol; ++j)
            w += widths.at(j);
        return qRound(colX.at(i) + w) - qRound(colX.at(i));
    };
    // Whether the cell's text wraps: a wrapped column's cell that is not inside a range
    // started elsewhere nor spread over several rows.
    auto wraps = [&](int r, int c) {
        if (r < fixedRows || !ps.wrappedColumns.contains(c))
            return false;
        const CellRange* m = model.mergeAt(r, c);
        return !m || (m->col1 == c && m->row1 == m->row2 && m->row1 == r);
    };
    // The rows as high as the screen shows them, a row whose wrapped text needs more
    // higher.
    QList<double> rowHeights;
    for (int r = 0; r < model.rowCount(); ++r) {
        double h = grid.rowHeight(r) * scale;
        for (int i = 0; i < cols.size(); ++i) {
            const int c = cols.at(i);
            if (!wraps(r, c))
                continue;
            const QString text = model.displayText(r, c);
            if (text.isEmpty())
                continue;
            QFont f = cellFont;
            if (model.isBold(r, c))
                f.setBold(true);
            h = std::max(h, double(SheetDelegate::wrappedCellHeight(text, f, cellWidth(r, i))));
        }
        rowHeights << h;
    }
    auto rowH = [&](int r) { return rowHeights.at(r); };
    double headerRowsH = 0;
    for (int r = 0; r < fixedRows; ++r)
        headerRowsH += rowH(r);

    QList<double> heights;
    QList<bool> keep;
    for (int r = fixedRows; r < model.rowCount(); ++r) {
        heights << rowH(r);
        bool inside = false;
        for (const CellRange& m : model.merges())
            if (m.row1 < r && m.row2 >= r)
                inside = true;
        keep << inside;
    }
    const double firstRoom = bodyBottom - bodyTop(true) - headerRowsH;
    const double otherRoom = bodyBottom - bodyTop(false) - headerRowsH;
    QList<int> starts = paginate(heights, keep, firstRoom, otherRoom);
    const int pageCount = int(starts.size());

    const SheetColors& colors = grid.colors();
    const QColor lineColor(64, 64, 64);
    const QColor textColor(Qt::black);
    const QPen rulePen(lineColor, 0.75);

    // Draws rows [from, to) starting at y; returns the y after them.
    auto drawRows = [&](int from, int to, double y) {
        const double top = y;
        QList<double> rowY;
        for (int r = from; r < to; ++r) {
            rowY << y;
            y += rowH(r);
        }
        for (int r = from; r < to; ++r) {
            for (int i = 0; i < cols.size(); ++i) {
                const int c = cols.at(i);
                double w = widths.at(i);
                double h = rowH(r);
                if (const CellRange* m = model.mergeAt(r, c)) {
                    const bool firstVisibleCol =
                        c == m->col1 || (i > 0 && cols.at(i - 1) < m->col1);
                    if (!firstVisibleCol || (r != m->row1 && r != from))
                        continue;
                    w = 0;
                    for (int j = i; j < cols.size() && cols.at(j) <= m->col2; ++j)
                        w += widths.at(j);
                    h = 0;
                    for (int rr = r; rr <= m->row2 && rr < to; ++rr)
                        h += rowH(rr);
                }
                const QRect rect(qRound(colX.at(i)), qRound(rowY.at(r - from)),
                                 qRound(colX.at(i) + w) - qRound(colX.at(i)),
                                 qRound(rowY.at(r - from) + h) - qRound(rowY.at(r - from)));
                const QColor back = model.isFixed(r, c) ? colors.fixedBack : QColor(Qt::white);
                SheetDelegate::drawCell(&p, rect, model, r, c, back, lineColor, cellFont, textColor,
                                        0.75, wraps(r, c));
            }
        }
        if (to > from) {
            p.setPen(QPen(lineColor, 0.75));
            p.drawLine(QPointF(left, top), QPointF(tableRight, top));
            p.drawLine(QPointF(left, top), QPointF(left, y));
        }
        return y;
    };

    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            device->newPage();
        const int pageNo = page + 1;
        p.setPen(textColor);
        double y = headerTop;
        if (!ps.title.isEmpty()) {
            drawLines(p, SheetPrinter::expandPageFields(ps.title, pageNo, pageCount), titleFont,
                      ps.titleAlignment, left, right, y);
            y += titleH + gap;
        }
        for (const SheetTitleBlock& b : ps.titleBlocks) {
            if (page > 0 && !b.everyPage)
                continue;
            const QFont f = pixelFont(b.font);
            const QString text = SheetPrinter::expandPageFields(b.text, pageNo, pageCount);
            if (b.tabStops.isEmpty())
                drawLines(p, text, f, b.alignment, left, right, y, b.lineSpacing);
            else
                TabbedText(text, f, b.tabStops, tableRight - left)
                    .draw(p, left, y, QFontMetricsF(f).lineSpacing() * b.lineSpacing, rulePen);
            y += blockHeight(b) + gap;
        }
        y = bodyTop(page == 0);
        y = drawRows(0, fixedRows, y);
        const int from = fixedRows + starts.at(page);
        const int to = page + 1 < pageCount ? fixedRows + starts.at(page + 1) : model.rowCount();
        drawRows(from, to, y);
        if (!ps.footer.isEmpty()) {
            p.setPen(textColor);
            const QString text = SheetPrinter::expandPageFields(ps.footer, pageNo, pageCount);
            if (ps.footerTabStops.isEmpty())
                drawLines(p, text, footerFont, ps.footerAlignment, left, right, footerTop);
            else
                TabbedText(text, footerFont, ps.footerTabStops, tableRight - left)
                    .draw(p, left, footerTop, QFontMetricsF(footerFont).lineSpacing(), rulePen);
        }
    }
    p.end();
    return pageCount;
}
