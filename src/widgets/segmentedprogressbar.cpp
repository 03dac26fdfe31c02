#include "widgets/segmentedprogressbar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

// Rounding slack for moving a fill back to whole steps: 0.6 * 100 is a hair
// above 60 in doubles, and must still count as 6 steps.
constexpr double kSlack = 1e-9;

int wholeSteps(double length) {
    if (!(length > 0))
        return 0;
    return int(std::floor(length / SegmentedProgressBar::kStep + kSlack)) *
           SegmentedProgressBar::kStep;
}

} // namespace

const QColor SegmentedProgressBar::kBorderColor(104, 104, 104);
const QColor SegmentedProgressBar::kInnerShadow(190, 190, 190);
const QColor SegmentedProgressBar::kInnerLight(239, 239, 239);
const QString SegmentedProgressBar::kMarkerText = QStringLiteral("操作处理中...");

SegmentedProgressBar::SegmentedProgressBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("XProgressBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    m_color = palette().color(QPalette::Highlight);
    syncBase();
    updateMask();
}

SegmentedProgressBar::~SegmentedProgressBar() = default;

// ---- properties --------------------------------------------------------------

void SegmentedProgressBar::setValue(int value) {
    if (value == m_value)
        return;
    m_value = value;
    syncBase();
    showChange();
}

void SegmentedProgressBar::setMin(int min) {
    m_min = min;
    syncBase();
}

void SegmentedProgressBar::setMax(int max) {
    m_max = max;
    syncBase();
}

void SegmentedProgressBar::setOrientation(int orientation) {
    m_orientation = orientation;
    syncBase();
}

void SegmentedProgressBar::setScrolling(int mode) {
    m_scrolling = mode;
}

void SegmentedProgressBar::setShowText(bool on) {
    m_showText = on;
    showChange();
}

void SegmentedProgressBar::setColor(const QColor& color) {
    if (color.isValid())
        m_color = color.toRgb();
}

// QProgressBar's own value, range and orientation serve assistive tools and the
// size hint only. Its setters repaint on their own; with updates switched off
// for the moment they leave the drawing to this class.
void SegmentedProgressBar::syncBase() {
    const bool wasOff = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    const int lo = qMin(m_min, m_max);
    const int hi = qMax(m_min, m_max);
    QProgressBar::setRange(lo, hi);
    QProgressBar::setValue(qBound(lo, m_value, hi));
    QProgressBar::setOrientation(m_orientation == 0 ? Qt::Horizontal : Qt::Vertical);
    setAttribute(Qt::WA_UpdatesDisabled, wasOff);
}

// ---- geometry and text ----------------------------------------------------------

double SegmentedProgressBar::fraction() const {
    const double f = (double(m_value) - m_min) / (double(m_max) - m_min);
    if (std::isnan(f) || f < 0)
        return 0;
    return f > 1 ? 1 : f;
}

QRect SegmentedProgressBar::fillRect() const {
    const int w = width();
    const int h = height();
    const double f = fraction();
    if (m_orientation == 0) {
        const int end = qBound(0, wholeSteps(f * w), w);
        return {0, 0, end, h};
    }
    const double top = (1 - f - 0.02) * h;
    const int filled = qBound(0, wholeSteps(h - top), h);
    return {0, h - filled, w, filled};
}

QRect SegmentedProgressBar::markerRect() const {
    const QRect fill = fillRect();
    const QRect bar = rect();
    if (m_orientation == 0)
        return QRect(fill.x() + fill.width(), 0, 3 * kStep, height()).intersected(bar);
    return QRect(0, fill.y() - 3 * kStep, width(), 3 * kStep).intersected(bar);
}

QString SegmentedProgressBar::text() const {
    if (m_scrolling == Marker)
        return kMarkerText;
    double percent = (double(m_value) - m_min) * 100.0 / (double(m_max) - m_min);
    if (!std::isfinite(percent))
        percent = 0;
    if (percent == 0)
        percent = 0; // no "-0"
    return QString::number(percent, 'g', 15) + QStringLiteral(" %");
}

QColor SegmentedProgressBar::tint(const QColor& color, int s) {
    const auto channel = [s](int v) { return s + (255 - s) * v / 255; };
    return {channel(color.red()), channel(color.green()), channel(color.blue())};
}

// ---- drawing ------------------------------------------------------------------

SegmentedProgressBar::DrawState SegmentedProgressBar::currentState() const {
    DrawState s;
    s.size = size();
    s.fill = fillRect();
    s.scrolling = m_scrolling;
    s.vertical = m_orientation != 0;
    s.color = m_color;
    if (m_showText) {
        s.text = text();
        s.font = font();
    }
    return s;
}

void SegmentedProgressBar::showChange() {
    if (!m_forceRender && currentState() == m_drawn && m_image.size() == size())
        return;
    if (isVisible() && updatesEnabled())
        repaint();
}

void SegmentedProgressBar::ensureImage() {
    const DrawState s = currentState();
    if (m_forceRender || m_image.isNull() || !(s == m_drawn))
        render(s);
}

const QImage& SegmentedProgressBar::image() {
    ensureImage();
    return m_image;
}

void SegmentedProgressBar::DrawProgressBar() {
    m_forceRender = true;
    if (isVisible() && updatesEnabled())
        repaint();
    else
        ensureImage();
}

void SegmentedProgressBar::pDraw(QPaintDevice* target, int xSrc, int ySrc, int w, int h,
                                 int xDst, int yDst) {
    if (!target)
        return;
    ensureImage();
    if (w <= 0)
        w = m_image.width();
    if (h <= 0)
        h = m_image.height();
    QPainter p(target);
    p.drawImage(QPoint(xDst, yDst), m_image, QRect(xSrc, ySrc, w, h));
}

void SegmentedProgressBar::render(const DrawState& s) {
    m_forceRender = false;
    m_drawn = s;
    ++m_renderCount;
    const int w = qMax(1, s.size.width());
    const int h = qMax(1, s.size.height());
    if (m_image.size() != QSize(w, h))
        m_image = QImage(w, h, QImage::Format_RGB32);
    m_image.fill(Qt::white);

    QPainter p(&m_image);
    const QRect& fill = s.fill;
    if (s.scrolling != Marker) {
        if (!fill.isEmpty()) {
            // Shaded across the thickness: pale along both long edges.
            QLinearGradient g = s.vertical ? QLinearGradient(0, 0, w, 0) : QLinearGradient(0, 0, 0, h);
            const QColor edge = tint(s.color, 150);
            g.setColorAt(0, edge);
            g.setColorAt(0.5, s.color);
            g.setColorAt(1, edge);
            p.fillRect(fill, g);
        }
        if (s.scrolling == Segmented) {
            const int gap = kStep - kBlock;
            if (!s.vertical) {
                for (int x = kBlock; x < fill.x() + fill.width(); x += kStep)
                    p.fillRect(QRect(x, 0, gap, h).intersected(fill), Qt::white);
            } else {
                for (int y = h - kStep; y + gap > fill.y(); y -= kStep)
                    p.fillRect(QRect(0, y, w, gap).intersected(fill), Qt::white);
            }
        }
    } else {
        // The marker: three blocks, palest next to the fill's end.
        static constexpr int strengths[3][2] = {{220, 200}, {180, 160}, {140, 120}};
        for (int i = 0; i < 3; ++i) {
            QRect block;
            QLinearGradient g;
            if (!s.vertical) {
                const int x = fill.x() + fill.width() + i * kStep;
                block = QRect(x, 0, kStep, h);
                g = QLinearGradient(x, 0, x + kStep, 0);
            } else {
                const int y = fill.y() - (i + 1) * kStep;
                block = QRect(0, y, w, kStep);
                g = QLinearGradient(0, y + kStep, 0, y);
            }
            g.setColorAt(0, tint(s.color, strengths[i][0]));
            g.setColorAt(1, tint(s.color, strengths[i][1]));
            p.fillRect(block, g);
        }
    }

    if (!s.text.isEmpty()) {
        p.setFont(s.font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, s.text);
    }

    // The border: dark outline, light inner lines.
    p.setPen(kBorderColor);
    p.drawRect(0, 0, w - 1, h - 1);
    if (w > 2 && h > 2) {
        p.setPen(kInnerShadow);
        p.drawLine(1, 1, w - 2, 1);
        p.drawLine(1, 1, 1, h - 2);
        p.setPen(kInnerLight);
        p.drawLine(2, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, 2, w - 2, h - 2);
    }
}

void SegmentedProgressBar::paintEvent(QPaintEvent*) {
    ensureImage();
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void SegmentedProgressBar::updateMask() {
    const int w = width();
    const int h = height();
    QRegion region(0, 0, w, h);
    if (w > 2 && h > 2) {
        region -= QRegion(0, 0, 1, 1);
        region -= QRegion(w - 1, 0, 1, 1);
        region -= QRegion(0, h - 1, 1, 1);
        region -= QRegion(w - 1, h - 1, 1, 1);
    }
    setMask(region);
}

void SegmentedProgressBar::resizeEvent(QResizeEvent* e) {
    QProgressBar::resizeEvent(e);
    updateMask();
}
