/*
 * A combo box drawn flat by its own paintEvent: a frame, a drop button with an arrow, and either
 * the line edit or a label text. The text lives in two places that the methods keep matched: the
 * line edit, and m_label, which is drawn when text entry is off. Text() reads the line edit when
 * entry is on and m_label otherwise. Mouse presses are handled here, so a release opens the popup
 * only over the right zone, or anywhere when entry is off. Hover and press flags colour the frame
 * and button, and list choices go through choose(), which emits Click.
 */
#include "widgets/flatcombobox.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

// Shared colours: the frame and the button while hovered, and the button while pressed.
const QColor FlatComboBox::kHoverFrameColor(10, 36, 106);
const QColor FlatComboBox::kHoverButtonColor(182, 189, 210);
const QColor FlatComboBox::kPressedButtonColor(133, 146, 181);

FlatComboBox::FlatComboBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("Xcombo"));
    // NoInsert keeps typed text out of the item list.
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(kMinWidth);
    // Made editable here, so setupField has a line edit to set up.
    setEditable(true);
    setupField();
    // A choice made in the list or with the keys of the closed list.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

FlatComboBox::~FlatComboBox() = default;

void FlatComboBox::setupField() {
    QLineEdit* field = lineEdit();
    // Returns early when the box is not editable and so has no line edit.
    if (!field)
        return;
    setCompleter(nullptr); // no inline completion from the entries
    field->setFrame(false);
    // textEdited fires for the user's typing, not for setText, so Change reports typing alone, and
    // only while text entry is on.
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (m_enabledText)
            emit Change();
    });
    placeField();
}

void FlatComboBox::placeField() {
    if (QLineEdit* field = lineEdit())
        field->setGeometry(fieldRect());
}

QRect FlatComboBox::buttonRect() const {
    // The button is kButtonWidth wide at the right edge, inside the one-pixel frame; its height is
    // clamped at zero for a box under 2 pixels tall.
    return {width() - 1 - kButtonWidth, 1, kButtonWidth, qMax(0, height() - 2)};
}

QRect FlatComboBox::fieldRect() const {
    // The field starts at x = 2 and is kFieldShortfall narrower than the box, which leaves room
    // for the button.
    return {2, 1, qMax(0, width() - kFieldShortfall), qMax(0, height() - 2)};
}

// ---- colours -------------------------------------------------------------------

QColor FlatComboBox::ForeColor() const {
    return palette().color(QPalette::Text);
}

void FlatComboBox::setForeColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    // ButtonText gets the colour too, so the arrow follows the text colour.
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
}

QColor FlatComboBox::BackColor() const {
    return palette().color(QPalette::Base);
}

void FlatComboBox::setBackColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

// ---- selection and text -----------------------------------------------------------

void FlatComboBox::choose(int index) {
    // Out-of-range indexes, -1 included, are ignored here; setListIndex handles -1 itself.
    if (index < 0 || index >= count())
        return;
    // Set only when different, so currentIndexChanged is not emitted again for the same index.
    if (currentIndex() != index)
        setCurrentIndex(index);
    const QString entry = itemText(index);
    // Both text stores get the entry, so Text() returns it whether or not text entry is on.
    if (QLineEdit* field = lineEdit())
        field->setText(entry);
    m_label = entry;
    // The box takes the focus after a choice only while it is visible.
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
    update();
    // Click is emitted on every valid choice, even when the index was already current.
    emit Click();
}

void FlatComboBox::setListIndex(int index) {
    // -1 clears the selection and both texts, and emits no Click.
    if (index == -1) {
        setCurrentIndex(-1);
        if (QLineEdit* field = lineEdit())
            field->clear();
        m_label.clear();
        update();
        return;
    }
    choose(index);
}

QString FlatComboBox::Text() const {
    if (m_enabledText && lineEdit())
        return lineEdit()->text();
    return m_label;
}

void FlatComboBox::setText(const QString& text) {
    // findText gives -1 when no entry matches exactly, so a text that is not in the list selects
    // nothing but is still shown.
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (QLineEdit* field = lineEdit())
        field->setText(text);
    m_label = text;
    update();
}

void FlatComboBox::setEnabledText(bool on) {
    if (on == m_enabledText)
        return;
    m_enabledText = on;
    const int index = currentIndex();
    // setEditable can move the current index while the line edit is made or removed, so the
    // earlier index is restored.
    setEditable(on);
    if (currentIndex() != index)
        setCurrentIndex(index);
    if (on) {
        setupField();
        // The new field starts with the label's text, so Text() gives the same value before and
        // after the switch.
        lineEdit()->setText(m_label);
    }
    update();
}

template <typename F> void FlatComboBox::keepingTexts(F&& change, int keepIndex) {
    // Runs a list change, then restores the index keepIndex and the field's earlier text, either
    // of which insertItem or removeItem may alter.
    const QString field = lineEdit() ? lineEdit()->text() : QString();
    change();
    if (currentIndex() != keepIndex)
        setCurrentIndex(keepIndex);
    if (lineEdit() && lineEdit()->text() != field)
        lineEdit()->setText(field);
    update();
}

void FlatComboBox::AddItem(const QString& item, int index) {
    // Positions out of range, negative ones included, append at the end.
    const int at = index < 0 || index > count() ? count() : index;
    const int current = currentIndex();
    // Inserting at or before the current row moves it down by one: with current 2, an insert at 1
    // keeps 3.
    const int keep = current < 0 ? -1 : (at <= current ? current + 1 : current);
    keepingTexts([&] { insertItem(at, item); }, keep);
}

void FlatComboBox::RemoveItem(int index) {
    if (index < 0 || index >= count())
        return;
    const int current = currentIndex();
    // Removing the current row leaves nothing selected; removing a row above it moves it up: with
    // current 3, removing 1 keeps 2.
    const int keep = current == index ? -1 : (index < current ? current - 1 : current);
    keepingTexts([&] { removeItem(index); }, keep);
}

void FlatComboBox::Clear() {
    clear();
    if (QLineEdit* field = lineEdit())
        field->clear();
    m_label.clear();
    update();
}

// ---- methods -------------------------------------------------------------------

void FlatComboBox::SelAll() {
    if (QLineEdit* field = lineEdit())
        field->selectAll();
}

void FlatComboBox::SetF() {
    setFocus(Qt::OtherFocusReason);
}

void FlatComboBox::SetCboWidth(int twips) {
    // The width is given in twips, 15 to a pixel, and never goes below kMinWidth: 1500 twips give
    // 100 pixels.
    resize(qMax(kMinWidth, twips / 15), height());
}

void FlatComboBox::SetDropdownWidth(int pixels) {
    // showPopup treats this value as the popup's height plus the box's own height; zero or less
    // turns the adjustment off.
    m_dropdownHeight = qMax(0, pixels);
}

void FlatComboBox::showPopup() {
    // DropDown is emitted before the list opens, so a handler can still change the items.
    emit DropDown();
    QComboBox::showPopup();
    if (m_dropdownHeight <= 0)
        return;
    QWidget* popup = view() ? view()->window() : nullptr;
    // The popup is resized only when it is a window of its own, not when the view lives in the
    // box's own window.
    if (!popup || popup == window())
        return;
    const int row = qMax(1, view()->sizeHintForRow(0));
    // The height is the stored value less the box's height, but at least one row plus 2 pixels:
    // 200 with a 21-pixel box gives 179.
    popup->resize(popup->width(), qMax(m_dropdownHeight - height(), row + 2));
}

QSize FlatComboBox::minimumSizeHint() const {
    QSize s = QComboBox::minimumSizeHint();
    s.setWidth(qMax(s.width(), kMinWidth));
    return s;
}

// ---- mouse, focus, hover ----------------------------------------------------------

void FlatComboBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // The press is accepted here and never reaches the base class, so the popup opens on release
    // instead.
    m_pressedOnFace = true;
    m_buttonPressed = buttonRect().contains(e->position().toPoint());
    update();
    e->accept();
}

void FlatComboBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click counts as one more press.
    mousePressEvent(e);
}

void FlatComboBox::mouseReleaseEvent(QMouseEvent* e) {
    // A release with no press recorded here, such as one that began elsewhere, is passed on.
    if (e->button() != Qt::LeftButton || !m_pressedOnFace) {
        e->ignore();
        return;
    }
    m_pressedOnFace = false;
    m_buttonPressed = false;
    update();
    e->accept();
    const QPoint pos = e->position().toPoint();
    // A release outside the box drops the press without opening the list.
    if (!rect().contains(pos))
        return;
    setFocus(Qt::MouseFocusReason);
    // With text entry on, a release left of the right zone only focuses the field; the list opens
    // from the right zone alone.
    if (m_enabledText && pos.x() < width() - kRightZone)
        return;
    showPopup();
}

void FlatComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    // The field's whole text is selected on entry; after a click on the field
    // the press would move the caret, so the selection comes after it.
    if (QLineEdit* field = lineEdit()) {
        // Selected now, and again from the event loop after the mouse press has placed the caret.
        field->selectAll();
        QMetaObject::invokeMethod(
            field, [field] { field->selectAll(); }, Qt::QueuedConnection);
    }
}

void FlatComboBox::setHovered(bool on) {
    if (m_hovered == on)
        return;
    m_hovered = on;
    update();
}

void FlatComboBox::enterEvent(QEnterEvent* e) {
    // A disabled box shows no hover look; leaving always clears it.
    if (isEnabled())
        setHovered(true);
    QComboBox::enterEvent(e);
}

void FlatComboBox::leaveEvent(QEvent* e) {
    setHovered(false);
    QComboBox::leaveEvent(e);
}

void FlatComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    placeField();
}

void FlatComboBox::changeEvent(QEvent* e) {
    QComboBox::changeEvent(e);
    // Disabling clears the hover and press flags, so a re-enabled box does not start out hovered
    // or pressed.
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        m_hovered = false;
        m_buttonPressed = false;
        m_pressedOnFace = false;
    }
    // The field is placed again after font and style changes as well.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        placeField();
}

// ---- drawing -------------------------------------------------------------------

void FlatComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool enabled = isEnabled();
    const bool hover = m_hovered && enabled;
    const QColor buttonFace = palette().color(QPalette::Button);

    // A disabled box is filled with the window colour instead of BackColor.
    p.fillRect(rect(), enabled ? BackColor() : palette().color(QPalette::Window));
    p.setPen(hover ? kHoverFrameColor : buttonFace);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect button = buttonRect();
    // Pressed outranks hovered for the button's colour.
    p.fillRect(button, m_buttonPressed && enabled ? kPressedButtonColor
                       : hover                    ? kHoverButtonColor
                                                  : buttonFace);
    // The arrow: a small triangle pointing down, centred in the button.
    const int ax = button.left() + (button.width() - kArrowWidth) / 2;
    const int ay = button.top() + (button.height() - kArrowHeight) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? palette().color(QPalette::ButtonText)
                       : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawPolygon(QPolygon({QPoint(ax, ay), QPoint(ax + kArrowWidth, ay),
                            QPoint(ax + kArrowWidth / 2, ay + kArrowHeight)}));

    // With text entry on, the line edit shows the text and the label is not drawn.
    if (m_enabledText && lineEdit())
        return; // the field draws the text
    // The label, cut short of the drop button; highlighted while it has the focus.
    const QRect label(3, 1, qMax(0, width() - kRightZone - 3), qMax(0, height() - 2));
    QColor textColor = enabled ? ForeColor() : palette().color(QPalette::Disabled, QPalette::Text);
    // Clipping keeps a long label off the button.
    p.setClipRect(label);
    p.setFont(font());
    if (hasFocus() && enabled && !m_label.isEmpty()) {
        // The highlight spans the text plus 2 pixels, but is never wider than the label area.
        const int w = qMin(label.width(), fontMetrics().horizontalAdvance(m_label) + 2);
        const int h = fontMetrics().height();
        p.fillRect(QRect(label.left() - 1, label.center().y() - h / 2, w, h),
                   palette().color(QPalette::Highlight));
        textColor = palette().color(QPalette::HighlightedText);
    }
    p.setPen(textColor);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
}
