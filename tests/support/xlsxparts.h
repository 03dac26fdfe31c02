#pragma once

// Makes an .xlsx workbook from the XML of its sheets (and of its shared strings and
// styles when given): a test gives the reader exactly the elements a spreadsheet program
// writes for its case, down to an inline string or a formula without its result. The zip
// is made by Python's zipfile (Debian's /usr/bin/python3): the program's own zip library
// lives in its workbook module, out of the tests' reach.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QString>
#include <utility>

struct XlsxSheet {
    QString name;
    QString sheetData; // the contents of <sheetData>
    QString after;     // what follows </sheetData> (<mergeCells>...)
};

struct XlsxParts {
    QList<XlsxSheet> sheets;
    QString sharedStrings; // the <si> elements; none when empty
    QString numFmts;       // the <numFmt> elements of styles.xml
    QString cellXfs;       // the <xf> elements of cellXfs; one plain one when empty
    bool date1904 = false;

    // Large parts without passing them through the test: "@FILL@" in any part becomes
    // `fillUnit` repeated `fillTimes` times (a cell of 100 MB packs to 100 KB).
    QString fillUnit;
    qint64 fillTimes = 0;
    // A part whose compressed bytes are overwritten (0xFF: no deflate block begins so),
    // as a damaged copy of the file has them; e.g. "xl/worksheets/sheet1.xml".
    QString damagedPart;

    using Files = QList<std::pair<QString, QString>>;

    // A zip of the files (name, text as UTF-8), deflated.
    static bool writeZip(const QString& path, const Files& files, const QString& fillUnit = {},
                         qint64 fillTimes = 0, const QString& damagedPart = {}) {
        QJsonArray list;
        for (const auto& [name, text] : files)
            list.append(QJsonArray{name, text});
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, json, zipfile, struct\n"
                                "fill = sys.argv[2].encode('utf-8') * int(sys.argv[3])\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    for name, text in json.load(sys.stdin):\n"
                                "        z.writestr(name, text.encode('utf-8').replace(b'@FILL@', fill))\n"
                                "if sys.argv[4]:\n"
                                "    info = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[4])\n"
                                "    with open(sys.argv[1], 'r+b') as f:\n"
                                "        f.seek(info.header_offset + 26)\n"
                                "        n, m = struct.unpack('<HH', f.read(4))\n"
                                "        f.seek(info.header_offset + 30 + n + m)\n"
                                "        f.write(b'\\xff' * info.compress_size)\n"),
                 path, fillUnit, QString::number(fillTimes), damagedPart});
        p.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
        p.closeWriteChannel();
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool write(const QString& path) const {
        Files files;
        const QString ns = QStringLiteral("http://schemas.openxmlformats.org/");
        QString types = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"%1package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>").arg(ns);
        QString rels = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"%1package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"%1officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>").arg(ns);
        QString workbook = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1spreadsheetml/2006/main\" "
            "xmlns:r=\"%1officeDocument/2006/relationships\"><workbookPr%2/><sheets>")
                               .arg(ns, date1904 ? QStringLiteral(" date1904=\"1\"") : QString());
        QString workbookRels = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"%1package/2006/relationships\">").arg(ns);
        for (int i = 0; i < sheets.size(); ++i) {
            workbook += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                            .arg(sheets[i].name.toHtmlEscaped())
                            .arg(i + 1);
            workbookRels += QStringLiteral("<Relationship Id=\"rId%2\" Type=\"%1officeDocument/2006/relationships/worksheet\" "
                                           "Target=\"worksheets/sheet%2.xml\"/>").arg(ns).arg(i + 1);
        }
        workbook += QStringLiteral("</sheets></workbook>");
        const int extra = int(sheets.size()) + 1;
        workbookRels += QStringLiteral("<Relationship Id=\"rId%2\" Type=\"%1officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>")
                            .arg(ns).arg(extra);
        if (!sharedStrings.isEmpty())
            workbookRels += QStringLiteral("<Relationship Id=\"rId%2\" Type=\"%1officeDocument/2006/relationships/sharedStrings\" "
                                           "Target=\"sharedStrings.xml\"/>").arg(ns).arg(extra + 1);
        workbookRels += QStringLiteral("</Relationships>");
        const QString styles = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"%1spreadsheetml/2006/main\">"
            "<numFmts>%2</numFmts><cellXfs>%3</cellXfs></styleSheet>")
                                   .arg(ns, numFmts, cellXfs.isEmpty() ? QStringLiteral("<xf numFmtId=\"0\"/>") : cellXfs);
        files << std::pair{QStringLiteral("[Content_Types].xml"), types}
              << std::pair{QStringLiteral("_rels/.rels"), rels}
              << std::pair{QStringLiteral("xl/workbook.xml"), workbook}
              << std::pair{QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels}
              << std::pair{QStringLiteral("xl/styles.xml"), styles};
        if (!sharedStrings.isEmpty())
            files << std::pair{QStringLiteral("xl/sharedStrings.xml"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"%1spreadsheetml/2006/main\">%2</sst>")
                                   .arg(ns, sharedStrings)};
        for (int i = 0; i < sheets.size(); ++i)
            files << std::pair{QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"%1spreadsheetml/2006/main\">"
                                              "<sheetData>%2</sheetData>%3</worksheet>")
                                   .arg(ns, sheets[i].sheetData, sheets[i].after)};
        return writeZip(path, files, fillUnit, fillTimes, damagedPart);
    }
};
