#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QColor>
#include <QPixmap>

class QShortcut;

// The access key of a caption: the character after the last single "&"; "&&"
// stands for one "&" and marks no key. A null QChar when there is none.
QChar xxbuttonAccessKey(const QString& caption);
// The caption as shown: every "&&" becomes "&", a single "&" disappears.
QString xxbuttonShownCaption(const QString& caption);

// SkinnedButton is the skinned push button used for the command buttons of every
// window. It draws itself (look 2, the rounded button with the dark blue border,
// is the one the windows use; the other looks are simpler variants), and acts as
// a command button (Mode 0), a check button (Mode 1) or an option button of its
// container's group (Mode 2). It raises Click for a left click released over it,
// the space bar released while it has the focus, its access key, and Enter or
// Escape when it is the window's default or cancel button; QAbstractButton's
// clicked() is emitted alongside Click, so windows can connect either.
class SkinnedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int CaptionAlign READ CaptionAlign WRITE setCaptionAlign)
    Q_PROPERTY(int CaptionStyle READ CaptionStyle WRITE setCaptionStyle)
    Q_PROPERTY(int ButtonStyle READ ButtonStyle WRITE setButtonStyle)
    Q_PROPERTY(int ButtonShape READ ButtonShape WRITE setButtonShape)
    Q_PROPERTY(int GradientMode READ GradientMode WRITE setGradientMode)
    Q_PROPERTY(QColor GradientColor READ GradientColor WRITE setGradientColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor HoverBackColor READ HoverBackColor WRITE setHoverBackColor)
    Q_PROPERTY(QColor HoverForeColor READ HoverForeColor WRITE setHoverForeColor)
    Q_PROPERTY(int HoverColorLocks READ HoverColorLocks WRITE setHoverColorLocks)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(int FontStyle READ FontStyle WRITE setFontStyle)
    Q_PROPERTY(bool ShowFocusRect READ ShowFocusRect WRITE setShowFocusRect)
    Q_PROPERTY(int Mode READ Mode WRITE setMode)
    Q_PROPERTY(bool Value READ Value WRITE setValue NOTIFY ValueChanged)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(int PictureSize READ PictureSize WRITE setPictureSize)
    Q_PROPERTY(int PictureAlign READ PictureAlign WRITE setPictureAlign)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(int MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(QPixmap MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(bool ResetDefaultColors READ ResetDefaultColors WRITE setResetDefaultColors)
    Q_PROPERTY(bool Default READ Default WRITE setDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)

public:
    enum Modes { CommandMode = 0, CheckMode = 1, OptionMode = 2 };
    enum HoverLock { LockHoverBack = 1, LockHoverFore = 2 };
    enum FontStyleBits { FontBold = 2, FontItalic = 4, FontUnderline = 8 };

    explicit SkinnedButton(QWidget* parent = nullptr);
    explicit SkinnedButton(const QString& caption, QWidget* parent = nullptr);
    ~SkinnedButton() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QChar accessKey() const { return xxbuttonAccessKey(m_caption); }

    int CaptionAlign() const { return m_captionAlign; }
    void setCaptionAlign(int align);
    int CaptionStyle() const { return m_captionStyle; }
    void setCaptionStyle(int style);
    int ButtonStyle() const { return m_buttonStyle; }
    void setButtonStyle(int style);
    int ButtonShape() const { return m_buttonShape; }
    void setButtonShape(int shape);
    int GradientMode() const { return m_gradientMode; }
    void setGradientMode(int mode);

    // Colours left unset follow the system (button face, button text) or the
    // container's background.
    QColor GradientColor() const;
    void setGradientColor(const QColor& color);
    QColor BackColor() const;
    void setBackColor(const QColor& color);
    QColor ForeColor() const;
    void setForeColor(const QColor& color);
    // A hover colour not locked follows its normal colour; setting one to a value
    // other than its normal colour locks it.
    QColor HoverBackColor() const;
    void setHoverBackColor(const QColor& color);
    QColor HoverForeColor() const;
    void setHoverForeColor(const QColor& color);
    int HoverColorLocks() const { return m_hoverLocks; }
    void setHoverColorLocks(int locks);

    int FontStyle() const;
    void setFontStyle(int bits);
    bool ShowFocusRect() const { return m_showFocusRect; }
    void setShowFocusRect(bool on);

    int Mode() const { return m_mode; }
    void setMode(int mode);
    bool Value() const { return m_value; }
    void setValue(bool value);

    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    int PictureSize() const; // 0..4 for 16, 24, 32, 40, 48 pixels
    void setPictureSize(int index);
    int picturePixels() const { return m_picturePixels; }
    int PictureAlign() const { return m_pictureAlign; }
    void setPictureAlign(int align);

    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    QPixmap MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QPixmap& icon);

    bool ResetDefaultColors() const { return false; }
    void setResetDefaultColors(bool reset);

    bool Default() const { return m_default; }
    void setDefault(bool on);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on);

    // Redraws now; DelayDrawing(true) stops all drawing until DelayDrawing(false).
    void Refresh();
    void DelayDrawing(bool delay);

    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Click();
    void DblClick(int button);
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in pixels.
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void KeyDown(int keyCode, int shift);
    void KeyPress(int keyAscii);
    void KeyUp(int keyCode, int shift);
    void HoverChanged(bool over);
    void ValueChanged(bool value);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override;

private:
    void init();
    void fireClick();
    void startHover();
    void endHover();
    bool cursorIsOver() const;
    QList<SkinnedButton*> optionGroup() const;
    void applyCursor();
    void updateShortcuts();
    void redraw();

    QString m_caption;
    int m_captionAlign = 2;
    int m_captionStyle = 0;
    int m_buttonStyle = 0;
    int m_buttonShape = 0;
    int m_gradientMode = 0;
    QColor m_gradientColor; // invalid: system button face
    QColor m_backColor;     // invalid: the container's background
    QColor m_foreColor;     // invalid: system button text
    QColor m_hoverBackColor;
    QColor m_hoverForeColor;
    int m_hoverLocks = 0;
    bool m_showFocusRect = true;
    int m_mode = CommandMode;
    bool m_value = false;
    QPixmap m_picture;
    int m_picturePixels = 16;
    int m_pictureAlign = 0;
    int m_mousePointer = 0;
    QPixmap m_mouseIcon;
    bool m_default = false;
    bool m_cancel = false;
    QShortcut* m_enterShortcut = nullptr;
    QShortcut* m_keypadEnterShortcut = nullptr;
    QShortcut* m_escapeShortcut = nullptr;

    bool m_hovered = false;
    bool m_spaceDown = false;
    bool m_doubleClickPress = false;
    bool m_delayDrawing = false;
    QBasicTimer m_hoverTimer;
};

// A command button as the windows use it: look 2 in 宋体 9 pt, with its objectName.
SkinnedButton* makeCommandButton(const QString& name, const QString& caption,
                                 QWidget* parent);
