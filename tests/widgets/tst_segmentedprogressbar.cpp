/*
 * Tests SegmentedProgressBar through its setters and the views it exposes: fillRect, markerRect,
 * text, image, renderCount, mask, pDraw and the accessible interface. Geometry and text cases
 * build a bar that is never shown, one per data row. Pixel, cost and accessibility cases use
 * Fixture, which shows the bar inside a window, waits until the window is exposed and counts the
 * bar's paint events. Pixel checks grab the widget and compare colours with near, because the fill
 * is shaded and never exactly kBlue. The cost checks take renderCount and the paint count as a
 * baseline, then expect them to rise only when the bar really redraws.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "widgets/segmentedprogressbar.h"

// The owner-drawn progress bar: the fill's geometry in both orientations and out
// of range, the text, the drawn pixels of each fill look and the border, the
// cost of setting Value, and the accessible role.
class TestSegmentedProgressBar : public QObject {
    Q_OBJECT

    // The material window's bar colour.
    static inline const QColor kBlue{49, 106, 197};

    // A shown window holding one bar, counting the bar's paint events.
    struct Fixture : QObject {
        QWidget window;
        SegmentedProgressBar* bar;
        int paints = 0;
        // The bar is a child of window, so it is deleted with the fixture; it sits at (10,10) and
        // is coloured kBlue, the colour the pixel checks compare against.
        explicit Fixture(QSize size = QSize(100, 17)) {
            window.resize(200, 150);
            bar = new SegmentedProgressBar(&window);
            bar->setGeometry(QRect(QPoint(10, 10), size));
            bar->setColor(kBlue);
            // The filter is installed before show(), so the paint that showing causes is counted
            // too; tests call processEvents before taking a baseline.
            bar->installEventFilter(this);
            window.show();
        }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++paints;
            // Returning false passes the paint event on to the bar, so counting never stops the
            // drawing.
            return false;
        }
        bool ready() { return QTest::qWaitForWindowExposed(&window); }
    };

    // Each channel must lie within tolerance of the other; for example (55,110,200) against kBlue
    // (49,106,197) differs by 6, 4 and 3, which passes the default 12.
    static bool near(QColor a, QColor b, int tolerance = 12) {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
               qAbs(a.blue() - b.blue()) <= tolerance;
    }

private slots:
    void fillGeometry_data();
    void fillGeometry();
    void markerGeometry();
    void text_data();
    void text();
    void segmentedPixels();
    void continuousPixels();
    void markerPixels();
    void verticalPixels();
    void textIsDrawn();
    void roundedCorners();
    void settingValueCost();
    void otherSettingsWaitForRedraw();
    void pDrawCopiesTheImage();
    void accessible();
};

void TestSegmentedProgressBar::fillGeometry_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QRect>("fill");

    const QSize wide(100, 17);
    // The fill is the value's share of the length, cut down to a multiple of 10 px, one block and
    // its gap: 45 of 100 px gives 45, cut to 40.
    QTest::newRow("45 of 100 moves back to 40") << 0 << wide << 0 << 100 << 45 << QRect(0, 0, 40, 17);
    QTest::newRow("zero") << 0 << wide << 0 << 100 << 0 << QRect(0, 0, 0, 17);
    QTest::newRow("below one step") << 0 << wide << 0 << 100 << 9 << QRect(0, 0, 0, 17);
    QTest::newRow("one step") << 0 << wide << 0 << 100 << 10 << QRect(0, 0, 10, 17);
    QTest::newRow("full") << 0 << wide << 0 << 100 << 100 << QRect(0, 0, 100, 17);
    QTest::newRow("below Min") << 0 << wide << 0 << 100 << -30 << QRect(0, 0, 0, 17);
    QTest::newRow("above Max") << 0 << wide << 0 << 100 << 250 << QRect(0, 0, 100, 17);
    // The share is taken from Min: (100-50)/(150-50) is one half, so 50 px.
    QTest::newRow("shifted range") << 0 << wide << 50 << 150 << 100 << QRect(0, 0, 50, 17);
    // 60 of 100 must give exactly 60 px and must not fall just under the step to 50.
    QTest::newRow("exact step in doubles") << 0 << wide << 0 << 100 << 60 << QRect(0, 0, 60, 17);
    QTest::newRow("odd width, full") << 0 << QSize(125, 17) << 0 << 100 << 100
                                     << QRect(0, 0, 120, 17);
    // 45 % of 121 px is 54.45, cut to 50; the odd 125 px case above likewise stops at 120 when
    // full.
    QTest::newRow("material window bar at 45") << 0 << QSize(121, 17) << 0 << 100 << 45
                                               << QRect(0, 0, 50, 17);

    // Vertical: from the bottom, two hundredths more empty than the fraction.
    const QSize tall(17, 100);
    // The data match a share two hundredths larger, then cut to 10 px: 45 gives 0.47, so 40 px
    // from y 60; 48 gives 0.50 and a 50 px fill from y 50.
    QTest::newRow("vertical 45") << 1 << tall << 0 << 100 << 45 << QRect(0, 60, 17, 40);
    QTest::newRow("vertical 48 reaches 50") << 1 << tall << 0 << 100 << 48 << QRect(0, 50, 17, 50);
    QTest::newRow("vertical 38, exact step in doubles")
        << 1 << tall << 0 << 100 << 38 << QRect(0, 60, 17, 40);
    QTest::newRow("vertical zero") << 1 << tall << 0 << 100 << 0 << QRect(0, 100, 17, 0);
    QTest::newRow("vertical full") << 1 << tall << 0 << 100 << 100 << QRect(0, 0, 17, 100);
    QTest::newRow("vertical above Max") << 1 << tall << 0 << 100 << 500 << QRect(0, 0, 17, 100);
    QTest::newRow("vertical below Min") << 2 << tall << 0 << 100 << -1 << QRect(0, 100, 17, 0);
}

void TestSegmentedProgressBar::fillGeometry() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QRect, fill);

    SegmentedProgressBar bar;
    bar.resize(size);
    bar.setOrientation(orientation);
    bar.setMin(min);
    bar.setMax(max);
    bar.setValue(value);
    QCOMPARE(bar.Value(), value); // kept as set, even outside the range
    QCOMPARE(bar.fillRect(), fill);
    // Every mode measures the same fill.
    bar.setScrolling(SegmentedProgressBar::Continuous);
    QCOMPARE(bar.fillRect(), fill);
}

void TestSegmentedProgressBar::markerGeometry() {
    SegmentedProgressBar bar;
    bar.resize(100, 17);
    bar.setScrolling(SegmentedProgressBar::Marker);
    bar.setValue(45);
    // The marker starts at the fill's cut end, 40, and is three steps, 30 px, long; at 85 it
    // starts at 80 and only 20 px remain.
    QCOMPARE(bar.markerRect(), QRect(40, 0, 30, 17));
    bar.setValue(85); // cut at the right edge
    QCOMPARE(bar.markerRect(), QRect(80, 0, 20, 17));

    bar.resize(17, 100);
    bar.setOrientation(1);
    bar.setValue(45);
    // Upright, the marker lies just above where the fill would start: 45 fills from y 60, so the
    // marker covers 30..59.
    QCOMPARE(bar.markerRect(), QRect(0, 30, 17, 30));
}

void TestSegmentedProgressBar::text_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("scrolling");
    QTest::addColumn<QString>("text");
    QTest::newRow("45") << 0 << 100 << 45 << 0 << "45 %";
    QTest::newRow("zero") << 0 << 100 << 0 << 0 << "0 %";
    // The share is written with 15 significant digits and trailing zeros dropped, as in 12.5
    // below.
    QTest::newRow("a third, 15 digits") << 0 << 3 << 1 << 0 << "33.3333333333333 %";
    QTest::newRow("two thirds, rounded") << 0 << 3 << 2 << 1 << "66.6666666666667 %";
    QTest::newRow("one eighth") << 0 << 8 << 1 << 0 << "12.5 %";
    QTest::newRow("above Max is not cut") << 0 << 100 << 150 << 0 << "150 %";
    QTest::newRow("below Min") << 0 << 100 << -5 << 0 << "-5 %";
    // (150-100)/(300-100) is 0.25, so 25 %.
    QTest::newRow("shifted range") << 100 << 300 << 150 << 0 << "25 %";
    // In Marker mode the text is a fixed phrase, not a percentage.
    QTest::newRow("marker") << 0 << 100 << 45 << 2 << "操作处理中...";
}

void TestSegmentedProgressBar::text() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, scrolling);
    QFETCH(QString, text);
    SegmentedProgressBar bar;
    bar.setMin(min);
    bar.setMax(max);
    bar.setScrolling(scrolling);
    bar.setValue(value);
    QCOMPARE(bar.text(), text);
}

void TestSegmentedProgressBar::segmentedPixels() {
    Fixture f;
    QVERIFY(f.ready());
    f.bar->setValue(45);
    const QImage img = f.bar->grab().toImage();
    QCOMPARE(img.size(), QSize(100, 17));
    // Row 8 is the middle of the 17 px height. A fill of 40 px holds four 8 px blocks with 2 px
    // gaps: 0..7, 10..17, 20..27 and 30..37.
    const int mid = 8;
    QVERIFY2(near(img.pixelColor(4, mid), kBlue), "block");
    QVERIFY2(near(img.pixelColor(34, mid), kBlue), "last block");
    QCOMPARE(img.pixelColor(8, mid), QColor(Qt::white));  // gap
    QCOMPARE(img.pixelColor(9, mid), QColor(Qt::white));  // gap
    QCOMPARE(img.pixelColor(38, mid), QColor(Qt::white)); // gap after the last block
    QCOMPARE(img.pixelColor(45, mid), QColor(Qt::white)); // beyond the fill
    // Shaded across the thickness: paler near the long edges than in the middle.
    QVERIFY(img.pixelColor(4, 2).lightness() > img.pixelColor(4, mid).lightness());
    QVERIFY(img.pixelColor(4, 14).lightness() > img.pixelColor(4, mid).lightness());
    // The border over everything.
    QCOMPARE(img.pixelColor(50, 0), SegmentedProgressBar::kBorderColor);
    QCOMPARE(img.pixelColor(4, 0), SegmentedProgressBar::kBorderColor);
    QCOMPARE(img.pixelColor(0, mid), SegmentedProgressBar::kBorderColor);
    QCOMPARE(img.pixelColor(99, mid), SegmentedProgressBar::kBorderColor);
    QCOMPARE(img.pixelColor(50, 16), SegmentedProgressBar::kBorderColor);
    // One pixel inside the border, the top row takes the inner shadow and the bottom row takes the
    // inner light.
    QCOMPARE(img.pixelColor(50, 1), SegmentedProgressBar::kInnerShadow);
    QCOMPARE(img.pixelColor(50, 15), SegmentedProgressBar::kInnerLight);
    // What the screen shows is the bar's image.
    QCOMPARE(img.pixelColor(4, mid), f.bar->image().pixelColor(4, mid));
}

void TestSegmentedProgressBar::continuousPixels() {
    Fixture f;
    QVERIFY(f.ready());
    f.bar->setScrolling(SegmentedProgressBar::Continuous);
    f.bar->setValue(45);
    const QImage img = f.bar->grab().toImage();
    // x 8 would fall in a gap in segmented mode, so blue there shows that Continuous draws without
    // gaps; x 41 is past the 40 px fill.
    QVERIFY(near(img.pixelColor(8, 8), kBlue));
    QVERIFY(near(img.pixelColor(38, 8), kBlue));
    QCOMPARE(img.pixelColor(41, 8), QColor(Qt::white));
}

void TestSegmentedProgressBar::markerPixels() {
    Fixture f;
    QVERIFY(f.ready());
    f.bar->setScrolling(SegmentedProgressBar::Marker);
    f.bar->setValue(45);
    const QImage img = f.bar->grab().toImage();
    QCOMPARE(img.pixelColor(20, 8), QColor(Qt::white)); // no fill before the marker
    QCOMPARE(img.pixelColor(75, 8), QColor(Qt::white)); // nothing after it
    // One sample in each of the marker's three blocks, which start at 40, 50 and 60.
    const QColor first = img.pixelColor(44, 8);
    const QColor second = img.pixelColor(54, 8);
    const QColor third = img.pixelColor(64, 8);
    QVERIFY(first != QColor(Qt::white));
    // Darker block by block, each between its two tints.
    QVERIFY(first.lightness() > second.lightness());
    QVERIFY(second.lightness() > third.lightness());
    // The first and last blocks must lie within 8 per channel of the tints the bar computes with
    // these arguments.
    QVERIFY(near(first, SegmentedProgressBar::tint(kBlue, 210), 8));
    QVERIFY(near(third, SegmentedProgressBar::tint(kBlue, 130), 8));
}

void TestSegmentedProgressBar::verticalPixels() {
    Fixture f(QSize(17, 100));
    QVERIFY(f.ready());
    f.bar->setOrientation(1);
    f.bar->setValue(45); // fill from y 60 to the bottom
    const QImage img = f.bar->grab().toImage();
    QVERIFY(near(img.pixelColor(8, 95), kBlue));    // the bottom block, 92..99
    QCOMPARE(img.pixelColor(8, 90), QColor(Qt::white)); // gap 90..91
    QCOMPARE(img.pixelColor(8, 91), QColor(Qt::white));
    QVERIFY(near(img.pixelColor(8, 65), kBlue));    // the top block, 62..69
    QCOMPARE(img.pixelColor(8, 55), QColor(Qt::white)); // above the fill
    // Shaded across the thickness, now from left to right.
    QVERIFY(img.pixelColor(2, 95).lightness() > img.pixelColor(8, 95).lightness());
}

void TestSegmentedProgressBar::textIsDrawn() {
    Fixture f;
    QVERIFY(f.ready());
    // Counts pixels with lightness under 140 inside the border. At value 0 there is no fill, so
    // any dark pixel there can only come from the text.
    const auto darkPixels = [&] {
        const QImage img = f.bar->grab().toImage();
        int dark = 0;
        for (int y = 3; y < 14; ++y)
            for (int x = 3; x < 97; ++x)
                if (img.pixelColor(x, y).lightness() < 140)
                    ++dark;
        return dark;
    };
    f.bar->setValue(0);
    QCOMPARE(darkPixels(), 0);
    f.bar->setShowText(true);
    QVERIFY(darkPixels() > 10);
    f.bar->setShowText(false);
    QCOMPARE(darkPixels(), 0);
}

void TestSegmentedProgressBar::roundedCorners() {
    Fixture f;
    QVERIFY(f.ready());
    SegmentedProgressBar& bar = *f.bar;
    const QRegion mask = bar.mask();
    // Each corner pixel is left out of the mask while the pixels next to it stay in, so the
    // corners are cut by a single pixel.
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 16), QPoint(99, 16)})
        QVERIFY(!mask.contains(corner));
    for (const QPoint edge : {QPoint(1, 0), QPoint(0, 1), QPoint(98, 16), QPoint(50, 8)})
        QVERIFY(mask.contains(edge));
    // After a resize the mask follows the new size, so the new corner (59,29) is cut.
    bar.resize(60, 30);
    QVERIFY(!bar.mask().contains(QPoint(59, 29)));
    QVERIFY(bar.mask().contains(QPoint(58, 29)));
}

void TestSegmentedProgressBar::settingValueCost() {
    Fixture f;
    QVERIFY(f.ready());
    // Flushes the paints left over from showing, so the baselines below stay steady.
    QCoreApplication::processEvents();
    int renders = f.bar->renderCount();
    int paints = f.paints;

    // A change of the fill repaints at once, without the event loop.
    f.bar->setValue(45);
    QCOMPARE(f.bar->renderCount(), renders + 1);
    QCOMPARE(f.paints, paints + 1);
    QCOMPARE(f.bar->image().pixelColor(35, 8).lightness() < 200, true);

    // The same value again, or a value inside the same step with no text: nothing.
    renders = f.bar->renderCount();
    paints = f.paints;
    f.bar->setValue(45);
    // 47 also cuts to 40 px, the same image, so without the text neither call renders or paints.
    f.bar->setValue(47);
    QCoreApplication::processEvents();
    QCOMPARE(f.bar->renderCount(), renders);
    QCOMPARE(f.paints, paints);

    // With the text shown every value draws, once.
    f.bar->setShowText(true);
    renders = f.bar->renderCount();
    // With the text shown every value changes the picture, so 48 renders even though it stays in
    // the same step; setting 48 again does not.
    f.bar->setValue(48);
    QCOMPARE(f.bar->renderCount(), renders + 1);
    f.bar->setValue(48);
    QCoreApplication::processEvents();
    QCOMPARE(f.bar->renderCount(), renders + 1);

    // An ordinary repaint (an expose) draws nothing new when nothing changed.
    renders = f.bar->renderCount();
    // repaint() paints at once but reuses the stored image, so the render count stays the same.
    f.bar->repaint();
    QCOMPARE(f.bar->renderCount(), renders);
    // DrawProgressBar always draws.
    f.bar->DrawProgressBar();
    QCOMPARE(f.bar->renderCount(), renders + 1);
}

void TestSegmentedProgressBar::otherSettingsWaitForRedraw() {
    Fixture f;
    QVERIFY(f.ready());
    f.bar->setValue(50);
    QCoreApplication::processEvents();
    const int renders = f.bar->renderCount();
    const int paints = f.paints;
    // None of these setters renders or asks for a paint; they take effect at the next
    // DrawProgressBar.
    f.bar->setMax(200);
    f.bar->setMin(-10);
    f.bar->setOrientation(1);
    f.bar->setOrientation(0);
    f.bar->setScrolling(SegmentedProgressBar::Continuous);
    f.bar->setColor(QColor(200, 0, 0));
    QCoreApplication::processEvents();
    QCOMPARE(f.bar->renderCount(), renders);
    QCOMPARE(f.paints, paints);

    f.bar->setMin(0);
    // One explicit draw applies every pending setting at once: range 0..200, horizontal,
    // Continuous, red.
    f.bar->DrawProgressBar();
    const QImage img = f.bar->grab().toImage();
    QVERIFY(near(img.pixelColor(8, 8), QColor(200, 0, 0))); // continuous now, no gap
    QCOMPARE(img.pixelColor(26, 8), QColor(Qt::white)); // 50 of 200: 25 px, back to 20
}

void TestSegmentedProgressBar::pDrawCopiesTheImage() {
    SegmentedProgressBar bar; // never shown
    bar.resize(100, 17);
    bar.setColor(kBlue);
    bar.setValue(100);
    QImage target(120, 40, QImage::Format_RGB32);
    target.fill(Qt::black);
    // A bar that was never shown still copies its image. Here the source width and height are 0
    // and the data show the whole 100x17 image placed at (10,20).
    bar.pDraw(&target, 0, 0, 0, 0, 10, 20);
    QCOMPARE(target.pixelColor(10 + 50, 20 + 0), SegmentedProgressBar::kBorderColor);
    QVERIFY(near(target.pixelColor(10 + 4, 20 + 8), kBlue));
    // Pixels outside the copied area keep the target's black.
    QCOMPARE(target.pixelColor(5, 5), QColor(Qt::black));
    // A part of it.
    target.fill(Qt::black);
    // Copies the 10x17 part starting at x 50 to the target's origin; from x 10 on the target stays
    // black.
    bar.pDraw(&target, 50, 0, 10, 17, 0, 0);
    QCOMPARE(target.pixelColor(0, 0), SegmentedProgressBar::kBorderColor);
    QCOMPARE(target.pixelColor(10, 0), QColor(Qt::black));
}

void TestSegmentedProgressBar::accessible() {
    Fixture f;
    QVERIFY(f.ready());
    f.bar->setAccessibleName(QStringLiteral("状态显示"));
    f.bar->setValue(150);
    // The bar must report the ProgressBar role and expose a value interface.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.bar);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ProgressBar);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("状态显示"));
    QAccessibleValueInterface* value = iface->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 100); // clamped to the range
    QCOMPARE(value->maximumValue().toInt(), 100);
    f.bar->setValue(45);
    // The interface fetched earlier reflects later values without a new query.
    QCOMPARE(value->currentValue().toInt(), 45);
}

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot in turn.
QTEST_MAIN(TestSegmentedProgressBar)
#include "tst_segmentedprogressbar.moc"
