// What leaves the sheet grid: the printout (read back from a PDF with pdftotext) and the
// Excel workbook (read back with openpyxl).
#include "widgets/grid/sheetexcelexport.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/grid/sheetprinter.h"
#include "widgets/filedialogservice.h"
#include "widgets/printservice.h"
#include "core/quoteprinttext.h"
#include "core/sheets/quotesheetrules.h"
#include "fulldisk.h"
#include "pythonjson.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Two header rows over twelve columns, data rows "M001" ... in column 1.
void fill(SheetGrid& g, int dataRows) {
    // Redrawing is switched off while the header and rows are built and switched back on once
    // everything is in place, at the end of this function.
    g.setAutoRedraw(false);
    g.setCols(12);
    // The two fixed rows are the whole sheet at first, so each appendRow below adds a data row
    // from grid row 2 onward.
    g.setFixedRows(2);
    g.setRows(2);
    // mergeCells takes the first cell's row and column, then the last cell's row and column. So
    // (0, 0, 1, 0) joins rows 0 and 1 of column 0 into one header cell.
    g.mergeCells(0, 0, 1, 0);
    g.setCellText(0, 0, QStringLiteral("序号"));
    g.mergeCells(0, 1, 1, 1);
    g.setCellText(0, 1, QStringLiteral("型号规格"));
    // The cost heading spans only row 0, over columns 2 to 9. Below it, the eight kinds fill row 1
    // at columns 2+0 to 2+7, so they end exactly under column 9.
    g.mergeCells(0, 2, 0, 9);
    g.setCellText(0, 2, QStringLiteral("每公里各原料成本消耗(元)"));
    const QStringList kinds{"导体", "绝缘", "屏蔽", "绕包", "填充", "内衬", "铠装", "护套"};
    for (int i = 0; i < kinds.size(); ++i)
        g.setCellText(1, 2 + i, kinds.at(i));
    g.mergeCells(0, 10, 1, 10);
    g.setCellText(0, 10, QStringLiteral("利润率(%)"));
    g.mergeCells(0, 11, 1, 11);
    g.setCellText(0, 11, QStringLiteral("单价(元)"));
    // These widths are what workbookKeepsMergesWidthsAndText reads back. The model column is 120,
    // each cost column 60, and the price column 90.
    g.setColumnWidth(0, 30);
    g.setColumnWidth(1, 120);
    for (int c = 2; c < 10; ++c)
        g.setColumnWidth(c, 60);
    g.setColumnWidth(10, 60);
    g.setColumnWidth(11, 90);
    // Names are padded to three digits: i = 7 gives "M007" and i = 120 gives "M120". The padding
    // makes string order match row order, which the first printout test relies on when it sorts.
    // Only the first two columns are filled.
    for (int i = 1; i <= dataRows; ++i)
        g.appendRow(
            {QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("0.5*12(铜)")});
    g.setAutoRedraw(true);
}

// Extracts one page as laid-out text to stdout ("-"). After a 60-second timeout it returns an
// empty string, so every contains() check on it then fails.
QString pdfText(const QString& pdf, int page) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the count from pdfinfo's "Pages:" line. mid(6) skips those six characters, so "Pages:
// 3" gives 3. Without such a line, for example when the tool cannot read the file, the result is
// -1.
int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Reads a workbook back: merged ranges, column widths, cell values of the first sheet.
QJsonObject readWorkbook(const QString& path) {
    // The script reads the workbook path from argv[1] and looks only at the active sheet. It sorts
    // the merged ranges as strings. It keeps widths only for columns that have one. It keeps
    // values only for non-empty cells, and number formats only for cells holding an int or float.
    // An absent header or footer becomes an empty string.
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
out = {"merged": sorted(str(r) for r in ws.merged_cells.ranges),
       "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
       "cells": {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None},
       "numbers": {c.coordinate: c.number_format for row in ws.iter_rows() for c in row
                   if isinstance(c.value, (int, float))},
       "freeze": ws.freeze_panes, "landscape": ws.page_setup.orientation == "landscape",
       "footer": ws.oddFooter.center.text or "", "header": ws.oddHeader.center.text or ""}
print(json.dumps(out, ensure_ascii=False))
)");
    return RunPythonJson(script, path);
}

// The words pdftotext finds on page 1, each with its box in points.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax;
};
// "-l 1" stops after page 1. The regex captures xMin, yMin, xMax and the word's text in that
// order; yMax is matched only so the pattern lines up.
QList<PdfWord> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                          QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble()});
    }
    return words;
}

// Answers the next file dialog: picks name, or cancels when name is empty.
} // namespace

// All tests write into the one shared temporary directory, each under its own file name. The
// full-disk test uses its own folder so it can count the files in it.
class TestSheetGridOutput : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void printoutRepeatsHeadersAndNumbersPages();
    void printoutLeavesOutZeroWidthColumns();
    void printingToAnUnwritableFileFails();
    void paginationSplitsRowsOverPages_data();
    void paginationSplitsRowsOverPages();
    void workbookKeepsMergesWidthsAndText();
    void workbookWithRowNumbersAndWithoutHeaders();
    void exportFailureIsReported();
    void headerTextInExcelNotation_data();
    void headerTextInExcelNotation();
    void shownNumbersReadBack_data();
    void shownNumbersReadBack();
    void workbookHoldsNumbersAsNumbers();
    void tabbedBlockLinesUpInAnyFont_data();
    void tabbedBlockLinesUpInAnyFont();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void emptyFileNameAsksForOne();
    void previewOpensAndDirectPrintNeedsAPrinter();
};

// With 120 rows in landscape the printout needs at least three pages. This exercises repeated
// headers, title blocks and the page-number footer across page breaks.
void TestSheetGridOutput::printoutRepeatsHeadersAndNumbersPages() {
    SheetGrid g;
    fill(g, 120);
    SheetPageSetup& ps = g.pageSetup();
    ps.orientation = QPageLayout::Landscape;
    ps.setMargins(0.2, 0.2, 1.5, 1.0, 0.8, 0.6);
    // The padding blanks around the title are not expected back: each page is checked only for the
    // bare title text.
    ps.title = QStringLiteral("    华东电缆产品列表    ");
    ps.titleFont = QFont(QStringLiteral("楷体_GB2312"), 16, QFont::Bold);
    ps.titleFont.setUnderline(true);
    ps.footer = QStringLiteral("第 &P 页　　共 &N 页");
    // The third field decides repetition. The block marked true must be on every page, while the
    // block marked false is checked to appear on page 1 only.
    ps.titleBlocks = {{QStringLiteral("打印日期：2024-03-01"), Qt::AlignRight, true},
                      {QStringLiteral("只在首页"), Qt::AlignLeft, false}};
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QVERIFY(g.printToPdf(pdf));

    const int pages = pdfPages(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    QStringList seen;
    // Every page must carry the title, both fixed header rows (the spanning heading row and the
    // kinds row), the repeated block, and a footer whose &P and &N are replaced.
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(pdf, page);
        QVERIFY(text.contains(QStringLiteral("华东电缆产品列表")));
        QVERIFY(text.contains(QStringLiteral("型号规格")));
        QVERIFY(text.contains(QStringLiteral("护套")));
        QVERIFY(text.contains(QStringLiteral("打印日期：2024-03-01")));
        QCOMPARE(text.contains(QStringLiteral("只在首页")), page == 1);
        // pdftotext gives the ideographic spaces back as blanks.
        const QRegularExpression footer(
            QStringLiteral("第 %1 页\\s+共 %2 页").arg(page).arg(pages));
        QVERIFY2(text.contains(footer), qPrintable(text.right(200)));
        // Collects every row name in reading order, page after page, so the list shows both
        // duplicates and gaps.
        static const QRegularExpression model(QStringLiteral("M\\d{3}"));
        for (auto it = model.globalMatch(text); it.hasNext();)
            seen << it.next().captured();
    }
    // Every data row is printed once, in order.
    QCOMPARE(seen.size(), 120);
    QCOMPARE(seen.first(), QStringLiteral("M001"));
    QCOMPARE(seen.last(), QStringLiteral("M120"));
    // Since the names are zero-padded, a sorted copy equal to the list proves the rows came out in
    // ascending order.
    QStringList sorted = seen;
    sorted.sort();
    QCOMPARE(seen, sorted);
}

void TestSheetGridOutput::printoutLeavesOutZeroWidthColumns() {
    // A sheet like the quotation: one header row, a hidden column 0, a bold total row
    // merged over the columns; the footer spans several lines.
    SheetGrid g;
    // Without setFixedRows there are no repeated header rows here. Row 0 holds the header text and
    // rows 1 to 33 are body rows.
    g.setCols(10);
    g.setRows(34);
    g.setColumnWidth(0, 0);
    g.setCellText(0, 1, QStringLiteral("序号"));
    // Every body row joins columns 2 and 3, as the model cell does. The last row's pair is then
    // undone so the total's merge over columns 1 to 9 does not overlap it.
    for (int r = 1; r <= 33; ++r)
        g.mergeCells(r, 2, r, 3);
    g.unmergeCell(33, 2);
    QVERIFY(g.mergeCells(33, 1, 33, 9));
    g.setCellText(33, 1, QStringLiteral("合计金额：1,650.00元"));
    g.setCellBold(33, 1, true);
    g.setCellText(1, 2, QStringLiteral("YJV22-3*95"));
    // The footer is a first line, an empty line, and then a line pushed right by 55 blanks that
    // carries the page fields. The CR LF breaks and left alignment are how the quotation lays it
    // out.
    g.pageSetup().footer = QStringLiteral("  报价有效期三天\r\n\r\n") + QString(55, ' ') +
                           QStringLiteral(" 第 &P 页 共 &N 页");
    g.pageSetup().footerAlignment = Qt::AlignLeft;
    const QString pdf = dir.filePath(QStringLiteral("quote.pdf"));
    QVERIFY(g.printToPdf(pdf));
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfText(pdf, 1);
    QVERIFY(text.contains(QStringLiteral("合计金额：1,650.00元")));
    QVERIFY(text.contains(QStringLiteral("YJV22-3*95")));
    QVERIFY(text.contains(QStringLiteral("报价有效期三天")));
    QVERIFY(text.contains(QStringLiteral("第 1 页 共 1 页")));
    // Column 0 has width 0: its automatic row numbers are not printed.
    QVERIFY(!text.contains(QStringLiteral("32")));
}

// The folder does not exist, so writing must fail. The failure must show as a false result and a
// non-empty lastError.
void TestSheetGridOutput::printingToAnUnwritableFileFails() {
    SheetGrid g;
    fill(g, 3);
    QVERIFY(!g.printToPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf"))));
    QVERIFY(!g.lastError().isEmpty());
}

// paginate returns the first row index of each page. The first page holds at most "first" height
// and the others "other". In "exact fill", rows 0 and 1 sum to 20, filling page one, so page two
// starts at row 2. In "smaller first page", row 0 alone fills 10, rows 1 to 3 fill 30, and row 4
// starts page three.
void TestSheetGridOutput::paginationSplitsRowsOverPages_data() {
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<QList<bool>>("keep");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("other");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("fits") << QList<double>{10, 10} << QList<bool>{} << 50.0 << 50.0
                          << QList<int>{0};
    QTest::newRow("exact fill") << QList<double>{10, 10, 10, 10} << QList<bool>{} << 20.0 << 20.0
                                << QList<int>{0, 2};
    QTest::newRow("smaller first page") << QList<double>{10, 10, 10, 10, 10} << QList<bool>{}
                                        << 10.0 << 30.0 << QList<int>{0, 1, 4};
    // keep[2] ties row 2 to row 1. Rows 0 to 1 (20) would fit in 25, but rows 0 to 2 (30) would
    // not, so rows 1 and 2 move on together. Adding row 3 would make 30 again, so it starts page
    // three.
    QTest::newRow("merge kept together")
        << QList<double>{10, 10, 10, 10} << QList<bool>{false, false, true, false} << 25.0 << 25.0
        << QList<int>{0, 1, 3};
    // A 100-high row cannot fit any 50 page, so it gets a page to itself, and row 2 starts the
    // next. With no rows there is still one page starting at 0.
    QTest::newRow("row taller than a page")
        << QList<double>{10, 100, 10} << QList<bool>{} << 50.0 << 50.0 << QList<int>{0, 1, 2};
    QTest::newRow("no rows") << QList<double>{} << QList<bool>{} << 50.0 << 50.0 << QList<int>{0};
}

void TestSheetGridOutput::paginationSplitsRowsOverPages() {
    QFETCH(QList<double>, heights);
    QFETCH(QList<bool>, keep);
    QFETCH(double, first);
    QFETCH(double, other);
    QFETCH(QList<int>, starts);
    QCOMPARE(SheetPrinter::paginate(heights, keep, first, other), starts);
}

// Uses the default export arguments, under which grid column 0 is not written. The model column
// becomes A, the costs B to I, the profit rate J and the price K.
void TestSheetGridOutput::workbookKeepsMergesWidthsAndText() {
    SheetGrid g;
    fill(g, 3);
    // Grid row 3 is the second data row, so this price lands in K4. There it must come back as the
    // number 1100, not as text.
    g.setCellText(3, 11, QStringLiteral("￥1,100.00"));
    g.pageSetup().orientation = QPageLayout::Landscape;
    g.pageSetup().title = QStringLiteral("A&B产品列表");
    g.pageSetup().footer = QStringLiteral("第 &P 页　　共 &N 页");
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    QVERIFY(g.exportToExcel(path));
    const QJsonObject wb = readWorkbook(path);
    QVERIFY(!wb.isEmpty());
    // Without the row-number column, 型号规格 is column A.
    const QJsonArray merged = wb.value("merged").toArray();
    QStringList m;
    for (const QJsonValue& v : merged)
        m << v.toString();
    // Each spanning header merge shifts one column left: grid (0,1)-(1,1) becomes A1:A2, and
    // (0,2)-(0,9) becomes B1:I1.
    QCOMPARE(m, (QStringList{"A1:A2", "B1:I1", "J1:J2", "K1:K2"}));
    const QJsonObject cells = wb.value("cells").toObject();
    QCOMPARE(cells.value("A1").toString(), QStringLiteral("型号规格"));
    QCOMPARE(cells.value("B1").toString(), QStringLiteral("每公里各原料成本消耗(元)"));
    QCOMPARE(cells.value("I2").toString(), QStringLiteral("护套"));
    QCOMPARE(cells.value("A3").toString(), QStringLiteral("M001"));
    QCOMPARE(cells.value("B3").toString(), QStringLiteral("0.5*12(铜)"));
    QCOMPARE(cells.value("K4").toDouble(), 1100.0);
    // Stored widths are in units of 7 pixels (the default font's digit with padding).
    const QJsonObject widths = wb.value("widths").toObject();
    // Each stored width times 7 must be within one unit of the grid width. For example, 120 / 7 ≈
    // 17.14 characters for column A.
    QVERIFY(qAbs(widths.value("A").toDouble() * 7 - 120) < 1);
    QVERIFY(qAbs(widths.value("B").toDouble() * 7 - 60) < 1);
    QVERIFY(qAbs(widths.value("K").toDouble() * 7 - 90) < 1);
    // The freeze point A3 keeps the two header rows fixed when scrolling. The header must have its
    // lone & doubled, while the footer's &P and &N pass through unchanged.
    QCOMPARE(wb.value("freeze").toString(), QStringLiteral("A3"));
    QVERIFY(wb.value("landscape").toBool());
    QCOMPARE(wb.value("header").toString(), QStringLiteral("A&&B产品列表"));
    QCOMPARE(wb.value("footer").toString(), QStringLiteral("第 &P 页　　共 &N 页"));
}

void TestSheetGridOutput::workbookWithRowNumbersAndWithoutHeaders() {
    SheetGrid g;
    fill(g, 2);
    // Column 5 holds the fourth kind. Dropping it shifts later columns: with row numbers, grid
    // column 4 is E and grid column 6 becomes F instead of G.
    g.setColumnWidth(5, 0); // a hidden column is left out
    const QString withNumbers = dir.filePath(QStringLiteral("numbers.xlsx"));
    // With both flags true, grid column 0 is written as column A with its heading and the row
    // numbers 1 and 2. The test reads these back as text.
    QVERIFY(g.exportToExcel(withNumbers, true, true));
    QJsonObject cells = readWorkbook(withNumbers).value("cells").toObject();
    QCOMPARE(cells.value("A1").toString(), QStringLiteral("序号"));
    QCOMPARE(cells.value("A3").toString(), QStringLiteral("1"));
    QCOMPARE(cells.value("A4").toString(), QStringLiteral("2"));
    QCOMPARE(cells.value("E2").toString(), QStringLiteral("屏蔽"));
    QCOMPARE(cells.value("F2").toString(), QStringLiteral("填充")); // 绕包 is left out
    const QString bare = dir.filePath(QStringLiteral("bare.xlsx"));
    // With both flags false, neither row numbers nor header rows are written, so the first data
    // row lands in A1.
    QVERIFY(g.exportToExcel(bare, false, false));
    cells = readWorkbook(bare).value("cells").toObject();
    QCOMPARE(cells.value("A1").toString(), QStringLiteral("M001"));
    QCOMPARE(cells.value("A2").toString(), QStringLiteral("M002"));
}

void TestSheetGridOutput::exportFailureIsReported() {
    SheetGrid g;
    fill(g, 2);
    // Besides the false result and message, no file may appear at the target path.
    QVERIFY(!g.exportToExcel(dir.filePath(QStringLiteral("missing/folder/x.xlsx"))));
    QVERIFY(!g.lastError().isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/folder/x.xlsx"))));
}

// excelHeaderText doubles a lone & but keeps the &P and &N fields. It turns each CR LF, lone CR or
// lone LF into one LF. A tab inside a line becomes one blank, and tabs at a line's start are
// dropped.
void TestSheetGridOutput::headerTextInExcelNotation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("excel");
    QTest::newRow("page fields kept, ampersand doubled") << "A&B 第 &P 页 共 &N 页"
                                                        << "A&&B 第 &P 页 共 &N 页";
    QTest::newRow("line breaks") << "一\r\n二\r三\n四" << "一\n二\n三\n四";
    QTest::newRow("tabbed notes and page number")
        << "说明：\t1、甲\r\n\r\n\t2、乙\r\n\r\n\t\t第 &P 页"
        << "说明： 1、甲\n\n2、乙\n\n第 &P 页";
}

void TestSheetGridOutput::headerTextInExcelNotation() {
    QFETCH(QString, text);
    QFETCH(QString, excel);
    QCOMPARE(SheetExcelExport::excelHeaderText(text), excel);
}

// numberOf gives the value and a format that shows it as it was written. "1.5" yields "0.0",
// "6.60" yields "0.00", and grouped digits yield "#,##0.00". Whole numbers get the empty (general)
// format. A currency sign or a label around the number is quoted into both the positive and the
// negative section.
void TestSheetGridOutput::shownNumbersReadBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    const QString yuan = QStringLiteral("\"￥\"#,##0.00;\"￥\"-#,##0.00");
    QTest::newRow("quantity") << "1.5" << true << 1.5 << "0.0";
    QTest::newRow("whole number") << "10" << true << 10.0 << "";
    QTest::newRow("zero") << "0" << true << 0.0 << "";
    QTest::newRow("grouped price") << "1,234,567.50" << true << 1234567.5 << "#,##0.00";
    QTest::newRow("ungrouped price") << "6.60" << true << 6.6 << "0.00";
    QTest::newRow("negative") << "-3.25" << true << -3.25 << "0.00";
    QTest::newRow("money") << "￥1,100.00" << true << 1100.0 << yuan;
    QTest::newRow("small money") << "￥99.99" << true << 99.99 << QStringLiteral("\"￥\"0.00;\"￥\"-0.00");
    QTest::newRow("negative money") << "￥-1,005.00" << true << -1005.0 << yuan;
    QTest::newRow("total label")
        << "合计金额：1,749.99元" << true << 1749.99
        << QStringLiteral("\"合计金额：\"#,##0.00\"元\";\"合计金额：\"-#,##0.00\"元\"");
    QTest::newRow("blanks around") << " 12 " << true << 12.0 << "";
    // These are rejected as numbers: a leading zero, a point without digits on both sides, groups
    // that are not three digits, an explicit plus, an exponent, and 17 digits (more than the 15
    // significant digits a workbook keeps). Digits inside other words, a lone sign and an empty
    // string are also rejected.
    QTest::newRow("leading zero") << "0100" << false << 0.0 << "";
    QTest::newRow("no digit before the point") << ".5" << false << 0.0 << "";
    QTest::newRow("no digit after the point") << "5." << false << 0.0 << "";
    QTest::newRow("bad grouping") << "1,23" << false << 0.0 << "";
    QTest::newRow("plus sign") << "+5" << false << 0.0 << "";
    QTest::newRow("exponent") << "1e5" << false << 0.0 << "";
    QTest::newRow("model") << "YJV22-3X4" << false << 0.0 << "";
    QTest::newRow("cost formula") << "0.5*12(铜)" << false << 0.0 << "";
    QTest::newRow("more digits than a workbook keeps") << "12345678901234567" << false << 0.0 << "";
    QTest::newRow("label with a digit") << "第2行：5" << false << 0.0 << "";
    QTest::newRow("sign alone") << "￥" << false << 0.0 << "";
    QTest::newRow("empty") << "" << false << 0.0 << "";
}

// Value and format are compared only when a number was found; otherwise the other columns of the
// row are ignored.
void TestSheetGridOutput::shownNumbersReadBack() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    QFETCH(QString, format);
    const auto n = SheetExcelExport::numberOf(text);
    QCOMPARE(n.has_value(), number);
    if (n) {
        QCOMPARE(n->value, value);
        QCOMPARE(n->format, format);
    }
}

void TestSheetGridOutput::workbookHoldsNumbersAsNumbers() {
    // A quotation of two lines: A line number, B:C model, D quantity, E material price,
    // F profit rate, G ex-factory price, H line total, I remark; row 4 the total.
    SheetGrid g;
    // The layout for two quotation lines puts them in rows 1 and 2 and the total in row 3. Index 1
    // of each line is skipped because the model merge covers that column.
    g.applyLayout(QuoteSheet::sheetLayout(2));
    const QList<QStringList> lines{
        {"YJV22-3X4", "", "1.5", "1000", "10", "￥1,100.00", "￥1,650.00", "现货"},
        {"1000", "", "3", "33.33", "0", "￥33.33", "￥99.99", ""}};
    for (int i = 0; i < lines.size(); ++i)
        for (int c = 0; c < lines[i].size(); ++c)
            if (c != 1)
                g.setCellText(1 + i, QuoteSheet::ModelColumn + c, lines[i][c]);
    g.setCellText(3, QuoteSheet::LineNoColumn, QStringLiteral("合计金额：1,749.99元"));
    const QString path = dir.filePath(QStringLiteral("quote-numbers.xlsx"));
    // The export is called with row numbers on and the third flag false. The expected A2 of 1 is
    // the first line's number.
    QVERIFY2(g.exportToExcel(path, true, false), qPrintable(g.lastError()));
    const QJsonObject wb = readWorkbook(path);
    const QJsonObject cells = wb.value("cells").toObject();
    const QJsonObject numbers = wb.value("numbers").toObject();
    const QString yuan = QStringLiteral("\"￥\"#,##0.00;\"￥\"-#,##0.00");
    // Each listed cell must be stored as a number with the shown format. For example "￥1,100.00"
    // in G2 becomes 1100 with the currency format, and the total "合计金额：1,749.99元" becomes 1749.99
    // with the label kept in its format.
    const QList<std::tuple<QString, double, QString>> expected{
        {"A2", 1, "General"},   {"D2", 1.5, "0.0"},   {"E2", 1000, "General"},
        {"F2", 10, "General"},  {"G2", 1100, yuan},   {"H2", 1650, yuan},
        {"D3", 3, "General"},   {"E3", 33.33, "0.00"}, {"H3", 99.99, QStringLiteral("\"￥\"0.00;\"￥\"-0.00")},
        {"A4", 1749.99, QStringLiteral("\"合计金额：\"#,##0.00\"元\";\"合计金额：\"-#,##0.00\"元\"")}};
    for (const auto& [cell, value, format] : expected) {
        QVERIFY2(numbers.contains(cell), qPrintable(cell + " " + cells.value(cell).toString()));
        QCOMPARE(cells.value(cell).toDouble(), value);
        QCOMPARE(numbers.value(cell).toString(), format);
    }
    // Texts stay texts: the header, a model that looks like a number, the remarks.
    for (const QString& cell : {"A1", "B2", "B3", "I2"})
        QVERIFY2(cells.value(cell).isString(), qPrintable(cell));
    // The second line's model "1000" would pass numberOf, yet it stays text because it sits in the
    // model column.
    QCOMPARE(cells.value("B3").toString(), QStringLiteral("1000"));
    QVERIFY(wb.value("merged").toArray().contains(QStringLiteral("A4:I4")));
}

void TestSheetGridOutput::tabbedBlockLinesUpInAnyFont_data() {
    QTest::addColumn<QString>("family");
    // The long-values row checks that the lengthy address and bank still fit on one line. They may
    // do so by shrinking the type, but never by cutting text.
    QTest::addColumn<bool>("longValues"); // fit in smaller type, none shortened
    QTest::newRow("Ming") << "AR PL UMing CN" << false;
    QTest::newRow("Kai") << "AR PL UKai CN" << false;
    QTest::newRow("sans serif") << "WenQuanYi Micro Hei" << false;
    QTest::newRow("monospaced") << "WenQuanYi Micro Hei Mono" << false;
    QTest::newRow("Ming, long address and bank") << "AR PL UMing CN" << true;
}

void TestSheetGridOutput::tabbedBlockLinesUpInAnyFont() {
    // The quotation's details: every value begins with a marker word ("L1", "R1", ...),
    // so that pdftotext shows where each column starts.
    QFETCH(QString, family);
    QFETCH(bool, longValues);
    CompanyInfo c;
    c.address = QStringLiteral("L1 杭州市滨江区江南大道1号");
    c.bank = QStringLiteral("R1 工商银行杭州支行");
    c.postCode = QStringLiteral("L2 310000");
    c.taxNo = QStringLiteral("R2 9133");
    c.account = QStringLiteral("R3 6222 0000 1111");
    if (longValues) {
        c.address = QStringLiteral("L1 浙江省杭州市滨江区江南大道一号华缆大厦东楼十八层销售部门市场科报价组");
        c.bank = QStringLiteral("R1 中国工商银行股份有限公司杭州滨江支行");
    }
    c.email = QStringLiteral("R7 sales@hzcable.cn");
    const RecipientEntry to{QStringLiteral("L4 华东电力"), QStringLiteral("L5 李四"),
                            QStringLiteral("L6 0571-8"), QStringLiteral("L7 0571-9")};
    const SenderInfo from{QStringLiteral("R4 王五"), QStringLiteral("R5 0571-1"),
                          QStringLiteral("R6 0571-2")};
    SheetGrid g;
    g.applyLayout(QuoteSheet::sheetLayout(2));
    g.setCellText(1, QuoteSheet::ModelColumn, QStringLiteral("YJV22-3X4"));
    SheetPageSetup& ps = g.pageSetup();
    // The tab stops give two label/value pairs per line, the second pair starting at 0.5. The
    // footer has its own three stops, the last one centred.
    ps.setMargins(0.5, 0.5, 4.0, 2.0, 2.5, 2.5);
    ps.title = QuotePrintText::pageTitle(QStringLiteral("杭州华缆电缆有限公司"));
    ps.titleFont = QFont(QStringLiteral("楷体_GB2312"), 16, QFont::Bold);
    ps.titleFont.setUnderline(true);
    SheetTitleBlock block;
    block.text = QuotePrintText::titleBlock(c, to, from, QDate(2024, 3, 1));
    block.font = QFont(family, 10);
    block.tabStops = {{0, SheetTabStop::Label}, {-1, SheetTabStop::Text},
                      {0.5, SheetTabStop::Label}, {-1, SheetTabStop::Text}};
    block.lineSpacing = 1.4;
    ps.titleBlocks = {block};
    ps.footer = QuotePrintText::footer(CompanyInfo::defaultInvoiceNotes(), QStringLiteral("3"),
                                       QDate(2024, 3, 1));
    ps.footerFont = QFont(family, 9);
    ps.footerTabStops = {{0, SheetTabStop::Label}, {-1, SheetTabStop::Text},
                         {0.5, SheetTabStop::Centred}};
    const QString pdf = dir.filePath(QStringLiteral("block.pdf"));
    QVERIFY2(g.printToPdf(pdf), qPrintable(g.lastError()));
    // When an environment variable names a folder, a copy of the PDF is kept there under the
    // font's name for inspection by eye.
    if (const QString keep = qEnvironmentVariable("KESTROVA_KEEP_OUTPUT"); !keep.isEmpty())
        QFile::copy(pdf, QDir(keep).filePath(family + QStringLiteral(".pdf")));

    const QList<PdfWord> words = pdfWords(pdf);
    QMap<QString, PdfWord> marker;
    double tableLeft = 1e9;
    for (const PdfWord& w : words) {
        if (QRegularExpression(QStringLiteral("^[LR][1-7]$")).match(w.text).hasMatch())
            marker.insert(w.text, w);
        if (w.text == QStringLiteral("YJV22-3X4"))
            tableLeft = w.xMin;
    }
    // The count is 13: L1, L2 and L4 to L7 make six, plus R1 to R7 make seven.
    QCOMPARE(marker.size(), 13); // no L3: the date has no marker
    for (const PdfWord& w : words)
        QVERIFY2(!w.text.contains(QChar(0x2026)), qPrintable(w.text)); // nothing shortened
    if (longValues)
        QVERIFY(std::any_of(words.begin(), words.end(),
                            [](const PdfWord& w) { return w.text.endsWith(QStringLiteral("报价组")); }));
    // Each column starts at one place on every line.
    for (const QString& side : {QStringLiteral("L"), QStringLiteral("R")})
        for (int line = 2; line <= 7; ++line) {
            const QString name = side + QString::number(line);
            if (!marker.contains(name))
                continue;
            QVERIFY2(qAbs(marker[name].xMin - marker[side + "1"].xMin) < 0.2,
                     qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                    .arg(name).arg(marker[name].xMin)
                                    .arg(side + "1").arg(marker[side + "1"].xMin)));
        }
    // The right column begins in the page's right half, after the longest left value.
    QVERIFY(marker["R1"].xMin > marker["L1"].xMin + 250);
    // The colons of the labels line up too: each ends where the value begins.
    QList<double> colonEnds;
    // Only words ending in a full-width colon (U+FF1A) at or above the L7 line are taken, which
    // leaves out the footer's labels. At least 14 are needed, one per label in the block.
    for (const PdfWord& w : words)
        if (w.text.endsWith(QChar(0xFF1A)) && w.yMin < marker["L7"].yMin + 1)
            colonEnds << w.xMax;
    QVERIFY(colonEnds.size() >= 14);
    for (double end : colonEnds)
        QVERIFY2(qAbs(end - marker["L1"].xMin) < 6 || qAbs(end - marker["R1"].xMin) < 6,
                 qPrintable(QString::number(end)));
    Q_UNUSED(tableLeft);
}

// Each row pairs one of the two writers with one of two failures: a size limit that leaves no
// room, or a target whose folder is really a file. The error message must contain the given
// reason.
void TestSheetGridOutput::fullDiskKeepsTheEarlierFile_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("PDF, full disk") << true << false << QStringLiteral("磁盘空间不足");
    QTest::newRow("workbook, full disk") << false << false << QStringLiteral("磁盘空间不足");
    QTest::newRow("PDF, folder is a file") << true << true << QStringLiteral("不存在");
    QTest::newRow("workbook, folder is a file") << false << true << QStringLiteral("不存在");
}

void TestSheetGridOutput::fullDiskKeepsTheEarlierFile() {
    QFETCH(bool, pdf);
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, reason);
    SheetGrid g;
    fill(g, 60);
    QTemporaryDir folder;
    // An earlier export already sits at the target path. A failed write must leave it byte for
    // byte as it was.
    QString path = folder.filePath(pdf ? QStringLiteral("报价单.pdf") : QStringLiteral("报价单.xlsx"));
    const QByteArray earlier("an earlier export, to be kept\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    file.close();
    if (folderIsAFile)
        path += QStringLiteral("/x.pdf");
    auto write = [&] { return pdf ? g.printToPdf(path) : g.exportToExcel(path); };
    {
        // The disk limit is 2048, or unlimited when only the bad folder is being tested. It is
        // lifted when the scope ends, before the checks below read files back.
        FullDisk disk(folderIsAFile ? RLIM_INFINITY : 2048);
        QVERIFY(disk.active());
        QVERIFY(!write());
    }
    // The message must name the target path in native separators as well as the reason.
    QVERIFY2(g.lastError().contains(QDir::toNativeSeparators(path)), qPrintable(g.lastError()));
    QVERIFY2(g.lastError().contains(reason), qPrintable(g.lastError()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    file.close();
    // The folder must hold only the earlier file, with no partial or temporary file left beside
    // it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(file).fileName()});
    if (folderIsAFile)
        return;
    // With room again the file is replaced, whole.
    QVERIFY2(write(), qPrintable(g.lastError()));
    if (pdf)
        QCOMPARE(pdfPages(path), 2);
    else
        QCOMPARE(readWorkbook(path).value("cells").toObject().value("A3").toString(),
                 QStringLiteral("M001"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

void TestSheetGridOutput::emptyFileNameAsksForOne() {
    SheetGrid g;
    fill(g, 2);
    const QString chosen = dir.filePath(QStringLiteral("报价单"));
    // Scripted mode records each dialog request instead of showing it and answers from the queue.
    // The chosen name lacks an extension, and the export must add ".xlsx".
    FileDialogService::setScripted(true);
    FileDialogService::queueAnswer(chosen);
    QVERIFY(g.exportToExcel(QString()));
    const auto requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests[0].save);
    QCOMPARE(requests[0].filter, QStringLiteral("Excel 工作簿 (*.xlsx)"));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".xlsx")));
    QCOMPARE(readWorkbook(chosen + QStringLiteral(".xlsx"))
                 .value("cells")
                 .toObject()
                 .value("A3")
                 .toString(),
             QStringLiteral("M001"));
    // No answer queued: the user cancelled.
    QVERIFY(!g.exportToExcel(QString()));
    QCOMPARE(g.lastError(), QStringLiteral("已取消导出"));
    // Scripted mode is static state, so it is turned off again for the tests that follow.
    FileDialogService::setScripted(false);
}

void TestSheetGridOutput::previewOpensAndDirectPrintNeedsAPrinter() {
    SheetGrid g;
    fill(g, 60);
    g.pageSetup().footer = QStringLiteral("第 &P 页");
    g.pageSetup().orientation = QPageLayout::Landscape;
    // Scripted printing records each job and writes its PDF under the shared directory. Two jobs
    // are expected, the preview first and then the direct print.
    PrintService::setScripted(true, dir.path(), true);
    g.printPreview();
    QVERIFY(g.printDirect());
    QVERIFY(g.lastError().isEmpty());
    const QList<PrintService::Job> jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs[0].preview);
    QVERIFY(!jobs[1].preview);
    QVERIFY(jobs[0].pages >= 2);
    // The direct print must have as many pages as the preview, and a 60-row landscape sheet needs
    // at least two.
    QCOMPARE(jobs[1].pages, jobs[0].pages);
    // The sheet's orientation reaches the printer.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {jobs[1].pdfPath});
    // If pdfinfo does not run or fails, the orientation check is skipped. Otherwise, a width
    // greater than the height shows the page reached the printer in landscape.
    if (info.waitForFinished(30000) && info.exitCode() == 0) {
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
        const auto m = size.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QVERIFY(m.captured(1).toDouble() > m.captured(2).toDouble());
    }
    PrintService::setScripted(false);
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSheetGridOutput)
#include "tst_sheetgrid_output.moc"
