// The reader of Excel workbooks (.xlsx): the zip opened with QuaZip, every part read with
// QXmlStreamReader as it is unpacked. Built as a module of its own (see workbookreader_p.h).

#include "core/exchange/exchangeerror.h"
#include "../numberformat_p.h"
#include "../workbookreader_p.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>
#include <cmath>
#include <quazip.h>
#include <quazipfile.h>
#include <vector>

using namespace WorkbookBackends;
using namespace NumberFormat;

namespace {

QString damaged(const QString& path) {
    return QStringLiteral("工作簿“%1”不完整或已损坏（也许没有复制完），无法读取。请在表格程序中打开并另存，"
                          "再导入。")
        .arg(shown(path));
}

// The column of a cell reference ("AB12" is 27), or -1.
int columnOf(QStringView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c >= u'A' && c <= u'Z')
            column = column * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            column = column * 26 + (c - u'a' + 1);
        else
            break;
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

qint64 rowOf(QStringView ref) {
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const qint64 row = ref.mid(i).toLongLong(&ok);
    return ok ? row : -1;
}

// The texts of the <t> elements inside the current element (a shared string's <si>, an
// inline string's <is>), rich-text runs joined, phonetic runs (<rPh>) left out. The
// reader stands on the element's start and ends on its end.
QString readRichText(QXmlStreamReader& xml) {
    QString text;
    int phonetic = 0;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                ++phonetic;
                ++depth;
            } else if (xml.name() == u"t") {
                const QString t = xml.readElementText();
                if (phonetic == 0)
                    text += t;
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            --depth;
        }
    }
    return text;
}

// The shared strings, packed as UTF-8.
struct SharedStrings {
    QByteArray bytes;
    std::vector<quint32> ends;
    qsizetype size() const { return qsizetype(ends.size()); }
    QByteArrayView at(qsizetype i) const {
        const quint32 begin = i == 0 ? 0 : ends[size_t(i) - 1];
        return QByteArrayView(bytes.constData() + begin, qsizetype(ends[size_t(i)] - begin));
    }
};

// A part of the zip, opened for reading.
class Part {
public:
    Part(QuaZip& zip, const QString& name) : m_file(&zip) {
        m_found = zip.setCurrentFile(name);
        if (!m_found)
            return;
        QuaZipFileInfo64 info;
        if (zip.getCurrentFileInfo(&info))
            m_size = qint64(info.uncompressedSize);
        m_open = m_file.open(QIODevice::ReadOnly);
    }
    bool found() const { return m_found; }
    bool isOpen() const { return m_open; }
    QIODevice* device() { return &m_file; }
    qint64 size() const { return m_size; }
    // False when the part's bytes did not check out (a damaged zip).
    bool close() {
        if (!m_open)
            return true;
        m_file.close();
        m_open = false;
        return m_file.getZipError() == UNZ_OK;
    }

private:
    QuaZipFile m_file;
    bool m_found = false;
    bool m_open = false;
    qint64 m_size = 0;
};

class XlsxBackend : public WorkbookReader::Backend {
public:
    explicit XlsxBackend(QString path) : m_path(std::move(path)), m_zip(m_path) {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw ExchangeError(damaged(m_path));
        readPackage();
    }

    QStringList sheetNames() const override { return m_sheetNames; }

    SourceTable readSheet(int index, TextEncoding, const ReadControl& control) const override {
        loadShared();
        SourceTable table(m_sheetNames[index]);
        Part part(m_zip, m_sheetParts[index]);
        if (!part.found() || !part.isOpen())
            throw ExchangeError(
                QStringLiteral("工作簿“%1”中找不到工作表“%2”的数据，文件可能已损坏。")
                    .arg(shown(m_path), m_sheetNames[index]));
        QXmlStreamReader xml(part.device());
        qint64 row = 0;
        qint64 rows = 0;
        int column = -1;
        bool inRow = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == u"c") {
                    if (!inRow) { // a cell outside a row: the reader makes one
                        table.beginRow(++row);
                        inRow = true;
                    }
                    column = readCell(xml, table, column);
                } else if (name == u"row") {
                    const QStringView r = xml.attributes().value(QLatin1StringView("r"));
                    bool ok = false;
                    const qint64 n = r.toLongLong(&ok);
                    row = ok && n > row ? n : row + 1;
                    table.beginRow(row);
                    inRow = true;
                    column = -1;
                    if ((++rows & 0x3FF) == 0) {
                        checkCancel(control);
                        if (control.progress)
                            control.progress(part.device()->pos(), part.size());
                    }
                } else if (name == u"mergeCell") {
                    addMerge(table, xml.attributes().value(QLatin1StringView("ref")));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
                table.endRow();
                inRow = false;
            }
        }
        if (inRow)
            table.endRow();
        if (xml.hasError() || !part.close())
            throw ExchangeError(
                QStringLiteral("工作簿“%1”的工作表“%2”数据不完整或已损坏，无法读取。")
                    .arg(shown(m_path), m_sheetNames[index]));
        if (control.progress)
            control.progress(part.size(), part.size());
        return table;
    }

private:
    // The workbook's sheets, the number formats of its cell styles, its date system.
    void readPackage() {
        QString workbook = QStringLiteral("xl/workbook.xml");
        for (const auto& [type, target] : relationships(QStringLiteral("_rels/.rels"), QString()))
            if (type.endsWith(QLatin1String("/officeDocument")))
                workbook = target;
        if (!hasPart(workbook)) {
            if (hasPart(QStringLiteral("content.xml")) && hasPart(QStringLiteral("mimetype")))
                throw ExchangeError(
                    QStringLiteral("文件“%1”是 OpenDocument 表格（.ods），不能直接导入。请在表格程序中"
                                   "另存为 Excel 工作簿（.xlsx），再导入。")
                        .arg(shown(m_path)));
            throw ExchangeError(
                QStringLiteral("文件“%1”是一个压缩包，但不是 Excel 工作簿，无法导入。").arg(shown(m_path)));
        }
        const QString folder = workbook.contains(QLatin1Char('/'))
                                   ? workbook.left(workbook.lastIndexOf(QLatin1Char('/')) + 1)
                                   : QString();
        const QString rels = folder + QStringLiteral("_rels/") +
                             workbook.mid(folder.size()) + QStringLiteral(".rels");
        QHash<QString, QString> sheetTargets;
        m_stylesPart = folder + QStringLiteral("styles.xml");
        m_sharedPart = folder + QStringLiteral("sharedStrings.xml");
        for (const auto& [type, target] : relationships(rels, folder, &sheetTargets)) {
            if (type.endsWith(QLatin1String("/styles")))
                m_stylesPart = target;
            else if (type.endsWith(QLatin1String("/sharedStrings")))
                m_sharedPart = target;
        }
        Part part(m_zip, workbook);
        if (!part.isOpen())
            throw ExchangeError(damaged(m_path));
        QXmlStreamReader xml(part.device());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const QStringView v = xml.attributes().value(QLatin1StringView("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                const auto attributes = xml.attributes();
                QString id;
                for (const auto& a : attributes)
                    if (a.name() == u"id")
                        id = a.value().toString();
                const QString target = sheetTargets.value(id);
                if (target.isEmpty())
                    continue; // a chart sheet or a dialog sheet: no cells
                m_sheetNames << attributes.value(QLatin1StringView("name")).toString();
                m_sheetParts << target;
            }
        }
        if (xml.hasError() || !part.close())
            throw ExchangeError(damaged(m_path));
        if (m_sheetNames.isEmpty())
            throw ExchangeError(QStringLiteral("工作簿“%1”中没有工作表。").arg(shown(m_path)));
        readStyles();
    }

    bool hasPart(const QString& name) const { return m_zip.setCurrentFile(name); }

    // The (type, target) of each relationship in a .rels part, targets resolved from
    // `folder`; worksheets' targets also go into `worksheets` by their id.
    QList<std::pair<QString, QString>> relationships(const QString& name, const QString& folder,
                                                     QHash<QString, QString>* worksheets = nullptr) const {
        QList<std::pair<QString, QString>> out;
        Part part(m_zip, name);
        if (!part.isOpen())
            return out;
        QXmlStreamReader xml(part.device());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const auto a = xml.attributes();
            if (a.value(QLatin1StringView("TargetMode")) == u"External")
                continue;
            QString target = a.value(QLatin1StringView("Target")).toString();
            target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
            target = QDir::cleanPath(target);
            const QString type = a.value(QLatin1StringView("Type")).toString();
            out.append({type, target});
            if (worksheets && type.endsWith(QLatin1String("/worksheet")))
                worksheets->insert(a.value(QLatin1StringView("Id")).toString(), target);
        }
        if (xml.hasError() || !part.close())
            throw ExchangeError(damaged(m_path));
        return out;
    }

    void readStyles() {
        Part part(m_zip, m_stylesPart);
        if (!part.found())
            return;
        if (!part.isOpen())
            throw ExchangeError(damaged(m_path));
        QHash<int, Shown> custom;
        bool inCellXfs = false;
        QXmlStreamReader xml(part.device());
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == u"numFmt") {
                    const auto a = xml.attributes();
                    custom.insert(a.value(QLatin1StringView("numFmtId")).toInt(),
                                  shownBy(a.value(QLatin1StringView("formatCode")).toString()));
                } else if (name == u"cellXfs") {
                    inCellXfs = true;
                } else if (name == u"xf" && inCellXfs) {
                    const int id = xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
                    m_styles.push_back(custom.contains(id) ? custom.value(id) : builtInShown(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (xml.hasError() || !part.close())
            throw ExchangeError(damaged(m_path));
    }

    void loadShared() const {
        if (m_sharedLoaded)
            return;
        Part part(m_zip, m_sharedPart);
        if (part.found()) {
            if (!part.isOpen())
                throw ExchangeError(damaged(m_path));
            QXmlStreamReader xml(part.device());
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                    m_shared.bytes.append(readRichText(xml).toUtf8());
                    m_shared.ends.push_back(quint32(m_shared.bytes.size()));
                }
            }
            if (xml.hasError() || !part.close())
                throw ExchangeError(damaged(m_path));
        }
        m_sharedLoaded = true;
    }

    void addMerge(SourceTable& table, QStringView ref) const {
        const qsizetype colon = ref.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        SourceTable::Range range;
        range.firstColumn = columnOf(ref.left(colon));
        range.firstRow = rowOf(ref.left(colon));
        range.lastColumn = columnOf(ref.mid(colon + 1));
        range.lastRow = rowOf(ref.mid(colon + 1));
        if (range.firstColumn >= 0 && range.lastColumn >= range.firstColumn && range.firstRow > 0 &&
            range.lastRow >= range.firstRow)
            table.addMerge(range);
    }

    // Reads the <c> element the reader stands on into the row; answers its column.
    int readCell(QXmlStreamReader& xml, SourceTable& table, int previous) const {
        const auto attributes = xml.attributes();
        int column = columnOf(attributes.value(QLatin1StringView("r")));
        if (column < 0)
            column = previous + 1;
        const QStringView type = attributes.value(QLatin1StringView("t"));
        const QStringView style = attributes.value(QLatin1StringView("s"));
        const bool isShared = type == u"s";
        const bool isInline = type == u"inlineStr";
        const bool isError = type == u"e";
        const bool isBool = type == u"b";
        const bool isText = type == u"str" || type == u"d";
        const int styleIndex = style.isEmpty() ? 0 : style.toInt();
        QString value;
        bool hasValue = false;
        bool hasFormula = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (name == u"f") {
                    hasFormula = true;
                    xml.skipCurrentElement();
                } else if (name == u"is") {
                    value = readRichText(xml);
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c") {
                break;
            }
        }
        using Kind = SourceTable::CellKind;
        // A formula whose result was not saved (what a program writing workbooks without
        // computing them leaves: no <v>, or an empty one).
        if (!hasValue || (hasFormula && !isText && value.isEmpty())) {
            if (hasFormula)
                table.addCell(column, Kind::Unreadable,
                              QStringLiteral("公式没有保存计算结果"));
            return column; // a blank cell that only carries a format
        }
        if (isShared) {
            bool ok = false;
            const qsizetype i = value.toLongLong(&ok);
            if (!ok || i < 0 || i >= m_shared.size())
                table.addCell(column, Kind::Unreadable, QStringLiteral("共享文字的编号无效"));
            else
                table.addCell(column, Kind::Text, m_shared.at(i));
        } else if (isInline || isText) {
            if (type == u"d")
                value.replace(QLatin1Char('T'), QLatin1Char(' '));
            table.addCell(column, Kind::Text, value);
        } else if (isError) {
            table.addCell(column, Kind::Unreadable, value);
        } else if (isBool) {
            table.addCell(column, Kind::Text,
                          value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        } else {
            bool ok = false;
            const double number = value.trimmed().toDouble(&ok); // QString reads "." whatever the locale
            if (!ok) {
                table.addCell(column, Kind::Text, value);
                return column;
            }
            const Shown shown = styleIndex >= 0 && size_t(styleIndex) < m_styles.size()
                                    ? m_styles[size_t(styleIndex)]
                                    : Shown::Number;
            if (const std::optional<QString> text = shownText(number, shown, m_date1904))
                table.addCell(column, Kind::Number, *text);
            else
                table.addCell(column, Kind::Unreadable, unshownText(number, shown));
        }
        return column;
    }

    QString m_path;
    mutable QuaZip m_zip;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_stylesPart;
    QString m_sharedPart;
    std::vector<Shown> m_styles;
    bool m_date1904 = false;
    mutable SharedStrings m_shared;
    mutable bool m_sharedLoaded = false;
};

} // namespace

extern "C" Q_DECL_EXPORT WorkbookReader::Backend* kestrovaOpenXlsx(const QString& path) {
    return new XlsxBackend(path);
}

// The number of the last row of the workbook's first sheet as written (its last
// <row r="..."> before </sheetData>), read from the end of the unpacked part; -1 when the
// part does not end so (written short) or cannot be read.
extern "C" Q_DECL_EXPORT qint64 kestrovaLastRow(const QString& path) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return -1;
    Part part(zip, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (!part.isOpen())
        return -1;
    QByteArray tail;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = part.device()->read(block.data(), block.size());
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        tail.append(block.constData(), n);
        if (tail.size() > (256 << 10))
            tail.remove(0, tail.size() - (128 << 10));
    }
    if (!part.close())
        return -1;
    const qsizetype end = tail.lastIndexOf("</sheetData>");
    if (end < 0)
        return -1;
    const qsizetype row = tail.lastIndexOf("<row r=\"", end);
    if (row < 0)
        return 0;
    const qsizetype first = row + 8;
    const qsizetype quote = tail.indexOf('"', first);
    bool ok = false;
    const qint64 number = tail.mid(first, quote - first).toLongLong(&ok);
    return ok ? number : -1;
}
