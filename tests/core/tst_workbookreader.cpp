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
#include <QtEndian>
#include <xlsxwriter.h>

namespace {
// "A1:T:text | B1:N:42 | ..." (T text, N number, U unreadable), of one file row when given.
QString cellsOf(const SourceTable& table, qint64 onlyRow = 0) {
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (onlyRow > 0 && table.fileRow(r) != onlyRow)
            continue;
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

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// Where the parts of an .xls file made by office software are, to damage them on
// purpose: the header's fields, the directory entry of the Workbook stream, and where
// the stream's bytes are in the file. The allocation table's sectors are all named in
// the header; a stream under 4096 bytes is kept in 64-byte sectors of the mini stream,
// chained by the mini table.
struct XlsLayout {
    QByteArray bytes;
    qsizetype entry = -1;          // the Workbook stream's directory entry
    quint32 directorySector = 0;
    std::vector<quint32> chain;    // the Workbook stream's sectors (64 or 512 bytes)
    std::vector<qsizetype> links;  // the file offset of the table entry of each such sector
    qsizetype unit = 512;
    std::vector<qsizetype> miniAt; // the file offset of each 64-byte sector of the mini stream

    explicit XlsLayout(QByteArray b) : bytes(std::move(b)) {
        std::vector<qsizetype> fat; // the file offset of each allocation table entry
        for (quint32 i = 0; i < le32(bytes, 0x2C); ++i)
            for (int e = 0; e < 128; ++e)
                fat.push_back(512 + qsizetype(le32(bytes, 0x4C + 4 * i)) * 512 + 4 * e);
        auto sectors = [&](quint32 first) {
            std::vector<quint32> out;
            for (quint32 s = first; s != 0xFFFFFFFE; s = le32(bytes, fat[s]))
                out.push_back(s);
            return out;
        };
        directorySector = le32(bytes, 0x30);
        const QByteArray name = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        for (const quint32 s : sectors(directorySector))
            for (int e = 0; e < 4; ++e)
                if (entry < 0 && bytes.mid(512 + s * 512 + e * 128, 16) == name)
                    entry = 512 + s * 512 + e * 128;
        const qsizetype root = 512 + qsizetype(directorySector) * 512;
        if (streamSize() < 4096) {
            unit = 64;
            for (const quint32 s : sectors(le32(bytes, root + 0x74)))
                for (int m = 0; m < 8; ++m)
                    miniAt.push_back(512 + qsizetype(s) * 512 + 64 * m);
            std::vector<qsizetype> miniFat;
            for (const quint32 s : sectors(le32(bytes, 0x3C)))
                for (int e = 0; e < 128; ++e)
                    miniFat.push_back(512 + qsizetype(s) * 512 + 4 * e);
            for (quint32 s = le32(bytes, entry + 0x74); s != 0xFFFFFFFE; s = le32(bytes, miniFat[s])) {
                chain.push_back(s);
                links.push_back(miniFat[s]);
            }
        } else {
            for (const quint32 s : sectors(le32(bytes, entry + 0x74))) {
                chain.push_back(s);
                links.push_back(fat[s]);
            }
        }
    }
    // The file offset of a byte of the stream.
    qsizetype at(qsizetype streamOffset) const {
        const quint32 sector = chain[size_t(streamOffset / unit)];
        return (unit == 64 ? miniAt[sector] : 512 + qsizetype(sector) * 512) + streamOffset % unit;
    }
    quint32 streamSize() const { return le32(bytes, entry + 0x78); }
    quint16 streamU16(qsizetype offset) const {
        return quint16(quint8(bytes[at(offset)]) | (quint8(bytes[at(offset + 1)]) << 8));
    }
    void setStreamU16(qsizetype offset, quint16 v) {
        bytes[at(offset)] = char(v & 0xFF);
        bytes[at(offset + 1)] = char(v >> 8);
    }
    // The stream offset of the n-th record (from 0) of a type, from a given offset.
    qsizetype record(quint16 type, int n = 0, qsizetype from = 0) const {
        for (qsizetype o = from; o + 4 <= qsizetype(streamSize()); o += 4 + streamU16(o + 2))
            if (streamU16(o) == type && n-- == 0)
                return o;
        return -1;
    }
    // The stream offset of the first worksheet's records.
    qsizetype firstSheet() const {
        const qsizetype boundSheet = record(0x0085);
        qsizetype o = 0;
        for (int i = 0; i < 4; ++i)
            o |= qsizetype(quint8(bytes[at(boundSheet + 4 + i)])) << (8 * i);
        return o;
    }
};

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
    void xlsReadsAsItsXlsx_data();
    void xlsReadsAsItsXlsx();
    void xlsCellsAsShown_data();
    void xlsCellsAsShown();
    void damagedXls_data();
    void damagedXls();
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
    QTest::newRow("numbers no date stands for under a date format are unreadable")
        << "" << "" << "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"9\"/>" << false
        << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>-1</v></c><c r=\"B1\" s=\"1\"><v>NaN</v></c>"
           "<c r=\"C1\" s=\"1\"><v>2958466</v></c><c r=\"D1\" s=\"1\"><v>2958465.5</v></c>"
           "<c r=\"E1\" s=\"2\"><v>1E308</v></c><c r=\"F1\"><v>INF</v></c></row>"
        << "A1:U:超出日期范围的数值 -1 | B1:U:数值“NaN”超出了能读取的范围 | C1:U:超出日期范围的数值 2958466 | "
           "D1:N:9999-12-31 12:00:00 | E1:U:超出范围的数值 1e+308 | F1:U:数值“INF”超出了能读取的范围";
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

// Workbooks saved by LibreOffice as .xls and as .xlsx from one sheet (tests/data/exchange,
// *.fods): both read to the same sheets, cells and merged ranges. LibreOffice keeps a
// number 0 in the .xls for a formula whose result is a text (CONCATENATE, "&"): there
// the .xls has an unreadable cell where the .xlsx has the text.
void TestWorkbookReader::xlsReadsAsItsXlsx_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("textFormulas"); // of the first sheet
    QTest::newRow("product list: merged two-row header, percent, formulas") << "products" << QStringList{"B4", "C6"};
    QTest::newRow("texts, numbers, formats, dates, formulas, long texts, two sheets") << "cells" << QStringList{"D5", "E5"};
    QTest::newRow("the 1904 date system") << "date1904" << QStringList{};
}

void TestWorkbookReader::xlsReadsAsItsXlsx() {
    QFETCH(QString, name);
    QFETCH(QStringList, textFormulas);
    WorkbookReader xls(fixture(name + QStringLiteral(".xls")));
    WorkbookReader xlsx(fixture(name + QStringLiteral(".xlsx")));
    xls.open();
    xlsx.open();
    QCOMPARE(xls.format(), WorkbookReader::Format::Xls);
    QCOMPARE(xls.sheetNames(), xlsx.sheetNames());
    for (int i = 0; i < xls.sheetNames().size(); ++i) {
        const SourceTable a = xls.readSheet(i);
        const SourceTable b = xlsx.readSheet(i);
        QStringList expected = cellsOf(b).split(QStringLiteral(" | "));
        for (QString& cell : expected) {
            const QString ref = cell.section(QLatin1Char(':'), 0, 0);
            if (i == 0 && textFormulas.contains(ref))
                cell = ref + QStringLiteral(":U:公式的文字结果没有保存（文件中只有数字 0）");
        }
        QCOMPARE(cellsOf(a).split(QStringLiteral(" | ")), expected);
        QCOMPARE(a.merges().size(), b.merges().size());
        for (size_t m = 0; m < a.merges().size(); ++m) {
            QCOMPARE(a.merges()[m].firstRow, b.merges()[m].firstRow);
            QCOMPARE(a.merges()[m].firstColumn, b.merges()[m].firstColumn);
            QCOMPARE(a.merges()[m].lastRow, b.merges()[m].lastRow);
            QCOMPARE(a.merges()[m].lastColumn, b.merges()[m].lastColumn);
        }
    }
}

// The cells of the .xls files as a spreadsheet shows them, row by row.
void TestWorkbookReader::xlsCellsAsShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("cells");
    const QString noText = QStringLiteral("公式的文字结果没有保存（文件中只有数字 0）");
    QTest::newRow("texts as they are") << "cells" << 0 << qint64(1)
        << "A1:T:文字 | B1:T:型号规格 | C1:T:  铜  | D1:T:'; DROP TABLE 产品表; -- | E1:T:YJV<22>&VV";
    QTest::newRow("numbers in the general format (kept whole and as hundredths, doubles)") << "cells" << 0 << qint64(2)
        << "A2:T:数字 | B2:N:42 | C2:N:-2 | D2:N:0.001 | E2:N:60.5 | F2:N:12.34 | G2:N:123456789012 | H2:N:0.3 | I2:N:1e+20";
    QTest::newRow("thousands, percents, currency: the number as the .xlsx reader gives it") << "cells" << 0 << qint64(3)
        << "A3:T:格式 | B3:N:1234.5 | C3:N:1234567 | D3:N:15 | E3:N:12.5 | F3:N:1234.5";
    QTest::newRow("dates, a date and time, a Chinese date, a time") << "cells" << 0 << qint64(4)
        << "A4:T:日期 | B4:N:2026-01-31 | C4:N:2026-01-31 12:30:00 | D4:N:2026-01-31 | E4:N:08:15:30 | F4:N:1900-01-02";
    QTest::newRow("formula results: number, ROUND, texts kept as 0, booleans, a percent")
        << "cells" << 0 << qint64(5)
        << QStringLiteral("A5:T:公式 | B5:N:15 | C5:N:2.35 | D5:U:%1 | E5:U:%1 | F5:T:TRUE | G5:T:FALSE | H5:N:15").arg(noText);
    QTest::newRow("error values are unreadable") << "cells" << 0 << qint64(6) << "A6:T:错误 | B6:U:#DIV/0! | C6:U:#N/A";
    QTest::newRow("the second sheet") << "cells" << 1 << qint64(1) << "A1:T:第二页的文字 | B1:N:7";
    QTest::newRow("1904 dates") << "date1904" << 0 << qint64(1) << "A1:T:日期 | B1:N:2026-01-31 | C1:N:1904-01-01 | D1:N:1.5";
    QTest::newRow("the product list's 15 % and its formulas") << "products" << 0 << qint64(3)
        << "A3:N:1 | B3:T:YJV22-3*95 | C3:T:2.85*60.5(铜) | D3:T:0.6*12(交联料) | I3:T:1.2*5(钢带) | "
           "J3:T:0.8*9.5(护套料) | K3:N:15 | L3:N:222.21";
}

void TestWorkbookReader::xlsCellsAsShown() {
    QFETCH(QString, name);
    QFETCH(int, sheet);
    QFETCH(qint64, row);
    QFETCH(QString, cells);
    WorkbookReader reader(fixture(name + QStringLiteral(".xls")));
    reader.open();
    const SourceTable table = reader.readSheet(sheet);
    QCOMPARE(cellsOf(table, row), cells);
    if (name == QStringLiteral("cells") && sheet == 0 && row == 1) {
        // Shared strings longer than a record, running on in CONTINUE records (each part
        // after its flag byte), in two-byte and in one-byte characters; the merged range.
        const int r = table.rowOfFileRow(9);
        QCOMPARE(table.text(r, 1), QStringLiteral("铜芯交联聚乙烯绝缘电缆").repeated(410));
        QCOMPARE(table.text(r, 2), QStringLiteral("YJV22-3*95+1*50 ").repeated(570).left(9000));
        QCOMPARE(table.text(r, 3), QStringLiteral("长文字之后"));
        QCOMPARE(table.merges().size(), size_t(1));
        QCOMPARE(table.headerText(table.rowOfFileRow(8), 3), QStringLiteral("合并的标题"));
    }
}

// Files damaged on purpose, made from the fixtures by changing bytes in place: each is
// refused with a message saying it is damaged (or why it cannot be read), or read as far
// as it holds together. None may crash or read past the file's end.
enum class Damage {
    Truncated, HeaderOnly, ChainLoop, HugeSize, SectorOutOfRange, TableLargerThanFile, DirectoryLoop,
    RecordPastEnd, SheetPastEnd, ColumnPast256, SharedCountHuge, SharedCountSmall, OldFormat, Password,
    InfiniteDate, NegativeDate, FormulaText, FormulaTextMissing
};
Q_DECLARE_METATYPE(Damage)

void TestWorkbookReader::damagedXls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("refusal"); // empty: read
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("cells");
    const QString header1 = QStringLiteral("A1:T:序号 | B1:T:型号规格 | C1:T:每 公 里 各 原 料 成 本 消 耗(元) | ");
    QTest::newRow("cut in the middle") << "products" << Damage::Truncated << "已损坏" << qint64(0) << "";
    QTest::newRow("the header alone") << "products" << Damage::HeaderOnly << "已损坏" << qint64(0) << "";
    QTest::newRow("a sector chain that loops") << "products" << Damage::ChainLoop << "循环" << qint64(0) << "";
    QTest::newRow("a stream larger than the file") << "products" << Damage::HugeSize << "超出文件" << qint64(0) << "";
    QTest::newRow("a sector number past the file") << "products" << Damage::SectorOutOfRange << "已损坏" << qint64(0) << "";
    QTest::newRow("more table sectors than the file has") << "products" << Damage::TableLargerThanFile << "超出文件"
                                                          << qint64(0) << "";
    QTest::newRow("a directory that loops") << "products" << Damage::DirectoryLoop << "目录有循环" << qint64(0) << "";
    QTest::newRow("a record longer than the stream") << "products" << Damage::RecordPastEnd << "超出了工作簿数据的末尾"
                                                     << qint64(0) << "";
    QTest::newRow("a sheet past the stream") << "products" << Damage::SheetPastEnd << "工作表的位置超出" << qint64(0) << "";
    QTest::newRow("a column past the 256th") << "products" << Damage::ColumnPast256 << "超出了 256 列" << qint64(0) << "";
    QTest::newRow("a shared-string count far too large: the strings there are read")
        << "products" << Damage::SharedCountHuge << "" << qint64(1)
        << header1 + QStringLiteral("K1:T:利润率(%) | L1:T:单价(元)");
    QTest::newRow("a shared-string count too small: cells naming the others are unreadable")
        << "products" << Damage::SharedCountSmall << "" << qint64(1)
        << header1 + QStringLiteral("K1:U:共享文字的编号无效 | L1:U:共享文字的编号无效");
    QTest::newRow("Excel 5.0/95") << "products" << Damage::OldFormat << "Excel 5.0/95" << qint64(0) << "";
    QTest::newRow("a password to open it") << "products" << Damage::Password << "设有打开密码" << qint64(0) << "";
    QTest::newRow("an infinite number as a date") << "date1904" << Damage::InfiniteDate << "" << qint64(1)
                                                  << "A1:T:日期 | B1:U:不是有效的数值 | C1:N:1904-01-01 | D1:N:1.5";
    QTest::newRow("a negative number as a date") << "date1904" << Damage::NegativeDate << "" << qint64(1)
                                                 << "A1:T:日期 | B1:U:超出日期范围的数值 -5 | C1:N:1904-01-01 | D1:N:1.5";
    QTest::newRow("a formula's text in the STRING record after it")
        << "products" << Damage::FormulaText << "" << qint64(4)
        << "A4:N:2 | B4:T:VV-3*25 | J4:T:0.05*9.5(护套料) | K4:N:12.5 | L4:N:2.07";
    QTest::newRow("a formula's text result without its STRING record")
        << "products" << Damage::FormulaTextMissing << "" << qint64(4)
        << "A4:N:2 | B4:U:公式没有保存计算结果 | C4:T:0.0225*60.5(铜) | J4:T:0.05*9.5(护套料) | K4:N:12.5 | L4:N:2.07";
}

void TestWorkbookReader::damagedXls() {
    QFETCH(QString, name);
    QFETCH(Damage, damage);
    QFETCH(QString, refusal);
    QFETCH(qint64, row);
    QFETCH(QString, cells);
    XlsLayout x(fileBytes(fixture(name + QStringLiteral(".xls"))));
    QVERIFY(x.entry > 0 && x.chain.size() > 2);
    auto setStream32 = [&](qsizetype offset, quint32 v) {
        x.setStreamU16(offset, quint16(v & 0xFFFF));
        x.setStreamU16(offset + 2, quint16(v >> 16));
    };
    // The first cell record of a type in the sheet, at a row and column.
    auto cell = [&](quint16 type, quint16 r, quint16 c) {
        for (int n = 0;; ++n) {
            const qsizetype o = x.record(type, n, x.firstSheet());
            if (o < 0 || (x.streamU16(o + 4) == r && x.streamU16(o + 6) == c))
                return o;
        }
    };
    switch (damage) {
    case Damage::Truncated: x.bytes.truncate(x.bytes.size() / 2); break;
    case Damage::HeaderOnly: x.bytes.truncate(512); break;
    case Damage::ChainLoop: put32(x.bytes, x.links[2], x.chain[1]); break;
    case Damage::HugeSize: put32(x.bytes, x.entry + 0x78, 0x7FFFFFF0); break;
    case Damage::SectorOutOfRange: put32(x.bytes, x.entry + 0x74, 0x00FFFFF0); break;
    case Damage::TableLargerThanFile: put32(x.bytes, 0x2C, 0x10000); break;
    case Damage::DirectoryLoop: { // the root's first child (entry 2) is its own left sibling
        const qsizetype root = 512 + qsizetype(x.directorySector) * 512;
        put32(x.bytes, root + 0x4C, 2);
        put32(x.bytes, root + 2 * 128 + 0x44, 2);
        break;
    }
    case Damage::RecordPastEnd: x.setStreamU16(x.record(0x000A, 0, x.firstSheet()) + 2, 0xFFFF); break;
    case Damage::SheetPastEnd: setStream32(x.record(0x0085) + 4, 0x7FFFFFFF); break;
    case Damage::ColumnPast256: x.setStreamU16(x.record(0x00FD, 0, x.firstSheet()) + 6, 0x0100); break;
    case Damage::SharedCountHuge: setStream32(x.record(0x00FC) + 8, 0x7FFFFFFF); break;
    case Damage::SharedCountSmall: setStream32(x.record(0x00FC) + 8, 3); break;
    case Damage::OldFormat: x.setStreamU16(4, 0x0500); break;
    case Damage::Password:
        QVERIFY(x.record(0x0042) > 0);
        x.setStreamU16(x.record(0x0042), 0x002F);
        break;
    case Damage::InfiniteDate:
    case Damage::NegativeDate: {
        // B1's number, kept in four bytes, in an RK record or the first of a MULRK's
        const qsizetype rk = cell(0x027E, 0, 1);
        const qsizetype o = rk > 0 ? rk : cell(0x00BD, 0, 1);
        QVERIFY(o > 0);
        setStream32(o + 10, damage == Damage::InfiniteDate ? 0x7FF00000u : (quint32(-5) << 2) | 0x02);
        break;
    }
    case Damage::FormulaText:
    case Damage::FormulaTextMissing: {
        const qsizetype o = cell(0x0006, 3, 1); // B4: =CONCATENATE("VV-";"1*2.5"), saved as 0
        QVERIFY(o > 0);
        setStream32(o + 10, 0);
        setStream32(o + 14, 0xFFFF0000); // a text result, in the STRING record that follows
        if (damage == Damage::FormulaText) {
            const qsizetype next = o + 4 + x.streamU16(o + 2);
            QCOMPARE(x.streamU16(next), quint16(0x00FD)); // C4's 10 bytes become a STRING
            QCOMPARE(x.streamU16(next + 2), quint16(10));
            x.setStreamU16(next, 0x0207);
            const QByteArray text = QByteArray("\x07\x00\x00VV-3*25", 10);
            for (int i = 0; i < 10; ++i)
                x.bytes[x.at(next + 4 + i)] = text[i];
        }
        break;
    }
    }
    const QString path = dir.filePath(QStringLiteral("damaged.xls"));
    QVERIFY(writeBytes(path, x.bytes));
    WorkbookReader reader(path);
    try {
        reader.open();
        const SourceTable table = reader.readSheet(0);
        QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("read, not refused: ") + cellsOf(table)));
        QCOMPARE(cellsOf(table, row), cells);
    } catch (const ExchangeError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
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
