#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "widgets/flatcombobox.h"

// The flat combo box: ListIndex, Text and Clear in both text modes, the list
// methods, where a click opens the list, choosing from the open list, the hover
// and pressed colours, and the accessible role.
class TestFlatComboBox : public QObject {
    Q_OBJECT

    // The material window's kind list: eight entries, nothing selected.
    struct Fixture {
        QWidget window;
        QLineEdit* other;
        FlatComboBox* combo;
        explicit Fixture(bool enabledText) {
            window.resize(300, 100);
            other = new QLineEdit(&window);
            other->setGeometry(10, 10, 100, 22);
            combo = new FlatComboBox(&window);
            combo->setGeometry(10, 50, 121, combo->sizeHint().height());
            combo->setEnabledText(enabledText);
            for (const char* kind : {"导体", "绝缘", "屏蔽", "绕包", "填充", "内衬", "铠装", "护套"})
                combo->AddItem(QString::fromUtf8(kind));
            combo->setListIndex(-1);
            other->setFocus();
            window.show();
            window.activateWindow();
        }
        bool ready() { return QTest::qWaitForWindowActive(&window); }
    };

private slots:
    void listIndexAndText_data();
    void listIndexAndText();
    void outsideIndexIgnored_data();
    void outsideIndexIgnored();
    void clear_data();
    void clear();
    void setTextPicksMatchingEntry_data();
    void setTextPicksMatchingEntry();
    void addAndRemoveItems();
    void switchingTextMode();
    void typingInTheField();
    void clickOpensList_data();
    void clickOpensList();
    void chooseFromOpenList_data();
    void chooseFromOpenList();
    void hoverAndPressedColours();
    void accessible_data();
    void accessible();
};

static void addModes() {
    QTest::addColumn<bool>("enabledText");
    QTest::newRow("field") << true;
    QTest::newRow("label") << false;
}

void TestFlatComboBox::listIndexAndText_data() {
    addModes();
}

void TestFlatComboBox::listIndexAndText() {
    QFETCH(bool, enabledText);
    Fixture f(enabledText);
    QVERIFY(f.ready());
    QCOMPARE(f.combo->ListCount(), 8);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QString());

    QSignalSpy clicks(f.combo, &FlatComboBox::Click);
    f.combo->setListIndex(0);
    QCOMPARE(f.combo->ListIndex(), 0);
    QCOMPARE(f.combo->Text(), QStringLiteral("导体"));
    QCOMPARE(f.combo->labelText(), QStringLiteral("导体"));
    QCOMPARE(clicks.count(), 1);
    // A choice moves the focus to the control.
    QTRY_VERIFY(f.combo->hasFocus());

    QVERIFY(f.combo->setProperty("ListIndex", 7));
    QCOMPARE(f.combo->property("Text").toString(), QStringLiteral("护套"));
    QCOMPARE(clicks.count(), 2);

    // -1: nothing selected, the text emptied, no choice.
    f.combo->setListIndex(-1);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QString());
    QCOMPARE(clicks.count(), 2);
}

void TestFlatComboBox::outsideIndexIgnored_data() {
    QTest::addColumn<bool>("enabledText");
    QTest::addColumn<int>("index");
    QTest::newRow("field, count") << true << 8;
    QTest::newRow("label, count") << false << 8;
    QTest::newRow("label, far beyond") << false << 1000;
    QTest::newRow("field, below -1") << true << -2;
    QTest::newRow("label, below -1") << false << -2;
}

void TestFlatComboBox::outsideIndexIgnored() {
    QFETCH(bool, enabledText);
    QFETCH(int, index);
    Fixture f(enabledText);
    f.combo->setListIndex(2);
    QSignalSpy clicks(f.combo, &FlatComboBox::Click);
    f.combo->setListIndex(index);
    QCOMPARE(f.combo->ListIndex(), 2);
    QCOMPARE(f.combo->Text(), QStringLiteral("屏蔽"));
    QCOMPARE(clicks.count(), 0);

    // On an empty list every index but -1 is outside.
    FlatComboBox empty;
    empty.setEnabledText(enabledText);
    empty.setListIndex(0);
    QCOMPARE(empty.ListIndex(), -1);
    QCOMPARE(empty.Text(), QString());
}

void TestFlatComboBox::clear_data() {
    addModes();
}

void TestFlatComboBox::clear() {
    QFETCH(bool, enabledText);
    Fixture f(enabledText);
    f.combo->setListIndex(3);
    f.combo->setText(QStringLiteral("自定义"));
    f.combo->Clear();
    QCOMPARE(f.combo->Text(), QString());
    QCOMPARE(f.combo->labelText(), QString());
    QCOMPARE(f.combo->ListCount(), 0);
    QCOMPARE(f.combo->ListIndex(), -1);
    // Switching the mode afterwards shows no stale text either.
    f.combo->setEnabledText(!enabledText);
    QCOMPARE(f.combo->Text(), QString());
}

void TestFlatComboBox::setTextPicksMatchingEntry_data() {
    addModes();
}

void TestFlatComboBox::setTextPicksMatchingEntry() {
    QFETCH(bool, enabledText);
    Fixture f(enabledText);
    QSignalSpy clicks(f.combo, &FlatComboBox::Click);
    f.combo->setText(QStringLiteral("填充"));
    QCOMPARE(f.combo->ListIndex(), 4);
    QCOMPARE(f.combo->Text(), QStringLiteral("填充"));

    f.combo->setText(QStringLiteral("铜带"));
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QStringLiteral("铜带"));
    QCOMPARE(f.combo->labelText(), QStringLiteral("铜带"));
    QCOMPARE(f.combo->ListCount(), 8);
    QCOMPARE(clicks.count(), 0); // setting the text is no choice
}

void TestFlatComboBox::addAndRemoveItems() {
    FlatComboBox combo;
    combo.setEnabledText(false);
    // Filling an empty list selects nothing (Qt's combo would select the first).
    combo.AddItem(QStringLiteral("b"));
    QCOMPARE(combo.ListIndex(), -1);
    QCOMPARE(combo.Text(), QString());
    combo.AddItem(QStringLiteral("d"));
    combo.AddItem(QStringLiteral("a"), 0);
    combo.AddItem(QStringLiteral("c"), 2);
    QCOMPARE(combo.ListCount(), 4);
    QCOMPARE(QStringList({combo.List(0), combo.List(1), combo.List(2), combo.List(3)}),
             QStringList({"a", "b", "c", "d"}));

    combo.setListIndex(2); // "c"
    combo.AddItem(QStringLiteral("0"), 0);
    QCOMPARE(combo.ListIndex(), 3); // still "c"
    QCOMPARE(combo.Text(), QStringLiteral("c"));
    combo.RemoveItem(0);
    QCOMPARE(combo.ListIndex(), 2);
    // Removing the selected entry leaves nothing selected; the text stays.
    combo.RemoveItem(2);
    QCOMPARE(combo.ListIndex(), -1);
    QCOMPARE(combo.Text(), QStringLiteral("c"));
    combo.RemoveItem(10); // outside: ignored
    QCOMPARE(combo.ListCount(), 3);

    // In field mode a typed text survives entries added around it.
    FlatComboBox field;
    field.setText(QStringLiteral("typed"));
    field.AddItem(QStringLiteral("x"));
    QCOMPARE(field.Text(), QStringLiteral("typed"));
    QCOMPARE(field.ListIndex(), -1);
}

void TestFlatComboBox::switchingTextMode() {
    FlatComboBox combo;
    QVERIFY(combo.EnabledText());
    QVERIFY(combo.isEditable());
    combo.AddItem(QStringLiteral("导体"));
    combo.AddItem(QStringLiteral("绝缘"));
    combo.setListIndex(1);
    combo.setEnabledText(false);
    QVERIFY(!combo.isEditable());
    QCOMPARE(combo.ListIndex(), 1);
    QCOMPARE(combo.Text(), QStringLiteral("绝缘"));
    combo.setEnabledText(true);
    QCOMPARE(combo.Text(), QStringLiteral("绝缘"));
    QCOMPARE(combo.lineEdit()->geometry(), combo.fieldRect());
}

void TestFlatComboBox::typingInTheField() {
    Fixture f(true);
    QVERIFY(f.ready());
    QSignalSpy changes(f.combo, &FlatComboBox::Change);
    f.combo->SetF();
    QTRY_VERIFY(f.combo->hasFocus());
    QTest::keyClicks(f.combo->lineEdit(), "AB");
    QCOMPARE(f.combo->Text(), QStringLiteral("AB"));
    QCOMPARE(changes.count(), 2);
    // Enter does not add the typed text to the list.
    QTest::keyClick(f.combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(f.combo->ListCount(), 8);
    QCOMPARE(f.combo->Text(), QStringLiteral("AB"));
    // Text set by the program raises no Change.
    f.combo->setText(QStringLiteral("导体"));
    QCOMPARE(changes.count(), 2);
    // The field's text is selected whole on entry.
    f.other->setFocus();
    QTRY_VERIFY(!f.combo->hasFocus());
    QTest::keyClick(f.other, Qt::Key_Tab);
    QTRY_VERIFY(f.combo->hasFocus());
    QTRY_COMPARE(f.combo->lineEdit()->selectedText(), QStringLiteral("导体"));
}

void TestFlatComboBox::clickOpensList_data() {
    QTest::addColumn<bool>("enabledText");
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<bool>("opens");
    QTest::newRow("field mode, on the field") << true << false << false;
    QTest::newRow("field mode, on the button") << true << true << true;
    QTest::newRow("label mode, on the label") << false << false << true;
    QTest::newRow("label mode, on the button") << false << true << true;
}

void TestFlatComboBox::clickOpensList() {
    QFETCH(bool, enabledText);
    QFETCH(bool, onButton);
    QFETCH(bool, opens);
    Fixture f(enabledText);
    QVERIFY(f.ready());
    QSignalSpy dropDowns(f.combo, &FlatComboBox::DropDown);
    const QPoint at = onButton ? f.combo->buttonRect().center() : QPoint(10, f.combo->height() / 2);
    // The field covers its part of the face in field mode; the click lands on it.
    QWidget* target = f.combo->childAt(at) ? f.combo->childAt(at) : f.combo;
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(f.combo, at));
    QVERIFY(!f.combo->view()->isVisible()); // the list opens on release
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(f.combo, at));
    QCOMPARE(dropDowns.count(), opens ? 1 : 0);
    QCOMPARE(f.combo->view()->isVisible(), opens);
    if (!opens)
        QTRY_VERIFY(f.combo->hasFocus());
    f.combo->hidePopup();
}

void TestFlatComboBox::chooseFromOpenList_data() {
    addModes();
}

void TestFlatComboBox::chooseFromOpenList() {
    QFETCH(bool, enabledText);
    Fixture f(enabledText);
    QVERIFY(f.ready());
    QSignalSpy clicks(f.combo, &FlatComboBox::Click);
    f.combo->showPopup();
    QTRY_VERIFY(f.combo->view()->isVisible());
    QAbstractItemView* view = f.combo->view();
    view->setCurrentIndex(view->model()->index(5, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(f.combo->ListIndex(), 5);
    QCOMPARE(f.combo->Text(), QStringLiteral("内衬"));
    QCOMPARE(f.combo->labelText(), QStringLiteral("内衬"));
}

void TestFlatComboBox::hoverAndPressedColours() {
    Fixture f(false);
    QVERIFY(f.ready());
    FlatComboBox* c = f.combo;
    const QPoint buttonPixel(c->buttonRect().left() + 1, c->buttonRect().top() + 1);
    const auto pixel = [c](QPoint at) { return c->grab().toImage().pixelColor(at); };
    const QColor face = c->palette().color(QPalette::Button);

    QCOMPARE(pixel(QPoint(0, 0)), face);
    QCOMPARE(pixel(buttonPixel), face);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(c, &enter);
    QVERIFY(c->isHovered());
    QCOMPARE(pixel(QPoint(0, 0)), FlatComboBox::kHoverFrameColor);
    QCOMPARE(pixel(QPoint(c->width() / 2, 0)), FlatComboBox::kHoverFrameColor);
    QCOMPARE(pixel(buttonPixel), FlatComboBox::kHoverButtonColor);

    QTest::mousePress(c, Qt::LeftButton, {}, c->buttonRect().center());
    QVERIFY(c->isButtonPressed());
    QCOMPARE(pixel(buttonPixel), FlatComboBox::kPressedButtonColor);
    QTest::mouseRelease(c, Qt::LeftButton, {}, c->buttonRect().center());
    QVERIFY(!c->isButtonPressed());
    c->hidePopup();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    QVERIFY(!c->isHovered());
    QCOMPARE(pixel(QPoint(0, 0)), face);
    QCOMPARE(pixel(buttonPixel), face);
}

void TestFlatComboBox::accessible_data() {
    addModes();
}

void TestFlatComboBox::accessible() {
    QFETCH(bool, enabledText);
    Fixture f(enabledText);
    QVERIFY(f.ready());
    f.combo->setListIndex(1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.combo);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("绝缘"));
    // The chosen entry is the list's current item for assistive tools as well.
    f.combo->setListIndex(6);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("铠装"));
}

QTEST_MAIN(TestFlatComboBox)
#include "tst_flatcombobox.moc"
