// The company details window: loading the stored details, storing them, and keeping
// the separator comma out of the stored value.
#include "core/metalprices.h"
#include "core/storedforms.h"
#include "quotation/companyinfodialog.h"
#include "testenv.h"
#include "widgets/messageservice.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {
QLineEdit* box(QWidget* window, int i) {
    return window->findChild<QLineEdit*>(QStringLiteral("TC_%1").arg(i));
}
QPlainTextEdit* notes(QWidget* window) {
    return window->findChild<QPlainTextEdit*>(QStringLiteral("TC_7"));
}
QLineEdit* nameBox(QWidget* window) {
    return window->findChild<QLineEdit*>(QStringLiteral("txtCompanyName"));
}
QWidget* field(QWidget* window, int i) {
    return i == 7 ? static_cast<QWidget*>(notes(window)) : box(window, i);
}
void press(QWidget* window, const char* button) {
    QTest::mouseClick(window->findChild<QWidget*>(QString::fromLatin1(button)), Qt::LeftButton);
}
QString stored() {
    return CompanyInfo::readStored().value_or(QStringLiteral("<absent>"));
}
// The eight boxes as the window shows them, the notes with CR LF.
QStringList boxTexts(QWidget* window) {
    QStringList texts;
    for (int i = 0; i < 7; ++i)
        texts << box(window, i)->text();
    texts << notes(window)->toPlainText().replace("\n", "\r\n");
    return texts;
}
QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}
void showActive(QDialog& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}
} // namespace

class TestCompanyInfoDialog : public QObject {
    Q_OBJECT
private slots:
    void init() {
        MessageService::setScripted(true);
        MessageService::takeShown();
    }
    void firstUse();
    void loadsAndStoresBack_data();
    void loadsAndStoresBack();
    void editsAreStoredAndCancelIsNot();
    void commaIsRefused_data();
    void commaIsRefused();
    void tooLongIsRefusedWhole_data();
    void tooLongIsRefusedWhole();
    void enterMovesThroughTheRows();
    void metalSettings_data();
    void metalSettings();
};

void TestCompanyInfoDialog::firstUse() {
    TestEnv env(false);
    CompanyInfoDialog window;
    QCOMPARE(window.objectName(), QStringLiteral("frmgs"));
    QCOMPARE(window.windowTitle(), QStringLiteral("单位相关信息"));
    QCOMPARE(window.minimumSize(), QSize(345, 488));
    QCOMPARE(window.maximumSize(), QSize(345, 488));
    QCOMPARE(boxTexts(&window),
             (QStringList{"", "", "", "", "", "", "3", CompanyInfo::defaultInvoiceNotes()}));
    QCOMPARE(nameBox(&window)->text(), QString());
    // Typing stops at six characters in the post code and the days.
    for (int i : {3, 6}) {
        box(&window, i)->setFocus();
        box(&window, i)->selectAll();
        QTest::keyClicks(box(&window, i), QStringLiteral("12345678"));
        QCOMPARE(box(&window, i)->text(), QStringLiteral("123456"));
    }
    box(&window, 3)->clear();
    box(&window, 6)->setText(QStringLiteral("3"));

    // Every field is named by a label a screen reader can read.
    QSet<QWidget*> named;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy())
            named.insert(label->buddy());
    for (int i = 0; i < 8; ++i)
        QVERIFY2(named.contains(field(&window, i)), qPrintable(QString::number(i)));
    QVERIFY(named.contains(nameBox(&window)));

    showActive(window);
    press(&window, "XXButton1");
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
    QCOMPARE(stored(), ",,,,,,3," + CompanyInfo::defaultInvoiceNotes());
    QVERIFY(
        stored().endsWith("含税价，\r\n\r\n        2、此报价有效期从%D至%DD内有效，报价有效期满后，"
                          "价格须经我公司经营计划部重新确认。"));
    QVERIFY(MessageService::takeShown().isEmpty());
}

void TestCompanyInfoDialog::loadsAndStoresBack_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("storedBack"); // after "确  定" without an edit
    const QString notesDefault = CompanyInfo::defaultInvoiceNotes();
    QTest::newRow("eight fields")
        << "工行，城东支行,310101,6222 0000,200000,a@b.cn,上海,7,第一行\r\n\r\n  第二行 "
        << QStringList{"工行，城东支行", "310101", "6222 0000", "200000",
                       "a@b.cn",         "上海",   "7",         "第一行\r\n\r\n  第二行 "}
        << "工行，城东支行,310101,6222 0000,200000,a@b.cn,上海,7,第一行\r\n\r\n  第二行 ";
    QTest::newRow("more than eight pieces")
        << "a,b,c,d,e,f,5,notes,extra,more"
        << QStringList{"a", "b", "c", "d", "e", "f", "5", "notes"} << "a,b,c,d,e,f,5,notes";
    QTest::newRow("fewer pieces") << "工行,123"
                                  << QStringList{"工行", "123", "", "", "", "", "3", notesDefault}
                                  << "工行,123,,,,,3," + notesDefault;
    QTest::newRow("only separators")
        << ",,,,,,," << QStringList{"", "", "", "", "", "", "3", notesDefault}
        << ",,,,,,3," + notesDefault;
    // Notes with other line ends go back to the store as they were when left alone.
    QTest::newRow("lone line ends kept")
        << ",,,,,,3,a\nb\rc" << QStringList{"", "", "", "", "", "", "3", "a\r\nb\r\nc"}
        << ",,,,,,3,a\nb\rc";
}

void TestCompanyInfoDialog::loadsAndStoresBack() {
    QFETCH(QString, value);
    QFETCH(QStringList, boxes);
    QFETCH(QString, storedBack);
    TestEnv env(false);
    CompanyInfo::writeStored(value);
    setCompanyName("华东电缆厂");
    CompanyInfoDialog window;
    QCOMPARE(boxTexts(&window), boxes);
    QCOMPARE(nameBox(&window)->text(), QString("华东电缆厂"));
    showActive(window);
    press(&window, "XXButton1");
    QCOMPARE(stored().toUtf8(), storedBack.toUtf8());
    QCOMPARE(companyName(), QString("华东电缆厂"));
}

void TestCompanyInfoDialog::editsAreStoredAndCancelIsNot() {
    TestEnv env(false);
    const QString before = "工行,1,2,3,4,5,6,7";
    CompanyInfo::writeStored(before);
    {
        // "取  消" after editing leaves everything as it was.
        CompanyInfoDialog window;
        showActive(window);
        box(&window, 0)->setText("建行");
        notes(&window)->setPlainText("新的说明");
        nameBox(&window)->setText("另一家");
        press(&window, "XXButton2");
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.isVisible());
        QCOMPARE(stored(), before);
        QCOMPARE(companyName(), QString());
    }
    {
        CompanyInfoDialog window;
        showActive(window);
        box(&window, 0)->setText(" 建设银行 ");
        box(&window, 6)->setText("");
        notes(&window)->setPlainText("第一行\n\n        第二行，%D至%DD");
        nameBox(&window)->setText("华东电缆, 有限公司"); // its own key: a comma does no harm
        press(&window, "XXButton1");
        QCOMPARE(stored(), QString(" 建设银行 ,1,2,3,4,5,,第一行\r\n\r\n        第二行，%D至%DD"));
        QCOMPARE(companyName(), QString("华东电缆, 有限公司"));
    }
    // Opened again: the days left empty get the default once more.
    CompanyInfoDialog window;
    QCOMPARE(boxTexts(&window), (QStringList{" 建设银行 ", "1", "2", "3", "4", "5", "3",
                                             "第一行\r\n\r\n        第二行，%D至%DD"}));
}

void TestCompanyInfoDialog::commaIsRefused_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("how");
    QTest::newRow("typed into the bank") << 0 << "typed";
    QTest::newRow("typed into the notes") << 7 << "typed";
    QTest::newRow("pasted into the address, Enter") << 5 << "enter";
    QTest::newRow("pasted into the days, 确定") << 6 << "ok";
    QTest::newRow("pasted into the account, 确定") << 2 << "ok";
    QTest::newRow("pasted into the notes, 确定") << 7 << "ok";
}

void TestCompanyInfoDialog::commaIsRefused() {
    QFETCH(int, index);
    QFETCH(QString, how);
    TestEnv env(false);
    CompanyInfoDialog window;
    showActive(window);
    QWidget* target = field(&window, index);
    target->setFocus();
    const QStringList before = boxTexts(&window);
    if (how == "typed") {
        QTest::keyClick(target, ',');
        QCOMPARE(boxTexts(&window), before); // the comma was not taken
    } else {
        if (index == 7)
            notes(&window)->setPlainText("甲,乙");
        else
            box(&window, index)->setText("甲,乙");
        if (how == "enter")
            QTest::keyClick(target, Qt::Key_Return);
        else
            press(&window, "XXButton1");
    }
    const QList<MessageService::Shown> shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().icon, MessageService::Icon::Error);
    QVERIFY(shown.first().text.contains(","));
    QCOMPARE(focusName(), target->objectName());
    QVERIFY(window.isVisible());
    QCOMPARE(stored(), QString("<absent>"));

    // Without the comma the same press goes through.
    if (index == 7)
        notes(&window)->setPlainText("甲，乙");
    else if (how != "typed")
        box(&window, index)->setText("甲，乙");
    press(&window, "XXButton1");
    QVERIFY(!window.isVisible());
    QCOMPARE(CompanyInfo::fromStored(stored()).fields().size(), 8);
    QCOMPARE(stored().count(','), 7);
}

// The post code and the days hold six characters: a longer text, however it came, stays
// whole in its box and is refused, naming the box and its limit, before anything is
// stored (the post code is printed on every quotation). Other boxes have no limit.
void TestCompanyInfoDialog::tooLongIsRefusedWhole_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: stored as it stands
    const QString postCode = "“邮编”最多 6 个字符，“1234567890”有 10 个字符。";
    QTest::newRow("post code pasted, 确定") << 3 << "paste" << "ok" << "1234567890" << postCode;
    QTest::newRow("post code pasted, Enter") << 3 << "paste" << "enter" << "1234567890" << postCode;
    QTest::newRow("post code set through accessibility, 确定")
        << 3 << "accessible" << "ok" << "1234567890" << postCode;
    QTest::newRow("days pasted, 确定") << 6 << "paste" << "ok" << "1234567"
                                     << "“报价有效期”最多 6 个字符，“1234567”有 7 个字符。";
    QTest::newRow("post code of six, 确定") << 3 << "paste" << "ok" << "123456" << "";
    QTest::newRow("address past QLineEdit's own limit, 确定")
        << 5 << "paste" << "ok" << QString(40000, QChar(0x8DEF)) << "";
}

void TestCompanyInfoDialog::tooLongIsRefusedWhole() {
    QFETCH(int, index);
    QFETCH(QString, way);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    TestEnv env(false);
    CompanyInfoDialog window;
    showActive(window);
    QLineEdit* target = box(&window, index);
    target->setFocus();
    target->selectAll();
    if (way == "paste") {
        QApplication::clipboard()->setText(text);
        target->paste();
    } else if (way == "type") {
        QTest::keyClicks(target, text);
    } else {
        QAccessible::queryAccessibleInterface(target)->setText(QAccessible::Value, text);
    }
    QCOMPARE(target->text(), text);
    if (how == "enter")
        QTest::keyClick(target, Qt::Key_Return);
    else
        press(&window, "XXButton1");

    const QList<MessageService::Shown> shown = MessageService::takeShown();
    if (refusal.isEmpty()) {
        QCOMPARE(shown.size(), 0);
        QVERIFY(!window.isVisible());
        QCOMPARE(CompanyInfo::fromStored(stored()).fields().at(index), text);
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().icon, MessageService::Icon::Error);
    QCOMPARE(shown.first().text, refusal);
    QCOMPARE(focusName(), target->objectName());
    QCOMPARE(target->text(), text);
    QVERIFY(window.isVisible());
    QCOMPARE(stored(), QString("<absent>"));
}

void TestCompanyInfoDialog::enterMovesThroughTheRows() {
    TestEnv env(false);
    CompanyInfoDialog window;
    showActive(window);
    QCOMPARE(focusName(), QString("txtCompanyName"));
    QStringList visited{focusName()};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        visited << focusName();
    }
    QCOMPARE(visited, (QStringList{"txtCompanyName", "TC_0", "TC_1", "TC_2", "TC_3", "TC_6", "TC_4",
                                   "TC_5", "TC_7"}));
    // In the notes Enter starts a new line.
    QTest::keyClick(notes(&window), Qt::Key_Return);
    QCOMPARE(focusName(), QString("TC_7"));
    QVERIFY(notes(&window)->toPlainText().contains('\n'));
    QVERIFY(MessageService::takeShown().isEmpty());
}

void TestCompanyInfoDialog::metalSettings_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("storedNames"); // empty with an error: nothing stored
    QTest::addColumn<bool>("refused");
    QTest::newRow("as offered") << "铜、铝" << "1000" << "元/吨" << QStringList{"铜", "铝"} << false;
    QTest::newRow("other separators, twice named once")
        << " 铜，铝 , 铜带;铜 " << "1000" << "元/吨" << QStringList{"铜", "铝", "铜带"} << false;
    QTest::newRow("none: no metal line") << "" << "1" << "元/kg" << QStringList{} << false;
    QTest::newRow("factor not a number") << "铜" << "一千" << "元/吨" << QStringList{} << true;
    QTest::newRow("factor zero") << "铜" << "0" << "元/吨" << QStringList{} << true;
}

void TestCompanyInfoDialog::metalSettings() {
    QFETCH(QString, names);
    QFETCH(QString, factor);
    QFETCH(QString, unit);
    QFETCH(QStringList, storedNames);
    QFETCH(bool, refused);
    TestEnv env(false);
    CompanyInfoDialog window;
    // First use offers copper and aluminium, per tonne from per kilogram.
    QCOMPARE(window.metalNamesBox()->text(), QString("铜、铝"));
    QCOMPARE(window.metalFactorBox()->text(), QString("1000"));
    QCOMPARE(window.metalUnitBox()->text(), QString("元/吨"));
    showActive(window);
    window.metalNamesBox()->setText(names);
    window.metalFactorBox()->setText(factor);
    window.metalUnitBox()->setText(unit);
    press(&window, "XXButton1");
    const QList<MessageService::Shown> shown = MessageService::takeShown();
    QCOMPARE(shown.size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY(window.isVisible());
        QCOMPARE(focusName(), QString("txtMetalFactor"));
        QCOMPARE(stored(), QString("<absent>")); // the company details wait too
        QCOMPARE(MetalSettings::read().names, MetalSettings::defaultNames());
        return;
    }
    const MetalSettings metals = MetalSettings::read();
    QCOMPARE(metals.names, storedNames);
    QCOMPARE(metals.factor, factor);
    QCOMPARE(metals.unit, unit);
    // Shown again as stored.
    CompanyInfoDialog again;
    QCOMPARE(again.metalNamesBox()->text(), storedNames.join(QChar(0x3001)));
}

QTEST_MAIN(TestCompanyInfoDialog)
#include "tst_companyinfodialog.moc"
