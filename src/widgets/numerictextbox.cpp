#include "widgets/numerictextbox.h"
#include "widgets/mousecodes.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <limits>

namespace {

constexpr int kHoverPollMs = 50;
// QLineEdit cuts whatever is set or pasted at its maximum length (32767 unless told):
// this box never cuts, MaxLength only stops typing (see setMaxLength).
constexpr int kNoLimit = std::numeric_limits<int>::max();
const QColor kInnerFrame(127, 157, 185);

bool isDigit(int code) {
    return code >= '0' && code <= '9';
}

} // namespace

const QColor NumericTextBox::kHoverFrameColor(10, 36, 106);

NumericTextBox::NumericTextBox(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("Xtextbox"));
    setFrame(false);
    // The hover frame takes the outer pixel, the frame area the next; the text
    // sits inside both.
    setTextMargins(2, 0, 2, 0);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    QLineEdit::setMaxLength(kNoLimit);
    connect(this, &QLineEdit::textChanged, this, &NumericTextBox::onTextChanged);
}

NumericTextBox::~NumericTextBox() = default;

// ---- the numeric key filter ------------------------------------------------

int NumericTextBox::numericKeyFilter(int key, const QString& text, int selStart, int selLength,
                                     int maxLength, int afterDecimal) {
    if (key == 13 || key == 8)
        return key;
    if (key == '.' && afterDecimal <= 0)
        return 0;
    if (!isDigit(key) && key != '.')
        return 0;

    const int n = int(text.size());
    const int c = selStart;
    if (key == '.' && (text.contains(QLatin1Char('.')) || n - c > afterDecimal))
        return 0;

    const bool limited = maxLength > 0;
    const bool wholeSelected = selStart == 0 && selLength == n;
    const int p = int(text.indexOf(QLatin1Char('.'))) + 1; // 1-based, 0 for none
    if (p > 0 && p <= c) {
        if (n - p + 1 > afterDecimal || c - p + 1 > afterDecimal)
            return 0;
    } else if (p == 0 && limited) {
        const int integerRoom = maxLength - afterDecimal - 1;
        if (key == '.' && n == integerRoom)
            return key;
        if (wholeSelected)
            return key;
        if (n >= integerRoom)
            return 0;
    }

    if (wholeSelected)
        return key;
    if (limited && n >= maxLength)
        return 0;
    return key;
}

int NumericTextBox::typedCode(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    // Shortcuts (copy, paste, undo, select all ...) type no character.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return 0;
    const QString t = e->text();
    if (t.isEmpty())
        return 0;
    const char16_t u = t.at(0).unicode();
    if (u < 0x20 || u == 0x7f)
        return 0;
    return u;
}

int NumericTextBox::filterTyped(int code) {
    emit KeyPress(code);
    if (code == 0)
        return code;
    if (!m_isNumber) {
        // Past the limit a typed character is not taken (one replacing a selection is).
        const bool typesCharacter = code != 8 && code != 13 && code != 27;
        if (typesCharacter && m_maxLength > 0 && text().size() - SelLength() >= m_maxLength)
            return 0;
        return code;
    }
    return numericKeyFilter(code, text(), SelStart(), SelLength(), m_maxLength, m_afterDecimal);
}

// ---- keys -------------------------------------------------------------------

void NumericTextBox::keyPressEvent(QKeyEvent* e) {
    emit KeyDown(e->key(), MouseCodes::shift(e->modifiers()));
    const int original = typedCode(e);
    if (original == 0) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const int code = filterTyped(original);
    if (code == 0) {
        e->accept();
        return;
    }
    if (code == original) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // The form typed another character in place of the key.
    Qt::Key key = Qt::Key_unknown;
    if (code == 8)
        key = Qt::Key_Backspace;
    else if (code == 13)
        key = Qt::Key_Return;
    else if (code == 27)
        key = Qt::Key_Escape;
    QKeyEvent replaced(QEvent::KeyPress, key, e->modifiers() & Qt::ShiftModifier,
                       QString(QChar(char16_t(code))));
    QLineEdit::keyPressEvent(&replaced);
    e->setAccepted(replaced.isAccepted());
}

void NumericTextBox::keyReleaseEvent(QKeyEvent* e) {
    emit KeyUp(e->key(), MouseCodes::shift(e->modifiers()));
    QLineEdit::keyReleaseEvent(e);
}

void NumericTextBox::inputMethodEvent(QInputMethodEvent* e) {
    // A committed input-method string is typed character by character.
    if (e->commitString().isEmpty() || !e->preeditString().isEmpty() ||
        e->replacementLength() != 0) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    for (const QChar ch : e->commitString()) {
        const int code = filterTyped(ch.unicode());
        if (code == 0 || code == 8 || code == 13 || code == 27)
            continue;
        insert(QString(QChar(char16_t(code))));
    }
    e->accept();
}

// ---- mouse ------------------------------------------------------------------

void NumericTextBox::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    emit MouseDown(MouseCodes::button(e->button()), MouseCodes::shift(e->modifiers()),
                   e->position().toPoint().x(), e->position().toPoint().y());
    QLineEdit::mousePressEvent(e);
}

void NumericTextBox::mouseMoveEvent(QMouseEvent* e) {
    if (!m_hovered && isEnabled())
        startHover();
    emit MouseMove(MouseCodes::buttons(e->buttons()), MouseCodes::shift(e->modifiers()),
                   e->position().toPoint().x(), e->position().toPoint().y());
    QLineEdit::mouseMoveEvent(e);
}

void NumericTextBox::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    // A click that brought the focus keeps the whole text selected.
    if (m_selectAllOnRelease && !hasSelectedText())
        selectAll();
    m_selectAllOnRelease = false;
    emit MouseUp(MouseCodes::button(e->button()), MouseCodes::shift(e->modifiers()),
                 e->position().toPoint().x(), e->position().toPoint().y());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Click();
}

// ---- focus --------------------------------------------------------------------

void NumericTextBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (m_autoSelAll) {
        selectAll();
        m_selectAllOnRelease = e->reason() == Qt::MouseFocusReason;
    }
}

void NumericTextBox::focusOutEvent(QFocusEvent* e) {
    m_selectAllOnRelease = false;
    endHover();
    QLineEdit::focusOutEvent(e);
}

// ---- text ---------------------------------------------------------------------

void NumericTextBox::onTextChanged() {
    emit Change();
    if (m_isNumber && text().isEmpty()) {
        setText(QStringLiteral("0"));
        selectAll();
    }
}

int NumericTextBox::SelStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void NumericTextBox::setSelStart(int start) {
    deselect();
    setCursorPosition(qBound(0, start, int(text().size())));
}

int NumericTextBox::SelLength() const {
    return hasSelectedText() ? int(selectedText().size()) : 0;
}

void NumericTextBox::setSelLength(int length) {
    const int start = SelStart();
    const int len = qBound(0, length, int(text().size()) - start);
    if (len == 0)
        setSelStart(start);
    else
        setSelection(start, len);
}

void NumericTextBox::setSelText(const QString& t) {
    insert(t);
}

// ---- properties ---------------------------------------------------------------

void NumericTextBox::setMaxLength(int length) {
    // Only typing is stopped at the limit: a longer text set or pasted stays whole, for
    // the form to refuse when it is used (never a shorter value without a word).
    m_maxLength = qMax(0, length);
}

void NumericTextBox::setPasswordChar(const QString& mask) {
    m_passwordChar = mask.left(1);
    setEchoMode(m_passwordChar.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
}

void NumericTextBox::setAlignment(int alignment) {
    if (alignment < 0 || alignment > 2)
        return;
    m_alignment = alignment;
    const Qt::Alignment h = alignment == 1   ? Qt::AlignRight
                            : alignment == 2 ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

QColor NumericTextBox::BackColor() const {
    return palette().color(QPalette::Base);
}

void NumericTextBox::setBackColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

QColor NumericTextBox::ForeColor() const {
    return palette().color(QPalette::Text);
}

void NumericTextBox::setForeColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void NumericTextBox::setFontName(const QString& name) {
    QFont f = font();
    f.setFamily(name);
    setFont(f);
}

void NumericTextBox::setFontSize(double size) {
    if (size <= 0)
        return;
    QFont f = font();
    f.setPointSizeF(size);
    setFont(f);
}

void NumericTextBox::setFontBold(bool on) {
    QFont f = font();
    f.setBold(on);
    setFont(f);
}

void NumericTextBox::setFontItalic(bool on) {
    QFont f = font();
    f.setItalic(on);
    setFont(f);
}

void NumericTextBox::setFontStrikethru(bool on) {
    QFont f = font();
    f.setStrikeOut(on);
    setFont(f);
}

void NumericTextBox::setFontUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void NumericTextBox::setIsNumber(bool on) {
    m_isNumber = on;
}

void NumericTextBox::setAfterdecimal(int digits) {
    m_afterDecimal = qMax(0, digits);
}

// ---- hover --------------------------------------------------------------------

void NumericTextBox::startHover() {
    m_hovered = true;
    m_hoverTimer.start(kHoverPollMs, this);
    emit HoverChanged(true);
    update();
}

void NumericTextBox::endHover() {
    m_hoverTimer.stop();
    if (!m_hovered)
        return;
    m_hovered = false;
    emit HoverChanged(false);
    update();
}

bool NumericTextBox::cursorIsOver() const {
    if (!isVisible())
        return false;
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

void NumericTextBox::leaveEvent(QEvent* e) {
    endHover();
    QLineEdit::leaveEvent(e);
}

void NumericTextBox::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_hoverTimer.timerId()) {
        if (!cursorIsOver())
            endHover();
        return;
    }
    QLineEdit::timerEvent(e);
}

void NumericTextBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        endHover();
    QLineEdit::changeEvent(e);
}

// ---- drawing ------------------------------------------------------------------

QSize NumericTextBox::sizeHint() const {
    return {QLineEdit::sizeHint().width(), kHeight};
}

QSize NumericTextBox::minimumSizeHint() const {
    return {QLineEdit::minimumSizeHint().width(), kHeight};
}

void NumericTextBox::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    QPainter p(this);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    // The frame area: BackColor around the field, a thin line inside it.
    p.setPen(m_hovered ? kHoverFrameColor : BackColor());
    p.drawRect(outer);
    p.setPen(isEnabled() ? kInnerFrame : palette().color(QPalette::Disabled, QPalette::Mid));
    p.drawRect(outer.adjusted(1, 1, -1, -1));
}
