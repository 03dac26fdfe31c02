// What any file given to the import costs at most: a cell longer than a spreadsheet's
// is unreadable without being gathered whole, a part of a workbook that unpacks out of
// proportion is refused before it is read, a damaged part ends the read, rows and
// columns beyond a sheet's are refused, a table is bounded in bytes, and the header is
// guessed in time that grows with the file, not with its square.
#include "core/exchange/exchangeerror.h"
#include "core/exchange/importplan.h"
#include "core/exchange/workbookreader.h"
#include "xlsxparts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The cells of a table as "A1:T:5" (column, row, kind, length of the text; "U" cells
// with their text).
QString cellsOf(const SourceTable& table) {
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r)
        for (const SourceTable::Cell& c : table.cells(r)) {
            const QString ref = ColumnMapping::columnLetter(c.column) + QString::number(table.fileRow(r));
            if (c.kind == SourceTable::CellKind::Unreadable)
                out << ref + QStringLiteral(":U:") + c.text();
            else
                out << ref + (c.kind == SourceTable::CellKind::Number ? QStringLiteral(":N:") : QStringLiteral(":T:")) +
                           (c.text().size() > 40 ? QString::number(c.text().size()) : c.text());
        }
    return out.join(QStringLiteral(" | "));
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString inline_(const QString& ref, const QString& text) {
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, text);
}

// The peak of this process's resident memory since the last reset, in KB; -1 where the
// system cannot reset it (/proc/self/clear_refs).
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
qint64 residentKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Reads every sheet of the file; the cells of the first, or "refused: <message>".
QString readAll(const QString& path, TextEncoding* encoding = nullptr) {
    WorkbookReader reader(path);
    try {
        reader.open();
        if (encoding)
            reader.setEncoding(*encoding);
        QString first;
        for (int s = 0; s < reader.sheetNames().size(); ++s) {
            const SourceTable table = reader.readSheet(s);
            if (s == 0)
                first = cellsOf(table);
        }
        return first;
    } catch (const ExchangeError& e) {
        return QStringLiteral("refused: ") + e.message();
    }
}
} // namespace

class TestReaderLimits : public QObject {
    Q_OBJECT
private slots:
    void workbookCellsPastTheLimit_data();
    void workbookCellsPastTheLimit();
    void partOutOfProportionIsRefusedAtOnce_data();
    void partOutOfProportionIsRefusedAtOnce();
    void sharedStringNamedByManyCellsIsKeptOnce();
    void damagedPartEndsTheRead_data();
    void damagedPartEndsTheRead();
    void rowsAndColumnsBeyondASheet_data();
    void rowsAndColumnsBeyondASheet();
    void csvCellsAndColumnsPastTheLimit_data();
    void csvCellsAndColumnsPastTheLimit();
    void tableBeyondItsBytesIsRefused();
    void headerTextsOfMergedRanges_data();
    void headerTextsOfMergedRanges();
    void headerGuessGrowsWithTheFile_data();
    void headerGuessGrowsWithTheFile();
    void reportQuotesLongCellsByTheirStart();

private:
    QTemporaryDir dir;
};

void TestReaderLimits::workbookCellsPastTheLimit_data() {
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QString>("sheetData");
    QTest::addColumn<QString>("cells");
    const QString tooLong = SourceTable::tooLongText();
    const QString full = QString(32767, u'电');
    const QString over = QString(32768, u'a');

    QTest::newRow("inline string of exactly 32,767 characters")
        << "" << "<row r=\"1\">" + inline_("A1", full) + "</row>" << "A1:T:32767";
    QTest::newRow("inline string one character longer")
        << "" << "<row r=\"1\">" + inline_("A1", over) + inline_("B1", "ok") + "</row>"
        << "A1:U:" + tooLong + " | B1:T:ok";
    QTest::newRow("rich-text runs that are too long together")
        << "" << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>" + QString(20000, u'a') + "</t></r><r><t>" +
                   QString(20000, u'b') + "</t></r></is></c></row>"
        << "A1:U:" + tooLong;
    QTest::newRow("formula text result too long")
        << "" << "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>REPT(\"a\",40000)</f><v>" + QString(40000, u'a') + "</v></c></row>"
        << "A1:U:" + tooLong;
    QTest::newRow("characters written as references count as characters")
        << "" << "<row r=\"1\">" + inline_("A1", QStringLiteral("&#x7535;").repeated(32767)) + inline_("B1", "&amp;&lt;") + "</row>"
        << "A1:T:32767 | B1:T:&<";
    // 2 MB of text between two tags: cut on the way to the XML reader, the cell after it
    // read as it is.
    QTest::newRow("a text of megabytes, then a cell")
        << "" << "<row r=\"1\">" + inline_("A1", "@FILL@") + inline_("B1", "后面") + "</row><row r=\"2\">" +
                   inline_("A2", "下一行") + "</row>"
        << "A1:U:" + tooLong + " | B1:T:后面 | A2:T:下一行";
    QTest::newRow("shared strings: one too long, one at the limit")
        << "<si><t>" + over + "</t></si><si><t>" + full + "</t></si><si><t>短</t></si>"
        << "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        << "A1:U:" + tooLong + " | B1:T:32767 | C1:T:短";
}

void TestReaderLimits::workbookCellsPastTheLimit() {
    QFETCH(QString, shared);
    QFETCH(QString, sheetData);
    QFETCH(QString, cells);
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"), sheetData, {}}};
    parts.sharedStrings = shared;
    parts.fillUnit = QStringLiteral("长");
    parts.fillTimes = 700000; // 2.1 MB of UTF-8
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QVERIFY(parts.write(path));
    QCOMPARE(readAll(path), cells);
}

void TestReaderLimits::partOutOfProportionIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<qint64>("megabytes");
    QTest::newRow("a cell of 100 MB") << "sheet" << qint64(100);
    QTest::newRow("a cell of 400 MB") << "sheet" << qint64(400);
    QTest::newRow("a shared string of 100 MB") << "shared" << qint64(100);
    QTest::newRow("styles of 100 MB") << "styles" << qint64(100);
}

// What took gigabytes and most of a minute before it was refused: a cell that unpacks to
// hundreds of megabytes from a file of a few hundred KB.
void TestReaderLimits::partOutOfProportionIsRefusedAtOnce() {
    QFETCH(QString, where);
    QFETCH(qint64, megabytes);
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"),
                     where == "sheet" ? "<row r=\"1\">" + inline_("A1", "@FILL@") + "</row>"
                                      : "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                     {}}};
    parts.sharedStrings = where == "shared" ? QStringLiteral("<si><t>@FILL@</t></si>") : QStringLiteral("<si><t>a</t></si>");
    if (where == "styles")
        parts.numFmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"@FILL@\"/>");
    parts.fillUnit = QStringLiteral("a");
    parts.fillTimes = megabytes << 20;
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    QVERIFY(parts.write(path));
    QVERIFY(QFileInfo(path).size() < (megabytes << 20) / 500);

    const bool measured = resetPeak();
    const qint64 before = residentKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const QString outcome = readAll(path);
    const qint64 ms = timer.elapsed();
    QVERIFY2(outcome.startsWith(QStringLiteral("refused: ")) && outcome.contains(QStringLiteral("不成比例")) &&
                 outcome.contains(QDir::toNativeSeparators(path)),
             qPrintable(outcome));
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
    if (measured) {
        const qint64 grown = residentKb("VmHWM:") - before;
        QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("%1 KB").arg(grown)));
    }
}

// One long shared string named by 300 cells was copied into every cell: 2.2 GB for a
// file of 6.7 KB. Now it is kept once, and each cell is unreadable for being too long.
void TestReaderLimits::sharedStringNamedByManyCellsIsKeptOnce() {
    XlsxParts parts;
    QString row;
    for (int i = 1; i <= 300; ++i)
        row += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>0</v></c></row>").arg(i + 1);
    parts.sheets = {{QStringLiteral("产品"), "<row r=\"1\">" + inline_("A1", "型号规格") + "</row>" + row, {}}};
    parts.sharedStrings = QStringLiteral("<si><t>@FILL@</t></si>");
    parts.fillUnit = QStringLiteral("x");
    parts.fillTimes = 3 << 20;
    const QString path = dir.filePath(QStringLiteral("shared.xlsx"));
    QVERIFY(parts.write(path));
    const bool measured = resetPeak();
    const qint64 before = residentKb("VmRSS:");
    WorkbookReader reader(path);
    reader.open();
    const SourceTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), 301);
    QCOMPARE(table.kind(300, 0), SourceTable::CellKind::Unreadable);
    QCOMPARE(table.text(300, 0), SourceTable::tooLongText());
    QVERIFY2(table.heldBytes() < 100 * 1024, qPrintable(QString::number(table.heldBytes())));
    if (measured) {
        const qint64 grown = residentKb("VmHWM:") - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("%1 KB").arg(grown)));
    }
}

void TestReaderLimits::damagedPartEndsTheRead_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("message");
    const QString damaged = QStringLiteral("不完整或已损坏");
    QTest::newRow("sheet") << "xl/worksheets/sheet1.xml" << damaged;
    QTest::newRow("shared strings") << "xl/sharedStrings.xml" << damaged;
    QTest::newRow("styles") << "xl/styles.xml" << damaged;
    QTest::newRow("workbook") << "xl/workbook.xml" << damaged;
    QTest::newRow("workbook relationships") << "xl/_rels/workbook.xml.rels" << damaged;
    QTest::newRow("package relationships") << "_rels/.rels" << damaged;
}

// A part whose compressed bytes are damaged: the zip read fails again and again, and a
// loop that waited for the XML reader's end ran at full CPU for ever.
void TestReaderLimits::damagedPartEndsTheRead() {
    QFETCH(QString, part);
    QFETCH(QString, message);
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"), QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"), {}}};
    parts.sharedStrings = QStringLiteral("<si><t>型号规格</t></si>");
    parts.damagedPart = part;
    const QString path = dir.filePath(QStringLiteral("damaged.xlsx"));
    QVERIFY(parts.write(path));
    QElapsedTimer timer;
    timer.start();
    const QString outcome = readAll(path);
    QVERIFY2(outcome.startsWith(QStringLiteral("refused: ")) && outcome.contains(message), qPrintable(outcome));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TestReaderLimits::rowsAndColumnsBeyondASheet_data() {
    QTest::addColumn<QString>("sheetData");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected"); // the cells, or "refused: " and a part of the message
    const QString row = QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>1</v></c></row>");
    QTest::newRow("the largest row number") << row.arg(9223372036854775807LL) << ""
                                            << "refused: 第 9223372036854775807 行，超出了表格最多的 1048576 行";
    QTest::newRow("a row number past 64 bits") << row.arg("99999999999999999999") << "" << "refused: 行号“99999999999999999999”";
    QTest::newRow("the row after the last") << row.arg(1048577) << "" << "refused: 第 1048577 行";
    QTest::newRow("a row numbered 0") << row.arg(0) << "" << "refused: 第 0 行";
    QTest::newRow("the last row") << row.arg(1048576) << "" << "A1048576:N:1";
    QTest::newRow("a row without number after the last")
        << row.arg(1048576) + "<row><c><v>2</v></c></row>" << "" << "refused: 第 1048577 行";
    QTest::newRow("the last column") << "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>" << "" << "XFD1:N:1";
    QTest::newRow("a column past the last")
        << "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>" << "" << "refused: 单元格“XFE1”超出了表格最多的 16384 列";
    QTest::newRow("a cell without reference after the last column")
        << "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>" << "" << "refused: 超出了表格最多的 16384 列";
    QTest::newRow("a merged range past the last row")
        << row.arg(1) << "<mergeCells><mergeCell ref=\"A1:B9999999999\"/></mergeCells>"
        << "refused: 合并区域“A1:B9999999999”超出了表格的范围";
    QTest::newRow("numbers out of range")
        << "<row r=\"1\"><c r=\"A1\"><v>1e400</v></c><c r=\"B1\"><v>-1e400</v></c><c r=\"C1\"><v>inf</v></c>"
           "<c r=\"D1\"><v>nan</v></c><c r=\"E1\"><v>1e300</v></c><c r=\"F1\" s=\"1\"><v>1e307</v></c>"
           "<c r=\"G1\"><v>12abc</v></c></row>"
        << ""
        << "A1:U:数值“1e400”超出了能读取的范围 | B1:U:数值“-1e400”超出了能读取的范围 | C1:U:数值“inf”超出了能读取的范围 | "
           "D1:U:数值“nan”超出了能读取的范围 | E1:N:1e+300 | F1:U:超出范围的数值 1e+307 | G1:T:12abc";
}

void TestReaderLimits::rowsAndColumnsBeyondASheet() {
    QFETCH(QString, sheetData);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"), sheetData, after}};
    parts.cellXfs = QStringLiteral("<xf numFmtId=\"0\"/><xf numFmtId=\"10\"/>"); // 1: 0.00%
    const QString path = dir.filePath(QStringLiteral("bounds.xlsx"));
    QVERIFY(parts.write(path));
    const QString outcome = readAll(path);
    if (expected.startsWith(QStringLiteral("refused: ")))
        QVERIFY2(outcome.startsWith(QStringLiteral("refused: ")) && outcome.contains(expected.mid(9)) &&
                     outcome.contains(QStringLiteral("产品")),
                 qPrintable(outcome));
    else
        QCOMPARE(outcome, expected);
}

void TestReaderLimits::csvCellsAndColumnsPastTheLimit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<QString>("expected");
    const QString tooLong = SourceTable::tooLongText();
    QStringEncoder toGbk("GBK");
    QTest::newRow("a field of exactly 32,767 characters")
        << QByteArray(32767, 'a') + ",b\n" << false << "A1:T:32767 | B1:T:b";
    QTest::newRow("a field one character longer") << QByteArray(32768, 'a') + ",b\n" << false << "A1:U:" + tooLong + " | B1:T:b";
    QTest::newRow("UTF-8 Chinese one character past the limit")
        << QString(32768, u'电').toUtf8() + "\n" << false << "A1:U:" + tooLong;
    QTest::newRow("GBK Chinese at the limit") << QByteArray(toGbk.encode(QString(32767, u'电'))) + "\n" << true << "A1:T:32767";
    QTest::newRow("GBK Chinese past the limit") << QByteArray(toGbk.encode(QString(32768, u'电'))) + "\n" << true
                                                << "A1:U:" + tooLong;
    // A quoted field of a million bytes over many lines: not gathered, and the lines in it
    // still counted for the rows after it.
    QTest::newRow("a quoted field of a megabyte over lines")
        << "\"" + QByteArray("abcdefghi\n").repeated(100000) + "\",x\ny\n" << false
        << "A1:U:" + tooLong + " | B1:T:x | A100002:T:y";
    QTest::newRow("16,384 fields") << QByteArray("a,").repeated(16383) + "z\n" << false << "@16384";
    QTest::newRow("16,385 fields") << QByteArray("a,").repeated(16384) + "z\n" << false
                                   << "refused: 第 1 行的字段超过 16384 列";
    QTest::newRow("empty fields past the last column are no cells")
        << "a" + QByteArray(",").repeated(20000) + "\n" << false << "A1:T:a";
}

void TestReaderLimits::csvCellsAndColumnsPastTheLimit() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, gbk);
    QFETCH(QString, expected);
    const QString path = dir.filePath(QStringLiteral("limits.csv"));
    QVERIFY(writeBytes(path, bytes));
    TextEncoding encoding = gbk ? TextEncoding::Gbk : TextEncoding::Utf8;
    const QString outcome = readAll(path, &encoding);
    if (expected.startsWith(QLatin1Char('@')))
        QCOMPARE(QString::number(outcome.count(QStringLiteral(" | ")) + 1), expected.mid(1));
    else if (expected.startsWith(QStringLiteral("refused: ")))
        QVERIFY2(outcome.contains(expected.mid(9)) && outcome.contains(QDir::toNativeSeparators(path)), qPrintable(outcome));
    else
        QCOMPARE(outcome, expected);
}

// A table takes at most SourceTable::MaxBytes; a file beyond is refused, naming it, and
// the table stops growing there (the rows of a CSV file of 80 MB are not all kept).
void TestReaderLimits::tableBeyondItsBytesIsRefused() {
    SourceTable table;
    const QByteArray text(30000, 'x');
    qint64 row = 0;
    while (!table.full() && row < 10000) {
        table.beginRow(++row);
        for (int c = 0; c < 10; ++c)
            table.addCell(c, SourceTable::CellKind::Text, QByteArrayView(text));
        table.endRow();
    }
    QVERIFY(table.full());
    QVERIFY(table.heldBytes() <= SourceTable::MaxBytes);
    QVERIFY(table.memoryBytes() <= size_t(SourceTable::MaxBytes) + (1 << 20));
    const int rows = table.rowCount();
    table.beginRow(++row);
    table.addCell(0, SourceTable::CellKind::Text, QByteArrayView("more"));
    table.endRow();
    QCOMPARE(table.rowCount(), rows);

    const QString path = dir.filePath(QStringLiteral("large.csv"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray("YJV22-3*95,") + QByteArray(100, 'y') + "\n";
        const QByteArray block = line.repeated(10000);
        for (qint64 written = 0; written < (qint64(80) << 20); written += block.size())
            QVERIFY(f.write(block) == block.size());
    }
    const QString outcome = readAll(path);
    QVERIFY2(outcome.startsWith(QStringLiteral("refused: ")) && outcome.contains(QDir::toNativeSeparators(path)) &&
                 outcome.contains(QStringLiteral("64 MB")),
             qPrintable(outcome.left(200)));
    QFile::remove(path);
}

void TestReaderLimits::headerTextsOfMergedRanges_data() {
    QTest::addColumn<QString>("merges"); // "A1:A2 B1:C1"
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("texts"); // the header texts of the row, "|" between columns
    // Row 1: A1 型号, B1 成本, D1 单价; row 2: B2 导体, C2 绝缘.
    QTest::newRow("no ranges") << "" << 1 << "|导体|绝缘|";
    QTest::newRow("down and across") << "A1:A2 B1:C1" << 0 << "型号|成本|成本|单价";
    QTest::newRow("the second header row") << "A1:A2 B1:C1" << 1 << "型号|导体|绝缘|";
    QTest::newRow("overlapping ranges: the first given wins") << "B1:C2 A1:D2" << 1 << "型号|成本|成本|型号";
    QTest::newRow("a range's own first cell taken by an earlier one") << "A1:D1 B1:C2" << 0 << "型号|型号|型号|型号";
    QTest::newRow("a range whose first cell is empty") << "A2:D2" << 1 << "|||";
    QTest::newRow("a range beyond the columns") << "D1:Z2" << 1 << "|导体|绝缘|单价";
}

void TestReaderLimits::headerTextsOfMergedRanges() {
    QFETCH(QString, merges);
    QFETCH(int, row);
    QFETCH(QString, texts);
    SourceTable table;
    table.beginRow(1);
    table.addCell(0, SourceTable::CellKind::Text, QStringLiteral("型号"));
    table.addCell(1, SourceTable::CellKind::Text, QStringLiteral("成本"));
    table.addCell(3, SourceTable::CellKind::Text, QStringLiteral("单价"));
    table.endRow();
    table.beginRow(2);
    table.addCell(1, SourceTable::CellKind::Text, QStringLiteral("导体"));
    table.addCell(2, SourceTable::CellKind::Text, QStringLiteral("绝缘"));
    table.endRow();
    for (const QString& ref : merges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList ends = ref.split(QLatin1Char(':'));
        SourceTable::Range range;
        range.firstColumn = ends[0][0].unicode() - u'A';
        range.firstRow = ends[0].mid(1).toLongLong();
        range.lastColumn = ends[1][0].unicode() - u'A';
        range.lastRow = ends[1].mid(1).toLongLong();
        table.addMerge(range);
    }
    QCOMPARE(table.headerTexts(row).join(QLatin1Char('|')), texts);
    QStringList one;
    for (int c = 0; c < table.columnCount(); ++c)
        one << table.headerText(row, c);
    QCOMPARE(one.join(QLatin1Char('|')), texts);
}

void TestReaderLimits::headerGuessGrowsWithTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("20 rows of 16,384 fields") << "wide";
    QTest::newRow("100,000 merged ranges") << "merges";
}

// Took 305 s (the wide rows) and 99 s (the merged ranges): every column's header text
// decoded its whole row and looked at every range.
void TestReaderLimits::headerGuessGrowsWithTheFile() {
    QFETCH(QString, kind);
    QString path;
    if (kind == "wide") {
        path = dir.filePath(QStringLiteral("wide.csv"));
        QByteArray bytes;
        for (int r = 0; r < 20; ++r) {
            QByteArray line = r == 5 ? QByteArray("型号规格,导体,利润率(%),单价(元)") : QByteArray("x,y,z,w");
            line += QByteArray(",f").repeated(16380);
            bytes += line + "\n";
        }
        QVERIFY(writeBytes(path, bytes));
    } else {
        path = dir.filePath(QStringLiteral("merges.xlsx"));
        XlsxParts parts;
        QString sheet = "<row r=\"1\">" + inline_("A1", "说明") + "</row><row r=\"2\">" + inline_("A2", "型号规格") +
                        inline_("B2", "导体") + inline_("C2", "单价(元)") + inline_("BXX2", "备注") + "</row>";
        for (int r = 3; r <= 20; ++r)
            sheet += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(r);
        QString after = QStringLiteral("<mergeCells>");
        for (int i = 0; i < 100000; ++i)
            after += QStringLiteral("<mergeCell ref=\"D%1:E%1\"/>").arg(i + 1);
        parts.sheets = {{QStringLiteral("产品"), sheet, after + QStringLiteral("</mergeCells>")}};
        QVERIFY(parts.write(path));
    }
    QElapsedTimer timer;
    timer.start();
    WorkbookReader reader(path);
    reader.open();
    const SourceTable table = reader.readSheet(0);
    const ColumnMapping mapping = ColumnMapping::guess(table);
    QCOMPARE(mapping.content, ColumnMapping::Content::Products);
    QCOMPARE(mapping.headerRow, kind == "wide" ? 5 : 1);
    QStringList names;
    for (int c = 0; c < table.columnCount(); ++c)
        names << ColumnMapping::columnName(table, mapping.headerRow, c);
    QCOMPARE(names.value(0), QStringLiteral("A（型号规格）"));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// 2,000 rows of one model of 30,000 characters: each duplicate's remark held the model
// twice (its own and the first row's), 240 MB of remarks for a table of 60 MB.
void TestReaderLimits::reportQuotesLongCellsByTheirStart() {
    auto table = std::make_shared<SourceTable>();
    table->beginRow(1);
    table->addCell(0, SourceTable::CellKind::Text, QStringLiteral("型号规格"));
    table->addCell(1, SourceTable::CellKind::Text, QStringLiteral("利润率(%)"));
    table->endRow();
    const QString model = QString(30000, u'Y');
    for (int r = 2; r <= 2001; ++r) {
        table->beginRow(r);
        table->addCell(0, SourceTable::CellKind::Text, model);
        table->addCell(1, SourceTable::CellKind::Text, r % 2 == 0 ? QStringLiteral("10") : QString(300, u'9'));
        table->endRow();
    }
    const ColumnMapping mapping = ColumnMapping::guess(*table);
    QCOMPARE(mapping.content, ColumnMapping::Content::Products);
    const ImportPlan plan(table, mapping, {}, CatalogueSnapshot());
    QCOMPARE(plan.counts().add, 1);
    QCOMPARE(plan.counts().error, 1000);
    QCOMPARE(plan.counts().duplicate, 999);
    const QString shortened = QString(100, u'Y') + QStringLiteral("…（共 30000 个字符）");
    const ImportIssue& error = plan.issues().at(0);
    QCOMPARE(error.subject, shortened);
    QCOMPARE(error.message, QStringLiteral("利润率“%1…（共 300 个字符）”小数点前超过 3 位").arg(QString(100, u'9')));
    const ImportIssue& duplicate = plan.issues().at(1);
    QCOMPARE(duplicate.subject, shortened);
    QCOMPARE(duplicate.message, QStringLiteral("与第 2 行的型号“%1”重复（不分大小写），未导入").arg(shortened));
    qint64 held = 0;
    for (const ImportIssue& issue : plan.issues())
        held += issue.subject.size() + issue.message.size() + issue.field.size();
    QVERIFY2(held < 2000 * 400, qPrintable(QString::number(held)));
    // The stored value itself is the whole text.
    QCOMPARE(plan.product(0).modelSpec, model);
}

QTEST_GUILESS_MAIN(TestReaderLimits)
#include "tst_readerlimits.moc"
