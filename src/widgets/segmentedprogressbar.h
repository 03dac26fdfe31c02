#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QProgressBar>
#include <QRect>

// SegmentedProgressBar is the small owner-drawn progress bar of the material
// window ("XProgressBar"). It fills from the left (Orientation 0) or from the
// bottom (any other Orientation) in whole 10-pixel steps: 8-pixel blocks with
// 2-pixel gaps (Scrolling 0), one continuous fill (1), or a three-block position
// marker at the fill's end (2); an optional text in the middle; a grey border
// with rounded corners.
//
// Value may lie outside Min..Max (the bar is then empty or full). Setting Value
// or ShowText repaints at once, but only when the drawn image changes: setting
// the same value again, or a value that moves the fill by less than a step with
// no text shown, costs nothing. Changing Min, Max, Orientation, Scrolling or
// color shows at the next redraw. The bar keeps QProgressBar's value (clamped to
// the range) and text() up to date, so assistive tools read it as a progress bar.
class SegmentedProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(int Scrolling READ Scrolling WRITE setScrolling)
    Q_PROPERTY(bool ShowText READ ShowText WRITE setShowText)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QFont Font READ font WRITE setFont)

public:
    enum ScrollingMode { Segmented = 0, Continuous = 1, Marker = 2 };
    static constexpr int kStep = 10;  // a block and its gap
    static constexpr int kBlock = 8;
    static const QColor kBorderColor;     // RGB(104,104,104)
    static const QColor kInnerShadow;     // RGB(190,190,190)
    static const QColor kInnerLight;      // RGB(239,239,239)
    static const QString kMarkerText;     // "操作处理中..."

    explicit SegmentedProgressBar(QWidget* parent = nullptr);
    ~SegmentedProgressBar() override;

    int Value() const { return m_value; }
    void setValue(int value);
    int Min() const { return m_min; }
    void setMin(int min);
    int Max() const { return m_max; }
    void setMax(int max);
    int Orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    using QProgressBar::setOrientation;
    int Scrolling() const { return m_scrolling; }
    void setScrolling(int mode);
    bool ShowText() const { return m_showText; }
    void setShowText(bool on);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The filled fraction, 0..1 (not a number counts as 0).
    double fraction() const;
    // The fill as it is drawn for the current settings and size: from the left
    // edge to the fill's end, or from the fill's top to the bottom edge. In marker
    // mode nothing of it is painted; markerRect() is the marker's three blocks.
    QRect fillRect() const;
    QRect markerRect() const;
    // The text drawn in the middle when ShowText is True: the marker text, or the
    // percentage with at most 15 significant digits and " %".
    QString text() const override;
    // A tint of `color` with strength s: each channel v becomes s + (255 - s) * v / 255.
    static QColor tint(const QColor& color, int strength);

    // Draws the bar again and shows it.
    void DrawProgressBar();
    // Copies the bar's image into `target`; a width or height of 0 or less means
    // the image's full width or height.
    void pDraw(QPaintDevice* target, int xSrc, int ySrc, int width, int height, int xDst,
               int yDst);
    // The off-screen image, brought up to date.
    const QImage& image();
    // How many times the image was drawn: a test's measure of the drawing cost.
    int renderCount() const { return m_renderCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Everything that decides the image; equal states draw equal images.
    struct DrawState {
        QSize size;
        QRect fill;
        int scrolling = 0;
        bool vertical = false;
        QColor color;
        QString text;
        QFont font;
        bool operator==(const DrawState& other) const = default;
    };
    DrawState currentState() const;
    void render(const DrawState& state);
    void ensureImage();
    void showChange();
    void syncBase();
    void updateMask();

    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
    int m_orientation = 0;
    int m_scrolling = Segmented;
    bool m_showText = false;
    QColor m_color;

    QImage m_image;
    DrawState m_drawn;
    bool m_forceRender = true;
    int m_renderCount = 0;
};
