/*
 * Qt Test cases that drive SkinnedButton through real mouse, keyboard and accessibility input, and
 * through its property setters, then check which signals fire and what the button reports or
 * draws. Most cases build a Fixture window and wait until it is active before sending input. Keys
 * sent to the Fixture's text field go through the window rather than through a focused button,
 * which is how access keys, Enter and Escape are tested. Each data-driven case pairs a _data
 * function that fills named columns with a test function that reads them back through QFETCH.
 * QSignalSpy counts emissions, and grabbed images check the drawing.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "accessiblepress.h"
#include "widgets/skinnedbutton.h"

#include <QAccessible>

// The skinned command button: which gestures raise Click in each mode, option
// groups, access keys, default and cancel buttons, the disabled state, the hover
// colour rules, refused settings and the look-2 drawing.
class TestSkinnedButton : public QObject {
    Q_OBJECT

    // A window with a text field and three buttons a, b, c.
    struct Fixture {
        QWidget window;
        QLineEdit* field;
        SkinnedButton* a;
        SkinnedButton* b;
        SkinnedButton* c;
        // All three buttons get the same mode. They are 80 wide at x 10, 100 and 190, so
        // neighbours sit 10 pixels apart and never overlap. The test rows treat their access keys
        // as A, E and M.
        explicit Fixture(int mode = SkinnedButton::CommandMode) {
            window.resize(300, 120);
            field = new QLineEdit(&window);
            field->setGeometry(10, 10, 100, 22);
            a = new SkinnedButton(QStringLiteral("&Alpha"), &window);
            b = new SkinnedButton(QStringLiteral("B&eta"), &window);
            c = new SkinnedButton(QStringLiteral("&Gam&ma"), &window);
            int x = 10;
            for (SkinnedButton* btn : {a, b, c}) {
                btn->setMode(mode);
                btn->setGeometry(x, 50, 80, 25);
                x += 90;
            }
            // The text field starts with the focus, so keys sent to it reach window-level handling
            // (access keys, default and cancel buttons) rather than a focused button.
            field->setFocus();
            window.show();
            window.activateWindow();
        }
        // Every case that sends input verifies this first, so focus and shortcut handling run in
        // an active window.
        bool ready() { return QTest::qWaitForWindowActive(&window); }
    };

private slots:
    void captionHelpers_data();
    void captionHelpers();
    void mouseClicks_data();
    void mouseClicks();
    void doubleClick();
    void keyboardClicks_data();
    void keyboardClicks();
    void accessKey_data();
    void accessKey();
    void checkButton();
    void optionGroup();
    void optionGroupFromKeyboard();
    void defaultAndCancel_data();
    void defaultAndCancel();
    void disabled();
    void hoverColours();
    void hoverSignal();
    void refusedSettings_data();
    void refusedSettings();
    void look2();
    void pressedThroughAccessibility_data();
    void pressedThroughAccessibility();
};

// Each row holds a raw caption, the expected access key (empty for none) and the caption as shown.
// For "x&&&y", the "&&" becomes a literal "&" and the next "&y" marks y, which gives key y and
// text "x&y". A trailing "&" has nothing after it, so it yields no key and is dropped from the
// text.
void TestSkinnedButton::captionHelpers_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "确　定"
                           << ""
                           << "确　定";
    QTest::newRow("leading key") << "&Save"
                                 << "S"
                                 << "Save";
    QTest::newRow("doubled pair only") << "A&&B"
                                       << ""
                                       << "A&B";
    QTest::newRow("last single ampersand wins") << "&a&b"
                                                << "b"
                                                << "ab";
    QTest::newRow("pair then key") << "x&&&y"
                                   << "y"
                                   << "x&y";
    QTest::newRow("trailing ampersand") << "end&"
                                        << ""
                                        << "end";
    QTest::newRow("Chinese with key") << "退出(&X)"
                                      << "X"
                                      << "退出(X)";
}

void TestSkinnedButton::captionHelpers() {
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    // A null QChar means the caption has no key. It is turned into an empty string so that it
    // compares equal to the "" rows.
    const QChar got = xxbuttonAccessKey(caption);
    QCOMPARE(got.isNull() ? QString() : QString(got), key);
    QCOMPARE(xxbuttonShownCaption(caption), shown);
}

void TestSkinnedButton::mouseClicks_data() {
    // p/r = left press/release inside, o/i = move outside/inside with it held,
    // R = release outside, c = right click, m = middle click.
    QTest::addColumn<QString>("steps");
    // The expected count applies to both Click and QAbstractButton::clicked.
    QTest::addColumn<int>("clicks");
    QTest::newRow("left click") << "pr" << 1;
    QTest::newRow("released outside") << "poR" << 0;
    QTest::newRow("released outside without a move event") << "pR" << 0;
    QTest::newRow("out and back in before release") << "poir" << 1;
    QTest::newRow("right click") << "c" << 0;
    QTest::newRow("middle click") << "m" << 0;
}

void TestSkinnedButton::mouseClicks() {
    QFETCH(QString, steps);
    QFETCH(int, clicks);
    Fixture f;
    QVERIFY(f.ready());
    QSignalSpy click(f.a, &SkinnedButton::Click);
    QSignalSpy clicked(f.a, &QAbstractButton::clicked);
    const QPoint in = f.a->rect().center();
    // For the 80x25 button this gives (120, 55) relative to button a. In window coordinates that
    // is (130, 105), which lies below button b and outside every button.
    const QPoint out(f.a->width() + 40, f.a->height() + 30);
    // Each letter is one step. Letters the switch does not know are ignored.
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'p':
            QTest::mousePress(f.a, Qt::LeftButton, {}, in);
            // Every left press inside must show the pressed look straight away.
            QVERIFY(f.a->isDown());
            break;
        case 'r':
            QTest::mouseRelease(f.a, Qt::LeftButton, {}, in);
            break;
        case 'o':
            QTest::mouseMove(f.a, out);
            QVERIFY(!f.a->isDown()); // looks pressed only while over it
            break;
        case 'i':
            QTest::mouseMove(f.a, in);
            break;
        case 'R':
            QTest::mouseRelease(f.a, Qt::LeftButton, {}, out);
            break;
        case 'c':
            QTest::mouseClick(f.a, Qt::RightButton, {}, in);
            break;
        case 'm':
            QTest::mouseClick(f.a, Qt::MiddleButton, {}, in);
            break;
        }
    }
    QCOMPARE(click.count(), clicks);
    // Counting clicked as well checks that Click never fires without the base class click, and the
    // reverse.
    QCOMPARE(clicked.count(), clicks);
    // No sequence, whether it ends inside or outside, may leave the button drawn pressed.
    QVERIFY(!f.a->isDown());
}

void TestSkinnedButton::doubleClick() {
    // A double click is one Click (for the first press) and one DblClick; a
    // check button therefore changes only once.
    Fixture f(SkinnedButton::CheckMode);
    QVERIFY(f.ready());
    QSignalSpy click(f.a, &SkinnedButton::Click);
    QSignalSpy dbl(f.a, &SkinnedButton::DblClick);
    // A real double click: press, release, double-click press, release.
    QTest::mousePress(f.a, Qt::LeftButton);
    QTest::mouseRelease(f.a, Qt::LeftButton);
    QTest::mouseDClick(f.a, Qt::LeftButton);
    // The press from mouseDClick counts as a press even though it does not raise a second Click.
    QVERIFY(f.a->isDown()); // the second press looks pressed
    QTest::mouseRelease(f.a, Qt::LeftButton);
    QCOMPARE(click.count(), 1);
    QCOMPARE(dbl.count(), 1);
    // The first argument carried by DblClick is expected to be 1.
    QCOMPARE(dbl.at(0).at(0).toInt(), 1);
    // Only the single Click toggled the check button, so it ends set.
    QCOMPARE(f.a->Value(), true);
}

// The rows give the mode as a bare number. The row names call 0 a command button, 1 a check button
// and 2 an option button.
void TestSkinnedButton::keyboardClicks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("space, command") << 0 << int(Qt::Key_Space) << 1;
    QTest::newRow("space, check") << 1 << int(Qt::Key_Space) << 1;
    QTest::newRow("enter on the focused command button") << 0 << int(Qt::Key_Return) << 1;
    QTest::newRow("enter on a check button") << 1 << int(Qt::Key_Return) << 0;
    QTest::newRow("escape") << 0 << int(Qt::Key_Escape) << 0;
    QTest::newRow("letter") << 0 << int(Qt::Key_A) << 0;
    QTest::newRow("arrow on a command button") << 0 << int(Qt::Key_Right) << 0;
    QTest::newRow("arrow on an unset option button") << 2 << int(Qt::Key_Right) << 1;
}

void TestSkinnedButton::keyboardClicks() {
    QFETCH(int, mode);
    QFETCH(int, key);
    QFETCH(int, clicks);
    Fixture f;
    // The Fixture is built in command mode, and only button a is switched to the row's mode.
    f.a->setMode(mode);
    QVERIFY(f.ready());
    if (mode == SkinnedButton::OptionMode) {
        f.b->setMode(mode);
        // Once b holds the group's value, moving the focus to a selects nothing, so any Click
        // comes from the key alone.
        f.b->setValue(true); // so that taking the focus selects nothing
    }
    f.a->setFocus();
    QSignalSpy click(f.a, &SkinnedButton::Click);
    QTest::keyPress(f.a, Qt::Key(key));
    // Space shows the pressed look on key-down but raises Click only on key-up.
    if (key == Qt::Key_Space) {
        QVERIFY(f.a->isDown()); // looks pressed while the space bar is down
        QCOMPARE(click.count(), 0);
    }
    QTest::keyRelease(f.a, Qt::Key(key));
    // The count is taken after the release, so it covers a Click raised on either key-down or
    // key-up.
    QCOMPARE(click.count(), clicks);
    QVERIFY(!f.a->isDown());
}

// The "clicked" column lists the buttons expected to raise Click, in the order a, b, c.
void TestSkinnedButton::accessKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("clicked"); // which buttons raise Click
    QTest::newRow("first button") << int(Qt::Key_A) << "a";
    QTest::newRow("key inside the caption") << int(Qt::Key_E) << "b";
    QTest::newRow("last single ampersand") << int(Qt::Key_M) << "c";
    // Alt+G must do nothing, because the "&" before G in "&Gam&ma" is not the one that counts.
    QTest::newRow("earlier ampersand is no key") << int(Qt::Key_G) << "";
    QTest::newRow("no such key") << int(Qt::Key_Z) << "";
}

void TestSkinnedButton::accessKey() {
    QFETCH(int, key);
    QFETCH(QString, clicked);
    Fixture f;
    QVERIFY(f.ready());
    QSignalSpy a(f.a, &SkinnedButton::Click), b(f.b, &SkinnedButton::Click), c(f.c, &SkinnedButton::Click);
    // Alt plus the letter goes to the text field, not to any button, so only the window-level
    // access key handling can react.
    QTest::keyClick(f.field, Qt::Key(key), Qt::AltModifier);
    QString got;
    got += a.count() ? "a" : "";
    got += b.count() ? "b" : "";
    got += c.count() ? "c" : "";
    QCOMPARE(got, clicked);
    // One access key press may raise Click at most once on each button.
    QVERIFY(a.count() <= 1 && b.count() <= 1 && c.count() <= 1);
}

void TestSkinnedButton::checkButton() {
    Fixture f(SkinnedButton::CheckMode);
    QVERIFY(f.ready());
    QList<bool> seen;
    // The lambda records Value at the moment Click arrives, which shows whether the toggle
    // happened before the signal.
    connect(f.a, &SkinnedButton::Click, [&] { seen.append(f.a->Value()); });
    QTest::mouseClick(f.a, Qt::LeftButton);
    QTest::mouseClick(f.a, Qt::LeftButton);
    // The access key counts as a third click, taking the value from false back to true.
    QTest::keyClick(f.field, Qt::Key_A, Qt::AltModifier);
    // Value is already inverted when Click arrives.
    QCOMPARE(seen, (QList<bool>{true, false, true}));
    QVERIFY(f.a->isChecked());
    QVERIFY(!f.b->Value()); // check buttons do not form a group

    f.a->setMode(SkinnedButton::CommandMode);
    // Switching a set check button to command mode is expected to clear its value.
    QCOMPARE(f.a->Value(), false);
    f.a->setValue(true); // refused for a command button
    QCOMPARE(f.a->Value(), false);
}

void TestSkinnedButton::optionGroup() {
    Fixture f(SkinnedButton::OptionMode);
    // An option button in another container is not in the group.
    QWidget other(&f.window);
    other.setGeometry(0, 80, 300, 40);
    auto* outsider = new SkinnedButton(QStringLiteral("x"), &other);
    outsider->setMode(SkinnedButton::OptionMode);
    // The outsider is set before anything in the Fixture is chosen, so it would be cleared if the
    // group spanned containers.
    outsider->setValue(true);
    QVERIFY(f.ready());

    QSignalSpy a(f.a, &SkinnedButton::Click), b(f.b, &SkinnedButton::Click);
    QTest::mouseClick(f.a, Qt::LeftButton);
    QCOMPARE(a.count(), 1);
    QVERIFY(f.a->Value());

    QTest::mouseClick(f.a, Qt::LeftButton); // already set: nothing at all
    // Neither a second mouse click nor the access key on an already-set option raises Click; the
    // count stays at 1.
    QTest::keyClick(f.field, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(a.count(), 1);
    QVERIFY(f.a->Value());

    QTest::mouseClick(f.b, Qt::LeftButton);
    QCOMPARE(b.count(), 1);
    QVERIFY(!f.a->Value());
    QVERIFY(f.b->Value());
    QVERIFY(!f.c->Value());
    // Choosing b cleared a but left the outsider set, so a group is limited to one parent.
    QVERIFY(outsider->Value());

    f.c->setValue(true); // from code: the group follows, no Click
    QVERIFY(!f.b->Value());
    // Setting the value from code clears the other options without raising Click on any of them.
    QCOMPARE(b.count(), 1);
}

void TestSkinnedButton::optionGroupFromKeyboard() {
    Fixture f(SkinnedButton::OptionMode);
    QVERIFY(f.ready());
    QSignalSpy b(f.b, &SkinnedButton::Click), c(f.c, &SkinnedButton::Click);
    // Taking the focus while no button of the group is set selects it.
    f.b->setFocus();
    QCOMPARE(b.count(), 1);
    QVERIFY(f.b->Value());
    // Once one is set, the focus alone selects nothing.
    f.c->setFocus();
    QCOMPARE(c.count(), 0);
    QVERIFY(f.b->Value());
    // Releasing an arrow key on the unset option selects it.
    QTest::keyClick(f.c, Qt::Key_Down);
    // The Down arrow is released on c while c is unset, so c is selected and b is cleared.
    QCOMPARE(c.count(), 1);
    QVERIFY(f.c->Value());
    QVERIFY(!f.b->Value());
}

void TestSkinnedButton::defaultAndCancel_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    // defaultClicks is the expected Click count on button a (the default) and cancelClicks the
    // count on button c (the cancel button).
    QTest::addColumn<int>("defaultClicks");
    QTest::addColumn<int>("cancelClicks");
    QTest::newRow("enter") << 0 << int(Qt::Key_Return) << 1 << 0;
    QTest::newRow("keypad enter") << 0 << int(Qt::Key_Enter) << 1 << 0;
    QTest::newRow("escape") << 0 << int(Qt::Key_Escape) << 0 << 1;
    QTest::newRow("check buttons ignore enter") << 1 << int(Qt::Key_Return) << 0 << 0;
    QTest::newRow("check buttons ignore escape") << 1 << int(Qt::Key_Escape) << 0 << 0;
}

void TestSkinnedButton::defaultAndCancel() {
    QFETCH(int, mode);
    QFETCH(int, key);
    QFETCH(int, defaultClicks);
    QFETCH(int, cancelClicks);
    Fixture f(mode);
    f.b->setDefault(true);
    // Only one default is expected per window, so making a the default takes the role away from b.
    f.a->setDefault(true); // one default per window: a replaces b
    f.c->setCancel(true);
    QVERIFY(!f.b->Default());
    QVERIFY(f.ready());
    QSignalSpy a(f.a, &SkinnedButton::Click), b(f.b, &SkinnedButton::Click), c(f.c, &SkinnedButton::Click);
    // The key goes to the text field, so only the window's default and cancel handling can turn it
    // into a Click.
    QTest::keyClick(f.field, Qt::Key(key));
    QCOMPARE(a.count(), defaultClicks);
    // Button b lost its default role before the key was sent, so it must never react.
    QCOMPARE(b.count(), 0);
    QCOMPARE(c.count(), cancelClicks);
}

void TestSkinnedButton::disabled() {
    Fixture f;
    f.a->setDefault(true);
    QVERIFY(f.ready());
    // The button is disabled after the window is active, so the default role set earlier is still
    // in place.
    f.a->setEnabled(false);
    QSignalSpy click(f.a, &SkinnedButton::Click);
    QTest::mouseClick(f.a, Qt::LeftButton);
    QTest::keyClick(f.field, Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(f.field, Qt::Key_Return);
    // Four routes are tried: a mouse click, Alt+A, Return to the default button and a direct
    // click() call. None of them may raise Click.
    f.a->click();
    QCOMPARE(click.count(), 0);

    // The caption turns grey; setting Enabled to its current value redraws nothing.
    const QImage off = f.a->grab().toImage();
    int paints = 0;
    // The filter only counts Paint events. It returns false so that every paint still happens.
    struct PaintCounter : QObject {
        int* n;
        explicit PaintCounter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
    } counter(&paints);
    f.a->installEventFilter(&counter);
    // The window's pending repaints are done once a repaint asked for after them is: button
    // b is repainted on purpose, and a's repaint, if any was asked for, comes with it.
    int sentinelPaints = 0;
    PaintCounter sentinel(&sentinelPaints);
    f.b->installEventFilter(&sentinel);
    // The helper resets b's count, asks b to repaint and waits up to 5000 ms for that paint. It
    // returns false if the paint never comes.
    const auto repaintsDone = [&] {
        sentinelPaints = 0;
        f.b->update();
        return QTest::qWaitFor([&] { return sentinelPaints > 0; }, 5000);
    };
    // This clears out repaints still pending from the earlier disable, so that only the next step
    // is counted.
    QVERIFY(repaintsDone());
    paints = 0;
    f.a->setEnabled(false);
    QVERIFY(repaintsDone());
    QCOMPARE(paints, 0);
    f.a->setEnabled(true);
    // Enabling must repaint. QTRY_VERIFY polls, because the paint comes later through the event
    // loop.
    QTRY_VERIFY(paints > 0);
    // The enabled grab must differ from the disabled one, because the caption is no longer grey.
    QVERIFY(f.a->grab().toImage() != off);
    // Both filters are removed before the final key so that they stop counting.
    f.a->removeEventFilter(&counter);
    f.b->removeEventFilter(&sentinel);
    // With a enabled again and still the default, Return from the field adds exactly one Click to
    // the zero counted so far.
    QTest::keyClick(f.field, Qt::Key_Return);
    QCOMPARE(click.count(), 1);
}

void TestSkinnedButton::hoverColours() {
    SkinnedButton b;
    // Three distinct colours are used so that each comparison shows which source the hover colour
    // came from.
    const QColor face(236, 233, 216), other(200, 0, 0), grad(0, 0, 200);
    b.setBackColor(face);
    QCOMPARE(b.HoverBackColor(), face); // follows the face while unlocked
    b.setBackColor(other);
    QCOMPARE(b.HoverBackColor(), other);
    b.setGradientMode(3);
    b.setGradientColor(grad);
    // With gradient mode 3 on, the unlocked hover back colour follows the gradient colour instead
    // of the face colour.
    QCOMPARE(b.HoverBackColor(), grad); // follows the gradient colour when one is on
    b.setGradientMode(0);

    // The hover back colour is set equal to the current back colour (other), so no lock is set.
    b.setHoverBackColor(other); // same as its normal colour: stays unlocked
    QCOMPARE(b.HoverColorLocks(), 0);
    // The hover colour now differs from the back colour, so it is locked.
    b.setHoverBackColor(face);
    QCOMPARE(b.HoverColorLocks(), int(SkinnedButton::LockHoverBack));
    b.setBackColor(grad);
    QCOMPARE(b.HoverBackColor(), face); // locked: no longer follows

    b.setForeColor(Qt::black);
    b.setHoverForeColor(Qt::blue);
    // Setting a hover fore colour that differs from the fore colour adds a second lock, and the
    // locks read 3.
    QCOMPARE(b.HoverColorLocks(), 3);
    b.setForeColor(Qt::darkGreen);
    // The locked hover fore colour stays blue after the normal fore colour changes.
    QCOMPARE(b.HoverForeColor(), QColor(Qt::blue));

    // The reset acts once: it reads back false afterwards and clears the locks and the gradient,
    // so both hover colours equal the normal colours.
    b.setResetDefaultColors(true);
    QCOMPARE(b.ResetDefaultColors(), false);
    QCOMPARE(b.HoverColorLocks(), 0);
    QCOMPARE(b.GradientMode(), 0);
    QCOMPARE(b.HoverBackColor(), b.BackColor());
    QCOMPARE(b.HoverForeColor(), b.ForeColor());
}

void TestSkinnedButton::hoverSignal() {
    Fixture f;
    QVERIFY(f.ready());
    // The pointer starts at window (290, 110), beyond button c's right edge at 270 and below the
    // buttons. The spy is created after this move, so the move is not counted.
    QTest::mouseMove(&f.window, QPoint(290, 110));
    QSignalSpy hover(f.a, &SkinnedButton::HoverChanged);
    QTest::mouseMove(f.a, QPoint(10, 10));
    QTest::mouseMove(f.a, QPoint(12, 10));
    // Two moves inside the button raise only one HoverChanged(true); moving within the button
    // repeats nothing.
    QCOMPARE(hover.count(), 1);
    QCOMPARE(hover.at(0).at(0).toBool(), true);
    QVERIFY(f.a->isHovered());
    QTest::mouseMove(&f.window, QPoint(290, 110));
    // QTRY_COMPARE waits, because the leave may be reported only after later event processing.
    QTRY_COMPARE(hover.count(), 2);
    QCOMPARE(hover.at(1).at(0).toBool(), false);
}

// A refused value leaves the earlier value in place. For example, ButtonStyle 2 then 8 reads back
// 2, and MousePointer 11 then 50 reads back 11. A value that was never set reads back its default,
// such as 0 or 2 for CaptionAlign.
void TestSkinnedButton::refusedSettings_data() {
    // Each row: settings applied in order, then the property read back.
    QTest::addColumn<QStringList>("settings"); // "Property=value"
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("expected");
    QTest::newRow("look out of range")
        << QStringList{"ButtonStyle=2", "ButtonStyle=8"} << "ButtonStyle" << 2;
    QTest::newRow("shape out of range") << QStringList{"ButtonShape=-1"} << "ButtonShape" << 0;
    QTest::newRow("mode out of range") << QStringList{"Mode=3"} << "Mode" << 0;
    QTest::newRow("gradient out of range") << QStringList{"GradientMode=5"} << "GradientMode" << 0;
    QTest::newRow("caption style out of range")
        << QStringList{"CaptionStyle=3"} << "CaptionStyle" << 0;
    QTest::newRow("picture align out of range")
        << QStringList{"PictureAlign=6"} << "PictureAlign" << 0;
    QTest::newRow("caption align out of range")
        << QStringList{"CaptionAlign=3"} << "CaptionAlign" << 2;
    QTest::newRow("picture above centres the caption")
        << QStringList{"CaptionAlign=0", "PictureAlign=4"} << "CaptionAlign" << 2;
    QTest::newRow("round shape centres the caption")
        << QStringList{"CaptionAlign=1", "ButtonShape=3"} << "CaptionAlign" << 2;
    QTest::newRow("picture above refuses a left caption")
        << QStringList{"Picture=1", "PictureAlign=5", "CaptionAlign=0"} << "CaptionAlign" << 2;
    QTest::newRow("left caption without a picture")
        << QStringList{"PictureAlign=5", "CaptionAlign=0"} << "CaptionAlign" << 0;
    QTest::newRow("picture size read as an index")
        << QStringList{"PictureSize=2"} << "PictureSize" << 2;
    QTest::newRow("picture size out of range")
        << QStringList{"PictureSize=5"} << "PictureSize" << 0;
    QTest::newRow("pointer out of range")
        << QStringList{"MousePointer=11", "MousePointer=50"} << "MousePointer" << 11;
    QTest::newRow("custom icon sets pointer 99")
        << QStringList{"MouseIcon=1"} << "MousePointer" << 99;
    QTest::newRow("font style bits") << QStringList{"FontStyle=10"} << "FontStyle" << 10;
}

void TestSkinnedButton::refusedSettings() {
    QFETCH(QStringList, settings);
    QFETCH(QString, read);
    QFETCH(int, expected);
    SkinnedButton b;
    QPixmap pix(16, 16);
    pix.fill(Qt::green);
    for (const QString& s : settings) {
        const QString name = s.section('=', 0, 0);
        // For Picture and MouseIcon the number after "=" is read but not used, because a pixmap is
        // set instead.
        const int value = s.section('=', 1).toInt();
        const QByteArray prop = name.toLatin1();
        if (name == "Picture" || name == "MouseIcon")
            QVERIFY(b.setProperty(prop, QVariant::fromValue(pix)));
        else
            QVERIFY(b.setProperty(prop, value));
    }
    QCOMPARE(b.property(read.toLatin1()).toInt(), expected);
    // Size index 2 is expected to mean a 32-pixel picture.
    if (read == "PictureSize" && expected == 2)
        QCOMPARE(b.picturePixels(), 32);
}

void TestSkinnedButton::look2() {
    QWidget host;
    // The magenta container background shows through wherever the button paints nothing, which
    // makes the cut corners detectable.
    host.setStyleSheet(QStringLiteral("background: rgb(255, 0, 255)"));
    host.resize(120, 40);
    SkinnedButton b(QStringLiteral("确　定"), &host);
    b.setButtonStyle(2);
    b.setBackColor(QColor(236, 233, 216));
    b.setForeColor(Qt::black);
    b.setGeometry(10, 5, 90, 25);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The grab covers only the button's 90x25 area, so the image coordinates run from 0 to 89
    // across and 0 to 24 down.
    const QImage img = host.grab(b.geometry()).toImage();
    const QColor blue(0, 60, 115);
    // The midpoints of the top, left, right and bottom edges are expected to carry the blue
    // border.
    QCOMPARE(img.pixelColor(45, 0), blue);
    QCOMPARE(img.pixelColor(0, 12), blue);
    QCOMPARE(img.pixelColor(89, 12), blue);
    QCOMPARE(img.pixelColor(45, 24), blue);
    QCOMPARE(img.pixelColor(0, 0), QColor(255, 0, 255)); // cut corner shows the container
    QCOMPARE(img.pixelColor(89, 24), QColor(255, 0, 255));

    // The scan skips a 4-pixel margin so the border is left out, and it returns the lowest grey
    // level found inside, which comes from the caption.
    auto darkest = [](const QImage& i) {
        int best = 255;
        for (int y = 4; y < i.height() - 4; ++y)
            for (int x = 4; x < i.width() - 4; ++x)
                best = qMin(best, qGray(i.pixel(x, y)));
        return best;
    };
    QVERIFY(darkest(img) < 60); // black caption
    b.setEnabled(false);
    const QImage off = host.grab(b.geometry()).toImage();
    QVERIFY(darkest(off) > 120); // greyed caption
    // When disabled, the top edge no longer shows the blue border.
    QVERIFY(off.pixelColor(45, 0) != blue);
}

void TestSkinnedButton::pressedThroughAccessibility_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    // A disabled button offers no press action at all and raises no Click.
    QTest::addColumn<bool>("offersPress"); // a check button offers "Toggle" instead
    QTest::addColumn<int>("clicks");
    QTest::newRow("command button") << int(SkinnedButton::CommandMode) << true << true << 1;
    QTest::newRow("check button") << int(SkinnedButton::CheckMode) << true << false << 1;
    QTest::newRow("disabled") << int(SkinnedButton::CommandMode) << false << false << 0;
}

// An assistive tool sees a button named by its caption and presses it through the
// accessibility tree; the press raises Click as a mouse click does.
void TestSkinnedButton::pressedThroughAccessibility() {
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    QFETCH(bool, offersPress);
    QFETCH(int, clicks);
    QWidget form;
    auto* button = new SkinnedButton(QStringLiteral("保　　存(&S)"), &form);
    button->setMode(mode);
    button->setEnabled(enabled);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy click(button, &SkinnedButton::Click);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    // Ampersands are removed before comparing, so the check holds whether or not the name keeps
    // the access key marker. The full-width spaces must survive.
    QCOMPARE(iface->text(QAccessible::Name).remove(QLatin1Char('&')), QStringLiteral("保　　存(S)"));
    // press is expected to report offersPress, yet the check row still expects one Click, so the
    // press raised Click even though it was not a Press action.
    QCOMPARE(AccessiblePress::press(button), offersPress);
    QCOMPARE(click.count(), clicks);
    // A check button toggles only when enabled, so its value ends equal to enabled.
    if (mode == SkinnedButton::CheckMode)
        QCOMPARE(button->Value(), enabled);
}

// QTEST_MAIN creates the application and runs every private slot. The moc include follows because
// TestSkinnedButton, with Q_OBJECT, is declared in this .cpp file.
QTEST_MAIN(TestSkinnedButton)
#include "tst_skinnedbutton.moc"
