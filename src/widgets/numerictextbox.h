#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>

// NumericTextBox is the single-line text box of the material window ("Xtextbox"):
// an ordinary line edit with a thin hover frame and an optional numeric mode that
// filters the characters typed into it.
//
// Every typed character is first offered to the form through KeyPress(int&
// keyAscii): the form may change the code or set it to 0 to discard the key
// (connect directly, the code is passed by reference). In numeric mode the code
// the form left is then checked by numericKeyFilter(). Only typed characters are
// filtered: text set by the program or pasted is taken as it is. Keys that type
// no character (arrows, Delete, Home, Ctrl shortcuts) raise no KeyPress.
//
// MaxLength stops typing at the limit, in either mode; it never cuts a text that is set,
// pasted or written through the accessibility interface: such a text stays whole, and
// the form refuses it where it is used (FieldLength).
//
// In numeric mode a text that becomes empty is replaced by "0", selected, so the
// next digit replaces it. With AutoSelAll the whole text is selected whenever the
// field gets the focus.
class NumericTextBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText NOTIFY Change)
    Q_PROPERTY(int SelStart READ SelStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE setSelLength)
    Q_PROPERTY(QString SelText READ SelText WRITE setSelText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE setPasswordChar)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(double FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(bool FontBold READ FontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE setFontItalic)
    Q_PROPERTY(bool FontStrikethru READ FontStrikethru WRITE setFontStrikethru)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE setFontUnderline)
    Q_PROPERTY(bool AutoSelAll READ AutoSelAll WRITE setAutoSelAll)
    Q_PROPERTY(bool isNumber READ isNumber WRITE setIsNumber)
    Q_PROPERTY(int afterdecimal READ afterdecimal WRITE setAfterdecimal)

public:
    // The control's fixed height (300 twips) and the hover frame's colour.
    static constexpr int kHeight = 20;
    static const QColor kHoverFrameColor;

    explicit NumericTextBox(QWidget* parent = nullptr);
    ~NumericTextBox() override;

    // The numeric mode's check of one typed character code: returns the code when
    // the key passes, 0 when it is discarded. `selStart` is the caret position
    // when nothing is selected; `selLength` 0 then. A `maxLength` of 0 or less
    // sets no length limit (only the digits after the point are limited).
    static int numericKeyFilter(int keyAscii, const QString& text, int selStart, int selLength,
                                int maxLength, int afterDecimal);

    QString Text() const { return text(); }
    // Selection as the form sees it: SelStart is the start of the selection, or
    // the caret when nothing is selected. Setting SelStart clears the selection.
    int SelStart() const;
    void setSelStart(int start);
    int SelLength() const;
    void setSelLength(int length);
    QString SelText() const { return selectedText(); }
    void setSelText(const QString& text);

    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length); // 0: no limit; stops typing only
    QString PasswordChar() const { return m_passwordChar; }
    void setPasswordChar(const QString& mask); // "" shows the text; any other value masks it
    int Alignment() const { return m_alignment; }
    void setAlignment(int alignment); // 0 left, 1 right, 2 centre
    using QLineEdit::setAlignment;
    bool Locked() const { return isReadOnly(); }
    void setLocked(bool locked) { setReadOnly(locked); }

    QColor BackColor() const;
    void setBackColor(const QColor& color);
    QColor ForeColor() const;
    void setForeColor(const QColor& color);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& name);
    double FontSize() const { return font().pointSizeF(); }
    void setFontSize(double size);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool on);
    bool FontItalic() const { return font().italic(); }
    void setFontItalic(bool on);
    bool FontStrikethru() const { return font().strikeOut(); }
    void setFontStrikethru(bool on);
    bool FontUnderline() const { return font().underline(); }
    void setFontUnderline(bool on);

    bool AutoSelAll() const { return m_autoSelAll; }
    void setAutoSelAll(bool on) { m_autoSelAll = on; }
    bool isNumber() const { return m_isNumber; }
    void setIsNumber(bool on);
    int afterdecimal() const { return m_afterDecimal; }
    void setAfterdecimal(int digits);

    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void KeyDown(int keyCode, int shift);
    // The form may change keyAscii or set it to 0 to discard the key.
    void KeyPress(int& keyAscii);
    void KeyUp(int keyCode, int shift);
    void Change();
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in pixels.
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void Click();
    void HoverChanged(bool over);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The code a key event types, or 0 for a key that types no character.
    static int typedCode(const QKeyEvent* event);
    // Runs KeyPress and the numeric filter; the code to type, 0 to discard.
    int filterTyped(int code);
    void onTextChanged();
    void startHover();
    void endHover();
    bool cursorIsOver() const;

    int m_maxLength = 0;
    QString m_passwordChar;
    int m_alignment = 0;
    bool m_autoSelAll = false;
    bool m_isNumber = false;
    int m_afterDecimal = 2;

    bool m_hovered = false;
    bool m_selectAllOnRelease = false;
    bool m_pressed = false;
    QBasicTimer m_hoverTimer;
};
