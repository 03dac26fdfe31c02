// Reading the files an office imports its catalogue from: each cell of a workbook as the
// spreadsheet shows it, CSV text in either encoding, and every file that is not what it
// claims to be refused with a message that says what it is.
#include "core/exchange/exchangeerror.h"
#include "core/exchange/workbookreader.h"
#include "xlsxparts.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>

namespace {
QString cellsOf(const SourceTable& table) {
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r)
        for (const SourceTable::Cell& c : table.cells(r)) {
            const char kind = c.kind == SourceTable::CellKind::Number       ? 'N'
                              : c.kind == SourceTable::CellKind::Unreadable ? 'U'
                                                                            : 'T';
            out << QStringLiteral("%1%2:%3:%4")
                       .arg(QChar(u'A' + c.column))
                       .arg(table.fileRow(r))
                       .arg(QLatin1Char(kind))
                       .arg(c.text());
        }
    return out.join(QStringLiteral(" | "));
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString fixture(const QString& name) {
    return QStringLiteral(KESTROVA_TEST_DATA "/exchange/") + name;
}

QByteArray gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
} // namespace

class TestWorkbookReader : public QObject {
    Q_OBJECT
private slots:
    void readsCellsAsShown_data();
    void readsCellsAsShown();
    void mergedHeaderCells();
    void readsOldBinaryWorkbook();
    void refusesWhatIsNoTable_data();
    void refusesWhatIsNoTable();
    void readsCsv_data();
    void readsCsv();
    void encodingCanBeChanged();
    void numberText_data();
    void numberText();
    void readsAMillionRowsAndCancels();

private:
    QTemporaryDir dir;
};

void TestWorkbookReader::readsCellsAsShown_data() {
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QString>("numFmts");
    QTest::addColumn<QString>("cellXfs");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("sheetData");
    QTest::addColumn<QString>("cells");

    const QString noXfs;
    QTest::newRow("shared strings, rich text runs, phonetic runs left out")
        << "<si><t>型号规格</t></si><si><r><t>YJV</t></r><r><rPr><b/></rPr><t>22</t></r>"
           "<rPh sb=\"0\" eb=\"1\"><t>ピン</t></rPh></si>"
        << "" << noXfs << false
        << "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        << "A1:T:型号规格 | B1:T:YJV22";
    QTest::newRow("inline strings keep their blanks; SQL metacharacters are text")
        << "" << "" << noXfs << false
        << "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 铜 </t></is></c>"
           "<c r=\"B2\" t=\"inlineStr\"><is><t>'; DROP TABLE 产品表; --</t></is></c></row>"
        << "A2:T: 铜  | B2:T:'; DROP TABLE 产品表; --";
    QTest::newRow("numbers in the general format")
        << "" << "" << noXfs << false
        << "<row r=\"1\"><c r=\"A1\"><v>0.30000000000000004</v></c><c r=\"B1\"><v>1234.5</v></c>"
           "<c r=\"C1\"><v>-2</v></c><c r=\"D1\"><v>1E-3</v></c><c r=\"E1\"><v>60.5</v></c></row>"
        << "A1:N:0.3 | B1:N:1234.5 | C1:N:-2 | D1:N:0.001 | E1:N:60.5";
    QTest::newRow("built-in date, date and time, percent")
        << "" << "" << "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"9\"/>"
        << false
        << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46053</v></c><c r=\"B1\" s=\"2\"><v>46053.5</v></c>"
           "<c r=\"C1\" s=\"3\"><v>0.15</v></c></row>"
        << "A1:N:2026-01-31 | B1:N:2026-01-31 12:00:00 | C1:N:15";
    QTest::newRow("custom formats: a Chinese date, money with a unit, a colour")
        << "" << "<numFmt numFmtId=\"176\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
                 "<numFmt numFmtId=\"177\" formatCode=\"#,##0.00&quot;元&quot;\"/>"
                 "<numFmt numFmtId=\"178\" formatCode=\"[Red]0.00;[Blue]-0.00\"/>"
        << "<xf numFmtId=\"0\"/><xf numFmtId=\"176\"/><xf numFmtId=\"177\"/><xf numFmtId=\"178\"/>" << false
        << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46053</v></c><c r=\"B1\" s=\"2\"><v>1234.5</v></c>"
           "<c r=\"C1\" s=\"3\"><v>7</v></c></row>"
        << "A1:N:2026-01-31 | B1:N:1234.5 | C1:N:7";
    QTest::newRow("the 1904 date system")
        << "" << "" << "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>" << true
        << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>44591</v></c></row>"
        << "A1:N:1904-01-01 | B1:N:2026-01-31";
    QTest::newRow("formulas: their last result; none saved or an error is unreadable")
        << "" << "" << noXfs << false
        << "<row r=\"1\"><c r=\"A1\"><f>B1*2</f><v>4</v></c><c r=\"B1\" t=\"str\"><f>C1&amp;\"(铜)\"</f>"
           "<v>2*60(铜)</v></c><c r=\"C1\"><f>SUM(D1:D3)</f></c><c r=\"D1\" t=\"e\"><f>1/0</f>"
           "<v>#DIV/0!</v></c><c r=\"E1\"><f t=\"shared\" si=\"0\"/><v>8</v></c>"
           "<c r=\"F1\"><f>1/0</f><v></v></c></row>"
        << "A1:N:4 | B1:T:2*60(铜) | C1:U:公式没有保存计算结果 | D1:U:#DIV/0! | E1:N:8 | F1:U:公式没有保存计算结果";
    QTest::newRow("booleans, ISO dates, a shared string that is not there")
        << "<si><t>x</t></si>" << "" << noXfs << false
        << "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
           "<c r=\"C1\" t=\"d\"><v>2026-01-31T08:00:00</v></c><c r=\"D1\" t=\"s\"><v>9</v></c></row>"
        << "A1:T:TRUE | B1:T:FALSE | C1:T:2026-01-31 08:00:00 | D1:U:共享文字的编号无效";
    QTest::newRow("rows and cells without their numbers; blank formatted cells are no cells")
        << "" << "" << "<xf numFmtId=\"0\"/><xf numFmtId=\"0\"/>" << false
        << "<row r=\"3\"><c><v>1</v></c><c><v>2</v></c></row><row><c r=\"C9\"><v>3</v></c></row>"
           "<row r=\"7\"><c r=\"A7\" s=\"1\"/><c r=\"B7\" s=\"1\"/></row>"
        << "A3:N:1 | B3:N:2 | C4:N:3";
}

void TestWorkbookReader::readsCellsAsShown() {
    QFETCH(QString, shared);
    QFETCH(QString, numFmts);
    QFETCH(QString, cellXfs);
    QFETCH(bool, date1904);
    QFETCH(QString, sheetData);
    QFETCH(QString, cells);
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"), sheetData, {}}};
    parts.sharedStrings = shared;
    parts.numFmts = numFmts;
    parts.cellXfs = cellXfs;
    parts.date1904 = date1904;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    QVERIFY(parts.write(path));
    WorkbookReader reader(path);
    reader.open();
    QCOMPARE(reader.format(), WorkbookReader::Format::Xlsx);
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("产品")});
    QCOMPARE(cellsOf(reader.readSheet(0)), cells);
}

// Two header rows as the product list prints them: "型号规格" merged down over both,
// the cost title merged across the eight kinds above their names.
void TestWorkbookReader::mergedHeaderCells() {
    XlsxParts parts;
    parts.sheets = {{QStringLiteral("产品"),
                     "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>型号规格</t></is></c>"
                     "<c r=\"B1\" t=\"inlineStr\"><is><t>每公里成本</t></is></c></row>"
                     "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>导体</t></is></c>"
                     "<c r=\"C2\" t=\"inlineStr\"><is><t>绝缘</t></is></c></row>",
                     "<mergeCells count=\"2\"><mergeCell ref=\"A1:A2\"/><mergeCell ref=\"B1:C1\"/></mergeCells>"}};
    const QString path = dir.filePath(QStringLiteral("merged.xlsx"));
    QVERIFY(parts.write(path));
    WorkbookReader reader(path);
    reader.open();
    const SourceTable table = reader.readSheet(0);
    QCOMPARE(table.merges().size(), size_t(2));
    QCOMPARE(table.headerText(1, 0), QStringLiteral("型号规格")); // A2, inside A1:A2
    QCOMPARE(table.headerText(0, 2), QStringLiteral("每公里成本")); // C1, inside B1:C1
    QCOMPARE(table.headerText(1, 2), QStringLiteral("绝缘"));
    QCOMPARE(table.text(1, 0), QString()); // the cell itself is empty
}

void TestWorkbookReader::readsOldBinaryWorkbook() {
    WorkbookReader reader(fixture(QStringLiteral("old-format.xls")));
    reader.open();
    QCOMPARE(reader.format(), WorkbookReader::Format::Xls);
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("产品")});
    const SourceTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.text(0, 0), QStringLiteral("型号规格"));
    QCOMPARE(table.text(0, 10), QStringLiteral("单价(元)"));
    QCOMPARE(table.text(1, 0), QStringLiteral("YJV22-3*95"));
    QCOMPARE(table.text(1, 1), QStringLiteral("2.85*60.5(铜)"));
    QCOMPARE(table.text(1, 9), QStringLiteral("15"));
    QCOMPARE(table.text(1, 10), QStringLiteral("219.98"));
    QCOMPARE(table.text(2, 9), QStringLiteral("12.5"));
    QCOMPARE(table.text(3, 1), QStringLiteral("2026-01-31"));
}

void TestWorkbookReader::refusesWhatIsNoTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // "@fixture" names a file of tests/data/exchange
    QTest::addColumn<QString>("message");

    QTest::newRow("a text file renamed to .xlsx")
        << "价格表.xlsx" << QByteArray("型号规格,导体\nYJV,1*2(铜)\n") << "改了扩展名";
    QTest::newRow("a workbook saved with a password")
        << "protected.xlsx" << QByteArray("@protected.xlsx") << "设有打开密码";
    QTest::newRow("a workbook cut short") << "cut.xlsx" << QByteArray("@cut") << "不完整或已损坏";
    QTest::newRow("a zip of something else") << "other.xlsx" << QByteArray("@otherzip") << "不是 Excel 工作簿";
    QTest::newRow("an OpenDocument sheet") << "sheet.xlsx" << QByteArray("@ods") << "OpenDocument";
    QTest::newRow("an empty file") << "empty.csv" << QByteArray() << "是空的";
    QTest::newRow("binary bytes named .csv")
        << "data.csv" << QByteArray("\x01\x02\x00\x00\x05junk", 9) << "既不是 Excel 工作簿";
    QTest::newRow("UTF-16 text") << "unicode.txt" << QByteArray("\xFF\xFE" "A\0B\0", 6) << "UTF-16";
    QTest::newRow("no such file") << "" << QByteArray() << "不存在";
}

void TestWorkbookReader::refusesWhatIsNoTable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString path = dir.filePath(name.isEmpty() ? QStringLiteral("missing.xlsx") : name);
    if (bytes == "@protected.xlsx") {
        path = fixture(QStringLiteral("protected.xlsx"));
    } else if (bytes == "@cut" || bytes == "@otherzip" || bytes == "@ods") {
        if (bytes == "@ods")
            QVERIFY(XlsxParts::writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                               {"content.xml", "<office:document-content/>"}}));
        else
            QVERIFY(XlsxParts::writeZip(path, {{"readme.txt", QString("hello ").repeated(500)}}));
        if (bytes == "@cut") {
            XlsxParts parts;
            parts.sheets = {{QStringLiteral("产品"), QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").repeated(200), {}}};
            QVERIFY(parts.write(path));
            QFile f(path);
            QVERIFY(f.resize(f.size() / 2));
        }
    } else if (!name.isEmpty()) {
        QVERIFY(writeBytes(path, bytes));
    }
    WorkbookReader reader(path);
    try {
        reader.open();
        reader.readSheet(0);
        QFAIL("read");
    } catch (const ExchangeError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        if (!name.isEmpty())
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
}

void TestWorkbookReader::readsCsv_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<QString>("cells");

    const QByteArray header = QStringLiteral("型号规格,导体,利润率\r\n").toUtf8();
    QTest::newRow("UTF-8 with byte-order mark, quoted separators and line breaks")
        << QByteArray("\xEF\xBB\xBF") + header +
               QStringLiteral("\"YJV,22\",\"2*60(\"\"铜\"\")\",15\r\n\"多\n行\",,\r\n").toUtf8()
        << int(TextEncoding::Utf8) << true << false
        << "A1:T:型号规格 | B1:T:导体 | C1:T:利润率 | A2:T:YJV,22 | B2:T:2*60(\"铜\") | C2:T:15 | A3:T:多\n行";
    QTest::newRow("UTF-8 without mark, LF only, SQL metacharacters")
        << QStringLiteral("型号规格,导体\nX'); DELETE FROM 产品表;--,1*2(铜)\n").toUtf8()
        << int(TextEncoding::Utf8) << false << false
        << "A1:T:型号规格 | B1:T:导体 | A2:T:X'); DELETE FROM 产品表;-- | B2:T:1*2(铜)";
    QTest::newRow("GBK")
        << gbk(QStringLiteral("型号规格,导体\r\nYJV22,2*60(铜)\r\n")) << int(TextEncoding::Gbk) << false
        << false << "A1:T:型号规格 | B1:T:导体 | A2:T:YJV22 | B2:T:2*60(铜)";
    QTest::newRow("semicolons")
        << QStringLiteral("型号规格;导体\nVV;1*2(铜)\n").toUtf8() << int(TextEncoding::Utf8) << false
        << false << "A1:T:型号规格 | B1:T:导体 | A2:T:VV | B2:T:1*2(铜)";
    QTest::newRow("mixed: a GBK line in a UTF-8 file is unreadable")
        << QStringLiteral("型号规格,导体\n铜芯电缆,1*2(铜)\n").toUtf8() + gbk(QStringLiteral("铝芯电缆,1*2(铝)\n"))
        << int(TextEncoding::Utf8) << false << true
        << QStringLiteral("A1:T:型号规格 | B1:T:导体 | A2:T:铜芯电缆 | B2:T:1*2(铜) | A3:U:%1 | B3:U:%2")
               .arg(QString::fromUtf8(gbk(QStringLiteral("铝芯电缆"))), QString::fromUtf8(gbk(QStringLiteral("1*2(铝)"))));
    QTest::newRow("mixed: a UTF-8 line in a GBK file is unreadable")
        << gbk(QStringLiteral("型号规格,导体\n铜芯电缆,1*2(铜)\n铝芯,x\n")) + QStringLiteral("铝芯电缆,1*2(铝)\n").toUtf8()
        << int(TextEncoding::Gbk) << false << true
        << "A1:T:型号规格 | B1:T:导体 | A2:T:铜芯电缆 | B2:T:1*2(铜) | A3:T:铝芯 | B3:T:x | A4:U:铝芯电缆 | B4:U:1*2(铝)";
}

void TestWorkbookReader::readsCsv() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(bool, bom);
    QFETCH(bool, mixed);
    QFETCH(QString, cells);
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QVERIFY(writeBytes(path, bytes));
    WorkbookReader reader(path);
    reader.open();
    QCOMPARE(reader.format(), WorkbookReader::Format::Csv);
    QCOMPARE(int(reader.encoding()), encoding);
    QCOMPARE(reader.encodingGuess().byteOrderMark, bom);
    QCOMPARE(reader.encodingGuess().mixed(), mixed);
    QCOMPARE(reader.formatName().contains(QStringLiteral("混有不同的编码")), mixed);
    QCOMPARE(cellsOf(reader.readSheet(0)), cells);
}

void TestWorkbookReader::encodingCanBeChanged() {
    const QString path = dir.filePath(QStringLiteral("gbk.csv"));
    QVERIFY(writeBytes(path, gbk(QStringLiteral("型号规格\n铜芯电缆\n"))));
    WorkbookReader reader(path);
    reader.open();
    QCOMPARE(reader.encoding(), TextEncoding::Gbk);
    QCOMPARE(reader.readSheet(0).text(1, 0), QStringLiteral("铜芯电缆"));
    reader.setEncoding(TextEncoding::Utf8);
    const SourceTable asUtf8 = reader.readSheet(0);
    QCOMPARE(asUtf8.kind(1, 0), SourceTable::CellKind::Unreadable);
}

void TestWorkbookReader::numberText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 42.0 << "42";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("fifteen digits") << 123456.789012345 << "123456.789012345";
    QTest::newRow("large") << 1e20 << "1e+20";
    QTest::newRow("small") << 0.0005 << "0.0005";
}

void TestWorkbookReader::numberText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(WorkbookReader::numberText(value), text);
}

// A sheet filled to Excel's last row is read to its end, a few bytes a cell, and a
// cancel asked for from the progress stops it.
void TestWorkbookReader::readsAMillionRowsAndCancels() {
    const QString path = dir.filePath(QStringLiteral("full.xlsx"));
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "产品");
        worksheet_write_string(ws, 0, 0, "型号规格", nullptr);
        for (lxw_row_t r = 1; r < 1048576; ++r)
            worksheet_write_number(ws, r, 0, double(r), nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }
    WorkbookReader reader(path);
    reader.open();
    qint64 lastDone = 0, lastTotal = 0;
    ReadControl control;
    control.progress = [&](qint64 done, qint64 total) {
        QVERIFY(done >= lastDone);
        lastDone = done;
        lastTotal = total;
    };
    const SourceTable table = reader.readSheet(0, control);
    QCOMPARE(table.rowCount(), 1048576);
    QCOMPARE(table.fileRow(1048575), qint64(1048576));
    QCOMPARE(table.text(1048575, 0), QStringLiteral("1048575"));
    QCOMPARE(lastDone, lastTotal);
    QVERIFY2(table.memoryBytes() < 64u * 1024 * 1024, qPrintable(QString::number(table.memoryBytes())));

    std::atomic<bool> cancel{false};
    ReadControl stopping;
    stopping.cancel = &cancel;
    stopping.progress = [&](qint64 done, qint64 total) {
        if (done > total / 10)
            cancel = true;
    };
    try {
        reader.readSheet(0, stopping);
        QFAIL("not cancelled");
    } catch (const ExchangeError& e) {
        QCOMPARE(e.message(), WorkbookReader::cancelledText());
    }
}

QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbookreader.moc"
