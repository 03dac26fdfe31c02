// The product edit dialog: the form it shows, the checks when a value row is left,
// the pick list, and what "确认修改", "重新修改" and "放弃/返回" store.

#include "core/dataaccess/dbconnection.h"
#include "productfixture.h"
#include "products/producteditdialog.h"
#include "sheetdriver.h"
#include "testenv.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <memory>

namespace {
const QString Model = QStringLiteral("yjv22-3x4");

QStringList listRow() {
    return {Model, "0.5*12(铜)", "", "", "", "", "", "", "", "10", "6.60"};
}

struct Dialog : SheetDriver {
    ProductEditDialog dialog;

    explicit Dialog(Stores& stores, const QStringList& values = listRow())
        : dialog(stores, values) {
        dialog.show();
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog);
        grid = dialog.grid();
        grid->setFocus();
    }
    QString value(int row) const { return grid->cellText(row, 1); }
    void go(int row) { SheetDriver::go(row, 1); }
    void replace(int row, const QString& text) {
        go(row);
        grid->setCellTextAsUser(row, 1, text);
    }
    void click(const char* name) {
        QTest::mouseClick(dialog.findChild<SkinnedButton*>(name), Qt::LeftButton);
    }
};

QString storedPrice(ProductStore& store, const QString& model) {
    const auto p = store.findProduct(model);
    return p ? p->unitPrice : QStringLiteral("<none>");
}
} // namespace

class TestProductEditDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnv>(); }
    void init() {
        MessageService::setScripted(true);
        DbConnection db(m_env->engine());
        db.Execute(QStringLiteral("drop trigger if exists fail_update"));
        db.Execute(QStringLiteral("delete from 产品表"));
        fixture::store(m_env->stores().products, {fixture::product(Model, {"0.5*12(铜)"}, "10", "6.60"),
                        fixture::product("KVV-4X1.5", {}, "0", "2.00")});
    }
    void cleanupTestCase() { m_env.reset(); }

    void showsTheProductAsAForm();
    void unchangedConfirmStoresNothing();
    void changedValuesAreStored();
    void letterCaseOfItsOwnModelCanChange();
    void modelOnLeaving_data();
    void modelOnLeaving();
    void profitRateOnLeaving();
    void pickListAndRecomputation();
    void clickOnAKindRowOpensItsList();
    void restoreBringsBackAllValues();
    void failedUpdateKeepsTheDialogOpen();
    void productChangedMeanwhileIsNotOverwritten();
    void signedProfitRateIsNotStored();
    void priceListChangedWhileTheDialogWasOpen_data();
    void priceListChangedWhileTheDialogWasOpen();
};

void TestProductEditDialog::showsTheProductAsAForm() {
    Dialog d(m_env->stores());
    QCOMPARE(d.dialog.size(), QSize(313, 265));
    QVERIFY(d.dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(d.grid->rows(), 12);
    QCOMPARE(d.grid->cols(), 2);
    QCOMPARE(d.grid->cellText(0, 0), QStringLiteral("类       别"));
    QCOMPARE(d.grid->cellText(0, 1), QStringLiteral("数 量 及 耗 材"));
    QCOMPARE(d.grid->cellText(1, 0), QStringLiteral("规 格 型 号"));
    QCOMPARE(d.grid->cellText(2, 0), QStringLiteral("导       体"));
    QCOMPARE(d.grid->cellText(9, 0), QStringLiteral("护       套"));
    QCOMPARE(d.grid->cellText(10, 0), QStringLiteral("利 润 率(%)"));
    QCOMPARE(d.grid->cellText(11, 0), QStringLiteral("单   价(元)"));
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(d.value(i), listRow().at(i - 1));
    QVERIFY(d.grid->isCellLocked(11, 1));
    QCOMPARE(d.dialog.loadedValues().size(), 12);
    QCOMPARE(d.dialog.findChild<SkinnedButton*>("cmdc")->Caption(), QStringLiteral("放弃/返回"));
}

void TestProductEditDialog::unchangedConfirmStoresNothing() {
    // The list row is older than the stored product: an unchanged confirm must not
    // write the list's values back over it.
    QStringList stale = listRow();
    stale[10] = QStringLiteral("5.00");
    m_env->stores().products.UpdateProduct(fixture::product(Model, {"0.5*12(铜)"}, "10", "9.99"), Model);
    Dialog d(m_env->stores(), stale);
    d.click("cmda");
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QVERIFY(d.dialog.newValues().isEmpty());
    QCOMPARE(storedPrice(m_env->stores().products, Model), QStringLiteral("9.99"));
    QVERIFY(d.shown().isEmpty());
}

void TestProductEditDialog::changedValuesAreStored() {
    Dialog d(m_env->stores());
    d.replace(3, QStringLiteral("1*2(PVC)"));
    d.replace(10, QString());
    d.click("cmda");
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    const auto stored = m_env->stores().products.findProduct(Model);
    QVERIFY(stored);
    QCOMPARE(stored->formulas[1], QStringLiteral("1*2(PVC)"));
    QCOMPARE(stored->profitRate, QStringLiteral("0"));
    QCOMPARE(stored->unitPrice, QStringLiteral("8.00"));
    QCOMPARE(d.dialog.newValues().value(10), QStringLiteral("0"));
    QCOMPARE(d.dialog.newValues().value(11), QStringLiteral("8.00"));
}

void TestProductEditDialog::letterCaseOfItsOwnModelCanChange() {
    Dialog d(m_env->stores());
    d.go(1);
    d.grid->setCellTextAsUser(1, 1, QStringLiteral("YJV22-3X4"));
    d.key(Qt::Key_Down);
    QCOMPARE(d.grid->currentRow(), 2);
    QVERIFY(d.shown().isEmpty());
    d.click("cmda");
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fixture::storedModels(m_env->engine()), (QStringList{"YJV22-3X4", "KVV-4X1.5"}));
}

void TestProductEditDialog::modelOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    QTest::newRow("another product's model") << "kvv-4x1.5"
                                             << "数据库中已存在此型号规格产品！"
                                             << "kvv-4x1.5";
    QTest::newRow("empty") << "  "
                           << "型号规格不能为空！" << Model;
    QTest::newRow("new model") << "NEW-1"
                               << ""
                               << "NEW-1";
    QTest::newRow("unchanged with blanks") << (" " + Model) << "" << (" " + Model);
}

void TestProductEditDialog::modelOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, after);
    Dialog d(m_env->stores());
    d.replace(1, typed);
    d.key(Qt::Key_Down);
    QCOMPARE(d.value(1), after);
    QCOMPARE(d.grid->currentRow(), message.isEmpty() ? 2 : 1);
    const auto shown = d.shown();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].title, QStringLiteral("错误："));
        // A confirm straight from the sheet runs the same check and stores nothing
        // (the emptied model is back, so nothing has changed).
        d.click("cmda");
        QCOMPARE(d.dialog.isVisible(), after != Model);
        QCOMPARE(fixture::storedModels(m_env->engine()), (QStringList{Model, "KVV-4X1.5"}));
    }
}

void TestProductEditDialog::profitRateOnLeaving() {
    Dialog d(m_env->stores());
    d.go(10);
    d.key(Qt::Key_Backspace);
    d.type(QStringLiteral("1000"));
    d.key(Qt::Key_Up);
    QCOMPARE(d.grid->currentRow(), 10);
    QCOMPARE(d.shown().value(0).text, QStringLiteral("输入的利润率长度不得超过小数点前3位长度！"));
    d.grid->setCellTextAsUser(10, 1, QString());
    d.key(Qt::Key_Up);
    QCOMPARE(d.grid->currentRow(), 9);
    QCOMPARE(d.value(10), QStringLiteral("0"));
    QCOMPARE(d.value(11), QStringLiteral("6.00"));
}

void TestProductEditDialog::pickListAndRecomputation() {
    fixture::addMaterial(m_env->engine(), QStringLiteral("导体"), QStringLiteral("铝"), QStringLiteral("20"));
    Dialog d(m_env->stores());
    auto* pickList = d.dialog.pickList();
    QVERIFY(pickList->isHidden());
    d.go(2);
    d.key(Qt::Key_Down);
    d.key(Qt::Key_Up); // becoming the current row shows the list of the kind
    QVERIFY(pickList->isVisible());
    QCOMPARE(pickList->item(0)->text(), QStringLiteral("*20(铝)"));
    d.dialog.pickItem(0);
    QCOMPARE(d.value(2), QStringLiteral("0.5*20(铝)"));
    QCOMPARE(d.value(11), QStringLiteral("11.00"));

    // A kind without materials offers "*0(kind)", which costs nothing.
    d.go(4);
    d.key(Qt::Key_Down);
    d.key(Qt::Key_Up);
    QCOMPARE(pickList->count(), 1);
    QCOMPARE(pickList->item(0)->text(), QStringLiteral("*0(屏蔽)"));
    d.dialog.pickItem(0); // empty cell: the list only hides
    QVERIFY(pickList->isHidden());
    QCOMPARE(d.value(4), QString());
    d.type(QStringLiteral("75"));
    d.dialog.pickItem(0);
    QCOMPARE(d.value(4), QStringLiteral("75*0(屏蔽)"));
    QCOMPARE(d.value(11), QStringLiteral("11.00"));

    // Letters never reach a formula; emptying every formula leaves the price.
    d.type(QStringLiteral("x"));
    QCOMPARE(d.value(4), QStringLiteral("75*0(屏蔽)"));
    d.replace(4, QString());
    d.replace(2, QString());
    QCOMPARE(d.value(11), QStringLiteral("11.00"));
}

void TestProductEditDialog::clickOnAKindRowOpensItsList() {
    Dialog d(m_env->stores());
    auto* pickList = d.dialog.pickList();
    const auto cellCentre = [&](int row) {
        return d.grid->visualRect(d.grid->model()->index(row, 1)).center();
    };
    QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, {}, cellCentre(3));
    QCOMPARE(d.grid->currentRow(), 3);
    QVERIFY(pickList->isVisible()); // the click that moved there does not close it again
    QCOMPARE(pickList->item(0)->text(), QStringLiteral("*0(绝缘)"));
    QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, {}, cellCentre(3));
    QVERIFY(pickList->isHidden()); // a further click on the row does
    QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, {}, cellCentre(10));
    QVERIFY(pickList->isHidden());
}

void TestProductEditDialog::restoreBringsBackAllValues() {
    Dialog d(m_env->stores());
    d.replace(2, QStringLiteral("2*12(铜)"));
    d.replace(10, QStringLiteral("50"));
    QCOMPARE(d.value(11), QStringLiteral("36.00"));
    d.click("cmdb");
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(d.value(i), listRow().at(i - 1));
    d.click("cmdc");
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedPrice(m_env->stores().products, Model), QStringLiteral("6.60"));
}

void TestProductEditDialog::failedUpdateKeepsTheDialogOpen() {
    fixture::failOn(m_env->engine(), QStringLiteral("update"));
    Dialog d(m_env->stores());
    d.replace(10, QStringLiteral("20"));
    d.click("cmda");
    const auto shown = d.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QVERIFY(d.dialog.isVisible());
    QVERIFY(d.dialog.newValues().isEmpty());
    QCOMPARE(storedPrice(m_env->stores().products, Model), QStringLiteral("6.60"));
}

// The product was changed elsewhere (another seat, a price change) after the list row
// was read: storing the edit would silently undo that change.
void TestProductEditDialog::productChangedMeanwhileIsNotOverwritten() {
    Dialog d(m_env->stores());
    m_env->stores().products.UpdateProduct(fixture::product(Model, {"0.5*13(铜)"}, "10", "7.15"), Model);
    d.replace(10, QStringLiteral("20"));
    d.click("cmda");
    const auto shown = d.shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("已被修改")), qPrintable(shown[0].text));
    QVERIFY(d.dialog.isVisible());
    QVERIFY(d.dialog.newValues().isEmpty());
    QCOMPARE(storedPrice(m_env->stores().products, Model), QStringLiteral("7.15"));
    QCOMPARE(m_env->stores().products.findProduct(Model)->profitRate, QStringLiteral("10"));
}

// A rate with a sign that bypassed the key filter (pasted, a screen reader) is neither
// priced nor stored.
void TestProductEditDialog::signedProfitRateIsNotStored() {
    Dialog d(m_env->stores());
    d.replace(10, QStringLiteral("-5"));
    QCOMPARE(d.value(11), QString());
    d.click("cmda");
    const auto shown = d.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("利润率只能填写数字（不带正负号）！"));
    QCOMPARE(d.grid->currentRow(), 10);
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(m_env->stores().products.findProduct(Model)->profitRate, QStringLiteral("10"));
}

// A material picked in the dialog whose price the price list changes before the
// confirm: the user is asked whether to take the new price.
void TestProductEditDialog::priceListChangedWhileTheDialogWasOpen_data() {
    QTest::addColumn<bool>("takeNewPrice");
    QTest::addColumn<QString>("storedSheath");
    QTest::addColumn<QString>("storedPrice");
    QTest::newRow("take the new price") << true << "0.5*4(PVC护套料)" << "8.80";
    QTest::newRow("keep the typed price") << false << "0.5*3(PVC护套料)" << "8.25";
}

void TestProductEditDialog::priceListChangedWhileTheDialogWasOpen() {
    QFETCH(bool, takeNewPrice);
    QFETCH(QString, storedSheath);
    QFETCH(QString, storedPrice);
    DbConnection db(m_env->engine());
    db.Execute(QStringLiteral("delete from 类别表 where 分类 = 'PVC护套料'"));
    fixture::addMaterial(m_env->engine(), QStringLiteral("护套"), QStringLiteral("PVC护套料"), QStringLiteral("3"));
    Dialog d(m_env->stores());
    d.go(9);
    d.key(Qt::Key_Up);
    d.key(Qt::Key_Down); // shows the sheath's list
    d.type(QStringLiteral("0.5"));
    d.dialog.pickItem(0);
    QCOMPARE(d.value(9), QStringLiteral("0.5*3(PVC护套料)"));
    QCOMPARE(d.value(11), QStringLiteral("8.25"));
    db.Execute(QStringLiteral("update 类别表 set 单价 = '4' where 分类 = 'PVC护套料'"));

    MessageService::queueAnswer(takeNewPrice ? MessageService::Answer::Yes
                                             : MessageService::Answer::No);
    d.click("cmda");
    const auto shown = d.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Question);
    QVERIFY2(shown[0].text.contains(QStringLiteral("护套“PVC护套料”：表中 3 元，价格表 4 元")),
             qPrintable(shown[0].text));
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    const auto stored = m_env->stores().products.findProduct(Model);
    QCOMPARE(stored->formula(ComponentKind::Sheath), storedSheath);
    QCOMPARE(stored->unitPrice, storedPrice);
    QCOMPARE(d.dialog.newValues().value(11), storedPrice);
}

QTEST_MAIN(TestProductEditDialog)
#include "tst_producteditdialog.moc"
