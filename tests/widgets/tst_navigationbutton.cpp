#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "accessiblepress.h"
#include "widgets/navigationbutton.h"

#include <QAccessible>

// The navigation button: when a click counts, the hover/pressed states it draws,
// the selection frame, the placement of icon and caption, and the grey icon of a
// disabled button.
class TestNavigationButton : public QObject {
    Q_OBJECT

    struct Fixture {
        QWidget host;
        NavigationButton* button;
        Fixture() {
            host.resize(200, 120);
            button = new NavigationButton(&host);
            button->setGeometry(20, 20, 80, 53);
            host.show();
        }
        QPoint inside() const { return button->rect().center(); }
        QPoint outside() const { return QPoint(button->width() + 30, button->height() + 20); }
    };

private slots:
    void clickRules_data();
    void clickRules();
    void drawnStates();
    void selectionFrame_data();
    void selectionFrame();
    void layout_data();
    void layout();
    void greyIcon();
    void disabledButton();
    void pressedThroughAccessibility_data();
    void pressedThroughAccessibility();
};

void TestNavigationButton::clickRules_data() {
    // Steps: h = mouse moves over the button, p/r = left press/release inside,
    // o = move outside with the left button held, i = move back inside held,
    // R = left release outside, c = right click inside, w = let the hover poll run.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("clicks");
    QTest::newRow("hover then left click") << "hpr" << 1;
    QTest::newRow("two clicks") << "hprpr" << 2;
    QTest::newRow("left click without a movement over it") << "pr" << 0;
    QTest::newRow("released outside") << "hpoR" << 0;
    QTest::newRow("out and back in while held") << "hpoir" << 0;
    QTest::newRow("released outside without a move event") << "hpR" << 0;
    QTest::newRow("right click") << "hc" << 0;
    QTest::newRow("left click right after a right click") << "hcpr" << 0;
    QTest::newRow("left click after a fresh movement") << "hcwhpr" << 1;
    QTest::newRow("hover poll keeps the hover while inside") << "hwwpr" << 1;
}

void TestNavigationButton::clickRules() {
    QFETCH(QString, steps);
    QFETCH(int, clicks);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    // Park the cursor away from the button first.
    QTest::mouseMove(&f.host, QPoint(190, 110));

    QSignalSpy click(f.button, &NavigationButton::Click);
    QSignalSpy clicked(f.button, &QAbstractButton::clicked);
    int moves = 0;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'h':
            // Each movement lands on a new point so that it really moves the cursor.
            QTest::mouseMove(f.button, f.inside() + QPoint(moves++ % 2, 0));
            break;
        case 'p':
            QTest::mousePress(f.button, Qt::LeftButton, {}, f.inside());
            break;
        case 'r':
            QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.inside());
            break;
        case 'o':
            QTest::mouseMove(f.button, f.outside());
            break;
        case 'i':
            QTest::mouseMove(f.button, f.inside());
            break;
        case 'R':
            QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.outside());
            break;
        case 'c':
            QTest::mouseClick(f.button, Qt::RightButton, {}, f.inside());
            break;
        case 'w':
            QTest::qWait(120);
            break;
        }
    }
    QCOMPARE(click.count(), clicks);
    QCOMPARE(clicked.count(), clicks);
}

void TestNavigationButton::drawnStates() {
    Fixture f;
    f.button->setBackColor(QColor(219, 216, 209));
    f.button->setMouseOnColor(QColor(182, 191, 216));
    f.button->setMouseDownColor(QColor(158, 166, 188));
    f.button->setStyle3DColor1(QColor(255, 0, 0));
    f.button->setStyle3DColor2(QColor(0, 0, 255));
    f.button->setCaption(QString());
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    QTest::mouseMove(&f.host, QPoint(190, 110));

    QSignalSpy on(f.button, &NavigationButton::MouseOn);
    QSignalSpy out(f.button, &NavigationButton::MouseOut);
    QSignalSpy down(f.button, &NavigationButton::MouseDown);
    QSignalSpy up(f.button, &NavigationButton::MouseUp);
    const int W = f.button->width(), H = f.button->height();
    auto pixel = [&](int x, int y) { return f.button->grab().toImage().pixelColor(x, y); };

    QTest::mouseMove(f.button, f.inside());
    QCOMPARE(on.count(), 1);
    QCOMPARE(pixel(W / 2, H / 2), QColor(182, 191, 216));
    QCOMPARE(pixel(W / 2, 0), QColor(255, 0, 0)); // raised: light on top
    QCOMPARE(pixel(W / 2, H - 1), QColor(0, 0, 255));

    QTest::mousePress(f.button, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0), (QVariantList{1, 1, 5, 7}));
    QCOMPARE(pixel(W / 2, H / 2), QColor(158, 166, 188));
    QCOMPARE(pixel(W / 2, 0), QColor(0, 0, 255)); // sunken: dark on top
    QCOMPARE(pixel(W - 1, H / 2), QColor(255, 0, 0));

    QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.inside());
    QCOMPARE(up.count(), 1);
    QCOMPARE(f.button->face(), NavigationButton::Face::Rest);
    QCOMPARE(f.button->edge(), NavigationButton::Edge::Raised); // still over it

    QTest::mouseMove(&f.host, QPoint(190, 110));
    QTRY_COMPARE(out.count(), 1);
    QCOMPARE(f.button->isHovered(), false);
    QCOMPARE(pixel(W / 2, 0), QColor(219, 216, 209));
    QCOMPARE(pixel(W / 2, H / 2), QColor(219, 216, 209));
}

void TestNavigationButton::selectionFrame_data() {
    QTest::addColumn<bool>("ifDraw");
    QTest::addColumn<QColor>("styleColor2");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("bottomRight");
    const QColor face(212, 213, 216), frame(10, 36, 106), second(0, 200, 0);
    QTest::newRow("off") << false << QColor() << face << face;
    QTest::newRow("one rectangle") << true << QColor() << frame << frame;
    QTest::newRow("two colours") << true << second << frame << second;
}

void TestNavigationButton::selectionFrame() {
    QFETCH(bool, ifDraw);
    QFETCH(QColor, styleColor2);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);
    NavigationButton b;
    b.resize(80, 53);
    b.setBackColor(QColor(212, 213, 216));
    b.setStyleColor(QColor(10, 36, 106));
    b.setStyleColor2(styleColor2);
    b.setIfDraw(true);
    b.setIfDraw(ifDraw); // switching it back off must remove the frame
    const QImage img = b.grab().toImage();
    QCOMPARE(img.pixelColor(0, 0), topLeft);
    QCOMPARE(img.pixelColor(40, 0), topLeft);
    QCOMPARE(img.pixelColor(79, 52), bottomRight);
    QCOMPARE(img.pixelColor(79, 26), bottomRight);
}

void TestNavigationButton::layout_data() {
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<QSize>("caption");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("drawIcon");
    QTest::addColumn<QPoint>("iconPos");
    QTest::addColumn<bool>("drawCaption");
    QTest::addColumn<QPoint>("captionPos");
    // Button 80 x 53.
    QTest::newRow("nothing") << QSize() << QSize() << 0 << false << QPoint() << false << QPoint();
    QTest::newRow("icon only is centred")
        << QSize(16, 16) << QSize() << 0 << true << QPoint(32, 18) << false << QPoint();
    QTest::newRow("caption only is centred")
        << QSize() << QSize(48, 12) << 1 << false << QPoint() << true << QPoint(16, 20);
    QTest::newRow("icon left of caption")
        << QSize(16, 16) << QSize(48, 12) << 0 << true << QPoint(5, 18) << true << QPoint(26, 20);
    QTest::newRow("icon above caption")
        << QSize(32, 32) << QSize(48, 12) << 1 << true << QPoint(24, 3) << true << QPoint(16, 38);
    QTest::newRow("unknown style draws neither")
        << QSize(16, 16) << QSize(48, 12) << 2 << false << QPoint() << false << QPoint();
}

void TestNavigationButton::layout() {
    QFETCH(QSize, icon);
    QFETCH(QSize, caption);
    QFETCH(int, style);
    QFETCH(bool, drawIcon);
    QFETCH(QPoint, iconPos);
    QFETCH(bool, drawCaption);
    QFETCH(QPoint, captionPos);
    const XButtonLayout got = XButtonLayout::place(QSize(80, 53), icon, caption, style);
    QCOMPARE(got.drawIcon, drawIcon);
    QCOMPARE(got.drawCaption, drawCaption);
    if (drawIcon)
        QCOMPARE(got.iconPos, iconPos);
    if (drawCaption)
        QCOMPARE(got.captionPos, captionPos);
}

void TestNavigationButton::greyIcon() {
    QImage icon(3, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgb(255, 0, 255)); // the transparent colour
    icon.setPixel(1, 0, qRgb(255, 0, 0));
    icon.setPixel(2, 0, qRgb(255, 0, 255));
    const QImage grey = xbuttonGreyIcon(icon);
    QCOMPARE(qAlpha(grey.pixel(0, 0)), 0);
    QCOMPARE(grey.pixel(1, 0), qRgb(76, 76, 76)); // 9798 * 255 / 32768
    QCOMPARE(qAlpha(grey.pixel(2, 0)), 0);
}

void TestNavigationButton::disabledButton() {
    Fixture f;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QImage picture = red.toImage();
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    f.button->setPicture(QPixmap::fromImage(picture));
    f.button->setCaption(QString()); // icon alone, centred at (32, 18)
    f.button->setEnabled(false);
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    QCOMPARE(f.button->grab().toImage().pixelColor(40, 26), QColor(76, 76, 76));

    QSignalSpy click(f.button, &NavigationButton::Click);
    QSignalSpy on(f.button, &NavigationButton::MouseOn);
    QTest::mouseMove(&f.host, QPoint(190, 110));
    QTest::mouseMove(f.button, f.inside());
    QTest::mouseClick(f.button, Qt::LeftButton, {}, f.inside());
    QCOMPARE(on.count(), 0);
    QCOMPARE(click.count(), 0);

    f.button->setEnabled(true);
    QCOMPARE(f.button->grab().toImage().pixelColor(40, 26), QColor(Qt::red));
}

void TestNavigationButton::pressedThroughAccessibility_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");
    QTest::newRow("enabled") << true << 1;
    QTest::newRow("disabled") << false << 0;
}

// The bars' buttons never take the focus, yet an assistive tool finds them by name and
// presses them; the press raises Click as a mouse click does.
void TestNavigationButton::pressedThroughAccessibility() {
    QFETCH(bool, enabled);
    QFETCH(int, clicks);
    QWidget bar;
    auto* button = new NavigationButton(&bar);
    button->setCaption(QStringLiteral("记　事　本"));
    button->setAccessibleName(QStringLiteral("记事本"));
    button->setGeometry(0, 0, 80, 53);
    button->setEnabled(enabled);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy click(button, &NavigationButton::Click);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("记事本"));
    QCOMPARE(AccessiblePress::press(button), enabled);
    QCOMPARE(click.count(), clicks);
}

QTEST_MAIN(TestNavigationButton)
#include "tst_navigationbutton.moc"
