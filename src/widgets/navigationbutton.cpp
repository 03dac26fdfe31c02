/*
 * Draws and drives a flat button painted by hand. XButtonLayout::place works out where the icon
 * and caption go, xbuttonGreyIcon makes the icon shown while disabled, and NavigationButton keeps
 * hover, press, face and edge state, which paintEvent turns into colours and edges. Mouse events
 * change that state. Entering starts hover and a poll timer that notices the cursor leaving even
 * when no leave event comes. A left press sinks the face, and a left release inside while still
 * hovered calls click(), whose clicked() the constructor connects to Click. Disabling resets all
 * interaction state.
 */
#include "widgets/navigationbutton.h"
#include "widgets/mousecodes.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimerEvent>

namespace {

// Interval at which the hover timer compares the global cursor position with the button.
constexpr int kHoverPollMs = 50;

} // namespace

// Example, style 0 on a 100x30 button with a 16x16 icon and a 40x12 caption: gap = (100-16-40)/3 =
// 14, so the icon goes to (14,7) and the caption to (44,9).
XButtonLayout XButtonLayout::place(QSize button, QSize icon, QSize caption, int style) {
    XButtonLayout out;
    const int W = button.width();
    const int H = button.height();
    // QSize::isEmpty is true when either side is 0 or less, so a caption of zero width counts as
    // absent.
    const bool hasIcon = !icon.isEmpty();
    const bool hasCaption = !caption.isEmpty();
    const int pw = icon.width(), ph = icon.height();
    const int tw = caption.width(), th = caption.height();

    if (hasIcon && !hasCaption) {
        out.drawIcon = true;
        out.iconPos = QPoint((W - pw) / 2, (H - ph) / 2);
    } else if (!hasIcon && hasCaption) {
        out.drawCaption = true;
        out.captionPos = QPoint((W - tw) / 2, (H - th) / 2);
    } else if (hasIcon && hasCaption) {
        if (style == 0) {
            // Splits the free width into three equal spaces: before the icon, between the two, and
            // after the caption. Integer division leaves the remainder at the right, so the spaces
            // in the example are 14, 14 and 16.
            const int gap = (W - pw - tw) / 3;
            out.drawIcon = out.drawCaption = true;
            out.iconPos = QPoint(gap, (H - ph) / 2);
            out.captionPos = QPoint(pw + 2 * gap, (H - th) / 2);
        } else if (style == 1) {
            // Same split done vertically, e.g. H = 60 with a 16-high icon and 12-high caption
            // gives gap 10, icon at y 10 and caption at y 36.
            const int gap = (H - ph - th) / 3;
            out.drawIcon = out.drawCaption = true;
            out.iconPos = QPoint((W - pw) / 2, gap);
            out.captionPos = QPoint((W - tw) / 2, ph + 2 * gap);
        }
    }
    return out;
}

QImage xbuttonGreyIcon(const QImage& icon) {
    if (icon.isNull())
        return {};
    // After ARGB32 conversion each scan line can be read as 32-bit QRgb values.
    QImage img = icon.convertToFormat(QImage::Format_ARGB32);
    // The key colour includes alpha; only pixels equal to it in every channel are cleared.
    const QRgb transparent = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (p == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // The weights add up to 32768, so white stays 255 and every grey stays in 0..255.
            const int grey = (9798 * qRed(p) + 19235 * qGreen(p) + 3735 * qBlue(p)) / 32768;
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return img;
}

// Mouse tracking delivers moves with no button held, which mouseMoveEvent needs to start hover. An
// opaque paint is right because paintEvent fills the whole rect first.
NavigationButton::NavigationButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("XButton"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Hover and press colours both start as the palette's Window colour, so the two look alike
    // until set.
    const QPalette pal = QApplication::palette();
    m_caption = QStringLiteral("XButton");
    m_backColor = pal.color(QPalette::Button);
    m_foreColor = pal.color(QPalette::ButtonText);
    m_mouseOnColor = pal.color(QPalette::Window);
    m_mouseDownColor = pal.color(QPalette::Window);
    m_styleColor = QColor(0, 0, 0);
    m_styleColor2 = QColor();
    m_style3DColor1 = QColor(235, 242, 252);
    m_style3DColor2 = QColor(128, 128, 128);
    setAccessibleName(m_caption);

    // Every way of clicking (the mouse rules below, or click() from code or an
    // assistive tool) ends in clicked(); Click follows it.
    connect(this, &QAbstractButton::clicked, this, &NavigationButton::Click);
}

NavigationButton::~NavigationButton() = default;

void NavigationButton::setCaption(const QString& caption) {
    m_caption = caption;
    setAccessibleName(caption);
}

// The face goes back to Rest, so a new back colour shows at once, even during hover.
void NavigationButton::setBackColor(const QColor& color) {
    m_backColor = color;
    m_face = Face::Rest;
    update();
}

void NavigationButton::setForeColor(const QColor& color) {
    m_foreColor = color;
    update();
}

void NavigationButton::setMouseOnColor(const QColor& color) {
    m_mouseOnColor = color;
    update();
}

void NavigationButton::setMouseDownColor(const QColor& color) {
    m_mouseDownColor = color;
    update();
}

void NavigationButton::setStyleColor(const QColor& color) {
    m_styleColor = color;
    update();
}

void NavigationButton::setStyleColor2(const QColor& color) {
    m_styleColor2 = color;
    update();
}

void NavigationButton::setStyle3DColor1(const QColor& color) {
    m_style3DColor1 = color;
    update();
}

void NavigationButton::setStyle3DColor2(const QColor& color) {
    m_style3DColor2 = color;
    update();
}

// setStyle and setPicture call updateGeometry because sizeHint depends on both.
void NavigationButton::setStyle(int style) {
    m_style = style;
    updateGeometry();
    update();
}

void NavigationButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    updateGeometry();
    update();
}

void NavigationButton::setIfDraw(bool on) {
    m_ifDraw = on;
    update();
}

// DrawMouseOn and DrawMouseOut change only what is drawn; m_hovered and the hover timer are left
// alone, so the next mouse event or poll can override them.
void NavigationButton::DrawMouseOn() {
    m_face = Face::MouseOn;
    m_edge = Edge::Raised;
    update();
}

void NavigationButton::DrawMouseOut() {
    m_face = Face::Rest;
    m_edge = Edge::None;
    update();
}

void NavigationButton::SetButton() {
    update();
}

QColor NavigationButton::currentFaceColor() const {
    switch (m_face) {
    case Face::MouseOn:
        return m_mouseOnColor;
    case Face::MouseDown:
        return m_mouseDownColor;
    case Face::Rest:
        break;
    }
    return m_backColor;
}

// Example, style 0: caption 40 wide, font height 15, icon 16x16 gives 74x24. Unlike paintEvent, an
// empty caption still adds the font height here.
QSize NavigationButton::sizeHint() const {
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(m_caption), fm.height());
    const QSize icon = m_picture.isNull() ? QSize() : m_picture.deviceIndependentSize().toSize();
    if (m_style == 1)
        return {qMax(text.width(), icon.width()) + 16, text.height() + icon.height() + 12};
    return {text.width() + icon.width() + 18, qMax(text.height(), icon.height()) + 8};
}

void NavigationButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const int right = r.width() - 1;
    const int bottom = r.height() - 1;

    // Fill, frame, icon, caption and edge are drawn in that order, so a 3D edge covers the frame's
    // outer pixels.
    p.fillRect(r, currentFaceColor());

    if (m_ifDraw) {
        p.setPen(m_styleColor);
        // Without a valid second colour the frame is one rectangle; otherwise top and left use
        // StyleColor and right and bottom StyleColor2.
        if (!m_styleColor2.isValid()) {
            p.drawRect(0, 0, right, bottom);
        } else {
            p.drawLine(0, 0, right, 0);
            p.drawLine(0, 0, 0, bottom);
            p.setPen(m_styleColor2);
            p.drawLine(right, 0, right, bottom);
            p.drawLine(0, bottom, right, bottom);
        }
    }

    const QFontMetrics fm(font());
    const QSize textSize =
        m_caption.isEmpty() ? QSize() : QSize(fm.horizontalAdvance(m_caption), fm.height());
    const QSize iconSize =
        m_picture.isNull() ? QSize() : m_picture.deviceIndependentSize().toSize();
    const XButtonLayout place = XButtonLayout::place(r.size(), iconSize, textSize, m_style);

    if (place.drawIcon) {
        if (isEnabled()) {
            p.drawPixmap(place.iconPos, m_picture);
        } else {
            QImage grey = xbuttonGreyIcon(m_picture.toImage());
            // Keeping the pixmap's pixel ratio draws the grey copy at the same logical size as the
            // enabled pixmap on high-DPI screens.
            grey.setDevicePixelRatio(m_picture.devicePixelRatio());
            p.drawImage(place.iconPos, grey);
        }
    }
    if (place.drawCaption) {
        p.setFont(font());
        const QRect box(place.captionPos, textSize);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        if (isEnabled()) {
            p.setPen(m_foreColor);
            p.drawText(box, flags, m_caption);
        } else {
            // The disabled caption is a white copy one pixel down and right, under a grey copy.
            p.setPen(Qt::white);
            p.drawText(box.translated(1, 1), flags, m_caption);
            p.setPen(QColor(128, 128, 128));
            p.drawText(box, flags, m_caption);
        }
    }

    if (m_edge != Edge::None) {
        // Raised puts Style3DColor1 on the top and left and Style3DColor2 on the bottom and right;
        // Sunken swaps them.
        const QColor light = m_edge == Edge::Raised ? m_style3DColor1 : m_style3DColor2;
        const QColor dark = m_edge == Edge::Raised ? m_style3DColor2 : m_style3DColor1;
        p.setPen(light);
        p.drawLine(0, 0, right, 0);
        p.drawLine(0, 0, 0, bottom);
        p.setPen(dark);
        p.drawLine(right, 0, right, bottom);
        p.drawLine(0, bottom, right, bottom);
    }
}

// This is the only place the hover timer starts, and m_hovered set here is what a release needs
// before it can click.
void NavigationButton::startHover() {
    m_hovered = true;
    emit MouseOn();
    m_face = Face::MouseOn;
    m_edge = Edge::Raised;
    m_hoverTimer.start(kHoverPollMs, this);
    update();
}

void NavigationButton::endHover() {
    m_hoverTimer.stop();
    const bool wasHovered = m_hovered;
    m_hovered = false;
    // While the left button is held, the face and edge stay sunken after the cursor leaves.
    // MouseOut is emitted only if hover had begun, so a second call stays silent.
    m_face = m_pressed && m_downButton == Qt::LeftButton ? m_face : Face::Rest;
    if (!m_pressed)
        m_edge = Edge::None;
    update();
    if (wasHovered)
        emit MouseOut();
}

// Checks in global coordinates, so the poll works even when no mouse events reach the widget.
bool NavigationButton::cursorIsOver() const {
    if (!isVisible())
        return false;
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    return screenRect.contains(QCursor::pos());
}

void NavigationButton::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    // No hover starts during a press. A press that leaves the button and comes back therefore
    // stays unhovered, and its release does not click.
    if (inside && !m_pressed && !m_hovered) {
        startHover();
    } else if (!inside && m_hoverTimer.isActive()) {
        // While the button holds the mouse, moves outside arrive here before
        // the poll can see them.
        endHover();
    }
    event->accept();
}

void NavigationButton::leaveEvent(QEvent* event) {
    if (m_hoverTimer.isActive())
        endHover();
    QAbstractButton::leaveEvent(event);
}

void NavigationButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_hoverTimer.timerId()) {
        QAbstractButton::timerEvent(event);
        return;
    }
    if (cursorIsOver()) {
        // While not pressed, the poll brings back the raised edge, e.g. after DrawMouseOut.
        if (!m_pressed && m_edge != Edge::Raised) {
            m_edge = Edge::Raised;
            update();
        }
    } else {
        endHover();
    }
}

void NavigationButton::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const QPoint pos = event->position().toPoint();
    m_pressed = true;
    emit MouseDown(MouseCodes::button(button), MouseCodes::shift(event->modifiers()), pos.x(), pos.y());
    // After a right press the release draws no raised edge, and the next move inside starts hover
    // again, emitting MouseOn once more.
    if (button == Qt::RightButton)
        m_hovered = false;
    m_downButton = button;
    // Only the left button sinks the face and sets QAbstractButton's down state; the other buttons
    // only emit MouseDown.
    if (button == Qt::LeftButton) {
        m_face = Face::MouseDown;
        m_edge = Edge::Sunken;
        setDown(true);
        update();
    }
    event->accept();
}

void NavigationButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is an ordinary press.
    mousePressEvent(event);
}

void NavigationButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // State is cleared and MouseUp emitted before fireClick, so MouseUp handlers run before Click.
    m_pressed = false;
    setDown(false);
    emit MouseUp(MouseCodes::button(event->button()), MouseCodes::shift(event->modifiers()), pos.x(), pos.y());
    m_face = Face::Rest;
    m_edge = m_hovered ? Edge::Raised : Edge::None;
    update();
    if (m_downButton == Qt::LeftButton && event->button() == Qt::LeftButton && m_hovered &&
        rect().contains(pos))
        fireClick();
    // Reset after the check, so a later release with no press of its own cannot click.
    m_downButton = Qt::NoButton;
    event->accept();
}

void NavigationButton::fireClick() {
    // QAbstractButton::click() emits released() and clicked(); Click follows clicked().
    click();
}

void NavigationButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // A button disabled mid-hover or mid-press is left at rest, so enabling it again
            // starts clean.
            m_hoverTimer.stop();
            m_hovered = false;
            m_pressed = false;
            m_downButton = Qt::NoButton;
            m_face = Face::Rest;
            m_edge = Edge::None;
        }
        update();
    }
    QAbstractButton::changeEvent(event);
}

void NavigationButton::keyPressEvent(QKeyEvent* event) {
    // The navigation button takes no keyboard input.
    event->ignore();
}

void NavigationButton::keyReleaseEvent(QKeyEvent* event) {
    // Ignored keys go on to the parent widget.
    event->ignore();
}
