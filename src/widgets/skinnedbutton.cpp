/*
 * An owner-drawn push button that works as a command, check or option button, with an "&"-marked
 * access key, custom shapes, colour gradients, hover colours and an optional picture. Each
 * property setter stores its field and calls redraw(), which asks for a repaint unless
 * DelayDrawing is on; paintEvent then draws the face, the border, the picture and the caption from
 * those fields. Mouse releases, Space, Enter, arrow keys, focus, the access-key shortcut and the
 * Enter/Escape shortcuts all lead to fireClick(), which calls click(); nextCheckState() then
 * updates Value, and clicked() raises Click. Hover starts on mouse moves and ends on leaveEvent or
 * when a 50 ms poll finds the cursor gone.
 */
#include "widgets/skinnedbutton.h"
#include "widgets/mousecodes.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimerEvent>

namespace {

// Interval of the timer that rechecks, while hovered, whether the cursor is still over the button,
// so hover also ends when no leave event comes.
constexpr int kHoverPollMs = 50;
// Border colour of button style 2, also used by style 6 and by the outline of non-rectangular
// shapes in style 2.
const QColor kBorderBlue(0, 60, 115);

// Used by keyReleaseEvent, where releasing an arrow key on an unset option button sets it.
bool isArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Index of the "&" that marks the access key, or -1.
int accessKeyIndex(const QString& caption) {
    // The last single "&" that has a character after it wins, because found is overwritten on each
    // match; "&&" pairs are skipped whole and a trailing "&" is ignored. Example "A&b&&c&d": the
    // "&" at 1 sets found to 1, the pair at 3..4 is skipped, the "&" at 6 sets found to 6, so 6 is
    // returned.
    int found = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            ++i; // "&&": a literal ampersand
            continue;
        }
        if (i + 1 < caption.size())
            found = i;
    }
    return found;
}

// The caption in Qt's mnemonic form, keeping only the "&" of the access key.
QString mnemonicText(const QString& caption) {
    const int key = accessKeyIndex(caption);
    // Single ampersands other than the access key are dropped and "&&" is kept as a pair, so Qt's
    // TextShowMnemonic underlines only the key and draws a literal "&". Example "&Save &As": the
    // key index is 6, the "&" at 0 is dropped, giving "Save &As".
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
        } else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            out += QStringLiteral("&&");
            ++i;
        } else if (i == key) {
            out += c;
        }
    }
    return out;
}

Qt::CursorShape cursorShape(int pointer) {
    // Codes 1 to 15 map to Qt shapes, with 1 and 4 both giving the arrow and 5 and 15 both giving
    // size-all; codes 0 and 99 are handled in applyCursor before this is reached, and any other
    // code gives the arrow.
    switch (pointer) {
    case 1:
        return Qt::ArrowCursor;
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 4:
        return Qt::ArrowCursor;
    case 5:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::SizeBDiagCursor;
    case 7:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    case 9:
        return Qt::SizeHorCursor;
    case 10:
        return Qt::UpArrowCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 14:
        return Qt::WhatsThisCursor;
    case 15:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The outline of a shape inside r (look 2 cuts the corners of shape 0).
QPainterPath shapePath(int shape, const QRectF& r, bool cutCorners) {
    QPainterPath path;
    // Shape 1 rounds its corners by a quarter of the shorter side, shape 3 is a circle of the
    // shorter side centred in r, and shapes 5 and 6 have a tip as long as half the height or a
    // third of the width, whichever is smaller. Example for r of 90x30: the shape 1 radius is 7.5
    // and the shape 5 tip is min(15, 30) = 15.
    switch (shape) {
    case 1:
        path.addRoundedRect(r, qMin(r.width(), r.height()) / 4, qMin(r.width(), r.height()) / 4);
        break;
    case 2:
        path.addEllipse(r);
        break;
    case 3: {
        const qreal d = qMin(r.width(), r.height());
        path.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        break;
    }
    case 4: {
        const QPointF c = r.center();
        path.moveTo(c.x(), r.top());
        path.lineTo(r.right(), c.y());
        path.lineTo(c.x(), r.bottom());
        path.lineTo(r.left(), c.y());
        path.closeSubpath();
        break;
    }
    case 5: { // pointing left
        const qreal tip = qMin(r.height() / 2, r.width() / 3);
        path.moveTo(r.left(), r.center().y());
        path.lineTo(r.left() + tip, r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left() + tip, r.bottom());
        path.closeSubpath();
        break;
    }
    case 6: { // pointing right
        const qreal tip = qMin(r.height() / 2, r.width() / 3);
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - tip, r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.right() - tip, r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        break;
    }
    default:
        if (cutCorners)
            path.addRoundedRect(r, 3, 3);
        else
            path.addRect(r);
        break;
    }
    return path;
}

} // namespace

// Returns the character after the access-key "&", or a null QChar when there is none; "&Save &As"
// gives 'A'.
QChar xxbuttonAccessKey(const QString& caption) {
    const int i = accessKeyIndex(caption);
    return i < 0 ? QChar() : caption.at(i + 1);
}

QString xxbuttonShownCaption(const QString& caption) {
    // The caption as it appears on screen, used to measure width: single "&" characters vanish and
    // "&&" becomes one "&". Example "R&&D &Go" gives "R&D Go".
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
        } else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            out += c;
            ++i;
        }
    }
    return out;
}

SkinnedButton::SkinnedButton(QWidget* parent) : QAbstractButton(parent) {
    init();
}

// init() runs first, so the caption's setText and shortcut apply to a fully set-up button.
SkinnedButton::SkinnedButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    init();
    setCaption(caption);
}

SkinnedButton::~SkinnedButton() = default;

void SkinnedButton::init() {
    // Mouse tracking delivers moves with no button held, which is what starts hover in
    // mouseMoveEvent; Qt's own hover attribute stays off because hover is tracked here.
    setObjectName(QStringLiteral("XXButton"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    // Every click, whether from the rules below or from click() called by code or
    // an assistive tool, passes through clicked(); Click follows it.
    connect(this, &QAbstractButton::clicked, this, [this] { emit Click(); });
}

// ---- properties -----------------------------------------------------------

void SkinnedButton::setCaption(const QString& caption) {
    // Returning on an equal caption skips resetting the shortcut and the layout.
    if (caption == m_caption)
        return;
    m_caption = caption;
    setText(caption); // accessible name; Qt grabs its own mnemonic here
    // The key becomes Alt plus its upper-case form, e.g. "&Save &As" gives Alt+A; an empty
    // sequence removes any earlier access key.
    const QChar key = xxbuttonAccessKey(caption);
    // The access key is the character after the last single "&", not the first.
    setShortcut(key.isNull() ? QKeySequence()
                             : QKeySequence(QKeyCombination(Qt::AltModifier,
                                                            Qt::Key(key.toUpper().unicode()))));
    // sizeHint depends on the caption width, so layouts must ask again.
    updateGeometry();
    redraw();
}

void SkinnedButton::setCaptionAlign(int align) {
    // Accepts 0 left, 1 right or 2 centre. Left and right are refused while a picture sits above
    // or below the caption (picture align 4 or 5), since those layouts keep the caption centred.
    if (align < 0 || align > 2)
        return;
    if (align != 2 && (m_pictureAlign == 4 || m_pictureAlign == 5) && !m_picture.isNull())
        return;
    m_captionAlign = align;
    redraw();
}

void SkinnedButton::setCaptionStyle(int style) {
    if (style < 0 || style > 2)
        return;
    m_captionStyle = style;
    redraw();
}

void SkinnedButton::setButtonStyle(int style) {
    if (style < 0 || style > 7)
        return;
    m_buttonStyle = style;
    redraw();
}

void SkinnedButton::setButtonShape(int shape) {
    // Shape 3, the circle, also forces a centred caption.
    if (shape < 0 || shape > 6)
        return;
    m_buttonShape = shape;
    if (shape == 3)
        m_captionAlign = 2;
    redraw();
}

void SkinnedButton::setGradientMode(int mode) {
    // Mode 0 means no gradient; modes 1 to 4 pick the direction in paintEvent.
    if (mode < 0 || mode > 4)
        return;
    m_gradientMode = mode;
    redraw();
}

QColor SkinnedButton::GradientColor() const {
    // An unset gradient colour follows the palette's button colour.
    return m_gradientColor.isValid() ? m_gradientColor : palette().color(QPalette::Button);
}

void SkinnedButton::setGradientColor(const QColor& color) {
    m_gradientColor = color;
    redraw();
}

QColor SkinnedButton::BackColor() const {
    // An unset back colour follows the parent's background colour, so the button face blends with
    // its container; with no parent, the button's own window colour is used.
    if (m_backColor.isValid())
        return m_backColor;
    if (const QWidget* container = parentWidget())
        return container->palette().color(container->backgroundRole());
    return palette().color(QPalette::Window);
}

void SkinnedButton::setBackColor(const QColor& color) {
    m_backColor = color;
    redraw();
}

QColor SkinnedButton::ForeColor() const {
    return m_foreColor.isValid() ? m_foreColor : palette().color(QPalette::ButtonText);
}

void SkinnedButton::setForeColor(const QColor& color) {
    m_foreColor = color;
    redraw();
}

QColor SkinnedButton::HoverBackColor() const {
    // The stored hover colour counts only while its lock bit is set; otherwise hovering shows the
    // normal face colour, which is the gradient colour when a gradient is on.
    if ((m_hoverLocks & LockHoverBack) && m_hoverBackColor.isValid())
        return m_hoverBackColor;
    return m_gradientMode != 0 ? GradientColor() : BackColor();
}

void SkinnedButton::setHoverBackColor(const QColor& color) {
    // Setting an invalid colour, or one equal to the current normal colour, clears the colour and
    // its lock, so hovering then shows no change.
    const QColor normal = m_gradientMode != 0 ? GradientColor() : BackColor();
    if (color.isValid() && color != normal) {
        m_hoverBackColor = color;
        m_hoverLocks |= LockHoverBack;
    } else {
        m_hoverBackColor = QColor();
        m_hoverLocks &= ~LockHoverBack;
    }
    redraw();
}

QColor SkinnedButton::HoverForeColor() const {
    if ((m_hoverLocks & LockHoverFore) && m_hoverForeColor.isValid())
        return m_hoverForeColor;
    return ForeColor();
}

void SkinnedButton::setHoverForeColor(const QColor& color) {
    // Same rule as setHoverBackColor: a valid colour that differs from ForeColor sets the lock,
    // anything else clears it.
    if (color.isValid() && color != ForeColor()) {
        m_hoverForeColor = color;
        m_hoverLocks |= LockHoverFore;
    } else {
        m_hoverForeColor = QColor();
        m_hoverLocks &= ~LockHoverFore;
    }
    redraw();
}

void SkinnedButton::setHoverColorLocks(int locks) {
    // Accepts 0 to 3, a combination of the two lock bits.
    if (locks < 0 || locks > 3)
        return;
    // A lock switched on without a colour of its own fixes the colour shown now.
    if ((locks & LockHoverBack) && !m_hoverBackColor.isValid())
        m_hoverBackColor = HoverBackColor();
    if ((locks & LockHoverFore) && !m_hoverForeColor.isValid())
        m_hoverForeColor = HoverForeColor();
    // Clearing a bit keeps the stored colour; the hover getters ignore it while the bit is off,
    // and setting the bit again brings it back.
    m_hoverLocks = locks;
    redraw();
}

int SkinnedButton::FontStyle() const {
    // Builds the bit combination from the current font, so it follows font changes made by other
    // means.
    const QFont f = font();
    return (f.bold() ? FontBold : 0) | (f.italic() ? FontItalic : 0) |
           (f.underline() ? FontUnderline : 0);
}

void SkinnedButton::setFontStyle(int bits) {
    // Each of bold, italic and underline is set or cleared by its bit; other font settings are
    // kept.
    QFont f = font();
    f.setBold(bits & FontBold);
    f.setItalic(bits & FontItalic);
    f.setUnderline(bits & FontUnderline);
    setFont(f);
}

void SkinnedButton::setShowFocusRect(bool on) {
    m_showFocusRect = on;
    redraw();
}

void SkinnedButton::setMode(int mode) {
    // Only check and option buttons are checkable; switching to command mode clears Value and
    // raises ValueChanged(false). setChecked keeps the base class's checked state equal to Value,
    // and updateShortcuts runs because Enter and Escape apply only to command buttons.
    if (mode < CommandMode || mode > OptionMode)
        return;
    m_mode = mode;
    setCheckable(mode != CommandMode);
    if (mode == CommandMode && m_value) {
        m_value = false;
        emit ValueChanged(false);
    }
    setChecked(m_value);
    updateShortcuts();
    redraw();
}

void SkinnedButton::setValue(bool value) {
    // The exclusion below runs even when Value was already true, so setting it again still clears
    // the other option buttons. The recursion stops because each sibling is set false, which skips
    // the loop.
    if (value && m_mode == CommandMode)
        return; // a command button has no state
    if (value != m_value) {
        m_value = value;
        setChecked(value);
        emit ValueChanged(value);
        redraw();
    }
    if (value && m_mode == OptionMode) {
        for (SkinnedButton* other : optionGroup())
            if (other != this)
                other->setValue(false);
    }
}

void SkinnedButton::setPicture(const QPixmap& picture) {
    // A null picture removes it; a picture placed above or below forces a centred caption.
    m_picture = picture;
    if (!picture.isNull() && (m_pictureAlign == 4 || m_pictureAlign == 5))
        m_captionAlign = 2;
    updateGeometry();
    redraw();
}

int SkinnedButton::PictureSize() const {
    // Turns the pixel size back into its index: 16 gives 0, 32 gives 2, 48 gives 4.
    return (m_picturePixels - 16) / 8;
}

void SkinnedButton::setPictureSize(int index) {
    if (index < 0 || index > 4)
        return;
    // Index 0 to 4 gives a square of 16 to 48 pixels in steps of 8.
    m_picturePixels = 16 + 8 * index;
    updateGeometry();
    redraw();
}

void SkinnedButton::setPictureAlign(int align) {
    if (align < 0 || align > 5)
        return;
    m_pictureAlign = align;
    if (align == 4 || align == 5)
        m_captionAlign = 2;
    updateGeometry();
    redraw();
}

void SkinnedButton::setMousePointer(int pointer) {
    // Accepts 0 to 15 or 99, the code for the custom MouseIcon.
    if (!((pointer >= 0 && pointer <= 15) || pointer == 99))
        return;
    m_mousePointer = pointer;
    applyCursor();
}

void SkinnedButton::setMouseIcon(const QPixmap& icon) {
    m_mouseIcon = icon;
    // A non-null icon switches the pointer to 99; a null icon leaves the code alone, and
    // applyCursor then falls back to the default cursor.
    if (!icon.isNull())
        m_mousePointer = 99;
    applyCursor();
}

void SkinnedButton::applyCursor() {
    // Code 0, or 99 without an icon, removes the button's cursor so the parent's shows.
    if (m_mousePointer == 0 || (m_mousePointer == 99 && m_mouseIcon.isNull()))
        unsetCursor();
    else if (m_mousePointer == 99)
        setCursor(QCursor(m_mouseIcon));
    else
        setCursor(cursorShape(m_mousePointer));
}

void SkinnedButton::setResetDefaultColors(bool reset) {
    // Acts only when set true. The back colour becomes the palette's button colour, set explicitly
    // so it no longer follows the parent, and the fore colour, gradient, hover locks and hover
    // colours all return to their unset state.
    if (!reset)
        return;
    m_backColor = palette().color(QPalette::Button);
    m_foreColor = QColor();
    m_gradientColor = QColor();
    m_gradientMode = 0;
    m_hoverLocks = 0;
    m_hoverBackColor = QColor();
    m_hoverForeColor = QColor();
    redraw();
}

void SkinnedButton::setDefault(bool on) {
    // Returning on an equal value ends the recursion started by the loop below.
    if (on == m_default)
        return;
    if (on) {
        // One default button per window.
        for (SkinnedButton* other : window()->findChildren<SkinnedButton*>())
            if (other != this && other->m_default)
                other->setDefault(false);
    }
    m_default = on;
    updateShortcuts();
    redraw();
}

void SkinnedButton::setCancel(bool on) {
    // Same one-per-window rule as setDefault; there is no redraw because a cancel button is drawn
    // like any other.
    if (on == m_cancel)
        return;
    if (on) {
        for (SkinnedButton* other : window()->findChildren<SkinnedButton*>())
            if (other != this && other->m_cancel)
                other->setCancel(false);
    }
    m_cancel = on;
    updateShortcuts();
}

void SkinnedButton::updateShortcuts() {
    // Check and option buttons ignore Enter and Escape.
    const bool command = m_mode == CommandMode;
    // Creates the shortcut when wanted and missing and deletes it when present and unwanted, so
    // repeated calls never stack duplicates. WindowShortcut lets Enter or Escape work from
    // anywhere in the window, and turning auto-repeat off makes a held key fire once.
    auto make = [this](QShortcut*& sc, int key, bool wanted) {
        if (wanted && !sc) {
            sc = new QShortcut(QKeySequence(key), this);
            sc->setContext(Qt::WindowShortcut);
            sc->setAutoRepeat(false);
            connect(sc, &QShortcut::activated, this, &SkinnedButton::fireClick);
        } else if (!wanted && sc) {
            delete sc;
            sc = nullptr;
        }
    };
    // Main Enter and keypad Enter are different keys, so the default button needs both.
    make(m_enterShortcut, Qt::Key_Return, command && m_default);
    make(m_keypadEnterShortcut, Qt::Key_Enter, command && m_default);
    make(m_escapeShortcut, Qt::Key_Escape, command && m_cancel);
}

void SkinnedButton::Refresh() {
    // Same as redraw(): nothing is drawn while DelayDrawing is on.
    if (!m_delayDrawing)
        update();
}

void SkinnedButton::DelayDrawing(bool delay) {
    // Turning the delay off repaints once to show every change made meanwhile.
    m_delayDrawing = delay;
    if (!delay)
        update();
}

void SkinnedButton::redraw() {
    if (!m_delayDrawing)
        update();
}

QList<SkinnedButton*> SkinnedButton::optionGroup() const {
    // Option buttons that are direct children of the same parent, including this one, form one
    // exclusive group; a button with no parent has an empty group.
    QList<SkinnedButton*> group;
    const QWidget* container = parentWidget();
    if (!container)
        return group;
    for (SkinnedButton* b : container->findChildren<SkinnedButton*>(Qt::FindDirectChildrenOnly))
        if (b->m_mode == OptionMode)
            group.append(b);
    return group;
}

// ---- clicking -------------------------------------------------------------

void SkinnedButton::fireClick() {
    // Disabled buttons raise nothing, which also covers key and shortcut paths that bypass Qt's
    // disabled checks.
    if (!isEnabled())
        return;
    if (m_mode == OptionMode && m_value)
        return; // an option button already set raises nothing
    click();    // nextCheckState() updates Value, then clicked() raises Click
}

void SkinnedButton::nextCheckState() {
    // Overrides Qt's toggle: check buttons flip Value, option buttons set it (clearing their
    // group), and command buttons change nothing.
    if (m_mode == CheckMode)
        setValue(!m_value);
    else if (m_mode == OptionMode)
        setValue(true);
}

bool SkinnedButton::hitButton(const QPoint& pos) const {
    // Other shapes use their drawn outline, so a press in the corners outside a circle or arrow
    // does not count.
    if (m_buttonShape == 0)
        return rect().contains(pos);
    return shapePath(m_buttonShape, QRectF(rect()), false).contains(QPointF(pos));
}

bool SkinnedButton::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Shortcut: {
        // Comes from the Alt+key sequence registered in setCaption.
        auto* se = static_cast<QShortcutEvent*>(e);
        if (se->isAmbiguous())
            break; // Qt moves the focus to the button
        fireClick();
        return true;
    }
    case QEvent::ShortcutOverride: {
        // A focused command button takes Enter itself rather than letting the
        // window's default button have it.
        auto* ke = static_cast<QKeyEvent*>(e);
        if (m_mode == CommandMode && ke->modifiers() == Qt::NoModifier &&
            (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            e->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void SkinnedButton::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // A new press ends any double-click state left from before.
    m_doubleClickPress = false;
    emit MouseDown(MouseCodes::button(e->button()), MouseCodes::shift(e->modifiers()), pos.x(), pos.y());
    QAbstractButton::mousePressEvent(e); // left button: looks pressed, holds the mouse
}

void SkinnedButton::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    emit MouseDown(MouseCodes::button(e->button()), MouseCodes::shift(e->modifiers()), pos.x(), pos.y());
    // Only a left double click inside the shape is handled; other buttons or positions are
    // ignored, so the event goes on to the parent.
    if (e->button() == Qt::LeftButton && hitButton(pos)) {
        // The first press already raised Click; the second only looks pressed.
        m_doubleClickPress = true;
        setDown(true);
        emit DblClick(MouseCodes::button(e->button()));
        e->accept();
        return;
    }
    e->ignore();
}

void SkinnedButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    emit MouseUp(MouseCodes::button(e->button()), MouseCodes::shift(e->modifiers()), pos.x(), pos.y());
    // The release after a double click only undoes the pressed look and never clicks.
    if (e->button() == Qt::LeftButton && m_doubleClickPress) {
        m_doubleClickPress = false;
        setDown(false);
        QAbstractButton::mouseReleaseEvent(e);
        e->accept();
        return;
    }
    // fire is decided before setDown(false); clearing the down state first stops the base release
    // from clicking, so Click is raised once, through fireClick and its rules.
    const bool fire = e->button() == Qt::LeftButton && isDown() && hitButton(pos);
    if (fire)
        setDown(false);
    QAbstractButton::mouseReleaseEvent(e); // clears the press; clicks nothing now
    if (fire) {
        e->accept();
        fireClick();
    }
}

void SkinnedButton::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    emit MouseMove(MouseCodes::buttons(e->buttons()), MouseCodes::shift(e->modifiers()), pos.x(), pos.y());
    // Hover is tested against the whole rectangle, not the shape used by hitButton.
    const bool inside = rect().contains(pos);
    if (inside && !m_hovered)
        startHover();
    else if (!inside && m_hovered)
        endHover();
    QAbstractButton::mouseMoveEvent(e);
}

void SkinnedButton::keyPressEvent(QKeyEvent* e) {
    const int shift = MouseCodes::shift(e->modifiers());
    emit KeyDown(e->key(), shift);
    // KeyPress carries the first UTF-16 unit of the key's text and is raised only when the key
    // produces text.
    if (!e->text().isEmpty())
        emit KeyPress(e->text().at(0).unicode());

    const int key = e->key();
    // Space only makes the button look pressed; the click comes on release in keyReleaseEvent.
    if (key == Qt::Key_Space && !e->isAutoRepeat() && e->modifiers() == Qt::NoModifier) {
        m_spaceDown = true;
        setDown(true);
        e->accept();
        return;
    }
    // Enter clicks a command button on press; auto-repeated presses are accepted without clicking.
    if (m_mode == CommandMode && e->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!e->isAutoRepeat())
            fireClick();
        e->accept();
        return;
    }
    // Escape cancels a pending Space press without a click.
    if (key == Qt::Key_Escape && m_spaceDown) {
        m_spaceDown = false;
        setDown(false);
        e->accept();
        return;
    }
    // Arrow keys and everything else go on to the container.
    e->ignore();
}

void SkinnedButton::keyReleaseEvent(QKeyEvent* e) {
    emit KeyUp(e->key(), MouseCodes::shift(e->modifiers()));
    // Auto-repeat releases are ignored, so holding Space does not click repeatedly.
    if (e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    if (e->key() == Qt::Key_Space && m_spaceDown) {
        m_spaceDown = false;
        const bool wasDown = isDown();
        setDown(false);
        // If the button stopped looking pressed while Space was held, for example through
        // setDown(false) on disable, no click is raised.
        if (wasDown)
            fireClick();
        e->accept();
        return;
    }
    // Releasing an arrow key on an unset option button sets it.
    if (isArrowKey(e->key()) && m_mode == OptionMode && !m_value) {
        fireClick();
        e->accept();
        return;
    }
    e->ignore();
}

void SkinnedButton::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    // Focusing an unset option button sets it only when no button in its group is set yet.
    if (m_mode == OptionMode && !m_value) {
        bool anySet = false;
        for (SkinnedButton* b : optionGroup())
            anySet = anySet || b->m_value;
        if (!anySet)
            fireClick();
    }
    redraw();
}

void SkinnedButton::focusOutEvent(QFocusEvent* e) {
    // Drops a pending Space press so the button does not stay pressed after losing focus.
    if (m_spaceDown) {
        m_spaceDown = false;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(e);
    redraw();
}

// ---- hover ----------------------------------------------------------------

void SkinnedButton::startHover() {
    // A disabled button never enters hover.
    if (!isEnabled())
        return;
    m_hovered = true;
    m_hoverTimer.start(kHoverPollMs, this);
    emit HoverChanged(true);
    redraw();
}

void SkinnedButton::endHover() {
    // The timer is stopped even when not hovered, so a stray poll cannot outlive hover.
    m_hoverTimer.stop();
    if (!m_hovered)
        return;
    m_hovered = false;
    emit HoverChanged(false);
    redraw();
}

bool SkinnedButton::cursorIsOver() const {
    if (!isVisible())
        return false;
    const QPoint global = QCursor::pos();
    // Compares the cursor with the button's rectangle in screen coordinates.
    if (!QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global))
        return false;
    // Another window in front of the button counts as leaving it.
    const QWidget* top = QApplication::widgetAt(global);
    // No widget under the cursor, the button itself or one of its children all count as over.
    return !top || top == this || isAncestorOf(top);
}

void SkinnedButton::leaveEvent(QEvent* e) {
    endHover();
    QAbstractButton::leaveEvent(e);
}

void SkinnedButton::timerEvent(QTimerEvent* e) {
    // Each poll ends hover once the cursor is no longer over the button; other timers go to the
    // base class.
    if (e->timerId() == m_hoverTimer.timerId()) {
        if (!cursorIsOver())
            endHover();
        return;
    }
    QAbstractButton::timerEvent(e);
}

void SkinnedButton::changeEvent(QEvent* e) {
    // Disabling clears hover, a pending Space press, a double-click press and the pressed look, so
    // the button does not stay pressed after being disabled.
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        endHover();
        m_spaceDown = false;
        m_doubleClickPress = false;
        setDown(false);
    }
    QAbstractButton::changeEvent(e);
}

// ---- drawing --------------------------------------------------------------

QSize SkinnedButton::sizeHint() const {
    // Caption width plus 24 and font height plus 12; a picture above or below adds its size plus 4
    // to the height, one beside adds its size plus 6 to the width, and the height is at least the
    // picture plus 10, all within a minimum of 75x23. Example: caption 40 wide, font height 13 and
    // a 32-pixel picture at the left give 102 by max(25, 42) = 42.
    const QFontMetrics fm(font());
    const QString shown = xxbuttonShownCaption(m_caption);
    int w = fm.horizontalAdvance(shown) + 24;
    int h = fm.height() + 12;
    if (!m_picture.isNull()) {
        if (m_pictureAlign == 4 || m_pictureAlign == 5)
            h += m_picturePixels + 4;
        else
            w += m_picturePixels + 6;
        h = qMax(h, m_picturePixels + 10);
    }
    return {qMax(w, 75), qMax(h, 23)};
}

QSize SkinnedButton::minimumSizeHint() const {
    return {16, 16};
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Antialiasing is on only for non-rectangular shapes; rectangles keep crisp pixel lines.
    p.setRenderHint(QPainter::Antialiasing, m_buttonShape != 0);

    const bool enabled = isEnabled();
    const bool hover = m_hovered && enabled;
    // A check or option button that is set draws sunken like one held down.
    const bool sunk = isDown() || (m_mode != CommandMode && m_value);
    const bool focused = hasFocus() && enabled;

    QColor face = hover ? HoverBackColor() : BackColor();
    QColor text = !enabled ? QColor(161, 161, 146) : hover ? HoverForeColor() : ForeColor();

    // The half-pixel inset puts a 1-pixel outline on pixel centres so it stays sharp.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Only style 2 cuts the corners of the plain rectangle, with a radius of 3.
    const QPainterPath outline = shapePath(m_buttonShape, outer, m_buttonStyle == 2);

    // Face.
    QBrush brush(face);
    if (m_gradientMode != 0) {
        // The gradient starts at the locked hover colour while hovering, otherwise at BackColor.
        // It ends at GradientColor, except while hovering without a back lock, where both ends are
        // equal and the face is flat. Modes 1 to 4 run left to right, right to left, top to bottom
        // and bottom to top.
        const QColor from =
            hover && (m_hoverLocks & LockHoverBack) ? HoverBackColor() : BackColor();
        const QColor to = hover && !(m_hoverLocks & LockHoverBack) ? from : GradientColor();
        QLinearGradient g;
        switch (m_gradientMode) {
        case 1:
            g = QLinearGradient(outer.topLeft(), outer.topRight());
            break;
        case 2:
            g = QLinearGradient(outer.topRight(), outer.topLeft());
            break;
        case 3:
            g = QLinearGradient(outer.topLeft(), outer.bottomLeft());
            break;
        default:
            g = QLinearGradient(outer.bottomLeft(), outer.topLeft());
            break;
        }
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        brush = QBrush(g);
    } else if (m_buttonStyle == 2 || m_buttonStyle == 5) {
        QLinearGradient g(outer.topLeft(), outer.bottomLeft());
        const QColor base = sunk ? face.darker(112) : face;
        g.setColorAt(0, sunk ? base : base.lighter(112));
        g.setColorAt(m_buttonStyle == 5 ? 0.49 : 0.85, sunk ? base : base.lighter(102));
        if (m_buttonStyle == 5)
            g.setColorAt(0.5, base.darker(104));
        g.setColorAt(1, sunk ? base.lighter(104) : base.darker(106));
        brush = QBrush(g);
    } else if (sunk) {
        brush = QBrush(face.darker(108));
    }
    p.fillPath(outline, brush);

    // Border and edges.
    const int W = width();
    const int H = height();
    // Light lines on the top and left and dark lines on the bottom and right, inset pixels in from
    // the edge; swapping the colours gives the sunken look.
    auto edgeLines = [&](const QColor& light, const QColor& dark, int inset) {
        p.setPen(light);
        p.drawLine(inset, inset, W - 1 - inset, inset);
        p.drawLine(inset, inset, inset, H - 1 - inset);
        p.setPen(dark);
        p.drawLine(W - 1 - inset, inset, W - 1 - inset, H - 1 - inset);
        p.drawLine(inset, H - 1 - inset, W - 1 - inset, H - 1 - inset);
    };

    if (m_buttonShape != 0) {
        // Other shapes: one outline, thicker while hovered or focused.
        QPen pen(enabled ? (m_buttonStyle == 2 ? kBorderBlue : text) : QColor(160, 160, 160));
        pen.setWidthF(hover || focused || sunk ? 2.0 : 1.0);
        p.setPen(pen);
        p.drawPath(outline);
    } else {
        // Rectangle only: each style draws its own border and bevel.
        switch (m_buttonStyle) {
        case 0: // classic raised
        case 7:
            if (sunk) {
                edgeLines(Qt::black, Qt::white, 0);
                edgeLines(QColor(128, 128, 128), face, 1);
            } else {
                edgeLines(Qt::white, Qt::black, 0);
                edgeLines(face.lighter(110), QColor(128, 128, 128), 1);
            }
            if (m_buttonStyle == 7 && (focused || m_default)) {
                p.setPen(Qt::black);
                p.drawRect(0, 0, W - 1, H - 1);
            }
            break;
        case 1: // flat
            p.setPen(enabled ? text : QColor(160, 160, 160));
            p.drawRect(0, 0, W - 1, H - 1);
            break;
        case 3: // flat until hovered
        case 6:
            if (sunk)
                edgeLines(QColor(128, 128, 128), Qt::white, 0);
            else if (hover)
                edgeLines(Qt::white, QColor(128, 128, 128), 0);
            if (m_buttonStyle == 6 && (hover || sunk)) {
                p.setPen(kBorderBlue);
                p.drawRect(0, 0, W - 1, H - 1);
            }
            break;
        case 4: // outlined, hover colour on the border
            p.setPen(hover ? QColor(49, 106, 197) : QColor(128, 128, 128));
            p.drawRect(0, 0, W - 1, H - 1);
            if (sunk)
                edgeLines(QColor(128, 128, 128), face, 1);
            break;
        case 5:
            p.setPen(enabled ? QColor(100, 100, 100) : QColor(180, 180, 180));
            p.drawRoundedRect(outer, 4, 4);
            break;
        case 2:
        default: {
            // The rounded button: dark blue border with cut corners, coloured
            // inner edges telling hover, focus and pressed.
            p.setRenderHint(QPainter::Antialiasing, false);
            const QColor border = enabled ? kBorderBlue : QColor(201, 199, 186);
            p.setPen(border);
            // The border lines stop 2 pixels short of each corner, and the single points at the
            // corners close the outline with a cut corner.
            p.drawLine(2, 0, W - 3, 0);
            p.drawLine(2, H - 1, W - 3, H - 1);
            p.drawLine(0, 2, 0, H - 3);
            p.drawLine(W - 1, 2, W - 1, H - 3);
            p.drawPoint(1, 1);
            p.drawPoint(W - 2, 1);
            p.drawPoint(1, H - 2);
            p.drawPoint(W - 2, H - 2);
            // A disabled style 2 button shows only its border.
            if (!enabled)
                break;
            if (sunk) {
                edgeLines(face.darker(135), face.lighter(105), 1);
                p.setPen(face.darker(118));
                p.drawLine(2, 2, W - 3, 2);
            } else if (hover) {
                edgeLines(QColor(255, 240, 207), QColor(229, 151, 0), 1);
                edgeLines(QColor(253, 216, 137), QColor(248, 179, 48), 2);
            } else if (focused || m_default) {
                edgeLines(QColor(206, 231, 255), QColor(105, 130, 238), 1);
                edgeLines(QColor(188, 212, 246), QColor(137, 173, 228), 2);
            } else {
                edgeLines(QColor(255, 255, 255), face.darker(118), 1);
            }
            // Keep the cut corners clean after the inner edges.
            p.setPen(border);
            p.drawPoint(1, 1);
            p.drawPoint(W - 2, 1);
            p.drawPoint(1, H - 2);
            p.drawPoint(W - 2, H - 2);
            break;
        }
        }
    }

    // Picture and caption.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QString shown = xxbuttonShownCaption(m_caption);
    // shown is used to measure and mnemonic to draw, so the underlined access key does not change
    // the measured width.
    const QString mnemonic = mnemonicText(m_caption);
    const int tw = fm.horizontalAdvance(shown);
    const int th = fm.height();
    // Content moves 1 pixel down and right while pressed.
    const int shift = isDown() ? 1 : 0;
    const int margin = 6;
    QRect content = rect().adjusted(margin, 3, -margin, -3).translated(shift, shift);

    QPixmap pic;
    if (!m_picture.isNull()) {
        const int px = m_picturePixels;
        // The picture fits a square of the chosen pixel size, keeping its aspect ratio; when
        // disabled, Qt's disabled icon mode greys it.
        pic = m_picture.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!enabled)
            pic = QIcon(pic).pixmap(pic.size(), QIcon::Disabled);
    }
    const int pw = pic.isNull() ? 0 : pic.width();
    const int ph = pic.isNull() ? 0 : pic.height();
    // The 4-pixel gap is used only when there is both a caption and a picture.
    const int gap = shown.isEmpty() || pic.isNull() ? 0 : 4;

    QRect textRect = content;
    QPoint picPos;
    if (!pic.isNull()) {
        switch (m_pictureAlign) {
        case 0: // at the left edge
            picPos = QPoint(content.left(), content.center().y() - ph / 2 + 1);
            textRect.setLeft(content.left() + pw + gap);
            break;
        case 1: // at the right edge
            picPos = QPoint(content.right() - pw + 1, content.center().y() - ph / 2 + 1);
            textRect.setRight(content.right() - pw - gap);
            break;
        case 2:   // just left of the caption
        case 3: { // just right of the caption
            // Picture and caption are placed as one block, positioned by the caption alignment.
            // Example: content 100 wide starting at 6, picture 16, gap 4, caption 40 give a block
            // of 60 at x0 = 6 + 20 = 26; with the picture on the left, the text starts at 46 and
            // is 41 wide.
            const int block = pw + gap + tw;
            int x0 = content.left() + (content.width() - block) / 2;
            if (m_captionAlign == 0)
                x0 = content.left();
            else if (m_captionAlign == 1)
                x0 = content.right() - block + 1;
            const int y = content.center().y() - ph / 2 + 1;
            if (m_pictureAlign == 2) {
                picPos = QPoint(x0, y);
                textRect = QRect(x0 + pw + gap, content.top(), tw + 1, content.height());
            } else {
                textRect = QRect(x0, content.top(), tw + 1, content.height());
                picPos = QPoint(x0 + tw + gap, y);
            }
            break;
        }
        default: { // 4 above, 5 below a centred caption
            // Picture and caption are stacked as one block centred vertically; the caption gets
            // the full content width.
            const int block = ph + gap + th;
            const int y0 = content.top() + (content.height() - block) / 2;
            const int x = content.center().x() - pw / 2 + 1;
            if (m_pictureAlign == 4) {
                picPos = QPoint(x, y0);
                textRect = QRect(content.left(), y0 + ph + gap, content.width(), th);
            } else {
                textRect = QRect(content.left(), y0, content.width(), th);
                picPos = QPoint(x, y0 + th + gap);
            }
            break;
        }
        }
        p.drawPixmap(picPos, pic);
    }

    if (!shown.isEmpty()) {
        int align = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
        align |= m_captionAlign == 0   ? Qt::AlignLeft
                 : m_captionAlign == 1 ? Qt::AlignRight
                                       : Qt::AlignHCenter;
        // Raised puts a white copy up and to the left and shadowed puts a grey copy down and to
        // the right. When disabled, styles other than 2 get an embossed look (white copy, grey
        // text); style 2 keeps the fixed disabled colour set earlier.
        if (m_captionStyle == 1 && enabled) { // raised
            p.setPen(Qt::white);
            p.drawText(textRect.translated(-1, -1), align, mnemonic);
        } else if (m_captionStyle == 2 && enabled) { // shadowed
            p.setPen(QColor(128, 128, 128));
            p.drawText(textRect.translated(1, 1), align, mnemonic);
        } else if (!enabled && m_buttonStyle != 2) {
            p.setPen(Qt::white);
            p.drawText(textRect.translated(1, 1), align, mnemonic);
            text = QColor(128, 128, 128);
        }
        p.setPen(text);
        p.drawText(textRect, align, mnemonic);
    }

    // The dotted focus rectangle needs focus, enablement and ShowFocusRect, and is never drawn on
    // the default button.
    if (focused && m_showFocusRect && !m_default) {
        QPen pen(QColor(0, 0, 0));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

SkinnedButton* makeCommandButton(const QString& name, const QString& caption,
                                 QWidget* parent) {
    // The button belongs to parent through Qt's parent ownership. Its object name replaces the one
    // set by init(); it uses style 2 and the named font at 9 points.
    auto* button = new SkinnedButton(caption, parent);
    button->setObjectName(name);
    button->setButtonStyle(2);
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    button->setFont(font);
    return button;
}
