// The reader of Excel workbooks (.xlsx): the zip opened with QuaZip, every part read with
// QXmlStreamReader as it is unpacked. Built as a module of its own (see workbookreader_p.h).

#include "core/exchange/exchangeerror.h"
#include "../numberformat_p.h"
#include "../workbookreader_p.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>
#include <charconv>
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

// How far a part of the zip may unpack. A workbook's XML packs to a tenth or a twentieth
// of its size, a sheet of many blank formatted cells to perhaps a fiftieth; a part that
// unpacks to more than MaxRatio times what it takes in the file (once past RatioGrace),
// or to more than MaxPartBytes at all, is no workbook a spreadsheet program saved.
constexpr qint64 MaxRatio = 100;
constexpr qint64 RatioGrace = qint64(4) << 20;
constexpr qint64 MaxPartBytes = qint64(1) << 30;
// A run of text between two tags that holds a cell's longest text written with the
// longest character references ("&#x10FFFF;"), and a tag with all its attributes.
constexpr qint64 MaxTextRun = SourceTable::MaxCellLength * 12;
constexpr qint64 MaxTagBytes = qint64(1) << 20;
// The shared strings are kept for the whole sheet: they may hold this much.
constexpr qint64 MaxSharedBytes = qint64(32) << 20;
// Excel keeps at most 64,000 cell formats.
constexpr qsizetype MaxStyles = 65536;

QString megabytes(qint64 bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

QString tooLarge(const QString& path, const QString& part, qint64 unpacked, qint64 packed) {
    return QStringLiteral("工作簿“%1”中的“%2”解压后超过 %3 MB（在文件中只占 %4 KB），与文件的大小不成比例，"
                          "不是表格程序保存的工作簿（也许是有意构造的文件），无法读取。")
        .arg(shown(path), part, megabytes(unpacked))
        .arg((packed + 1023) / 1024);
}

// A part as it is unpacked, between the zip and the XML reader, keeping the reading
// within bounds whatever the part holds:
//  - it fails (as a damaged part does) once the part unpacks to more than its limit;
//  - a run of text longer than MaxTextRun is passed on only up to there (cut between two
//    characters) and counted in cuts(): the XML reader never gathers more than that of
//    one text, and the reader of a cell sees from the count that its text was too long;
//  - a tag longer than MaxTagBytes fails the part;
//  - a failed read of the zip (damaged compressed data) fails it for good, so that the
//    XML reader sees the end of its input instead of waiting for more.
class BoundedPart : public QIODevice {
public:
    enum class Failure { None, Damaged, TooLarge };

    BoundedPart(QIODevice* source, qint64 limit) : m_source(source), m_limit(limit) {}

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_failure != Failure::None || m_end; }
    Failure failure() const { return m_failure; }
    qint64 unpacked() const { return m_unpacked; }
    quint64 cuts() const { return m_cuts; }

protected:
    // A read that keeps nothing (all of it cut) reads on: an empty read would tell the
    // XML reader that no more is there yet.
    qint64 readData(char* data, qint64 max) override {
        for (;;) {
            const qint64 n = readSome(data, max);
            if (n != 0 || m_end || max <= 0)
                return n;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 readSome(char* data, qint64 max) {
        if (m_failure != Failure::None)
            return -1;
        if (m_end)
            return 0;
        const qint64 n = m_source->read(data, max);
        if (n < 0) {
            m_failure = Failure::Damaged;
            return -1;
        }
        if (n == 0) {
            m_end = true;
            return 0;
        }
        m_unpacked += n;
        if (m_unpacked > m_limit) {
            m_failure = Failure::TooLarge;
            return -1;
        }
        qint64 kept = 0;
        for (qint64 i = 0; i < n; ++i) {
            const uchar c = uchar(data[i]);
            if (m_inTag) {
                if (c == '>')
                    m_inTag = false;
                else if (++m_tagBytes > MaxTagBytes) {
                    m_failure = Failure::Damaged;
                    return -1;
                }
            } else if (c == '<') {
                m_inTag = true;
                m_tagBytes = 0;
                m_runBytes = 0;
                m_cutting = false;
                m_inReference = false;
            } else if (m_cutting) {
                continue;
            } else {
                if (c == '&')
                    m_inReference = true, m_referenceBytes = 0;
                else if (m_inReference && (c == ';' || ++m_referenceBytes > 32))
                    m_inReference = false;
                // Cut before a character begins, never inside a reference.
                if (++m_runBytes > MaxTextRun && !m_inReference && (c & 0xC0) != 0x80) {
                    m_cutting = true;
                    ++m_cuts;
                    continue;
                }
            }
            data[kept++] = char(c);
        }
        return kept;
    }

    QIODevice* m_source;
    qint64 m_limit;
    qint64 m_unpacked = 0;
    Failure m_failure = Failure::None;
    bool m_end = false;
    bool m_inTag = false;
    qint64 m_tagBytes = 0;
    qint64 m_runBytes = 0;
    bool m_cutting = false;
    bool m_inReference = false;
    int m_referenceBytes = 0;
    quint64 m_cuts = 0;
};

// While the XML reader has more to give: neither at the end nor failed. (A reader of a
// device that failed reports a premature end, which is no end of input to atEnd() while
// the device is not at its end: looping on atEnd() alone would never stop.)
bool more(const QXmlStreamReader& xml) {
    return !xml.atEnd() && !xml.hasError();
}

// The text of the element the reader stands on, up to `room` characters; false (the text
// cut there) when it is longer. The reader ends on the element's end.
bool readLimitedText(QXmlStreamReader& xml, qsizetype room, QString& text) {
    const auto* part = static_cast<const BoundedPart*>(xml.device());
    const quint64 cuts = part ? part->cuts() : 0;
    text.clear();
    bool fits = true;
    int depth = 1;
    while (depth > 0 && more(xml)) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth == 1 && fits) {
            const QStringView t = xml.text();
            if (t.size() > room - text.size()) {
                fits = false;
                text.clear();
            } else {
                text += t;
            }
        }
    }
    if (part && part->cuts() != cuts)
        fits = false;
    return fits;
}

// The texts of the <t> elements inside the current element (a shared string's <si>, an
// inline string's <is>), rich-text runs joined, phonetic runs (<rPh>) left out. The
// reader stands on the element's start and ends on its end. False when the text is
// longer than a cell holds (the text is then left empty).
bool readRichText(QXmlStreamReader& xml, QString& text) {
    text.clear();
    bool fits = true;
    int phonetic = 0;
    int depth = 1;
    QString run;
    while (depth > 0 && more(xml)) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                ++phonetic;
                ++depth;
            } else if (xml.name() == u"t") {
                run.clear();
                const bool runFits = readLimitedText(xml, SourceTable::MaxCellLength - text.size(), run);
                if (phonetic == 0 && fits) {
                    if (runFits)
                        text += run;
                    else
                        fits = false;
                }
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            --depth;
        }
    }
    if (!fits)
        text.clear();
    return fits;
}

// The shared strings, packed as UTF-8, each once however many cells name it; those
// longer than a cell holds are kept as their mark alone.
struct SharedStrings {
    QByteArray bytes;
    std::vector<quint32> ends;
    std::vector<bool> tooLong;
    qsizetype size() const { return qsizetype(ends.size()); }
    qint64 heldBytes() const { return bytes.size() + qint64(ends.size()) * 4 + qint64(tooLong.size() / 8); }
    QByteArrayView at(qsizetype i) const {
        const quint32 begin = i == 0 ? 0 : ends[size_t(i) - 1];
        return QByteArrayView(bytes.constData() + begin, qsizetype(ends[size_t(i)] - begin));
    }
};

// A part of the zip, opened for reading within its bounds (BoundedPart).
class Part {
public:
    Part(QuaZip& zip, const QString& name, qint64 fileSize) : m_file(&zip), m_name(name) {
        m_found = zip.setCurrentFile(name);
        if (!m_found)
            return;
        QuaZipFileInfo64 info;
        if (zip.getCurrentFileInfo(&info)) {
            m_size = qint64(info.uncompressedSize);
            m_packed = std::min(qint64(info.compressedSize), fileSize);
        }
        m_limit = std::min(MaxPartBytes, std::max(RatioGrace, m_packed * MaxRatio));
        m_device = std::make_unique<BoundedPart>(&m_file, m_limit);
        if (m_size > m_limit || m_size < 0)
            return; // refused by refusal() before anything is unpacked
        m_open = m_file.open(QIODevice::ReadOnly) &&
                 m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool found() const { return m_found; }
    bool isOpen() const { return m_open; }
    QIODevice* device() { return m_device.get(); }
    // The size the zip declares.
    qint64 size() const { return m_size; }
    qint64 unpacked() const { return m_device ? m_device->unpacked() : 0; }
    // Why the part cannot be read: it unpacks out of proportion (declared so, or found so
    // while reading); empty when it did not.
    QString refusal(const QString& path) const {
        if (m_found && (m_size > m_limit || m_size < 0))
            return tooLarge(path, m_name, std::max(m_size, m_limit), m_packed);
        if (m_device && m_device->failure() == BoundedPart::Failure::TooLarge)
            return tooLarge(path, m_name, m_device->unpacked(), m_packed);
        return {};
    }
    // False when the part's bytes did not check out (a damaged zip).
    bool close() {
        if (!m_open)
            return true;
        m_device->close();
        m_file.close();
        m_open = false;
        return m_device->failure() == BoundedPart::Failure::None && m_file.getZipError() == UNZ_OK;
    }

private:
    QuaZipFile m_file;
    QString m_name;
    std::unique_ptr<BoundedPart> m_device;
    bool m_found = false;
    bool m_open = false;
    qint64 m_size = 0;
    qint64 m_packed = 0;
    qint64 m_limit = 0;
};

class XlsxBackend : public WorkbookReader::Backend {
public:
    explicit XlsxBackend(QString path)
        : m_path(std::move(path)), m_fileSize(QFileInfo(m_path).size()), m_zip(m_path) {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw ExchangeError(damaged(m_path));
        readPackage();
    }

    QStringList sheetNames() const override { return m_sheetNames; }

    SourceTable readSheet(int index, TextEncoding, const ReadControl& control) const override {
        loadShared();
        const QString& sheet = m_sheetNames[index];
        SourceTable table(sheet);
        Part part(m_zip, m_sheetParts[index], m_fileSize);
        refuseIfOutOfProportion(part);
        if (!part.found() || !part.isOpen())
            throw ExchangeError(
                QStringLiteral("工作簿“%1”中找不到工作表“%2”的数据，文件可能已损坏。")
                    .arg(shown(m_path), sheet));
        QXmlStreamReader xml(part.device());
        qint64 row = 0;
        qint64 rows = 0;
        int column = -1;
        bool inRow = false;
        auto beginRow = [&](qint64 number) {
            if (number < 1 || number > SourceTable::MaxRows)
                throw ExchangeError(
                    QStringLiteral("工作簿“%1”的工作表“%2”中有第 %3 行，超出了表格最多的 %4 行，"
                                   "文件已损坏或不是表格程序保存的，无法读取。")
                        .arg(shown(m_path), sheet)
                        .arg(number)
                        .arg(SourceTable::MaxRows));
            row = number;
            table.beginRow(row);
            inRow = true;
            column = -1;
        };
        auto endRow = [&] {
            table.endRow();
            inRow = false;
            if (table.full())
                throw ExchangeError(SourceTable::tooLargeText(shown(m_path)));
        };
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == u"c") {
                    if (!inRow) // a cell outside a row: the reader makes one
                        beginRow(row + 1);
                    column = readCell(xml, table, column, sheet);
                } else if (name == u"row") {
                    if (inRow)
                        endRow();
                    const QStringView r = xml.attributes().value(QLatin1StringView("r"));
                    if (r.isEmpty()) {
                        beginRow(row + 1);
                    } else {
                        bool ok = false;
                        const qint64 n = r.toLongLong(&ok);
                        if (!ok)
                            throw ExchangeError(
                                QStringLiteral("工作簿“%1”的工作表“%2”中的行号“%3”不是表格的行号，"
                                               "文件已损坏或不是表格程序保存的，无法读取。")
                                    .arg(shown(m_path), sheet, r.left(40).toString()));
                        beginRow(n < 1 ? n : n > row ? n : row + 1);
                    }
                    if ((++rows & 0x3FF) == 0) {
                        checkCancel(control);
                        if (control.progress)
                            control.progress(std::min(part.unpacked(), part.size()), part.size());
                    }
                } else if (name == u"mergeCell") {
                    addMerge(table, xml.attributes().value(QLatin1StringView("ref")), sheet);
                    if (table.full())
                        throw ExchangeError(SourceTable::tooLargeText(shown(m_path)));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
                endRow();
            }
        }
        if (inRow)
            endRow();
        const bool closed = part.close();
        refuseIfOutOfProportion(part);
        if (xml.hasError() || !closed)
            throw ExchangeError(
                QStringLiteral("工作簿“%1”的工作表“%2”数据不完整或已损坏，无法读取。")
                    .arg(shown(m_path), sheet));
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
        Part part(m_zip, workbook, m_fileSize);
        refuseIfOutOfProportion(part);
        if (!part.isOpen())
            throw ExchangeError(damaged(m_path));
        QXmlStreamReader xml(part.device());
        while (more(xml)) {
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
        finish(part, xml);
        if (m_sheetNames.isEmpty())
            throw ExchangeError(QStringLiteral("工作簿“%1”中没有工作表。").arg(shown(m_path)));
        readStyles();
    }

    bool hasPart(const QString& name) const { return m_zip.setCurrentFile(name); }

    void refuseIfOutOfProportion(const Part& part) const {
        if (const QString refusal = part.refusal(m_path); !refusal.isEmpty())
            throw ExchangeError(refusal);
    }

    // After the part's XML was read: refused when it unpacked out of proportion, was
    // damaged or was no well-formed XML.
    void finish(Part& part, const QXmlStreamReader& xml) const {
        const bool closed = part.close();
        refuseIfOutOfProportion(part);
        if (xml.hasError() || !closed)
            throw ExchangeError(damaged(m_path));
    }

    // The (type, target) of each relationship in a .rels part, targets resolved from
    // `folder`; worksheets' targets also go into `worksheets` by their id.
    QList<std::pair<QString, QString>> relationships(const QString& name, const QString& folder,
                                                     QHash<QString, QString>* worksheets = nullptr) const {
        QList<std::pair<QString, QString>> out;
        Part part(m_zip, name, m_fileSize);
        refuseIfOutOfProportion(part);
        if (!part.isOpen())
            return out;
        QXmlStreamReader xml(part.device());
        while (more(xml)) {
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
        finish(part, xml);
        return out;
    }

    void readStyles() {
        Part part(m_zip, m_stylesPart, m_fileSize);
        if (!part.found())
            return;
        refuseIfOutOfProportion(part);
        if (!part.isOpen())
            throw ExchangeError(damaged(m_path));
        QHash<int, Shown> custom;
        bool inCellXfs = false;
        QXmlStreamReader xml(part.device());
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (custom.size() > MaxStyles || qsizetype(m_styles.size()) > MaxStyles)
                    throw ExchangeError(damaged(m_path));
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
        finish(part, xml);
    }

    void loadShared() const {
        if (m_sharedLoaded)
            return;
        Part part(m_zip, m_sharedPart, m_fileSize);
        if (part.found()) {
            refuseIfOutOfProportion(part);
            if (!part.isOpen())
                throw ExchangeError(damaged(m_path));
            QXmlStreamReader xml(part.device());
            QString text;
            while (more(xml)) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                    const bool fits = readRichText(xml, text);
                    if (fits)
                        m_shared.bytes.append(text.toUtf8());
                    m_shared.ends.push_back(quint32(m_shared.bytes.size()));
                    m_shared.tooLong.push_back(!fits);
                    if (m_shared.heldBytes() > MaxSharedBytes)
                        throw ExchangeError(
                            QStringLiteral("工作簿“%1”的共享文字超过 %2 MB，超出了一次导入能容纳的，"
                                           "无法导入。请把它分成几个较小的文件，再分别导入。")
                                .arg(shown(m_path))
                                .arg(MaxSharedBytes >> 20));
                }
            }
            finish(part, xml);
        }
        m_sharedLoaded = true;
    }

    void addMerge(SourceTable& table, QStringView ref, const QString& sheet) const {
        const qsizetype colon = ref.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        SourceTable::Range range;
        range.firstColumn = columnOf(ref.left(colon));
        range.firstRow = rowOf(ref.left(colon));
        range.lastColumn = columnOf(ref.mid(colon + 1));
        range.lastRow = rowOf(ref.mid(colon + 1));
        if (range.firstColumn < 0 || range.lastColumn < 0 || range.firstRow < 1 || range.lastRow < 1 ||
            range.firstRow > SourceTable::MaxRows || range.lastRow > SourceTable::MaxRows)
            throw ExchangeError(
                QStringLiteral("工作簿“%1”的工作表“%2”中的合并区域“%3”超出了表格的范围（最多 %4 行、%5 列），"
                               "文件已损坏或不是表格程序保存的，无法读取。")
                    .arg(shown(m_path), sheet, ref.left(40).toString())
                    .arg(SourceTable::MaxRows)
                    .arg(SourceTable::MaxColumns));
        if (range.lastColumn >= range.firstColumn && range.lastRow >= range.firstRow)
            table.addMerge(range);
    }

    // Reads the <c> element the reader stands on into the row; answers its column.
    int readCell(QXmlStreamReader& xml, SourceTable& table, int previous, const QString& sheet) const {
        const auto attributes = xml.attributes();
        const QStringView ref = attributes.value(QLatin1StringView("r"));
        int column = columnOf(ref);
        if (column < 0 && !ref.isEmpty() && ref[0].isLetter())
            column = SourceTable::MaxColumns; // letters beyond XFD
        else if (column < 0)
            column = previous + 1;
        if (column >= SourceTable::MaxColumns)
            throw ExchangeError(
                QStringLiteral("工作簿“%1”的工作表“%2”中的单元格“%3”超出了表格最多的 %4 列，"
                               "文件已损坏或不是表格程序保存的，无法读取。")
                    .arg(shown(m_path), sheet,
                         ref.isEmpty() ? QStringLiteral("第 %1 列").arg(column + 1) : ref.left(40).toString())
                    .arg(SourceTable::MaxColumns));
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
        bool fits = true;
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == u"v") {
                    fits = readLimitedText(xml, SourceTable::MaxCellLength, value);
                    hasValue = true;
                } else if (name == u"f") {
                    hasFormula = true;
                    xml.skipCurrentElement();
                } else if (name == u"is") {
                    fits = readRichText(xml, value);
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c") {
                break;
            }
        }
        using Kind = SourceTable::CellKind;
        if (!fits) {
            table.addCell(column, Kind::Unreadable, SourceTable::tooLongText());
            return column;
        }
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
            else if (m_shared.tooLong[size_t(i)])
                table.addCell(column, Kind::Unreadable, SourceTable::tooLongText());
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
            const QString written = value.trimmed();
            bool ok = false;
            const double number = written.toDouble(&ok); // QString reads "." whatever the locale
            if (!ok || !std::isfinite(number)) {
                if (ok || isNumberOutOfRange(written))
                    table.addCell(column, Kind::Unreadable,
                                  QStringLiteral("数值“%1”超出了能读取的范围").arg(written.left(40)));
                else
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

    // A number written in a form a number takes, too large or too small for a double.
    static bool isNumberOutOfRange(const QString& text) {
        const QByteArray latin = text.toLatin1();
        double x = 0;
        const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), x);
        return r.ec == std::errc::result_out_of_range && r.ptr == latin.constData() + latin.size();
    }

    QString m_path;
    qint64 m_fileSize = 0;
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
    Part part(zip, QStringLiteral("xl/worksheets/sheet1.xml"), QFileInfo(path).size());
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
