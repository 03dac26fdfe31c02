#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>

// Where NavigationButton puts its icon and caption on a face of a given size; a plain
// computation so that the layout can be checked without painting. `style` 0 puts
// the icon left of the caption, 1 above it; any other style draws neither.
struct XButtonLayout {
    bool drawIcon = false;
    bool drawCaption = false;
    QPoint iconPos;
    QPoint captionPos;

    static XButtonLayout place(QSize button, QSize icon, QSize caption, int style);
};

// Grey form of an icon for a disabled NavigationButton: every pixel whose colour differs
// from the top-left pixel (the transparent colour) becomes its luminance grey;
// pixels of the transparent colour are left out.
QImage xbuttonGreyIcon(const QImage& icon);

// NavigationButton is the flat, owner-drawn button of the navigation bar and the tool bar:
// a coloured face with an optional icon and caption, a raised edge while the mouse
// is over it, a sunken edge while it is held down, and a selection frame that the
// main window switches on for the selected task (IfDraw). It reacts to the mouse
// only and never takes the keyboard focus. Click is raised only for a left button
// released while the mouse is still over the button; QAbstractButton's clicked()
// is emitted alongside it.
class NavigationButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QString ToolTip READ ToolTip WRITE setToolTip)
    Q_PROPERTY(QString Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor MouseOnColor READ MouseOnColor WRITE setMouseOnColor)
    Q_PROPERTY(QColor MouseDownColor READ MouseDownColor WRITE setMouseDownColor)
    Q_PROPERTY(QColor StyleColor READ StyleColor WRITE setStyleColor)
    Q_PROPERTY(QColor StyleColor2 READ StyleColor2 WRITE setStyleColor2)
    Q_PROPERTY(QColor Style3DColor1 READ Style3DColor1 WRITE setStyle3DColor1)
    Q_PROPERTY(QColor Style3DColor2 READ Style3DColor2 WRITE setStyle3DColor2)
    Q_PROPERTY(int style READ Style WRITE setStyle)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(bool IfDraw READ IfDraw WRITE setIfDraw)

public:
    enum class Face { Rest, MouseOn, MouseDown };
    enum class Edge { None, Raised, Sunken };

    explicit NavigationButton(QWidget* parent = nullptr);
    ~NavigationButton() override;

    QString caption() const { return m_caption; }
    // The new caption shows at the next redraw; setting it does not redraw.
    void setCaption(const QString& caption);
    QString ToolTip() const { return toolTip(); }
    QString Tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& color);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor& color);
    QColor MouseOnColor() const { return m_mouseOnColor; }
    void setMouseOnColor(const QColor& color);
    QColor MouseDownColor() const { return m_mouseDownColor; }
    void setMouseDownColor(const QColor& color);
    QColor StyleColor() const { return m_styleColor; }
    void setStyleColor(const QColor& color);
    // An invalid colour stands for -1: the selection frame is one rectangle in StyleColor.
    QColor StyleColor2() const { return m_styleColor2; }
    void setStyleColor2(const QColor& color);
    QColor Style3DColor1() const { return m_style3DColor1; }
    void setStyle3DColor1(const QColor& color);
    QColor Style3DColor2() const { return m_style3DColor2; }
    void setStyle3DColor2(const QColor& color);

    // The `style` property (0 icon left of the caption, 1 icon above it). The
    // getter is not named style() so that QWidget::style() stays reachable.
    int Style() const { return m_style; }
    void setStyle(int style);
    using QWidget::setStyle;
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    bool IfDraw() const { return m_ifDraw; }
    void setIfDraw(bool on);

    // Redraw in the hover state, in the rest state, and the plain face.
    void DrawMouseOn();
    void DrawMouseOut();
    void SetButton();

    // State as drawn, for tests and for the main window.
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    Face face() const { return m_face; }
    Edge edge() const { return m_edge; }
    QColor currentFaceColor() const;

    QSize sizeHint() const override;

signals:
    void Click();
    void MouseOn();
    void MouseOut();
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in pixels.
    void MouseDown(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void startHover();
    void endHover();
    bool cursorIsOver() const;
    void fireClick();

    QString m_caption;
    QString m_tag;
    QColor m_backColor;
    QColor m_foreColor;
    QColor m_mouseOnColor;
    QColor m_mouseDownColor;
    QColor m_styleColor;
    QColor m_styleColor2;
    QColor m_style3DColor1;
    QColor m_style3DColor2;
    int m_style = 0;
    QPixmap m_picture;
    bool m_ifDraw = false;

    bool m_hovered = false;
    bool m_pressed = false;
    Qt::MouseButton m_downButton = Qt::NoButton;
    Face m_face = Face::Rest;
    Edge m_edge = Edge::None;
    QBasicTimer m_hoverTimer;
};
