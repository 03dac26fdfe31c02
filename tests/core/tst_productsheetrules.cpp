// The rules of the catalogue's sheets without a window: layouts and key filters, the
// checks made when the cursor leaves a cell of the entry sheet or the edit dialog's
// form, what a change recomputes, and the rows a save stores. The catalogue is a list
// of taken models; the cells live in a SheetTable.

#include "core/sheets/productsheetrules.h"

#include <QTest>

using namespace ProductTable;

namespace {
// The catalogue of the tests: models taken, or an answer that fails.
struct Catalogue {
    QStringList taken;
    bool failing = false;
    mutable QStringList asked;

    IsNewModelCheck check() const {
        return [this](const QString& model) {
            asked << model;
            if (failing)
                return ModelAnswer{ModelAnswer::Failed, QStringLiteral("database or disk is full")};
            return ModelAnswer{taken.contains(model) ? ModelAnswer::Taken : ModelAnswer::New, {}};
        };
    }
};

// An entry sheet whose data rows hold these models (sheet rows 2, 3, ...).
SheetTable entrySheet(const QStringList& models) {
    SheetTable cells(FirstDataRow + static_cast<int>(models.size()));
    for (int i = 0; i < models.size(); ++i)
        cells.setText(FirstDataRow + i, ModelColumn, models.at(i));
    return cells;
}

const QString Taken = QStringLiteral("数据库中已存在此型号规格产品！");
const QString TooLong = QStringLiteral("输入的利润率长度不得超过小数点前3位长度！");
const QString NotANumber = QStringLiteral("利润率只能填写数字（不带正负号）！");

// The price list of the tests, counting how often each kind is read.
struct PriceList {
    QList<MaterialRecord> materials;
    mutable QList<ComponentKind> read;

    MaterialsOfKindLookup lookup() const {
        return [this](ComponentKind kind) {
            read << kind;
            QList<MaterialRecord> ofKind;
            for (const MaterialRecord& m : materials)
                if (m.kind == componentKindName(kind))
                    ofKind << m;
            return ofKind;
        };
    }
};
} // namespace

class TestProductSheetRules : public QObject {
    Q_OBJECT

private slots:
    void keyFilter_data();
    void keyFilter();
    void productTableHeaderIsShared();
    void duplicateRowSearch_data();
    void duplicateRowSearch();
    void entryModelOnLeaving_data();
    void entryModelOnLeaving();
    void profitRateOnLeaving_data();
    void profitRateOnLeaving();
    void profitRateInThePrice_data();
    void profitRateInThePrice();
    void entryChecksBeforeSave_data();
    void entryChecksBeforeSave();
    void entryChangeRecomputesOrEmptiesTheRow();
    void enterStartsANewRowOnlyWhenTheRowIsComplete();
    void productsSkipRowsWithoutModel();
    void formModelOnLeaving_data();
    void formModelOnLeaving();
    void formChangeRecomputesThePrice();
    void pickListItems();
    void cellPriceAgainstThePriceList_data();
    void cellPriceAgainstThePriceList();
    void stalePricesOfTheEntrySheet();
    void stalePricesOfTheForm();
};

void TestProductSheetRules::keyFilter_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("passed");
    QTest::newRow("entry: apostrophe in model") << "entry" << int('\'') << 2 << 1 << 0;
    QTest::newRow("entry: letter in model") << "entry" << int('a') << 2 << 1 << int('a');
    QTest::newRow("entry: Enter in model") << "entry" << 13 << 3 << 1 << 13;
    QTest::newRow("entry: digit in cost") << "entry" << int('7') << 2 << 2 << int('7');
    QTest::newRow("entry: point in profit") << "entry" << int('.') << 5 << 10 << int('.');
    QTest::newRow("entry: letter in cost") << "entry" << int('x') << 2 << 9 << 0;
    QTest::newRow("entry: star in cost") << "entry" << int('*') << 2 << 3 << 0;
    QTest::newRow("entry: Enter in cost of a lower row") << "entry" << 13 << 3 << 4 << 0;
    QTest::newRow("entry: Chinese in profit")
        << "entry" << int(QChar(0x94DC).unicode()) << 2 << 10 << 0;
    QTest::newRow("entry: letter in price column") << "entry" << int('x') << 2 << 11 << int('x');
    QTest::newRow("entry: row added far below") << "entry" << int('x') << 500 << 5 << 0;
    QTest::newRow("form: letter in model") << "form" << int('a') << 1 << 1 << int('a');
    QTest::newRow("form: apostrophe in model") << "form" << int('\'') << 1 << 1 << 0;
    QTest::newRow("form: letter in a formula") << "form" << int('a') << 2 << 1 << 0;
    QTest::newRow("form: digit in sheath") << "form" << int('5') << 9 << 1 << int('5');
    QTest::newRow("form: point in profit") << "form" << int('.') << 10 << 1 << int('.');
    QTest::newRow("form: Enter in profit") << "form" << 13 << 10 << 1 << 0;
    QTest::newRow("list: apostrophe") << "list" << int('\'') << 4 << 3 << 0;
    QTest::newRow("list: letter") << "list" << int('b') << 4 << 3 << int('b');
}

void TestProductSheetRules::keyFilter() {
    QFETCH(QString, sheet);
    QFETCH(int, code);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, passed);
    SheetTable cells;
    if (sheet == "entry") {
        QCOMPARE(ProductEntryRules().filterKey(cells, code, row, col), passed);
    } else if (sheet == "form") {
        QCOMPARE(ProductFormRules(QStringLiteral("A")).filterKey(cells, code, row, col), passed);
    } else {
        QCOMPARE(listLayout().filterKey(code, row, col), passed);
    }
}

void TestProductSheetRules::productTableHeaderIsShared() {
    const SheetLayout entry = entryLayout();
    const SheetLayout list = listLayout();
    for (const SheetLayout* layout : {&entry, &list}) {
        QCOMPARE(layout->cols(), Columns);
        QCOMPARE(layout->fixedRows, 2);
        QCOMPARE(layout->text(0, 0), QStringLiteral("序号"));
        QCOMPARE(layout->text(0, 1), QStringLiteral("型号规格"));
        QCOMPARE(layout->text(0, 2), QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
        QCOMPARE(layout->text(1, 4), QStringLiteral("屏蔽"));
        QCOMPARE(layout->text(0, 10), QStringLiteral("利润率(%)"));
        QCOMPARE(layout->text(0, 11), QStringLiteral("单价(元)"));
        QCOMPARE(*layout->mergeAt(1, 0), (CellRange{0, 0, 1, 0}));
        QCOMPARE(*layout->mergeAt(0, 7), (CellRange{0, 2, 0, 9}));
        QVERIFY(!layout->mergeAt(1, 7)); // the kind names stand alone
        QCOMPARE(*layout->mergeAt(1, 11), (CellRange{0, 11, 1, 11}));
        QCOMPARE(layout->columns[0].width, 30);
        QCOMPARE(layout->columns[1].width, 120);
        QCOMPARE(layout->columns[10].width, 60);
        QVERIFY(layout->isLocked(1, 5)); // header cells
        QVERIFY(layout->isLocked(2, 11));
    }
    QCOMPARE(entry.rows, 3);
    QCOMPARE(list.rows, 2);
    QCOMPARE(entry.columns[5].width, 90);
    QCOMPARE(list.columns[5].width, 100);
    QVERIFY(!entry.isLocked(2, 1));
    QVERIFY(!entry.isLocked(9, 10));
    QVERIFY(list.isLocked(2, 1));

    const SheetLayout form = Form::sheetLayout();
    QCOMPARE(form.rows, 12);
    QCOMPARE(form.cols(), 2);
    QCOMPARE(form.text(0, 0), QStringLiteral("类       别"));
    QCOMPARE(form.text(2, 0), QStringLiteral("导       体"));
    QCOMPARE(form.text(11, 0), QStringLiteral("单   价(元)"));
    QVERIFY(form.isLocked(11, 1));
    QVERIFY(!form.isLocked(1, 1));
}

void TestProductSheetRules::duplicateRowSearch_data() {
    QTest::addColumn<QStringList>("models"); // sheet rows 2, 3, ...
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("found");
    QTest::newRow("none") << QStringList{"A", "B", "C"} << 3 << -1;
    QTest::newRow("case differs") << QStringList{"yjv22", "YJV22"} << 3 << 2;
    QTest::newRow("below only") << QStringList{"A", "B", "a"} << 2 << 4;
    QTest::newRow("above before below") << QStringList{"X", "A", "x", "X"} << 4 << 2;
    QTest::newRow("blanks around") << QStringList{" A ", "A"} << 3 << 2;
    QTest::newRow("empty model") << QStringList{"", ""} << 2 << -1;
}

void TestProductSheetRules::duplicateRowSearch() {
    QFETCH(QStringList, models);
    QFETCH(int, row);
    QFETCH(int, found);
    QCOMPARE(ProductEntryRules::findDuplicateModelRow(entrySheet(models), row), found);
}

void TestProductSheetRules::entryModelOnLeaving_data() {
    QTest::addColumn<QStringList>("models"); // sheet rows 2, 3, ...
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("programTitle");
    QTest::addColumn<QString>("cellAfter");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("new model, upper-cased")
        << QStringList{"yjv22 "} << 2 << QStringList{} << false << true << "" << false
        << "YJV22 " << QStringList{"YJV22"};
    QTest::newRow("empty model passes unasked")
        << QStringList{"  "} << 2 << QStringList{} << false << true << "" << false << "  "
        << QStringList{};
    QTest::newRow("in another row, by its number")
        << QStringList{"A", "B", "yjv22", "YJV22"} << 5 << QStringList{} << false << false
        << "输入的型号在第3行已经存在！" << true << "YJV22" << QStringList{};
    QTest::newRow("in the catalogue")
        << QStringList{"vv-1x2.5"} << 2 << QStringList{"VV-1X2.5"} << false << false << Taken
        << false << "VV-1X2.5" << QStringList{"VV-1X2.5"};
    QTest::newRow("catalogue fails: passes with the reason")
        << QStringList{"N"} << 2 << QStringList{} << true << true << "database or disk is full"
        << false << "N" << QStringList{"N"};
}

void TestProductSheetRules::entryModelOnLeaving() {
    QFETCH(QStringList, models);
    QFETCH(int, row);
    QFETCH(QStringList, taken);
    QFETCH(bool, failing);
    QFETCH(bool, allowed);
    QFETCH(QString, message);
    QFETCH(bool, programTitle);
    QFETCH(QString, cellAfter);
    QFETCH(QStringList, asked);
    Catalogue catalogue{taken, failing};
    ProductEntryRules rules(catalogue.check());
    SheetTable cells = entrySheet(models);
    const LeaveOutcome outcome = rules.leaveCell(cells, row, ModelColumn);
    QCOMPARE(outcome.allowed, allowed);
    QCOMPARE(outcome.message.text, message);
    QCOMPARE(outcome.message.programTitle, programTitle);
    if (!message.isEmpty() && !programTitle)
        QCOMPARE(outcome.message.title, QStringLiteral("错误："));
    QCOMPARE(outcome.lookupFailed, failing);
    QCOMPARE(cells.text(row, ModelColumn), cellAfter);
    QCOMPARE(catalogue.asked, asked);
}

void TestProductSheetRules::profitRateOnLeaving_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("message"); // empty: allowed
    QTest::addColumn<QString>("after");
    for (const char* sheet : {"entry", "form"}) {
        const auto name = [sheet](const char* what) {
            return qPrintable(QStringLiteral("%1: %2").arg(sheet, what));
        };
        QTest::newRow(name("empty becomes 0")) << sheet << "M" << "" << "" << "0";
        QTest::newRow(name("blanks become 0")) << sheet << "M" << "  " << "" << "0";
        QTest::newRow(name("three digits")) << sheet << "M" << "123.45" << "" << "123.45";
        QTest::newRow(name("point first")) << sheet << "M" << ".5" << "" << ".5";
        QTest::newRow(name("point last")) << sheet << "M" << "5." << "" << "5.";
        QTest::newRow(name("four digits")) << sheet << "M" << "1234" << TooLong << "1234";
        QTest::newRow(name("four before point")) << sheet << "M" << "1234.5" << TooLong << "1234.5";
        // Pasted or set through a screen reader: what the key filter never lets through.
        QTest::newRow(name("minus")) << sheet << "M" << "-5" << NotANumber << "-5";
        QTest::newRow(name("plus")) << sheet << "M" << "+5" << NotANumber << "+5";
        QTest::newRow(name("minus after blanks")) << sheet << "M" << " -0.5" << NotANumber << " -0.5";
        QTest::newRow(name("lone point")) << sheet << "M" << "." << NotANumber << ".";
        QTest::newRow(name("two points")) << sheet << "M" << "1.2.3" << NotANumber << "1.2.3";
        QTest::newRow(name("percent sign")) << sheet << "M" << "5%" << NotANumber << "5%";
        QTest::newRow(name("full-width digit")) << sheet << "M" << "５" << NotANumber << "５";
    }
    // The entry sheet leaves the profit rate of a row without model alone.
    QTest::newRow("entry: no model") << "entry" << " " << "1234" << "" << "1234";
    QTest::newRow("entry: no model, signed") << "entry" << " " << "-5" << "" << "-5";
    QTest::newRow("entry: no model, empty") << "entry" << "" << "" << "" << "";
}

void TestProductSheetRules::profitRateOnLeaving() {
    QFETCH(QString, sheet);
    QFETCH(QString, model);
    QFETCH(QString, profit);
    QFETCH(QString, message);
    QFETCH(QString, after);
    SheetTable cells(12);
    LeaveOutcome outcome;
    if (sheet == "entry") {
        cells.setText(2, ModelColumn, model);
        cells.setText(2, ProfitColumn, profit);
        outcome = ProductEntryRules().leaveCell(cells, 2, ProfitColumn);
        QCOMPARE(cells.text(2, ProfitColumn), after);
    } else {
        cells.setText(Form::ModelRow, Form::ValueCol, model);
        cells.setText(Form::ProfitRow, Form::ValueCol, profit);
        outcome = ProductFormRules(model).leaveCell(cells, Form::ProfitRow, Form::ValueCol);
        QCOMPARE(cells.text(Form::ProfitRow, Form::ValueCol), after);
    }
    QCOMPARE(outcome.allowed, message.isEmpty());
    QCOMPARE(outcome.message.text, message);
}

// The unit price a profit rate gives, on both sheets: a rate that is not a plain
// number prices nothing (the price is emptied) instead of a price with a sign.
void TestProductSheetRules::profitRateInThePrice_data() {
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("price");
    QTest::newRow("ten percent") << "10" << "8.36";
    QTest::newRow("blanks around") << " 10 " << "8.36";
    QTest::newRow("empty is none") << "" << "7.60";
    QTest::newRow("minus") << "-5" << "";
    QTest::newRow("plus") << "+5" << "";
    QTest::newRow("two points") << "1.2.3" << "";
    QTest::newRow("too long still prices") << "1000" << "83.60";
}

void TestProductSheetRules::profitRateInThePrice() {
    QFETCH(QString, profit);
    QFETCH(QString, price);
    SheetTable entry(3);
    entry.setRow(2, {"", "M", "0.5*12(铜)", "0.2*8(PVC)", "", "", "", "", "", "", profit, "9.99"});
    ProductEntryRules().cellChanged(entry, 2, ProfitColumn);
    QCOMPARE(entry.text(2, PriceColumn), price);

    SheetTable form(Form::Rows);
    form.setText(Form::FirstKindRow, Form::ValueCol, QStringLiteral("0.5*12(铜)"));
    form.setText(Form::FirstKindRow + 1, Form::ValueCol, QStringLiteral("0.2*8(PVC)"));
    form.setText(Form::ProfitRow, Form::ValueCol, profit);
    form.setText(Form::PriceRow, Form::ValueCol, QStringLiteral("9.99"));
    ProductFormRules(QStringLiteral("M")).cellChanged(form, Form::ProfitRow, Form::ValueCol);
    QCOMPARE(form.text(Form::PriceRow, Form::ValueCol), price);
}

// A click on "保存数据" leaves no cell: the checks of leaving are made on every row.
void TestProductSheetRules::entryChecksBeforeSave_data() {
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QStringList>("profits");
    QTest::addColumn<int>("row"); // -1: nothing refused
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("message");
    QTest::newRow("all fine") << QStringList{"A", "B"} << QStringList{"10", ""} << -1 << -1 << "";
    QTest::newRow("signed rate in a lower row")
        << QStringList{"A", "B"} << QStringList{"10", "-5"} << 3 << ProfitColumn << NotANumber;
    QTest::newRow("rate too long") << QStringList{"A"} << QStringList{"1000"} << 2 << ProfitColumn
                                   << TooLong;
    QTest::newRow("a row without model is not saved")
        << QStringList{"A", " "} << QStringList{"1", "-5"} << -1 << -1 << "";
    QTest::newRow("model twice, other letter case")
        << QStringList{"KVV", "A", "kvv "} << QStringList{"1", "2", "3"} << 2 << ModelColumn
        << "输入的型号在第3行已经存在！";
    QTest::newRow("first refusal from the top")
        << QStringList{"A", "B", "B"} << QStringList{"+1", "2", "3"} << 2 << ProfitColumn
        << NotANumber;
}

void TestProductSheetRules::entryChecksBeforeSave() {
    QFETCH(QStringList, models);
    QFETCH(QStringList, profits);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, message);
    SheetTable cells = entrySheet(models);
    for (int i = 0; i < profits.size(); ++i)
        cells.setText(FirstDataRow + i, ProfitColumn, profits.at(i));
    const SheetTable before = cells;
    const auto refusal = ProductEntryRules::refusalBeforeSave(cells);
    QCOMPARE(refusal.has_value(), row >= 0);
    if (refusal) {
        QCOMPARE(refusal->row, row);
        QCOMPARE(refusal->col, col);
        QCOMPARE(refusal->message.text, message);
    }
    for (int r = 0; r < cells.rowCount(); ++r)
        QCOMPARE(cells.row(r), before.row(r)); // nothing rewritten
}

void TestProductSheetRules::entryChangeRecomputesOrEmptiesTheRow() {
    ProductEntryRules rules;
    SheetTable cells(4);
    // A cost typed into a row without model empties the row and sends the cursor back.
    cells.setRow(3, {"", "", "350", "0.2*8(PVC)", "", "", "", "", "", "", "10", "9.99"});
    ChangeOutcome outcome = rules.cellChanged(cells, 3, 2);
    QCOMPARE(outcome.focusRow, 3);
    QCOMPARE(outcome.focusCol, ModelColumn);
    QCOMPARE(outcome.pickListKind, -1);
    for (int c = 2; c <= 11; ++c)
        QVERIFY(cells.text(3, c).isEmpty());

    // With a model: the price follows, and a formula column wants its pick list.
    cells.setRow(2, {"", "M", "0.5*12(铜)", "0.2*8(PVC)", "", "", "", "", "", "", "10", ""});
    outcome = rules.cellChanged(cells, 2, 3);
    QCOMPARE(outcome.focusRow, -1);
    QCOMPARE(outcome.pickListKind, int(ComponentKind::Insulation));
    QCOMPARE(cells.text(2, PriceColumn), QStringLiteral("8.36"));
    outcome = rules.cellChanged(cells, 2, ProfitColumn);
    QCOMPARE(outcome.pickListKind, -1);

    // No readable term: the price keeps its text. The model column starts nothing.
    cells.setRow(2, {"", "M", "350", "", "", "", "", "", "", "", "10", "8.36"});
    rules.cellChanged(cells, 2, 2);
    QCOMPARE(cells.text(2, PriceColumn), QStringLiteral("8.36"));
    cells.setText(2, ModelColumn, QString());
    outcome = rules.cellChanged(cells, 2, ModelColumn);
    QCOMPARE(outcome.focusRow, -1);
    QCOMPARE(cells.text(2, 2), QStringLiteral("350"));
}

void TestProductSheetRules::enterStartsANewRowOnlyWhenTheRowIsComplete() {
    ProductEntryRules rules;
    SheetTable cells(4);
    cells.setRow(2, {"", "M", "", "", "", "", "", "", "", "", "10"});
    cells.setRow(3, {"", "N", "", "", "", "", "", "", "", "", "5"});
    QVERIFY(rules.startsNewRow(cells, 13, 2));
    QVERIFY(!rules.startsNewRow(cells, 'a', 2));
    QVERIFY(!rules.startsNewRow(cells, 13, 3)); // only the first data row
    cells.setText(2, ProfitColumn, QStringLiteral(" "));
    QVERIFY(!rules.startsNewRow(cells, 13, 2));
    cells.setText(2, ProfitColumn, QStringLiteral("0"));
    cells.setText(2, ModelColumn, QString());
    QVERIFY(!rules.startsNewRow(cells, 13, 2));
}

void TestProductSheetRules::productsSkipRowsWithoutModel() {
    SheetTable cells(5);
    cells.setText(2, 1, QStringLiteral(" NEW-2 "));
    cells.setText(2, 2, QStringLiteral("1*2(铜)"));
    cells.setText(2, 11, QStringLiteral("2.00"));
    cells.setText(3, 1, QStringLiteral("  "));
    cells.setText(3, 2, QStringLiteral("5"));
    cells.setText(4, 1, QStringLiteral("NEW-1"));
    cells.setText(4, 10, QStringLiteral("12.5"));
    const QList<ProductRecord> products = ProductEntryRules::products(cells);
    QCOMPARE(products.size(), 2);
    QCOMPARE(products[0].modelSpec, QStringLiteral("NEW-2"));
    QCOMPARE(products[0].formulas[0], QStringLiteral("1*2(铜)"));
    QCOMPARE(products[0].unitPrice, QStringLiteral("2.00"));
    QCOMPARE(products[1].modelSpec, QStringLiteral("NEW-1"));
    QCOMPARE(products[1].profitRate, QStringLiteral("12.5"));
    QVERIFY(products[1].formulas[0].isEmpty());
}

void TestProductSheetRules::formModelOnLeaving_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cellAfter");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("unchanged") << "YJV22" << "YJV22" << false << true << "" << "YJV22"
                               << QStringList{};
    QTest::newRow("own model, other case")
        << "yjv22" << " YJV22 " << false << true << "" << " YJV22 " << QStringList{};
    QTest::newRow("empty gets the loaded one back")
        << "YJV22" << "  " << false << false << "型号规格不能为空！" << "YJV22" << QStringList{};
    QTest::newRow("another product's model")
        << "YJV22" << " VV " << false << false << Taken << " VV " << QStringList{"VV"};
    QTest::newRow("a new model") << "YJV22" << "NEW" << false << true << "" << "NEW"
                                 << QStringList{"NEW"};
    QTest::newRow("catalogue fails") << "YJV22" << "NEW" << true << true
                                     << "database or disk is full" << "NEW" << QStringList{"NEW"};
}

void TestProductSheetRules::formModelOnLeaving() {
    QFETCH(QString, loaded);
    QFETCH(QString, typed);
    QFETCH(bool, failing);
    QFETCH(bool, allowed);
    QFETCH(QString, message);
    QFETCH(QString, cellAfter);
    QFETCH(QStringList, asked);
    Catalogue catalogue{{QStringLiteral("VV")}, failing};
    ProductFormRules rules(loaded, catalogue.check());
    SheetTable cells(12);
    cells.setText(Form::ModelRow, Form::ValueCol, typed);
    const LeaveOutcome outcome = rules.leaveCell(cells, Form::ModelRow, Form::ValueCol);
    QCOMPARE(outcome.allowed, allowed);
    QCOMPARE(outcome.message.text, message);
    QVERIFY(!outcome.message.programTitle);
    QCOMPARE(outcome.lookupFailed, failing);
    QCOMPARE(cells.text(Form::ModelRow, Form::ValueCol), cellAfter);
    QCOMPARE(catalogue.asked, asked);
    // The caption column is never checked.
    QVERIFY(rules.leaveCell(cells, Form::ModelRow, 0).allowed);
}

void TestProductSheetRules::formChangeRecomputesThePrice() {
    ProductFormRules rules(QStringLiteral("M"));
    SheetTable cells(12);
    cells.setText(Form::FirstKindRow, 1, QStringLiteral("0.5*12(铜)"));
    cells.setText(Form::FirstKindRow + 1, 1, QStringLiteral("0.2*8(PVC)"));
    cells.setText(Form::ProfitRow, 1, QStringLiteral("10"));
    cells.setText(Form::PriceRow, 1, QStringLiteral("1.00"));
    rules.cellChanged(cells, Form::ModelRow, 1); // the model recomputes nothing
    QCOMPARE(cells.text(Form::PriceRow, 1), QStringLiteral("1.00"));
    rules.cellChanged(cells, Form::ProfitRow, 1);
    QCOMPARE(cells.text(Form::PriceRow, 1), QStringLiteral("8.36"));
    // Every formula emptied: the price stays as it was.
    cells.setText(Form::FirstKindRow, 1, QString());
    cells.setText(Form::FirstKindRow + 1, 1, QString());
    rules.cellChanged(cells, Form::FirstKindRow, 1);
    QCOMPARE(cells.text(Form::PriceRow, 1), QStringLiteral("8.36"));
}

void TestProductSheetRules::pickListItems() {
    const QList<MaterialRecord> conductors{{"导体", "铜", "12"}, {"导体", "铝", "13.5"}};
    QCOMPARE(ProductTable::pickListItems(conductors, ComponentKind::Conductor, 1),
             (QStringList{QStringLiteral("*12(铜)"), QStringLiteral("*13.5(铝)")}));
    QCOMPARE(ProductTable::pickListItems({}, ComponentKind::Screen, 1), QStringList{QStringLiteral("*1(屏蔽)")});
    QCOMPARE(ProductTable::pickListItems({}, ComponentKind::Screen, 0), QStringList{QStringLiteral("*0(屏蔽)")});
    QCOMPARE(kindOfColumn(2), std::optional<ComponentKind>(ComponentKind::Conductor));
    QCOMPARE(kindOfColumn(9), std::optional<ComponentKind>(ComponentKind::Sheath));
    QVERIFY(!kindOfColumn(10));
    QVERIFY(!kindOfColumn(1));
}

// A formula cell carries the price its material had when it was picked; the price list
// may have changed since.
void TestProductSheetRules::cellPriceAgainstThePriceList_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("cellPrice"); // empty: not stale
    QTest::addColumn<QString>("listPrice");
    QTest::addColumn<QString>("updated");
    QTest::newRow("price changed") << "0.5*12(铜)" << "12" << "13.5" << "0.5*13.5(铜)";
    QTest::newRow("same price") << "0.5*13.5(铜)" << "" << "" << "";
    QTest::newRow("same number, other text") << "2*13.50(铜)" << "" << "" << "";
    QTest::newRow("blanks around") << " 1 * 12 (铜) " << "12" << "13.5" << " 1 *13.5(铜)";
    QTest::newRow("another material's name") << "0.5*12(铜带)" << "" << "" << "";
    QTest::newRow("no material of that name") << "0.5*12(银)" << "" << "" << "";
    QTest::newRow("placeholder of the kind") << "350*1(导体)" << "" << "" << "";
    QTest::newRow("list price not a number") << "1*20(锡)" << "" << "" << "";
    QTest::newRow("no term") << "350" << "" << "" << "";
    QTest::newRow("name with brackets") << "1*20(铜(软))" << "" << "" << "";
    QTest::newRow("name in another letter case") << "1*7(pvc)" << "" << "" << "";
    QTest::newRow("name with blanks") << "1*7(PVC )" << "" << "" << "";
    QTest::newRow("latin name") << "1*7(PVC)" << "7" << "8" << "1*8(PVC)";
}

void TestProductSheetRules::cellPriceAgainstThePriceList() {
    QFETCH(QString, cell);
    QFETCH(QString, cellPrice);
    QFETCH(QString, listPrice);
    QFETCH(QString, updated);
    const QList<MaterialRecord> conductors{{"导体", "铜", "13.5"},  {"导体", "铜带", "12"},
                                           {"导体", "锡", "20元"},  {"导体", "铜(软)", "30"},
                                           {"导体", "PVC", "8"}};
    const auto stale = ListPriceCheck::compare(cell, ComponentKind::Conductor, conductors);
    QCOMPARE(stale.has_value(), !cellPrice.isEmpty());
    if (!stale)
        return;
    QCOMPARE(stale->kind, ComponentKind::Conductor);
    QCOMPARE(stale->cellPrice, cellPrice);
    QCOMPARE(stale->listPrice, listPrice);
    QCOMPARE(ListPriceCheck::withListPrice(cell, *stale), updated);
}

void TestProductSheetRules::stalePricesOfTheEntrySheet() {
    PriceList prices{{{"导体", "铜", "13"}, {"导体", "铝", "20"}, {"护套", "PVC", "9"}}};
    ProductEntryRules rules;
    SheetTable cells(5);
    cells.setRow(2, {"", "NEW", "1*12(铜)", "", "", "", "", "", "", "1*9(PVC)", "10", "23.10"});
    // A row without model is not saved: its cells are not looked at.
    cells.setRow(3, {"", " ", "1*1(铜)", "", "", "", "", "", "", "", "", ""});
    cells.setRow(4, {"", "OLD", "2*20(铝)", "", "", "", "", "", "", "3*8(PVC)", "", "64.00"});
    const QList<StalePrice> stale = rules.stalePrices(cells, prices.lookup());
    QCOMPARE(stale.size(), 2);
    QCOMPARE((QList<int>{stale[0].row, stale[0].col, stale[1].row, stale[1].col}),
             (QList<int>{2, 2, 4, 9}));
    QCOMPARE(stale[1].kind, ComponentKind::Sheath);
    QCOMPARE(stale[1].material, QStringLiteral("PVC"));
    // Each kind is read once, however many cells name it.
    QCOMPARE(prices.read, (QList<ComponentKind>{ComponentKind::Conductor, ComponentKind::Sheath}));

    const QString question = rules.stalePriceQuestion(cells, stale);
    QVERIFY2(question.contains(QStringLiteral("第1行 NEW 导体“铜”：表中 12 元，价格表 13 元\n")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("第3行 OLD 护套“PVC”：表中 8 元，价格表 9 元\n")),
             qPrintable(question));
    QVERIFY(question.contains(QStringLiteral("是否按价格表的价格更新")));

    rules.takeListPrices(cells, stale);
    QCOMPARE(cells.text(2, 2), QStringLiteral("1*13(铜)"));
    QCOMPARE(cells.text(2, PriceColumn), QStringLiteral("24.20"));
    QCOMPARE(cells.text(4, 9), QStringLiteral("3*9(PVC)"));
    QCOMPARE(cells.text(4, PriceColumn), QStringLiteral("67.00"));
    QCOMPARE(cells.text(3, 2), QStringLiteral("1*1(铜)"));
    QVERIFY(rules.stalePrices(cells, prices.lookup()).isEmpty());

    // A long list is cut short and says how many more there are.
    QList<StalePrice> many(14, stale[0]);
    const QString longQuestion = rules.stalePriceQuestion(cells, many);
    QCOMPARE(longQuestion.count(QStringLiteral("价格表 13 元")), 10);
    QVERIFY(longQuestion.contains(QStringLiteral("另有 4 处")));
}

void TestProductSheetRules::stalePricesOfTheForm() {
    PriceList prices{{{"绝缘", "PE", "4.5"}}};
    ProductFormRules rules(QStringLiteral("M"));
    SheetTable cells(Form::Rows);
    cells.setText(Form::ModelRow, Form::ValueCol, QStringLiteral("M"));
    cells.setText(Form::FirstKindRow + 1, Form::ValueCol, QStringLiteral("2*4(PE)"));
    cells.setText(Form::ProfitRow, Form::ValueCol, QStringLiteral("0"));
    cells.setText(Form::PriceRow, Form::ValueCol, QStringLiteral("8.00"));
    const QList<StalePrice> stale = rules.stalePrices(cells, prices.lookup());
    QCOMPARE(stale.size(), 1);
    QCOMPARE(stale[0].row, Form::FirstKindRow + 1);
    QCOMPARE(stale[0].col, Form::ValueCol);
    QVERIFY(rules.stalePriceQuestion(cells, stale)
                .startsWith(QStringLiteral("表中的材料价格与原辅材料价格表不同：\n绝缘“PE”：表中 4 元，价格表 4.5 元\n")));
    rules.takeListPrices(cells, stale);
    QCOMPARE(cells.text(Form::FirstKindRow + 1, Form::ValueCol), QStringLiteral("2*4.5(PE)"));
    QCOMPARE(cells.text(Form::PriceRow, Form::ValueCol), QStringLiteral("9.00"));
}

QTEST_APPLESS_MAIN(TestProductSheetRules)
#include "tst_productsheetrules.moc"
