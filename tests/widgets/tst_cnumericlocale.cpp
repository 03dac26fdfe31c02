// Numbers written into files do not follow the desktop's number format: the "C" number
// format guard, and a workbook exported under a decimal-comma locale read back.
#include "widgets/cnumericlocale.h"
#include "widgets/grid/sheetexcelexport.h"
#include "widgets/grid/sheetgrid.h"
#include "pythonjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>

namespace {
QByteArray printed(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

// Opens the workbook with openpyxl and reads the first sheet's sizes and texts, and
// looks into its XML for a number written with a comma.
QJsonObject readBack(const QString& path) {
    const QString script = QStringLiteral(R"(
import json, re, sys, zipfile, openpyxl
xml = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({
    "commaNumbers": re.findall(r'(?:ht|width|customHeight|defaultRowHeight)="[^"]*,[^"]*"', xml),
    "height2": ws.row_dimensions[2].height,
    "widthB": ws.column_dimensions["B"].width,
    "B2": ws["B2"].value}, ensure_ascii=False))
)");
    return RunPythonJson(script, path);
}
} // namespace

class TestCNumericLocale : public QObject {
    Q_OBJECT
    QByteArray m_before;

private slots:
    void init();
    void cleanup();
    void guardSwitchesTheNumberFormatForItsScope();
    void workbookSizesAreWrittenWithAPoint();
};

void TestCNumericLocale::init() {
    m_before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the locale de_DE.UTF-8 is not installed; make it with "
              "\"localedef -i de_DE -f UTF-8 de_DE.UTF-8\" (scripts/setup.sh does)");
}

void TestCNumericLocale::cleanup() {
    std::setlocale(LC_ALL, m_before.constData());
}

void TestCNumericLocale::guardSwitchesTheNumberFormatForItsScope() {
    QCOMPARE(printed(16.5), QByteArray("16,5"));
    {
        const CNumericLocale guard;
        QVERIFY(guard.isActive());
        QCOMPARE(printed(16.5), QByteArray("16.5"));
        {
            const CNumericLocale nested;
            QCOMPARE(printed(0.25), QByteArray("0.25"));
        }
        QCOMPARE(printed(16.5), QByteArray("16.5"));
        // Only the number format changes: the rest of the desktop's locale stays.
        QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), QByteArray("de_DE.UTF-8"));
    }
    QCOMPARE(printed(16.5), QByteArray("16,5"));
}

void TestCNumericLocale::workbookSizesAreWrittenWithAPoint() {
    QTemporaryDir dir;
    SheetGrid grid;
    grid.setCols(3);
    grid.setFixedRows(1);
    grid.setRows(1);
    grid.setCellText(0, 1, QStringLiteral("型号规格"));
    grid.setColumnWidth(1, 123);
    grid.appendRow({QStringLiteral("YJV-3×4")});
    grid.setRowHeight(1, 22); // 16.5 points
    const QString path = dir.filePath(QStringLiteral("产品.xlsx"));
    QString error;
    QVERIFY2(SheetExcelExport::write(grid, path, true, true, &error), qPrintable(error));
    QCOMPARE(printed(16.5), QByteArray("16,5")); // the export left the locale as it was

    const QJsonObject book = readBack(path);
    QVERIFY2(!book.isEmpty(), "openpyxl could not open the workbook");
    QVERIFY2(book.value("commaNumbers").toArray().isEmpty(),
             qPrintable(QJsonDocument(book).toJson()));
    QCOMPARE(book.value("height2").toDouble(), 16.5);
    QVERIFY(book.value("widthB").toDouble() > 10);
    QCOMPARE(book.value("B2").toString(), QStringLiteral("YJV-3×4"));
}

QTEST_MAIN(TestCNumericLocale)
#include "tst_cnumericlocale.moc"
