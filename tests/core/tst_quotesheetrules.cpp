// The quotation sheet's rules without a window: its layout, RecalcLine and the grand
// total, the checks on leaving a cell, the key rules and a new sheet, on line 1 and on
// line 32 alike.
#include "core/costformula.h"
#include "core/sheets/quotesheetrules.h"

#include <QMap>
#include <QTest>

using namespace QuoteSheet;

namespace {
// A catalogue of three products: YJV22 at 1000, BV-2.5 at 33.333, NOPRICE without price.
struct Catalogue {
    QStringList asked;
    LookupPriceCheck check() {
        return [this](const QString& model) {
            asked << model;
            static const QMap<QString, QString> prices{
                {"YJV22", "1000"}, {"BV-2.5", "33.333"}, {"NOPRICE", ""}};
            PriceAnswer answer;
            if (model == QLatin1String("BROKEN"))
                return PriceAnswer{PriceAnswer::Failed, {}, QStringLiteral("数据库无法打开")};
            if (!prices.contains(model))
                return answer;
            const QString price = prices.value(model);
            answer.kind = price.isEmpty() ? PriceAnswer::NoPrice : PriceAnswer::Found;
            answer.price = price;
            return answer;
        };
    }
};

// An empty sheet as InitQuoteSheet leaves it.
SheetTable emptySheet() {
    SheetTable t(Rows);
    const SheetLayout layout = sheetLayout();
    for (const SheetCellText& text : layout.texts)
        t.setText(text.row, text.col, text.text);
    return t;
}

void fillLine(SheetTable& t, int row, const QString& model, const QString& price,
              const QString& quantity, const QString& rate) {
    t.setText(row, ModelColumn, model);
    t.setText(row, MaterialPriceColumn, price);
    t.setText(row, QuantityColumn, quantity);
    t.setText(row, ProfitColumn, rate);
}

QString total(const SheetTable& t) {
    return t.text(TotalRow, LineNoColumn);
}
} // namespace

class TestQuoteSheetRules : public QObject {
    Q_OBJECT
private slots:
    void layoutIsInitQuoteSheet();
    void printLayoutCarriesOnlyItsLines();
    void cellNumberReadsShownAmounts_data();
    void cellNumberReadsShownAmounts();
    void recalcLine_data();
    void recalcLine();
    void grandTotalAddsLinesAsShown();
    void lineWithoutModelIsEmptied_data();
    void lineWithoutModelIsEmptied();
    void leavingACell_data();
    void leavingACell();
    void unfitCellBeforeOutput_data();
    void unfitCellBeforeOutput();
    void keyRules_data();
    void keyRules();
    void enterPassesOverLockedCells_data();
    void enterPassesOverLockedCells();
    void newSheetEmptiesLinesAndTotal();
    void repriceLines_data();
    void repriceLines();
    void repriceStopsWhenTheCatalogueFails();
};

void TestQuoteSheetRules::layoutIsInitQuoteSheet() {
    const SheetLayout l = sheetLayout();
    QCOMPARE(l.rows, 34);
    QCOMPARE(l.cols(), 10);
    QCOMPARE(l.fixedRows, 1);
    QCOMPARE(l.fixedCols, 1);
    QList<int> widths;
    for (const SheetColumn& c : l.columns)
        widths << c.width;
    QCOMPARE(widths, (QList<int>{0, 30, 60, 60, 65, 110, 60, 110, 140, 100}));
    QCOMPARE(l.text(0, 1), QStringLiteral("序号"));
    QCOMPARE(l.text(0, 2), QStringLiteral("型 号 规 格"));
    QCOMPARE(l.text(0, 4), QStringLiteral("数量(公里)"));
    QCOMPARE(l.text(0, 5), QStringLiteral("材料价(元/公里)"));
    QCOMPARE(l.text(0, 6), QStringLiteral("利润率(%)"));
    QCOMPARE(l.text(0, 7), QStringLiteral("出厂价(元/公里)"));
    QCOMPARE(l.text(0, 8), QStringLiteral("合  计(元)"));
    QCOMPARE(l.text(0, 9), QStringLiteral("备   注"));
    QCOMPARE(l.text(1, 1), QStringLiteral("1"));
    QCOMPARE(l.text(32, 1), QStringLiteral("32"));
    QCOMPARE(l.text(33, 1), QStringLiteral("合计金额：0.00元"));

    // One model merge per row 0..32, and the total over columns 1..9.
    QCOMPARE(l.merges.size(), 34);
    for (int r = 0; r <= 32; ++r)
        QVERIFY(l.merges.contains(CellRange{r, 2, r, 3}));
    QVERIFY(l.merges.contains(CellRange{33, 1, 33, 9}));

    for (int row : {1, 32}) {
        for (int col : {1, 5, 7, 8})
            QVERIFY2(l.isLocked(row, col), qPrintable(QString("%1,%2").arg(row).arg(col)));
        for (int col : {2, 4, 6, 9})
            QVERIFY2(!l.isLocked(row, col), qPrintable(QString("%1,%2").arg(row).arg(col)));
        QCOMPARE(l.columns[1].alignment, l.columns[6].alignment);
        for (int col : {5, 7, 8})
            QCOMPARE(l.columns[col].alignment, l.columns[4].alignment);
        QVERIFY(l.columns[1].alignment != l.columns[4].alignment);
    }
    QVERIFY(l.isLocked(33, 1));
    QVERIFY(l.isLocked(33, 9));
    bool totalBold = false;
    for (const SheetCellStyle& s : l.cellStyles)
        if (s.bold && s.range == CellRange{33, 1, 33, 9})
            totalBold = true;
    QVERIFY(totalBold);
    QCOMPARE(l.rowHeights.size(), 2);
    QCOMPARE(l.rowHeights.at(0).row, 0);
    QCOMPARE(l.rowHeights.at(0).height, 28);
    QCOMPARE(l.rowHeights.at(1).row, 33);
    QCOMPARE(l.rowHeights.at(1).height, 28);
}

void TestQuoteSheetRules::printLayoutCarriesOnlyItsLines() {
    const SheetLayout l = sheetLayout(3);
    QCOMPARE(l.rows, 5);
    QCOMPARE(totalRowOf(3), 4);
    QVERIFY(l.merges.contains(CellRange{3, 2, 3, 3}));
    QVERIFY(l.merges.contains(CellRange{4, 1, 4, 9}));
    QVERIFY(!l.merges.contains(CellRange{4, 2, 4, 3}));
    QCOMPARE(l.text(4, 1), QStringLiteral("合计金额：0.00元"));
    QCOMPARE(sheetLayout(0).rows, 2); // the header and the total
}

void TestQuoteSheetRules::cellNumberReadsShownAmounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("money") << QStringLiteral("￥1,234.50") << 1234.5;
    QTest::newRow("millions") << QStringLiteral("￥2,469,135.60") << 2469135.6;
    QTest::newRow("plain") << QStringLiteral("33.333") << 33.333;
    QTest::newRow("blanks") << QStringLiteral(" 12 ") << 12.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("not a number") << QStringLiteral("abc") << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << 0.0;
}

void TestQuoteSheetRules::cellNumberReadsShownAmounts() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(cellNumber(text), value);
}

void TestQuoteSheetRules::recalcLine_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("lineTotal");
    QTest::addColumn<QString>("grandTotal");
    for (int row : {1, 32}) {
        QTest::addRow("1000 at 10 percent line %d", row) << row << "1000" << "1.5" << "10" << "￥1,100.00"
                                          << "￥1,650.00" << "合计金额：1,650.00元";
        // The total comes from the price as shown (33.33), not from 33.333.
        QTest::addRow("price as shown line %d", row) << row << "33.333" << "3" << "0" << "￥33.33"
                                             << "￥99.99" << "合计金额：99.99元";
        QTest::addRow("empty rate and quantity line %d", row)
            << row << "1000" << "" << "" << "￥1,000.00" << "￥0.00" << "合计金额：0.00元";
        QTest::addRow("halves away from zero line %d", row) << row << "12.345" << "2" << "0" << "￥12.35"
                                                    << "￥24.70" << "合计金额：24.70元";
        QTest::addRow("grouping line %d", row) << row << "123456.78" << "10" << "100" << "￥246,913.56"
                                       << "￥2,469,135.60" << "合计金额：2,469,135.60元";
        QTest::addRow("fraction of a percent line %d", row) << row << "200" << "0.5" << ".5" << "￥201.00"
                                                    << "￥100.50" << "合计金额：100.50元";
    }
}

void TestQuoteSheetRules::recalcLine() {
    QFETCH(int, row);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, rate);
    SheetTable t = emptySheet();
    fillLine(t, row, QStringLiteral("YJV22"), price, quantity, rate);
    QuoteSheetRules rules;
    const ChangeOutcome outcome = rules.cellChanged(t, row, QuantityColumn);
    QCOMPARE(outcome.focusRow, -1);
    QTEST(t.text(row, FactoryPriceColumn), "factory");
    QTEST(t.text(row, LineTotalColumn), "lineTotal");
    QTEST(total(t), "grandTotal");
    QCOMPARE(t.text(row, MaterialPriceColumn), price); // shown unchanged
}

void TestQuoteSheetRules::grandTotalAddsLinesAsShown() {
    SheetTable t = emptySheet();
    QuoteSheetRules rules;
    fillLine(t, 1, "YJV22", "1000", "1.5", "10");
    rules.cellChanged(t, 1, ProfitColumn);
    fillLine(t, 32, "BV-2.5", "33.333", "3", "0");
    rules.cellChanged(t, 32, QuantityColumn);
    QCOMPARE(total(t), QStringLiteral("合计金额：1,749.99元"));
    // Changes outside the item rows recompute nothing.
    t.setText(TotalRow, LineNoColumn, QStringLiteral("x"));
    rules.cellChanged(t, TotalRow, LineNoColumn);
    rules.cellChanged(t, 0, QuantityColumn);
    QCOMPARE(total(t), QStringLiteral("x"));
}

void TestQuoteSheetRules::lineWithoutModelIsEmptied_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("changedCol");
    for (int row : {1, 32}) {
        QTest::addRow("model erased line %d", row) << row << QString() << int(ModelColumn);
        QTest::addRow("model of blanks line %d", row) << row << QStringLiteral("   ") << int(ModelColumn);
        QTest::addRow("quantity before model line %d", row) << row << QString() << int(QuantityColumn);
        QTest::addRow("remarks before model line %d", row) << row << QString() << int(RemarksColumn);
    }
}

void TestQuoteSheetRules::lineWithoutModelIsEmptied() {
    QFETCH(int, row);
    QFETCH(QString, model);
    QFETCH(int, changedCol);
    SheetTable t = emptySheet();
    QuoteSheetRules rules;
    const int other = row == 1 ? 2 : 1;
    fillLine(t, other, "YJV22", "1000", "1", "0");
    rules.cellChanged(t, other, QuantityColumn);
    fillLine(t, row, "YJV22", "500", "1", "0");
    t.setText(row, RemarksColumn, QStringLiteral("现货"));
    rules.cellChanged(t, row, QuantityColumn);
    QCOMPARE(t.text(row, LineTotalColumn), QStringLiteral("￥500.00"));
    QCOMPARE(total(t), QStringLiteral("合计金额：1,500.00元"));

    t.setText(row, ModelColumn, model);
    t.setText(row, changedCol, changedCol == ModelColumn ? model : QStringLiteral("7"));
    const ChangeOutcome outcome = rules.cellChanged(t, row, changedCol);
    for (int c = ModelColumn; c <= RemarksColumn; ++c)
        QVERIFY2(t.text(row, c).isEmpty(), qPrintable(QString::number(c)));
    QCOMPARE(t.text(row, LineNoColumn), QString::number(row));
    QCOMPARE(outcome.focusRow, row);
    QCOMPARE(outcome.focusCol, int(ModelColumn));
    QCOMPARE(total(t), QStringLiteral("合计金额：1,000.00元")); // fell by 500.00
}

void TestQuoteSheetRules::leavingACell_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("cellText"); // the text of the cell being left
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cellAfter");
    QTest::addColumn<QString>("priceAfter");

    const QString unknown = unknownModelMessage();
    const QString noQuantity = QStringLiteral("请输入需求数量！");
    const QString tooLong = QStringLiteral("输入的利润率长度不得超过小数点前3位长度！");
    const QString fail = QStringLiteral("失败：");
    const QString err = QStringLiteral("错误：");
    const QString old = QStringLiteral("88");
    for (int row : {1, 32}) {
        QTest::addRow("known model line %d", row)
            << row << 2 << "YJV22" << "YJV22" << true << "" << "" << "YJV22" << "1000";
        QTest::addRow("unknown model line %d", row)
            << row << 2 << "XYZ" << "XYZ" << false << unknown << fail << "XYZ" << old;
        QTest::addRow("model looked up as typed line %d", row)
            << row << 2 << " YJV22" << " YJV22" << false << unknown << fail << " YJV22" << old;
        QTest::addRow("product without price line %d", row)
            << row << 2 << "NOPRICE" << "NOPRICE" << false << modelWithoutPriceMessage() << fail
            << "NOPRICE" << old;
        QTest::addRow("blank model line %d", row)
            << row << 2 << "  " << "  " << true << "" << "" << "  " << old;
        QTest::addRow("catalogue unreachable line %d", row) << row << 2 << "BROKEN" << "BROKEN" << true
                                                    << "数据库无法打开" << err << "BROKEN" << old;
        QTest::addRow("quantity missing line %d", row)
            << row << 4 << "YJV22" << " " << false << noQuantity << err << " " << old;
        QTest::addRow("quantity missing, model of blanks line %d", row)
            << row << 4 << "  " << "" << false << noQuantity << err << "" << old;
        QTest::addRow("quantity without model line %d", row)
            << row << 4 << "" << "" << true << "" << "" << "" << old;
        QTest::addRow("quantity given line %d", row)
            << row << 4 << "YJV22" << "2" << true << "" << "" << "2" << old;
        // Only a plain number without sign is a quantity; "0" is taken as ever. The text
        // stays as it is for the user to mend.
        for (const char* quantity : {"0", "0.5", ".5", "12.", " 12 ", "1234567890"})
            QTest::addRow("quantity %s line %d", quantity, row)
                << row << 4 << "YJV22" << quantity << true << "" << "" << quantity << old;
        for (const char* quantity : {"12abc", "1e3", "abc", "-5", "+5", "1,200", "1.2.3", "."})
            QTest::addRow("quantity %s refused line %d", quantity, row)
                << row << 4 << "YJV22" << quantity << false << quantityNotANumberMessage() << err
                << quantity << old;
        QTest::addRow("full-width quantity refused line %d", row)
            << row << 4 << "YJV22" << QString::fromUtf8("１２") << false
            << quantityNotANumberMessage() << err << QString::fromUtf8("１２") << old;
        QTest::addRow("yuan sign in quantity refused line %d", row)
            << row << 4 << "YJV22" << QString::fromUtf8("￥12") << false
            << quantityNotANumberMessage() << err << QString::fromUtf8("￥12") << old;
        QTest::addRow("quantity of 11 characters refused line %d", row)
            << row << 4 << "YJV22" << "12345678901" << false
            << QString::fromUtf8("“数量(公里)”最多 10 个字符，“12345678901”有 11 个字符。") << err
            << "12345678901" << old;
        QTest::addRow("letters in a quantity without model line %d", row)
            << row << 4 << "" << "abc" << true << "" << "" << "abc" << old;
        QTest::addRow("empty rate becomes 0 line %d", row)
            << row << 6 << "YJV22" << "" << true << "" << "" << "0" << old;
        QTest::addRow("rate 123.45 line %d", row)
            << row << 6 << "YJV22" << "123.45" << true << "" << "" << "123.45" << old;
        QTest::addRow("rate .5 line %d", row) << row << 6 << "YJV22" << ".5" << true << "" << "" << ".5"
                                      << old;
        QTest::addRow("rate 1234 line %d", row)
            << row << 6 << "YJV22" << "1234" << false << tooLong << err << "1234" << old;
        QTest::addRow("rate 1234.5 line %d", row)
            << row << 6 << "YJV22" << "1234.5" << false << tooLong << err << "1234.5" << old;
        for (const char* rate : {"-5", "+5", "5%", "1e2"})
            QTest::addRow("rate %s refused line %d", rate, row)
                << row << 6 << "YJV22" << rate << false << profitRateNotANumberMessage() << err
                << rate << old;
        QTest::addRow("rate without model line %d", row)
            << row << 6 << "" << "" << true << "" << "" << "" << old;
        QTest::addRow("remarks line %d", row)
            << row << 9 << "" << "'" << true << "" << "" << "'" << old;
    }
    QTest::newRow("header row") << 0 << 4 << "" << "数量(公里)" << true << "" << ""
                                << "数量(公里)" << "材料价(元/公里)";
}

// What print, export and store check first, over every line with a model, not only the
// cell the cursor is in: the first quantity or profit rate that can't be put out, or a
// line total too large to show to the cent.
void TestQuoteSheetRules::unfitCellBeforeOutput_data() {
    QTest::addColumn<QString>("quantity2"); // line 2's; line 1 is fit, line 3 has no model
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("message");
    const QString notANumber = quantityNotANumberMessage();
    QTest::newRow("all fit") << "3" << "10" << -1 << -1 << "";
    QTest::newRow("zero quantity fits") << "0" << "" << -1 << -1 << "";
    QTest::newRow("letters") << "12abc" << "10" << 2 << 4 << notANumber;
    QTest::newRow("exponent") << "1e3" << "10" << 2 << 4 << notANumber;
    QTest::newRow("full-width") << QString::fromUtf8("１２") << "10" << 2 << 4 << notANumber;
    QTest::newRow("negative") << "-5" << "10" << 2 << 4 << notANumber;
    QTest::newRow("missing") << " " << "10" << 2 << 4 << quantityMissingMessage();
    QTest::newRow("rate with a sign") << "3" << "-5" << 2 << 6 << profitRateNotANumberMessage();
    QTest::newRow("rate too long") << "3" << "1234" << 2 << 6 << profitRateTooLongMessage();
    QTest::newRow("quantity before rate") << "x" << "-5" << 2 << 4 << notANumber;
    // 1000 a kilometre: 99999999 km is 99,999,999,000.00 yuan, 100000000 km is 1e11.
    QTest::newRow("line total just below the limit") << "99999999" << "" << -1 << -1 << "";
    QTest::newRow("line total at the limit")
        << "100000000" << "" << 2 << 4 << lineTotalTooLargeMessage();
}

void TestQuoteSheetRules::unfitCellBeforeOutput() {
    QFETCH(QString, quantity2);
    QFETCH(QString, rate2);
    SheetTable t = emptySheet();
    fillLine(t, 1, "YJV22", "1000", "2", "");
    fillLine(t, 2, "YJV22", "1000", quantity2, rate2);
    fillLine(t, 3, "", "", "abc", "-1"); // no model: never looked at
    for (int row : {1, 2})
        QuoteSheetRules::RecalcLine(t, row);
    const UnfitCell unfit = firstUnfitCell(t);
    QTEST(unfit.row, "row");
    QTEST(unfit.col, "col");
    QTEST(unfit.message, "message");
    QCOMPARE(t.text(2, QuantityColumn), quantity2); // left as it is
}

void TestQuoteSheetRules::leavingACell() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, model);
    QFETCH(QString, cellText);
    SheetTable t = emptySheet();
    if (row > 0) {
        t.setText(row, MaterialPriceColumn, QStringLiteral("88"));
        t.setText(row, ModelColumn, model);
    }
    t.setText(row, col, cellText);
    Catalogue catalogue;
    QuoteSheetRules rules(catalogue.check());
    const LeaveOutcome outcome = rules.leaveCell(t, row, col);
    QTEST(outcome.allowed, "allowed");
    QTEST(outcome.message.text, "message");
    if (!outcome.message.isEmpty())
        QTEST(outcome.message.title, "title");
    QTEST(t.text(row, col), "cellAfter");
    QTEST(t.text(row, MaterialPriceColumn), "priceAfter");
    if (col == ModelColumn && !model.trimmed().isEmpty())
        QCOMPARE(catalogue.asked, QStringList{model}); // untrimmed
    else
        QVERIFY(catalogue.asked.isEmpty());
}

void TestQuoteSheetRules::keyRules_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("passed");
    for (int row : {1, 32}) {
        for (int col : {2, 4, 6, 9})
            QTest::addRow("apostrophe col %d line %d", col, row)
                << row << col << int('\'') << 0;
        for (int col : {4, 6}) {
            QTest::addRow("digit col %d line %d", col, row) << row << col << int('7') << int('7');
            QTest::addRow("zero col %d line %d", col, row) << row << col << int('0') << int('0');
            QTest::addRow("point col %d line %d", col, row) << row << col << int('.') << int('.');
            QTest::addRow("letter col %d line %d", col, row) << row << col << int('a') << 0;
            QTest::addRow("minus col %d line %d", col, row) << row << col << int('-') << 0;
            QTest::addRow("comma col %d line %d", col, row) << row << col << int(',') << 0;
            QTest::addRow("backspace col %d line %d", col, row) << row << col << 8 << 0;
            QTest::addRow("chinese col %d line %d", col, row) << row << col << int(0x516C) << 0;
        }
        QTest::addRow("letter in model line %d", row) << row << 2 << int('a') << int('a');
        QTest::addRow("chinese in remarks line %d", row) << row << 9 << int(0x516C) << 0x516C;
    }
    QTest::newRow("apostrophe in the total row") << 33 << 1 << int('\'') << 0;
    QTest::newRow("letter in the total row's column 4") << 33 << 4 << int('a') << int('a');
}

void TestQuoteSheetRules::keyRules() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, code);
    const SheetTable t = emptySheet();
    QuoteSheetRules rules;
    QTEST(rules.filterKey(t, code, row, col), "passed");
}

void TestQuoteSheetRules::enterPassesOverLockedCells_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("landed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("column");
    for (int row : {1, 32}) {
        QTest::addRow("price to rate line %d", row) << row << 5 << "2" << "" << 6;
        QTest::addRow("price stays without quantity line %d", row) << row << 5 << "" << "" << 5;
        QTest::addRow("ex-factory price to remarks line %d", row) << row << 7 << "2" << "10" << 9;
        QTest::addRow("ex-factory price stays without rate line %d", row) << row << 7 << "2" << "" << 7;
        QTest::addRow("price to rate only line %d", row) << row << 5 << "2" << "10" << 6;
        QTest::addRow("number to model line %d", row) << row << 1 << "" << "" << 2;
        QTest::addRow("quantity stays line %d", row) << row << 4 << "2" << "10" << 4;
        QTest::addRow("remarks stay line %d", row) << row << 9 << "2" << "10" << 9;
    }
    QTest::newRow("total row") << 33 << 1 << "" << "" << 1;
}

void TestQuoteSheetRules::enterPassesOverLockedCells() {
    QFETCH(int, row);
    QFETCH(int, landed);
    QFETCH(QString, quantity);
    QFETCH(QString, rate);
    SheetTable t = emptySheet();
    fillLine(t, qMin(row, int(LastLine)), "YJV22", "1000", quantity, rate);
    QTEST(QuoteSheetRules::enterColumn(t, row, landed), "column");
}

void TestQuoteSheetRules::newSheetEmptiesLinesAndTotal() {
    SheetTable t = emptySheet();
    QVERIFY(!anyModel(t));
    t.setText(5, ModelColumn, QStringLiteral("   "));
    QVERIFY(!anyModel(t)); // blanks are no model here
    QuoteSheetRules rules;
    fillLine(t, 1, "YJV22", "1000", "1", "0");
    t.setText(1, RemarksColumn, QStringLiteral("急"));
    rules.cellChanged(t, 1, QuantityColumn);
    fillLine(t, 32, "BV-2.5", "33.333", "3", "0");
    rules.cellChanged(t, 32, QuantityColumn);
    QVERIFY(anyModel(t));
    QCOMPARE(linesWithModel(t), (QList<int>{1, 32}));

    QuoteSheetRules::clearSheet(t);
    QVERIFY(!anyModel(t));
    for (int r = FirstLine; r <= LastLine; ++r) {
        QCOMPARE(t.text(r, LineNoColumn), QString::number(r));
        for (int c = ModelColumn; c <= RemarksColumn; ++c)
            QVERIFY(t.text(r, c).isEmpty());
    }
    QCOMPARE(total(t), QStringLiteral("合计金额：0.00元"));
    QCOMPARE(t.text(0, ModelColumn), QStringLiteral("型 号 规 格"));
}


void TestQuoteSheetRules::repriceLines_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("shownPrice");
    QTest::addColumn<QString>("priceAfter");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("price changed") << "YJV22" << "900" << "1000" << 1 << QStringList{};
    QTest::newRow("price unchanged") << "YJV22" << "1000" << "1000" << 0 << QStringList{};
    QTest::newRow("model gone") << "GONE" << "5" << "5" << 0 << QStringList{"GONE"};
    QTest::newRow("price gone") << "NOPRICE" << "5" << "5" << 0 << QStringList{"NOPRICE"};
}

// Asking the catalogue again: a line whose price changed is recomputed with the total;
// a line whose model is gone keeps its price and is named.
void TestQuoteSheetRules::repriceLines() {
    QFETCH(QString, model);
    QFETCH(QString, shownPrice);
    QFETCH(QString, priceAfter);
    SheetTable t = emptySheet();
    fillLine(t, 1, QStringLiteral("BV-2.5"), QStringLiteral("33.333"), "1", "0");
    fillLine(t, LastLine, model, shownPrice, "2", "10");
    QuoteSheetRules::RecalcLine(t, 1);
    QuoteSheetRules::RecalcLine(t, LastLine);
    Catalogue catalogue;
    QuoteSheetRules rules(catalogue.check());
    const auto result = rules.repriceLines(t);
    QVERIFY(result.error.isEmpty());
    QTEST(result.changed, "changed");
    QTEST(result.missing, "missing");
    QCOMPARE(t.text(LastLine, MaterialPriceColumn), priceAfter);
    SheetTable expected = emptySheet();
    fillLine(expected, 1, QStringLiteral("BV-2.5"), QStringLiteral("33.333"), "1", "0");
    fillLine(expected, LastLine, model, priceAfter, "2", "10");
    QuoteSheetRules::RecalcLine(expected, 1);
    QuoteSheetRules::RecalcLine(expected, LastLine);
    QCOMPARE(t.text(LastLine, LineTotalColumn), expected.text(LastLine, LineTotalColumn));
    QCOMPARE(total(t), total(expected));
    QCOMPARE(catalogue.asked, (QStringList{"BV-2.5", model}));
}

// When the catalogue cannot be asked, no line changes.
void TestQuoteSheetRules::repriceStopsWhenTheCatalogueFails() {
    SheetTable t = emptySheet();
    fillLine(t, 1, QStringLiteral("YJV22"), QStringLiteral("900"), "1", "0");
    fillLine(t, 2, QStringLiteral("BROKEN"), QStringLiteral("5"), "1", "0");
    Catalogue catalogue;
    const auto result = QuoteSheetRules(catalogue.check()).repriceLines(t);
    QCOMPARE(result.error, QStringLiteral("数据库无法打开"));
    QCOMPARE(t.text(1, MaterialPriceColumn), QStringLiteral("900"));
}

QTEST_GUILESS_MAIN(TestQuoteSheetRules)
#include "tst_quotesheetrules.moc"
