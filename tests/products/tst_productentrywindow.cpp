// The new-product entry sheet as the user drives it: typing, the pick list, the checks
// when a cell is left, Enter in the first row, and saving, new sheet and row delete.

#include "core/dataaccess/dbconnection.h"
#include "productfixture.h"
#include "sheetdriver.h"
#include "products/productentrywindow.h"
#include "testenv.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <memory>

namespace {
struct Sheet : SheetDriver {
    ProductEntryWindow window;
    QListWidget* pickList;

    explicit Sheet(Stores& stores) : window(stores) {
        showActive(window, QSize(1100, 600));
        grid = window.grid();
        pickList = window.pickList();
        grid->setFocus();
    }
    void click(const QString& name) {
        QTest::mouseClick(window.findChild<SkinnedButton*>(name), Qt::LeftButton);
    }
};
} // namespace

class TestProductEntryWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

private slots:
    void initTestCase() {
        m_env = std::make_unique<TestEnv>();
        fixture::addMaterial(m_env->engine(), QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("12"));
        fixture::addMaterial(m_env->engine(), QStringLiteral("导体"), QStringLiteral("铝"), QStringLiteral("13.5"));
    }
    void init() {
        MessageService::setScripted(true);
        DbConnection(m_env->engine()).Execute(QStringLiteral("drop trigger if exists fail_insert"));
        DbConnection(m_env->engine()).Execute(QStringLiteral("delete from 产品表"));
        setCopperPrice(QStringLiteral("12"));
    }
    void cleanupTestCase() { m_env.reset(); }

    void opensWithOneEmptyRowAndTheCursorOnItsModel();
    void costWithoutModelEmptiesTheRow();
    void pickListBuildsFormulasAndThePriceFollows();
    void pickListForAKindWithoutMaterials();
    void pickOnAnEmptyCellOnlyHidesTheList();
    void keyFilterInCostCells();
    void enterInFirstRowInsertsARowOnTop();
    void duplicateModelInSheetIsRefusedWithItsRowNumber();
    void modelAlreadyStoredIsRefused();
    void profitRateOnLeaving_data();
    void profitRateOnLeaving();
    void saveStoresRowsFromTheTopAndStartsAgain();
    void saveNeedsACompleteActiveRowAndAYes();
    void saveIsAllOrNothing();
    void signedProfitRateIsRefusedEveryWayIn_data();
    void signedProfitRateIsRefusedEveryWayIn();
    void priceListChangedWhileTheSheetWasOpen_data();
    void priceListChangedWhileTheSheetWasOpen();
    void newSheetAndDeleteRowAsk();

private:
    // The price list changes as another seat or the material window changes it.
    void setCopperPrice(const QString& price) {
        DbConnection(m_env->engine()).Execute(
            QStringLiteral("update 类别表 set 单价 = ? where 类别 = '导体' and 分类 = '铜'"), {price});
    }
};

void TestProductEntryWindow::opensWithOneEmptyRowAndTheCursorOnItsModel() {
    Sheet s(m_env->stores());
    QCOMPARE(s.window.caption(), QStringLiteral("添加基本材料"));
    QCOMPARE(s.grid->dataRowCount(), 1);
    QCOMPARE(s.grid->currentRow(), 2);
    QCOMPARE(s.grid->currentCol(), 1);
    QVERIFY(s.pickList->isHidden());
    for (const char* name : {"cmda", "cmdb", "cmdc"})
        QVERIFY(s.window.findChild<SkinnedButton*>(name));
    QCOMPARE(s.window.findChild<SkinnedButton*>("cmda")->Caption(), QStringLiteral("保存数据"));
}

void TestProductEntryWindow::costWithoutModelEmptiesTheRow() {
    Sheet s(m_env->stores());
    s.grid->setCellText(2, 10, QStringLiteral("5"));
    s.grid->setCellText(2, 11, QStringLiteral("9.00"));
    s.go(2, 2);
    s.type(QStringLiteral("5"));
    for (int c = 2; c <= 11; ++c)
        QCOMPARE(s.text(2, c), QString());
    QCOMPARE(s.grid->currentCol(), 1);
    QVERIFY(s.pickList->isHidden());
}

void TestProductEntryWindow::pickListBuildsFormulasAndThePriceFollows() {
    Sheet s(m_env->stores());
    s.type(QStringLiteral("YJV-3X4"));
    s.key(Qt::Key_Tab);
    QCOMPARE(s.grid->currentCol(), 2);
    s.type(QStringLiteral("0"));
    // The first character opens the list right under the cell, focus stays in the sheet.
    QVERIFY(s.pickList->isVisible());
    QCOMPARE(s.pickList->count(), 2);
    QCOMPARE(s.pickList->item(0)->text(), QStringLiteral("*12(铜)"));
    const QRect cell = s.grid->visualRect(s.grid->sheetModel()->index(2, 2));
    const QPoint below = s.grid->viewport()->mapTo(s.pickList->parentWidget(), cell.bottomLeft());
    QVERIFY(qAbs(s.pickList->y() - below.y()) <= 2);
    QCOMPARE(s.pickList->x(), below.x());
    QCOMPARE(s.pickList->width(), cell.width());
    QCOMPARE(s.pickList->height(), 50);
    QVERIFY(s.grid->hasFocus() || s.grid->isEditing());
    s.type(QStringLiteral(".5"));
    QCOMPARE(s.text(2, 2), QStringLiteral("0.5"));
    QCOMPARE(s.text(2, 11), QString()); // no term yet

    s.window.pickItem(0);
    QCOMPARE(s.text(2, 2), QStringLiteral("0.5*12(铜)"));
    QCOMPARE(s.text(2, 11), QStringLiteral("6.00"));
    QVERIFY(s.pickList->isVisible());
    s.window.pickItem(1); // another item keeps the quantity
    QCOMPARE(s.text(2, 2), QStringLiteral("0.5*13.5(铝)"));
    QCOMPARE(s.text(2, 11), QStringLiteral("6.75"));

    s.go(2, 10);
    s.type(QStringLiteral("20"));
    QCOMPARE(s.text(2, 11), QStringLiteral("8.10"));
}

void TestProductEntryWindow::pickListForAKindWithoutMaterials() {
    Sheet s(m_env->stores());
    s.grid->setCellText(2, 1, QStringLiteral("A"));
    s.go(2, 3);
    s.type(QStringLiteral("350"));
    QCOMPARE(s.pickList->count(), 1);
    QCOMPARE(s.pickList->item(0)->text(), QStringLiteral("*1(绝缘)"));
    s.window.pickItem(0);
    QCOMPARE(s.text(2, 3), QStringLiteral("350*1(绝缘)"));
    QCOMPARE(s.text(2, 11), QStringLiteral("350.00"));

    // While the list is shown, typing in another cost cell does not refill it.
    s.go(2, 2);
    s.type(QStringLiteral("1"));
    QCOMPARE(s.pickList->item(0)->text(), QStringLiteral("*1(绝缘)"));
    // A click on the sheet hides it; the next change shows the list of that kind.
    const QRect cell = s.grid->visualRect(s.grid->sheetModel()->index(2, 2));
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(s.pickList->isHidden());
    s.type(QStringLiteral("2"));
    QCOMPARE(s.pickList->item(0)->text(), QStringLiteral("*12(铜)"));
}

void TestProductEntryWindow::pickOnAnEmptyCellOnlyHidesTheList() {
    Sheet s(m_env->stores());
    s.grid->setCellText(2, 1, QStringLiteral("A"));
    s.go(2, 2);
    s.type(QStringLiteral("1"));
    QVERIFY(s.pickList->isVisible());
    s.key(Qt::Key_Backspace);
    s.window.pickItem(0);
    QVERIFY(s.pickList->isHidden());
    QCOMPARE(s.text(2, 2).trimmed(), QString());
}

void TestProductEntryWindow::keyFilterInCostCells() {
    Sheet s(m_env->stores());
    s.type(QStringLiteral("o'k"));
    QCOMPARE(s.text(2, 1), QStringLiteral("ok"));
    s.go(2, 10);
    s.type(QStringLiteral("1a2'.5x"));
    QCOMPARE(s.text(2, 10), QStringLiteral("12.5"));
}

void TestProductEntryWindow::enterInFirstRowInsertsARowOnTop() {
    Sheet s(m_env->stores());
    s.type(QStringLiteral("FIRST"));
    s.key(Qt::Key_Return); // no profit rate yet: Enter just moves on
    QCOMPARE(s.grid->dataRowCount(), 1);
    QCOMPARE(s.grid->currentCol(), 2);
    s.go(2, 10);
    s.type(QStringLiteral("10"));
    s.key(Qt::Key_Return);
    QCOMPARE(s.grid->dataRowCount(), 2);
    QCOMPARE(s.grid->currentRow(), 2);
    QCOMPARE(s.grid->currentCol(), 1);
    QCOMPARE(s.text(2, 1), QString());
    QCOMPARE(s.text(3, 1), QStringLiteral("FIRST"));
    QCOMPARE(s.text(3, 10), QStringLiteral("10"));
    // Enter in a cost cell of a lower row is discarded.
    s.grid->setCellText(3, 2, QStringLiteral("1"));
    s.go(3, 2);
    s.key(Qt::Key_Return);
    QCOMPARE(s.grid->currentRow(), 3);
    QCOMPARE(s.grid->currentCol(), 2);
}

void TestProductEntryWindow::duplicateModelInSheetIsRefusedWithItsRowNumber() {
    Sheet s(m_env->stores());
    s.grid->setRows(5);
    s.grid->setCellText(3, 1, QStringLiteral("KVV"));
    s.grid->setCellText(4, 1, QStringLiteral("YJV22"));
    s.type(QStringLiteral("yjv22"));
    s.key(Qt::Key_Tab);
    QCOMPARE(s.text(2, 1), QStringLiteral("YJV22"));
    QCOMPARE(s.grid->currentCol(), 1);
    const auto shown = s.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("输入的型号在第3行已经存在！"));
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QCOMPARE(shown[0].title, MessageService::applicationTitle());

    s.key(Qt::Key_Backspace);
    s.type(QStringLiteral("3"));
    s.key(Qt::Key_Tab);
    QCOMPARE(s.grid->currentCol(), 2);
    QVERIFY(s.shown().isEmpty());
    // After the refusal the sheet takes typing as before.
    s.type(QStringLiteral("7"));
    QCOMPARE(s.text(2, 2), QStringLiteral("7"));
    QVERIFY(s.pickList->isVisible());
}

void TestProductEntryWindow::modelAlreadyStoredIsRefused() {
    fixture::store(m_env->stores().products, {fixture::product(QStringLiteral("ABC-1"), {}, QStringLiteral("0"),
                                     QStringLiteral("1.00"))});
    Sheet s(m_env->stores());
    s.type(QStringLiteral("abc-1"));
    s.key(Qt::Key_Tab);
    QCOMPARE(s.grid->currentCol(), 1);
    const auto shown = s.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("数据库中已存在此型号规格产品！"));
    QCOMPARE(shown[0].title, QStringLiteral("错误："));
}

void TestProductEntryWindow::profitRateOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty becomes 0") << "" << true << "0";
    QTest::newRow("three digits and decimals") << "999.5" << true << "999.5";
    QTest::newRow("four digits") << "1000" << false << "1000";
    QTest::newRow("leading zero counts") << "0100" << false << "0100";
}

void TestProductEntryWindow::profitRateOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(bool, allowed);
    QFETCH(QString, after);
    Sheet s(m_env->stores());
    s.grid->setCellText(2, 1, QStringLiteral("P"));
    s.go(2, 10);
    s.type(typed);
    s.key(Qt::Key_Tab);
    QCOMPARE(s.text(2, 10), after);
    QCOMPARE(s.grid->currentCol(), allowed ? 11 : 10);
    const auto shown = s.shown();
    QCOMPARE(shown.size(), allowed ? 0 : 1);
    if (!allowed)
        QCOMPARE(shown[0].text, QStringLiteral("输入的利润率长度不得超过小数点前3位长度！"));
}

void TestProductEntryWindow::saveStoresRowsFromTheTopAndStartsAgain() {
    Sheet s(m_env->stores());
    s.grid->setRows(4);
    s.grid->setCellText(2, 1, QStringLiteral("NEWEST"));
    s.grid->setCellText(2, 2, QStringLiteral("1*12(铜)"));
    s.grid->setCellText(2, 11, QStringLiteral("12.00"));
    s.grid->setCellText(3, 1, QStringLiteral("OLDER"));
    s.grid->setCellText(3, 11, QStringLiteral("1.00"));
    s.go(2, 1);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    s.click(QStringLiteral("cmda"));
    const auto shown = s.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("保存当前数据后，当前表格会新建，确认保存吗？"));
    QCOMPARE(shown[1].text, QStringLiteral("数据保存成功！"));
    QCOMPARE(shown[1].title, QStringLiteral("成功："));
    QCOMPARE(fixture::storedModels(m_env->engine()), (QStringList{"NEWEST", "OLDER"}));
    const auto stored = m_env->stores().products.findProduct(QStringLiteral("OLDER"));
    QVERIFY(stored);
    QCOMPARE(stored->profitRate, QStringLiteral("0")); // left empty
    QCOMPARE(s.grid->dataRowCount(), 1);
    QCOMPARE(s.text(2, 1), QString());
    QVERIFY(s.window.findChild<SkinnedButton*>("cmda")->isEnabled());
}

void TestProductEntryWindow::saveNeedsACompleteActiveRowAndAYes() {
    Sheet s(m_env->stores());
    s.grid->setCellText(2, 1, QStringLiteral("NOPRICE"));
    s.click(QStringLiteral("cmda"));
    QVERIFY(s.shown().isEmpty()); // incomplete row: silently nothing

    s.grid->setCellText(2, 11, QStringLiteral("3.00"));
    MessageService::queueAnswer(MessageService::Answer::No);
    s.click(QStringLiteral("cmda"));
    QCOMPARE(s.shown().size(), 1);
    QVERIFY(fixture::storedModels(m_env->engine()).isEmpty());
    QCOMPARE(s.text(2, 1), QStringLiteral("NOPRICE"));
}

void TestProductEntryWindow::saveIsAllOrNothing() {
    Sheet s(m_env->stores());
    s.grid->setRows(5);
    const QStringList models{"GOOD-1", "TAKEN", "GOOD-2"};
    for (int i = 0; i < models.size(); ++i) {
        s.grid->setCellText(2 + i, 1, models[i]);
        s.grid->setCellText(2 + i, 11, QStringLiteral("1.00"));
    }
    // Someone stored TAKEN after it was checked on the sheet.
    fixture::store(m_env->stores().products, {fixture::product(QStringLiteral("taken"), {}, "0", "5.00")});
    s.go(2, 1);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    s.click(QStringLiteral("cmda"));
    auto shown = s.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("保存当前数据后，当前表格会新建，确认保存吗？"));
    QCOMPARE(shown[1].icon, MessageService::Icon::Error);
    // Told as a taken model is told on leaving its cell, with the cursor on it.
    QCOMPARE(shown[1].text, QStringLiteral("数据库中已存在此型号规格产品！"));
    QCOMPARE(s.grid->currentRow(), 3);
    QCOMPARE(s.grid->currentCol(), 1);
    QCOMPARE(fixture::storedModels(m_env->engine()), QStringList{"taken"});
    QCOMPARE(s.grid->dataRowCount(), 3);
    for (int i = 0; i < models.size(); ++i)
        QCOMPARE(s.text(2 + i, 1), models[i]);
    QVERIFY(s.window.findChild<SkinnedButton*>("cmda")->isEnabled());

    // A failing disk: nothing stored either, and the message says so.
    DbConnection(m_env->engine()).Execute(QStringLiteral("delete from 产品表"));
    fixture::failOn(m_env->engine(), QStringLiteral("insert"));
    MessageService::queueAnswer(MessageService::Answer::Yes);
    s.click(QStringLiteral("cmda"));
    shown = s.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("保存当前数据后，当前表格会新建，确认保存吗？"));
    QCOMPARE(shown[1].icon, MessageService::Icon::Error);
    QVERIFY(fixture::storedModels(m_env->engine()).isEmpty());
    QCOMPARE(s.grid->dataRowCount(), 3);
}

// The key filter refuses a sign in the profit rate; a rate that arrives some other way
// is neither priced nor stored.
void TestProductEntryWindow::signedProfitRateIsRefusedEveryWayIn_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("pasted") << "paste";
    QTest::newRow("screen reader") << "accessible";
    QTest::newRow("pick or program") << "user";
}

void TestProductEntryWindow::signedProfitRateIsRefusedEveryWayIn() {
    QFETCH(QString, way);
    const QString notANumber = QStringLiteral("利润率只能填写数字（不带正负号）！");
    Sheet s(m_env->stores());
    s.type(QStringLiteral("P"));
    s.key(Qt::Key_Tab);
    s.type(QStringLiteral("0.5"));
    s.window.pickItem(0);
    QCOMPARE(s.text(2, 11), QStringLiteral("6.00"));
    s.go(2, 10);
    if (way == "user") {
        s.grid->setCellTextAsUser(2, 10, QStringLiteral("-5"));
    } else {
        s.type(QStringLiteral("1")); // opens the cell's editor
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        if (way == "paste") {
            QApplication::clipboard()->setText(QStringLiteral("-5"));
            editor->selectAll();
            // Ctrl+V as a keyboard sends it: its text is the control character.
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QApplication::sendEvent(editor, &paste);
        } else {
            QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(editor);
            QVERIFY(cell);
            cell->setText(QAccessible::Value, QStringLiteral("-5"));
        }
        QCOMPARE(editor->text(), QStringLiteral("-5"));
    }
    // Leaving the cell is refused.
    s.key(Qt::Key_Tab);
    QCOMPARE(s.text(2, 10), QStringLiteral("-5"));
    QCOMPARE(s.grid->currentCol(), 10);
    auto shown = s.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, notANumber);
    QCOMPARE(s.text(2, 11), QString()); // not priced with the sign
    // So is saving straight from the cell; nothing is stored.
    s.go(2, 1);
    s.click(QStringLiteral("cmda"));
    shown = s.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, notANumber);
    QCOMPARE(s.grid->currentRow(), 2);
    QCOMPARE(s.grid->currentCol(), 10);
    QVERIFY(fixture::storedModels(m_env->engine()).isEmpty());
}

// A pick copies the material's price into the cell; when the price list changes while
// the sheet is open, saving says so and lets the user take the new price or keep it.
void TestProductEntryWindow::priceListChangedWhileTheSheetWasOpen_data() {
    QTest::addColumn<bool>("takeNewPrice");
    QTest::addColumn<QString>("storedConductor");
    QTest::addColumn<QString>("storedPrice");
    QTest::newRow("take the new price") << true << "0.5*15(铜)" << "8.25";
    QTest::newRow("keep the typed price") << false << "0.5*12(铜)" << "6.60";
}

void TestProductEntryWindow::priceListChangedWhileTheSheetWasOpen() {
    QFETCH(bool, takeNewPrice);
    QFETCH(QString, storedConductor);
    QFETCH(QString, storedPrice);
    Sheet s(m_env->stores());
    s.type(QStringLiteral("yjv-1"));
    s.key(Qt::Key_Tab);
    s.type(QStringLiteral("0.5"));
    s.window.pickItem(0);
    s.go(2, 10);
    s.type(QStringLiteral("10"));
    QCOMPARE(s.text(2, 2), QStringLiteral("0.5*12(铜)"));
    QCOMPARE(s.text(2, 11), QStringLiteral("6.60"));
    setCopperPrice(QStringLiteral("15"));

    MessageService::queueAnswer(MessageService::Answer::Yes); // save
    MessageService::queueAnswer(takeNewPrice ? MessageService::Answer::Yes
                                             : MessageService::Answer::No);
    s.go(2, 1);
    s.click(QStringLiteral("cmda"));
    const auto shown = s.shown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[1].icon, MessageService::Icon::Question);
    QVERIFY2(shown[1].text.contains(QStringLiteral("第1行 YJV-1 导体“铜”：表中 12 元，价格表 15 元")),
             qPrintable(shown[1].text));
    QCOMPARE(shown[2].text, QStringLiteral("数据保存成功！"));
    const auto stored = m_env->stores().products.findProduct(QStringLiteral("YJV-1"));
    QVERIFY(stored);
    QCOMPARE(stored->formula(ComponentKind::Conductor), storedConductor);
    QCOMPARE(stored->unitPrice, storedPrice);
}

void TestProductEntryWindow::newSheetAndDeleteRowAsk() {
    Sheet s(m_env->stores());
    s.click(QStringLiteral("cmdb"));
    s.click(QStringLiteral("cmdc"));
    QVERIFY(s.shown().isEmpty()); // one row: nothing to do

    s.grid->setRows(5);
    for (int r = 2; r < 5; ++r)
        s.grid->setCellText(r, 1, QStringLiteral("M%1").arg(r));
    s.go(3, 1);
    MessageService::queueAnswer(MessageService::Answer::No);
    s.click(QStringLiteral("cmdc"));
    QCOMPARE(s.grid->dataRowCount(), 3);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    s.click(QStringLiteral("cmdc"));
    auto shown = s.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("是否删除第2行数据？"));
    QCOMPARE(shown[1].text, QStringLiteral("是否删除第2行数据？"));
    QCOMPARE(s.grid->dataRowCount(), 2);
    QCOMPARE(s.text(3, 1), QStringLiteral("M4"));

    MessageService::queueAnswer(MessageService::Answer::No);
    s.click(QStringLiteral("cmdb"));
    QCOMPARE(s.grid->dataRowCount(), 2);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    s.click(QStringLiteral("cmdb"));
    shown = s.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("新建添加后，当前数据将丢失，确认是否新建！"));
    QCOMPARE(shown[1].text, QStringLiteral("新建添加后，当前数据将丢失，确认是否新建！"));
    QCOMPARE(s.grid->dataRowCount(), 1);
    QCOMPARE(s.text(2, 1), QString());
    QVERIFY(fixture::storedModels(m_env->engine()).isEmpty());
}

QTEST_MAIN(TestProductEntryWindow)
#include "tst_productentrywindow.moc"
