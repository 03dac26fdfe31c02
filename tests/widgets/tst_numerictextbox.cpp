#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "widgets/numerictextbox.h"

// The text box with numeric mode: the key filter, the form's KeyPress hook, the
// "0" that replaces an empty numeric text, AutoSelAll, the hover frame and the
// accessible role.
class TestNumericTextBox : public QObject {
    Q_OBJECT

    // A window with a plain field and the box, as the material window holds them.
    struct Fixture {
        QWidget window;
        QLineEdit* other;
        NumericTextBox* box;
        Fixture() {
            window.resize(300, 80);
            other = new QLineEdit(&window);
            other->setGeometry(10, 10, 100, 22);
            box = new NumericTextBox(&window);
            box->setGeometry(10, 40, 120, NumericTextBox::kHeight);
            box->setIsNumber(true);
            box->setAutoSelAll(true);
            box->setMaxLength(10);
            other->setFocus();
            window.show();
            window.activateWindow();
        }
        bool ready() { return QTest::qWaitForWindowActive(&window); }
    };

    static void typeKey(QWidget* w, const QString& key) {
        if (key == QLatin1String("\b"))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (key == QLatin1String("\r"))
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, key.at(0).toLatin1());
    }

private slots:
    void keyFilter_data();
    void keyFilter();
    void formHook_data();
    void formHook();
    void eventOrder();
    void emptyBecomesZero();
    void programTextIsNotFiltered();
    void longTextKeptWhole_data();
    void longTextKeptWhole();
    void autoSelectOnFocus_data();
    void autoSelectOnFocus();
    void hoverFrame();
    void propertiesPassThrough();
    void accessible();
};

void TestNumericTextBox::keyFilter_data() {
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("afterDecimal");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // MaxLength 10, two decimals: the material window's price fields.
    QTest::newRow("digit into zero") << true << "0" << 0 << 1 << 10 << 2 << "5" << "5";
    QTest::newRow("digit appended") << true << "12" << 2 << 0 << 10 << 2 << "3" << "123";
    QTest::newRow("seven digits take no eighth")
        << true << "1234567" << 7 << 0 << 10 << 2 << "8" << "1234567";
    QTest::newRow("point after seven digits")
        << true << "1234567" << 7 << 0 << 10 << 2 << "." << "1234567.";
    QTest::newRow("first decimal") << true << "1234567." << 8 << 0 << 10 << 2 << "1" << "1234567.1";
    QTest::newRow("second decimal")
        << true << "1234567.1" << 9 << 0 << 10 << 2 << "2" << "1234567.12";
    QTest::newRow("no third decimal at MaxLength")
        << true << "1234567.12" << 10 << 0 << 10 << 2 << "3" << "1234567.12";
    QTest::newRow("no third decimal in a short number")
        << true << "12.34" << 5 << 0 << 10 << 2 << "5" << "12.34";
    QTest::newRow("decimal between point and last decimal")
        << true << "12.3" << 3 << 0 << 10 << 2 << "9" << "12.93";
    QTest::newRow("second point") << true << "12.3" << 4 << 0 << 10 << 2 << "." << "12.3";
    QTest::newRow("second point before the first") << true << "12.3" << 1 << 0 << 10 << 2 << "."
                                                   << "12.3";
    QTest::newRow("minus") << true << "12" << 2 << 0 << 10 << 2 << "-" << "12";
    QTest::newRow("blank") << true << "12" << 2 << 0 << 10 << 2 << " " << "12";
    QTest::newRow("letter") << true << "12" << 2 << 0 << 10 << 2 << "a" << "12";
    QTest::newRow("colon") << true << "12" << 2 << 0 << 10 << 2 << ":" << "12";
    QTest::newRow("comma") << true << "12" << 2 << 0 << 10 << 2 << "," << "12";
    QTest::newRow("point leaving three digits behind it")
        << true << "12345" << 2 << 0 << 10 << 2 << "." << "12345";
    QTest::newRow("point leaving two digits behind it")
        << true << "12345" << 3 << 0 << 10 << 2 << "." << "123.45";
    QTest::newRow("point into a short integer") << true << "12" << 2 << 0 << 10 << 2 << "." << "12.";
    QTest::newRow("digit left of the point with room")
        << true << "12.5" << 1 << 0 << 10 << 2 << "9" << "192.5";
    QTest::newRow("digit left of the point at MaxLength")
        << true << "1234567.12" << 3 << 0 << 10 << 2 << "9" << "1234567.12";
    QTest::newRow("whole text selected at MaxLength")
        << true << "1234567.12" << 0 << 10 << 10 << 2 << "9" << "9";
    QTest::newRow("whole integer selected at its limit")
        << true << "1234567" << 0 << 7 << 10 << 2 << "8" << "8";
    QTest::newRow("part of a full integer selected")
        << true << "1234567" << 0 << 3 << 10 << 2 << "8" << "1234567";
    QTest::newRow("decimals selected are not replaced")
        << true << "12.34" << 3 << 2 << 10 << 2 << "5" << "12.34";
    QTest::newRow("backspace at MaxLength")
        << true << "1234567.12" << 10 << 0 << 10 << 2 << "\b" << "1234567.1";
    QTest::newRow("backspace at the integer limit")
        << true << "1234567" << 7 << 0 << 10 << 2 << "\b" << "123456";
    QTest::newRow("backspace of the point") << true << "12.5" << 3 << 0 << 10 << 2 << "\b" << "125";
    QTest::newRow("enter passes") << true << "12" << 2 << 0 << 10 << 2 << "\r" << "12";

    // Other decimals settings.
    QTest::newRow("no point when afterdecimal is 0")
        << true << "12" << 2 << 0 << 10 << 0 << "." << "12";
    QTest::newRow("afterdecimal 0 keeps one place free")
        << true << "123456789" << 9 << 0 << 10 << 0 << "1" << "123456789";
    QTest::newRow("afterdecimal 0 below the limit")
        << true << "12345678" << 8 << 0 << 10 << 0 << "1" << "123456781";
    QTest::newRow("three decimals") << true << "1.23" << 4 << 0 << 10 << 3 << "4" << "1.234";
    QTest::newRow("four decimals refused at three")
        << true << "1.234" << 5 << 0 << 10 << 3 << "5" << "1.234";

    // No MaxLength: no length limit, the decimals still limited.
    QTest::newRow("no MaxLength, long integer")
        << true << "123456789012" << 12 << 0 << 0 << 2 << "3" << "1234567890123";
    QTest::newRow("no MaxLength, third decimal") << true << "1.23" << 4 << 0 << 0 << 2 << "4"
                                                 << "1.23";

    // Plain mode: every key goes to the field.
    QTest::newRow("plain mode takes letters") << false << "ab" << 2 << 0 << 10 << 2 << "-" << "ab-";
    QTest::newRow("plain mode takes a second point")
        << false << "1.2" << 3 << 0 << 10 << 2 << "." << "1.2.";
    QTest::newRow("plain mode keeps MaxLength")
        << false << "abcdefghij" << 10 << 0 << 10 << 2 << "k" << "abcdefghij";
}

void TestNumericTextBox::keyFilter() {
    QFETCH(bool, numeric);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, maxLength);
    QFETCH(int, afterDecimal);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    NumericTextBox box;
    box.setIsNumber(numeric);
    box.setMaxLength(maxLength);
    box.setAfterdecimal(afterDecimal);
    box.setText(text);
    box.setSelStart(selStart);
    box.setSelLength(selLength);
    QCOMPARE(box.SelStart(), selStart);
    QCOMPARE(box.SelLength(), selLength);

    typeKey(&box, key);
    QCOMPARE(box.Text(), expected);
}

void TestNumericTextBox::formHook_data() {
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The form's handler turns "a" into "1", "b" into a letter and discards "5".
    QTest::newRow("changed to a digit, numeric") << true << "a" << "121";
    QTest::newRow("changed to a letter, numeric") << true << "b" << "12";
    QTest::newRow("discarded by the form, numeric") << true << "5" << "12";
    QTest::newRow("discarded by the form, plain") << false << "5" << "12";
    QTest::newRow("changed to a letter, plain") << false << "b" << "12x";
    QTest::newRow("untouched key") << true << "7" << "127";
}

void TestNumericTextBox::formHook() {
    QFETCH(bool, numeric);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    NumericTextBox box;
    box.setIsNumber(numeric);
    box.setMaxLength(10);
    box.setText(QStringLiteral("12"));
    box.setSelStart(2);
    QList<int> seen;
    connect(&box, &NumericTextBox::KeyPress, &box, [&seen](int& code) {
        seen << code;
        if (code == 'a')
            code = '1';
        else if (code == 'b')
            code = 'x';
        else if (code == '5')
            code = 0;
    });
    typeKey(&box, key);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(seen, QList<int>{key.at(0).unicode()});
}

void TestNumericTextBox::eventOrder() {
    NumericTextBox box;
    box.setIsNumber(true);
    box.setMaxLength(10);
    QStringList order;
    connect(&box, &NumericTextBox::KeyDown, &box, [&](int key, int) {
        order << QStringLiteral("down %1").arg(key);
    });
    connect(&box, &NumericTextBox::KeyPress, &box, [&](int& code) {
        order << QStringLiteral("press %1").arg(code);
    });
    connect(&box, &NumericTextBox::KeyUp, &box, [&](int key, int) {
        order << QStringLiteral("up %1").arg(key);
    });
    connect(&box, &NumericTextBox::Change, &box, [&] { order << QStringLiteral("change"); });

    QTest::keyClick(&box, '7');
    QCOMPARE(order, QStringList({"down 55", "press 55", "change", "up 55"}));

    // A key typing no character raises no KeyPress and is not filtered.
    order.clear();
    QTest::keyClick(&box, Qt::Key_Left);
    QCOMPARE(order, QStringList({QStringLiteral("down %1").arg(int(Qt::Key_Left)),
                                 QStringLiteral("up %1").arg(int(Qt::Key_Left))}));
}

void TestNumericTextBox::emptyBecomesZero() {
    NumericTextBox box;
    box.setIsNumber(true);
    box.setMaxLength(10);
    box.setText(QStringLiteral("5"));
    QSignalSpy changes(&box, &NumericTextBox::Change);

    box.setText(QString());
    QCOMPARE(box.Text(), QStringLiteral("0"));
    QCOMPARE(box.SelText(), QStringLiteral("0"));
    QCOMPARE(changes.count(), 2); // the empty text, then the "0"

    // Deleting the last digit leaves "0" selected; the next digit replaces it.
    box.setText(QStringLiteral("7"));
    box.setSelStart(1);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.Text(), QStringLiteral("0"));
    QCOMPARE(box.SelText(), QStringLiteral("0"));
    QTest::keyClick(&box, '4');
    QCOMPARE(box.Text(), QStringLiteral("4"));

    // Backspace on the selected "0" gives "0" again.
    box.setText(QStringLiteral("0"));
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.Text(), QStringLiteral("0"));

    // Plain mode keeps an empty text.
    NumericTextBox plain;
    plain.setText(QStringLiteral("x"));
    plain.setText(QString());
    QCOMPARE(plain.Text(), QString());
}

void TestNumericTextBox::programTextIsNotFiltered() {
    NumericTextBox box;
    box.setIsNumber(true);
    box.setMaxLength(10);
    box.setText(QStringLiteral("1-2.345"));
    QCOMPARE(box.Text(), QStringLiteral("1-2.345"));

    box.setText(QStringLiteral("12"));
    box.setSelStart(2);
    QApplication::clipboard()->setText(QStringLiteral("a.b"));
    box.paste();
    QCOMPARE(box.Text(), QStringLiteral("12a.b"));

    // Input-method text is typed: it goes through the filter character by character.
    box.setText(QStringLiteral("12"));
    box.setSelStart(2);
    QInputMethodEvent im;
    im.setCommitString(QStringLiteral("3x.4５"));
    QApplication::sendEvent(&box, &im);
    QCOMPARE(box.Text(), QStringLiteral("123.4"));
}

// MaxLength stops typing at the limit; a longer text that arrives any other way is never
// cut (a cut price would be a different price): it stays whole for the form to refuse.
void TestNumericTextBox::longTextKeptWhole_data() {
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    for (bool numeric : {true, false}) {
        const char* mode = numeric ? "numeric" : "plain";
        QTest::addRow("%s, set by the program", mode)
            << numeric << "set" << "100000000000000000000" << "100000000000000000000";
        QTest::addRow("%s, pasted", mode)
            << numeric << "paste" << "12.3456789012" << "12.3456789012";
        QTest::addRow("%s, set through accessibility", mode)
            << numeric << "accessible value" << "100000000000000000000" << "100000000000000000000";
        QTest::addRow("%s, inserted through accessibility", mode)
            << numeric << "accessible insert" << "12345678901" << "12345678901";
        QTest::addRow("%s, longer than QLineEdit's own limit", mode)
            << numeric << "paste" << QString(40000, QLatin1Char('7')) << QString(40000, QLatin1Char('7'));
    }
    QTest::newRow("numeric, typed stops at the limit")
        << true << "type" << "1234567.891" << "1234567.89";
    QTest::newRow("plain, typed stops at the limit")
        << false << "type" << "abcdefghijkl" << "abcdefghij";
    QTest::newRow("plain, typed over a selection at the limit")
        << false << "type over" << "xyz" << "abcdefghix";
}

void TestNumericTextBox::longTextKeptWhole() {
    QFETCH(bool, numeric);
    QFETCH(QString, way);
    QFETCH(QString, text);
    NumericTextBox box;
    box.setIsNumber(numeric);
    box.setMaxLength(10);
    if (way == QLatin1String("set")) {
        box.setText(text);
    } else if (way == QLatin1String("paste")) {
        box.selectAll();
        QApplication::clipboard()->setText(text);
        box.paste();
    } else if (way == QLatin1String("accessible value")) {
        QAccessible::queryAccessibleInterface(&box)->setText(QAccessible::Value, text);
    } else if (way == QLatin1String("accessible insert")) {
        box.setText(QString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(iface->editableTextInterface());
        iface->editableTextInterface()->insertText(0, text);
    } else if (way == QLatin1String("type")) {
        box.setText(QString());
        box.selectAll();
        QTest::keyClicks(&box, text);
    } else { // typed over the last character of a full box, selected
        box.setText(QStringLiteral("abcdefghij"));
        box.setSelection(9, 1);
        QTest::keyClicks(&box, text);
    }
    QTEST(box.Text(), "expected");
}

void TestNumericTextBox::autoSelectOnFocus_data() {
    QTest::addColumn<bool>("autoSelAll");
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QString>("selected");
    QTest::newRow("tab, AutoSelAll") << true << false << "123.45";
    QTest::newRow("click, AutoSelAll") << true << true << "123.45";
    QTest::newRow("click, no AutoSelAll") << false << true << "";
}

void TestNumericTextBox::autoSelectOnFocus() {
    QFETCH(bool, autoSelAll);
    QFETCH(bool, byMouse);
    QFETCH(QString, selected);

    Fixture f;
    QVERIFY(f.ready());
    f.box->setAutoSelAll(autoSelAll);
    f.box->setText(QStringLiteral("123.45"));
    f.box->setSelStart(0);
    if (byMouse)
        QTest::mouseClick(f.box, Qt::LeftButton, {}, QPoint(30, 10));
    else
        QTest::keyClick(f.other, Qt::Key_Tab);
    QTRY_VERIFY(f.box->hasFocus());
    QCOMPARE(f.box->SelText(), selected);

    // A second click inside the focused field places the caret as usual.
    if (autoSelAll && byMouse) {
        QTest::mouseClick(f.box, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(f.box->SelText(), QString());
    }
}

void TestNumericTextBox::hoverFrame() {
    Fixture f;
    QVERIFY(f.ready());
    const auto edgePixel = [&] { return f.box->grab().toImage().pixelColor(0, 0); };
    QVERIFY(edgePixel() != NumericTextBox::kHoverFrameColor);

    const QPoint inside(20, 10);
    QCursor::setPos(f.box->mapToGlobal(inside));
    QMouseEvent move(QEvent::MouseMove, inside, f.box->mapToGlobal(inside), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.box, &move);
    QVERIFY(f.box->isHovered());
    QCOMPARE(edgePixel(), NumericTextBox::kHoverFrameColor);
    // The timer keeps the frame while the cursor stays over the field: it has looked at
    // the cursor (two ticks of it at least) and the frame is still there.
    struct TickCounter : QObject {
        int ticks = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            ticks += e->type() == QEvent::Timer;
            return false;
        }
    } ticks;
    f.box->installEventFilter(&ticks);
    QVERIFY(QTest::qWaitFor([&] { return ticks.ticks >= 2; }, 5000));
    f.box->removeEventFilter(&ticks);
    QVERIFY(f.box->isHovered());

    // The cursor leaving ends it within the polling interval.
    QCursor::setPos(f.window.mapToGlobal(QPoint(250, 5)));
    QTRY_VERIFY_WITH_TIMEOUT(!f.box->isHovered(), 500);
    QVERIFY(edgePixel() != NumericTextBox::kHoverFrameColor);

    // Losing the focus erases the frame as well.
    QCursor::setPos(f.box->mapToGlobal(inside));
    f.box->setFocus();
    QApplication::sendEvent(f.box, &move);
    QVERIFY(f.box->isHovered());
    f.other->setFocus();
    QTRY_VERIFY(!f.box->hasFocus());
    QVERIFY(!f.box->isHovered());
}

void TestNumericTextBox::propertiesPassThrough() {
    NumericTextBox box;
    QCOMPARE(box.height(), NumericTextBox::kHeight);
    QCOMPARE(box.afterdecimal(), 2);
    QCOMPARE(box.MaxLength(), 0);

    // Properties reached by name, as a form sets them.
    QVERIFY(box.setProperty("isNumber", true));
    QVERIFY(box.setProperty("MaxLength", 4));
    // MaxLength stops typing only: a text set longer stays whole (see longTextKeptWhole).
    QVERIFY(box.setProperty("Text", QStringLiteral("123456")));
    QCOMPARE(box.property("Text").toString(), QStringLiteral("123456"));
    QVERIFY(box.setProperty("Alignment", 1));
    QCOMPARE(box.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    box.setAlignment(7); // no such alignment: ignored
    QCOMPARE(box.Alignment(), 1);

    QVERIFY(box.setProperty("Locked", true));
    QVERIFY(box.isReadOnly());
    box.setText(QStringLiteral("12"));
    box.setSelStart(2);
    QTest::keyClick(&box, '3');
    QCOMPARE(box.Text(), QStringLiteral("12"));

    box.setPasswordChar(QStringLiteral("*"));
    QCOMPARE(box.echoMode(), QLineEdit::Password);
    box.setPasswordChar(QString());
    QCOMPARE(box.echoMode(), QLineEdit::Normal);

    box.setBackColor(QColor(255, 255, 200));
    QCOMPARE(box.BackColor(), QColor(255, 255, 200));
    box.setFontBold(true);
    QVERIFY(box.FontBold());
}

void TestNumericTextBox::accessible() {
    Fixture f;
    QVERIFY(f.ready());
    f.box->setAccessibleName(QStringLiteral("当前价格"));
    f.box->setText(QStringLiteral("12.5"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("当前价格"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("12.5"));
}

QTEST_MAIN(TestNumericTextBox)
#include "tst_numerictextbox.moc"
