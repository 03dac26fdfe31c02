// The reader of Excel 97-2003 workbooks (.xls): the "Workbook" stream of the compound
// file (compoundfile_p.h), read as the records of Excel's 97-2003 format (version 8 of
// its binary file format), every record's length checked against the stream.
//
// The workbook's global records give the sheets (their names and where their records
// start), the shared strings, the number format of every cell style and the date
// system; a sheet's records give its cells and merged ranges. A cell shows what the
// .xlsx reader shows for the same cell (numberformat_p.h); what cannot be read as it was
// saved is an unreadable cell on its row, never another value.

#include "compoundfile_p.h"
#include "core/exchange/exchangeerror.h"
#include "numberformat_p.h"
#include "workbookreader_p.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace WorkbookBackends;
using NumberFormat::Shown;

namespace {

// The largest .xls file read: a workbook of the 97-2003 format filled to its limits
// stays well below it.
constexpr qint64 MaxFileBytes = 512ll * 1024 * 1024;
// The most characters a cell holds.
constexpr quint32 MaxCellCharacters = 32767;
constexpr int LastColumn = 255;

namespace Rec {
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 Format = 0x041E;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 Continue = 0x003C;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Label = 0x0204;
constexpr quint16 RString = 0x00D6;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 Number = 0x0203;
constexpr quint16 Rk = 0x027E;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 Formula = 0x0006;
constexpr quint16 String = 0x0207;
constexpr quint16 Blank = 0x0201;
constexpr quint16 MulBlank = 0x00BE;
constexpr quint16 MergedCells = 0x00E5;
// The beginnings of the sheets of older formats (Excel 2.1, 3.0, 4.0).
constexpr quint16 Bof2 = 0x0009;
constexpr quint16 Bof3 = 0x0209;
constexpr quint16 Bof4 = 0x0409;
} // namespace Rec

constexpr quint16 Biff8 = 0x0600;
constexpr quint16 GlobalsPart = 0x0005;
constexpr quint16 WorksheetPart = 0x0010;

// Thrown where the records do not hold together; `what` says where, in Chinese.
struct Damaged {
    QString what;
};

quint16 u16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}
quint32 u32(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.data() + at);
}
double f64(QByteArrayView b, qsizetype at) {
    const quint64 bits = qFromLittleEndian<quint64>(b.data() + at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

// The records of a stream, one after the other from a given place.
class Records {
public:
    Records(QByteArrayView stream, qsizetype at) : m_stream(stream), m_at(at) {}
    qsizetype position() const { return m_at; }
    // The next record; nothing at the stream's end. A record that runs past the end is
    // damage.
    std::optional<Record> next() {
        std::optional<Record> r = peek();
        if (r)
            m_at += 4 + r->data.size();
        return r;
    }
    std::optional<Record> peek() const {
        if (m_at >= m_stream.size())
            return std::nullopt;
        if (m_stream.size() - m_at < 4)
            throw Damaged{QStringLiteral("记录在位置 %1 处被截断").arg(m_at)};
        const quint16 type = u16(m_stream, m_at);
        const quint16 length = u16(m_stream, m_at + 2);
        if (m_stream.size() - m_at - 4 < length)
            throw Damaged{QStringLiteral("位置 %1 处的记录长度超出了工作簿数据的末尾").arg(m_at)};
        return Record{type, m_stream.sliced(m_at + 4, length)};
    }

private:
    QByteArrayView m_stream;
    qsizetype m_at;
};

// The bytes of a record and the CONTINUE records after it, read as one run. Numbers run
// on across the records; the characters of a string carry on in the next record after a
// byte saying how they are stored (one byte each, or two).
class ContinuedBytes {
public:
    explicit ContinuedBytes(QByteArrayView first) { m_parts.push_back(first); }
    // Takes the CONTINUE records that follow.
    void takeContinues(Records& records) {
        while (const std::optional<Record> r = records.peek()) {
            if (r->type != Rec::Continue)
                break;
            m_parts.push_back(r->data);
            records.next();
        }
    }
    bool atEnd() {
        settle();
        return m_part >= m_parts.size();
    }
    bool skip(quint64 count) {
        while (count > 0) {
            if (atEnd())
                return false;
            const quint64 n = std::min<quint64>(count, quint64(m_parts[m_part].size() - m_at));
            m_at += qsizetype(n);
            count -= n;
        }
        return true;
    }
    bool byte(quint8& out) {
        if (atEnd())
            return false;
        out = quint8(m_parts[m_part][m_at++]);
        return true;
    }
    bool u16le(quint16& out) {
        quint8 a, b;
        if (!byte(a) || !byte(b))
            return false;
        out = quint16(a | (b << 8));
        return true;
    }
    bool u32le(quint32& out) {
        quint16 a, b;
        if (!u16le(a) || !u16le(b))
            return false;
        out = quint32(a) | (quint32(b) << 16);
        return true;
    }
    // Reads `count` characters, stored two bytes each when `wide`; appends them to `out`
    // when `keep`.
    bool characters(quint32 count, bool wide, bool keep, QString& out) {
        bool first = true;
        while (count > 0) {
            if (!first || m_at >= m_parts[m_part].size()) {
                // The characters go on in the next record, after their flag byte.
                if (m_at < m_parts[m_part].size() || m_part + 1 >= m_parts.size())
                    return false;
                ++m_part;
                m_at = 0;
                quint8 flags;
                if (!byte(flags))
                    return false;
                wide = flags & 0x01;
            }
            first = false;
            const QByteArrayView part = m_parts[m_part];
            const qsizetype available = (part.size() - m_at) / (wide ? 2 : 1);
            const qsizetype n = std::min<qsizetype>(count, available);
            if (keep) {
                if (wide)
                    for (qsizetype i = 0; i < n; ++i)
                        out.append(QChar(u16(part, m_at + 2 * i)));
                else
                    for (qsizetype i = 0; i < n; ++i)
                        out.append(QChar(uchar(part[m_at + i])));
            }
            m_at += n * (wide ? 2 : 1);
            count -= quint32(n);
        }
        return true;
    }

private:
    // Past the end of a part: on to the next one (for numbers and skipped bytes).
    void settle() {
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_at = 0;
};

// A text as read: its characters, or why it cannot be a cell's text.
struct Text {
    QString text;
    QString unreadable; // not empty when the text cannot be read faithfully
};

// False when the text holds half of a character (a lone UTF-16 surrogate), which no
// UTF-8 text can hold.
bool wholeCharacters(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// A string of the format: its length in characters (one byte when `shortLength`, else
// two), a flag byte (two-byte characters, rich-text runs, phonetic data), the count of
// runs and the size of the phonetic data when flagged, the characters, then the runs and
// the phonetic data, which are skipped. Nothing when the bytes end before the string.
std::optional<Text> readString(ContinuedBytes& bytes, bool shortLength = false) {
    quint32 count = 0;
    if (shortLength) {
        quint8 n;
        if (!bytes.byte(n))
            return std::nullopt;
        count = n;
    } else {
        quint16 n;
        if (!bytes.u16le(n))
            return std::nullopt;
        count = n;
    }
    quint8 flags;
    if (!bytes.byte(flags))
        return std::nullopt;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if ((flags & 0x08) && !bytes.u16le(runs))
        return std::nullopt;
    if ((flags & 0x04) && !bytes.u32le(phonetic))
        return std::nullopt;
    Text text;
    const bool keep = count <= MaxCellCharacters;
    if (!bytes.characters(count, flags & 0x01, keep, text.text))
        return std::nullopt;
    if (!bytes.skip(quint64(runs) * 4) || !bytes.skip(phonetic))
        return std::nullopt;
    if (!keep)
        text.unreadable = QStringLiteral("文字超过 %1 个字符").arg(MaxCellCharacters);
    else if (!wholeCharacters(text.text))
        text.unreadable = QStringLiteral("文字中有无效的字符");
    return text;
}

std::optional<Text> readString(QByteArrayView data, bool shortLength = false) {
    ContinuedBytes bytes(data);
    return readString(bytes, shortLength);
}

QString errorText(quint8 code) {
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: break;
    }
    return QStringLiteral("错误值 %1").arg(code);
}

// A number kept in four bytes: a 30-bit integer or the high 30 bits of a double, maybe
// a hundredth of that.
double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100.0 : value;
}

// True when a formula's tokens (in the order they are computed, the last one giving the
// result) end in an operation whose result is always a text: a text constant, "&", or a
// text function such as CONCATENATE. Some writers save such a formula with the number 0
// as its result instead of its text; that number is no result of the formula. False
// also for tokens this reader does not know the length of.
bool yieldsText(QByteArrayView rgce) {
    static const quint16 textFunctions[] = {
        13,  // DOLLAR
        14,  // FIXED
        30,  // REPT
        31,  // MID
        48,  // TEXT
        111, // CHAR
        112, // LOWER
        113, // UPPER
        114, // PROPER
        115, // LEFT
        116, // RIGHT
        118, // TRIM
        119, // REPLACE
        120, // SUBSTITUTE
        336, // CONCATENATE
    };
    auto isTextFunction = [](quint16 id) {
        return std::find(std::begin(textFunctions), std::end(textFunctions), id) != std::end(textFunctions);
    };
    bool text = false;
    qsizetype at = 0;
    while (at < rgce.size()) {
        const quint8 token = quint8(rgce[at++]);
        const qsizetype left = rgce.size() - at;
        qsizetype size = 0;
        bool result = true; // the token computes a value (not a spacing or jump note)
        bool yields = false;
        if (token >= 0x03 && token <= 0x16) {
            yields = token == 0x08; // the "&" operator
        } else if (token == 0x01 || token == 0x02) {
            size = 4;
        } else if (token == 0x17) { // a text constant
            if (left < 2)
                return false;
            const qsizetype chars = quint8(rgce[at]);
            size = 2 + chars * ((rgce[at + 1] & 0x01) ? 2 : 1);
            yields = true;
        } else if (token == 0x19) { // a note: spacing, jumps, a choice's jump table
            if (left < 3)
                return false;
            size = 3;
            if (rgce[at] & 0x04)
                size += 2 * (qsizetype(u16(rgce, at + 1)) + 1);
            result = false;
        } else if (token == 0x1C || token == 0x1D) {
            size = 1;
        } else if (token == 0x1E) {
            size = 2;
        } else if (token == 0x1F) {
            size = 8;
        } else if (token >= 0x20 && token <= 0x7F) {
            switch ((token & 0x1F) | 0x20) {
            case 0x20: size = 7; break;
            case 0x21: // a function of a fixed number of arguments
                size = 2;
                if (left >= 2)
                    yields = isTextFunction(u16(rgce, at));
                break;
            case 0x22: // a function of a variable number of arguments
                size = 3;
                if (left >= 3)
                    yields = isTextFunction(u16(rgce, at + 1));
                break;
            case 0x23: case 0x24: case 0x2A: case 0x2C: size = 4; break;
            case 0x25: case 0x2B: case 0x2D: size = 8; break;
            case 0x26: case 0x27: case 0x28: case 0x39: case 0x3A: case 0x3C: size = 6; break;
            case 0x29: size = 2; break;
            case 0x3B: case 0x3D: size = 10; break;
            default: return false;
            }
        } else {
            return false;
        }
        if (size > left)
            return false;
        at += size;
        if (result)
            text = yields;
    }
    return text;
}

// The cells of a sheet as its records give them, gathered before they are put in rows:
// a sheet's records come row by row, but nothing in the format promises it.
class SheetCells {
public:
    void add(quint16 row, quint16 column, SourceTable::CellKind kind, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        m_cells.push_back({row, column, kind, m_bytes.size(), utf8.size()});
        m_bytes.append(utf8);
    }
    void fill(SourceTable& table) {
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [](const Cell& a, const Cell& b) { return a.row < b.row; });
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const Cell& c = m_cells[i];
            if (i == 0 || m_cells[i - 1].row != c.row)
                table.beginRow(qint64(c.row) + 1);
            table.addCell(c.column, c.kind, QByteArrayView(m_bytes.constData() + c.begin, c.size));
            if (i + 1 == m_cells.size() || m_cells[i + 1].row != c.row)
                table.endRow();
        }
    }

private:
    struct Cell {
        quint16 row;
        quint16 column;
        SourceTable::CellKind kind;
        qsizetype begin;
        qsizetype size;
    };
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
};

class XlsBackend : public WorkbookReader::Backend {
public:
    explicit XlsBackend(QString path) : m_path(std::move(path)) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw ExchangeError(QStringLiteral("无法打开文件“%1”：%2").arg(shown(m_path), file.errorString()));
        if (file.size() > MaxFileBytes)
            throw ExchangeError(
                QStringLiteral("Excel 97-2003 工作簿“%1”有 %2 MB，超过了能读取的 %3 MB。请在表格程序中"
                               "另存为 .xlsx，再导入。")
                    .arg(shown(m_path))
                    .arg(file.size() >> 20)
                    .arg(MaxFileBytes >> 20));
        // readAll() takes what the file holds; read(MaxFileBytes) would take that much at once.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileBytes)
            throw ExchangeError(QStringLiteral("无法读取文件“%1”：%2").arg(shown(m_path), file.errorString()));
        file.close();
        try {
            const CompoundFile compound(bytes);
            if (std::optional<QByteArray> stream = compound.rootStream(u"Workbook"))
                m_stream = std::move(*stream);
            else if (compound.rootStream(u"Book"))
                throw ExchangeError(oldFormat());
            else
                throw ExchangeError(
                    QStringLiteral("文件“%1”是 Office 的复合文档（例如 Word 文档），但不是 Excel 工作簿，"
                                   "无法导入。")
                        .arg(shown(m_path)));
            readGlobals();
        } catch (const CompoundFile::Damaged& d) {
            throw ExchangeError(damaged(d.what));
        } catch (const Damaged& d) {
            throw ExchangeError(damaged(d.what));
        }
        if (m_sheets.empty())
            throw ExchangeError(QStringLiteral("工作簿“%1”中没有工作表。").arg(shown(m_path)));
    }

    QStringList sheetNames() const override {
        QStringList names;
        for (const Sheet& s : m_sheets)
            names << s.name;
        return names;
    }

    SourceTable readSheet(int index, TextEncoding, const ReadControl& control) const override {
        const Sheet& sheet = m_sheets[size_t(index)];
        SourceTable table(sheet.name);
        try {
            readCells(sheet, table, control);
        } catch (const Damaged& d) {
            throw ExchangeError(
                QStringLiteral("Excel 97-2003 工作簿“%1”的工作表“%2”已损坏或不完整（%3），无法读取。请在"
                               "表格程序中打开并另存为 .xlsx，再导入。")
                    .arg(shown(m_path), sheet.name, d.what));
        }
        return table;
    }

private:
    struct Sheet {
        QString name;
        quint32 offset; // of its first record in the stream
    };

    QString damaged(const QString& what) const {
        return QStringLiteral("Excel 97-2003 工作簿“%1”已损坏或不完整（%2），无法读取。请在表格程序中打开"
                              "并另存为 .xlsx，再导入。")
            .arg(shown(m_path), what);
    }

    QString oldFormat() const {
        return QStringLiteral("工作簿“%1”是 Excel 5.0/95 或更早版本的格式，无法读取。请在表格程序中打开它，"
                              "另存为 .xlsx，再导入。")
            .arg(shown(m_path));
    }

    // Checks that a part of the stream begins as one of `kind` in this format.
    void expectBeginning(Records& records, quint16 kind) const {
        const std::optional<Record> bof = records.next();
        if (!bof)
            throw Damaged{QStringLiteral("没有开始记录")};
        if (bof->type == Rec::Bof2 || bof->type == Rec::Bof3 || bof->type == Rec::Bof4)
            throw ExchangeError(oldFormat());
        if (bof->type != Rec::Bof || bof->data.size() < 4)
            throw Damaged{QStringLiteral("没有开始记录")};
        if (u16(bof->data, 0) != Biff8)
            throw ExchangeError(oldFormat());
        if (u16(bof->data, 2) != kind)
            throw Damaged{QStringLiteral("开始记录的类型不符")};
    }

    void readGlobals() {
        Records records(m_stream, 0);
        expectBeginning(records, GlobalsPart);
        QHash<int, Shown> custom;
        std::vector<quint16> xfFormats;
        for (;;) {
            const std::optional<Record> r = records.next();
            if (!r)
                throw Damaged{QStringLiteral("工作簿的全局记录没有结束")};
            const QByteArrayView d = r->data;
            switch (r->type) {
            case Rec::Eof:
                m_xfShown.reserve(xfFormats.size());
                for (const quint16 id : xfFormats)
                    m_xfShown.push_back(custom.contains(id) ? custom.value(id) : NumberFormat::builtInShown(id));
                return;
            case Rec::FilePass:
                throw ExchangeError(
                    QStringLiteral("工作簿“%1”设有打开密码，无法读取。请在表格程序中打开它，取消密码后另存为"
                                   " .xlsx，再导入。")
                        .arg(shown(m_path)));
            case Rec::DateMode:
                if (d.size() < 2)
                    throw Damaged{QStringLiteral("日期系统记录不完整")};
                m_date1904 = u16(d, 0) == 1;
                break;
            case Rec::CodePage:
                // Texts of this format are Unicode whatever code page the workbook names:
                // one-byte characters are the first 256 of Unicode.
                break;
            case Rec::Format: {
                const std::optional<Text> code = d.size() >= 2 ? readString(d.sliced(2)) : std::nullopt;
                if (!code)
                    throw Damaged{QStringLiteral("数字格式记录不完整")};
                custom.insert(u16(d, 0), NumberFormat::shownBy(code->text));
                break;
            }
            case Rec::Xf:
                if (d.size() < 4)
                    throw Damaged{QStringLiteral("单元格格式记录不完整")};
                xfFormats.push_back(u16(d, 2));
                break;
            case Rec::Sst:
                readSharedStrings(*r, records);
                break;
            case Rec::BoundSheet: {
                const std::optional<Text> name = d.size() >= 6 ? readString(d.sliced(6), true) : std::nullopt;
                if (!name || !name->unreadable.isEmpty())
                    throw Damaged{QStringLiteral("工作表的名称无法读取")};
                if (quint8(d[5]) == 0) // a worksheet; not a chart, macro or module sheet
                    m_sheets.push_back({name->text, u32(d, 0)});
                break;
            }
            default:
                break;
            }
        }
    }

    // The shared strings: their count, then the strings, running on in CONTINUE records.
    // A count larger than the strings there are is no damage of its own: a cell that
    // names a string that is not there is unreadable.
    void readSharedStrings(const Record& first, Records& records) {
        ContinuedBytes bytes(first.data);
        bytes.takeContinues(records);
        quint32 total, unique;
        if (!bytes.u32le(total) || !bytes.u32le(unique))
            throw Damaged{QStringLiteral("共享文字表不完整")};
        for (quint32 i = 0; i < unique && !bytes.atEnd(); ++i) {
            const std::optional<Text> text = readString(bytes);
            if (!text)
                break; // cut short: the strings before it stand
            if (text->unreadable.isEmpty()) {
                m_shared.bytes.append(text->text.toUtf8());
                m_shared.readable.push_back(true);
            } else {
                m_shared.bytes.append(text->unreadable.toUtf8());
                m_shared.readable.push_back(false);
            }
            m_shared.ends.push_back(m_shared.bytes.size());
        }
    }

    Shown shownOf(quint16 xf) const {
        return xf < m_xfShown.size() ? m_xfShown[xf] : Shown::Number;
    }

    void readCells(const Sheet& sheet, SourceTable& table, const ReadControl& control) const {
        if (sheet.offset >= quint64(m_stream.size()))
            throw Damaged{QStringLiteral("工作表的位置超出了工作簿数据")};
        using Kind = SourceTable::CellKind;
        Records records(m_stream, qsizetype(sheet.offset));
        expectBeginning(records, WorksheetPart);
        SheetCells cells;
        const qint64 total = m_stream.size() - qint64(sheet.offset);
        auto number = [&](quint16 row, quint16 column, quint16 xf, double value) {
            const Shown shown = shownOf(xf);
            if (const std::optional<QString> text = NumberFormat::shownText(value, shown, m_date1904))
                cells.add(row, column, Kind::Number, *text);
            else
                cells.add(row, column, Kind::Unreadable, NumberFormat::unshownText(value, shown));
        };
        auto text = [&](quint16 row, quint16 column, const Text& t) {
            if (t.unreadable.isEmpty())
                cells.add(row, column, Kind::Text, t.text);
            else
                cells.add(row, column, Kind::Unreadable, t.unreadable);
        };
        auto checkColumn = [](quint16 column) {
            if (column > LastColumn)
                throw Damaged{QStringLiteral("单元格的列号 %1 超出了 256 列").arg(column)};
        };
        // A formula whose result is a text: the text comes in the STRING record after it.
        struct {
            bool waiting = false;
            quint16 row = 0;
            quint16 column = 0;
        } formulaText;
        auto noFormulaText = [&] {
            if (formulaText.waiting)
                cells.add(formulaText.row, formulaText.column, Kind::Unreadable,
                          QStringLiteral("公式没有保存计算结果"));
            formulaText.waiting = false;
        };
        int nested = 0; // inside the records of a chart embedded in the sheet
        qint64 count = 0;
        for (;;) {
            const std::optional<Record> r = records.next();
            if (!r)
                throw Damaged{QStringLiteral("工作表的记录没有结束")};
            if ((++count & 0x3FF) == 0) {
                checkCancel(control);
                if (control.progress)
                    control.progress(records.position() - qint64(sheet.offset), total);
            }
            const QByteArrayView d = r->data;
            if (r->type == Rec::Bof) {
                ++nested;
                continue;
            }
            if (r->type == Rec::Eof) {
                if (nested == 0)
                    break;
                --nested;
                continue;
            }
            if (nested > 0)
                continue;
            switch (r->type) {
            case Rec::Label:
            case Rec::RString:
            case Rec::LabelSst:
            case Rec::Number:
            case Rec::Rk:
            case Rec::BoolErr:
            case Rec::Formula:
            case Rec::Blank: {
                noFormulaText();
                if (d.size() < 6)
                    throw Damaged{QStringLiteral("单元格记录不完整")};
                const quint16 row = u16(d, 0);
                const quint16 column = u16(d, 2);
                const quint16 xf = u16(d, 4);
                checkColumn(column);
                if (r->type == Rec::Label || r->type == Rec::RString) {
                    const std::optional<Text> t = readString(d.sliced(6));
                    if (!t)
                        throw Damaged{QStringLiteral("文字单元格记录不完整")};
                    text(row, column, *t);
                } else if (r->type == Rec::LabelSst) {
                    if (d.size() < 10)
                        throw Damaged{QStringLiteral("文字单元格记录不完整")};
                    const quint32 i = u32(d, 6);
                    if (i >= m_shared.ends.size())
                        cells.add(row, column, Kind::Unreadable, QStringLiteral("共享文字的编号无效"));
                    else
                        cells.add(row, column, m_shared.readable[i] ? Kind::Text : Kind::Unreadable,
                                  QString::fromUtf8(m_shared.at(i)));
                } else if (r->type == Rec::Number) {
                    if (d.size() < 14)
                        throw Damaged{QStringLiteral("数字单元格记录不完整")};
                    number(row, column, xf, f64(d, 6));
                } else if (r->type == Rec::Rk) {
                    if (d.size() < 10)
                        throw Damaged{QStringLiteral("数字单元格记录不完整")};
                    number(row, column, xf, rkValue(u32(d, 6)));
                } else if (r->type == Rec::BoolErr) {
                    if (d.size() < 8)
                        throw Damaged{QStringLiteral("逻辑值单元格记录不完整")};
                    if (d[7] == 0)
                        cells.add(row, column, Kind::Text, d[6] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    else
                        cells.add(row, column, Kind::Unreadable, errorText(quint8(d[6])));
                } else if (r->type == Rec::Formula) {
                    if (d.size() < 22)
                        throw Damaged{QStringLiteral("公式单元格记录不完整")};
                    if (u16(d, 12) != 0xFFFF) {
                        const qsizetype tokens = std::min<qsizetype>(u16(d, 20), d.size() - 22);
                        if (yieldsText(d.sliced(22, tokens)))
                            cells.add(row, column, Kind::Unreadable,
                                      QStringLiteral("公式的文字结果没有保存（文件中只有数字 %1）")
                                          .arg(WorkbookReader::numberText(f64(d, 6))));
                        else
                            number(row, column, xf, f64(d, 6));
                    } else {
                        switch (quint8(d[6])) {
                        case 0: // a text, in the STRING record that follows
                            formulaText = {true, row, column};
                            break;
                        case 1:
                            cells.add(row, column, Kind::Text,
                                      d[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                            break;
                        case 2:
                            cells.add(row, column, Kind::Unreadable, errorText(quint8(d[8])));
                            break;
                        case 3: // an empty text: no cell
                            break;
                        default:
                            cells.add(row, column, Kind::Unreadable, QStringLiteral("公式的结果无法读取"));
                            break;
                        }
                    }
                }
                break;
            }
            case Rec::String: {
                ContinuedBytes bytes(d);
                bytes.takeContinues(records);
                const std::optional<Text> t = readString(bytes);
                if (!t)
                    throw Damaged{QStringLiteral("公式结果的文字记录不完整")};
                if (formulaText.waiting)
                    text(formulaText.row, formulaText.column, *t);
                formulaText.waiting = false;
                break;
            }
            case Rec::MulRk: {
                noFormulaText();
                // row, first column, (style, number) for each column, last column
                if (d.size() < 6 || (d.size() - 6) % 6 != 0)
                    throw Damaged{QStringLiteral("数字单元格记录不完整")};
                const quint16 row = u16(d, 0);
                const quint16 first = u16(d, 2);
                const qsizetype n = (d.size() - 6) / 6;
                const quint16 last = u16(d, d.size() - 2);
                if (last < first || qsizetype(last - first + 1) != n)
                    throw Damaged{QStringLiteral("数字单元格记录的列数不符")};
                checkColumn(last);
                for (qsizetype i = 0; i < n; ++i)
                    number(row, quint16(first + i), u16(d, 4 + 6 * i), rkValue(u32(d, 6 + 6 * i)));
                break;
            }
            case Rec::MulBlank:
                noFormulaText();
                break;
            case Rec::MergedCells: {
                if (d.size() < 2 || d.size() < 2 + 8 * qsizetype(u16(d, 0)))
                    throw Damaged{QStringLiteral("合并单元格记录不完整")};
                for (qsizetype i = 0; i < u16(d, 0); ++i) {
                    const qsizetype at = 2 + 8 * i;
                    SourceTable::Range range;
                    range.firstRow = qint64(u16(d, at)) + 1;
                    range.lastRow = qint64(u16(d, at + 2)) + 1;
                    range.firstColumn = u16(d, at + 4);
                    range.lastColumn = u16(d, at + 6);
                    if (range.lastRow >= range.firstRow && range.lastColumn >= range.firstColumn &&
                        range.lastColumn <= LastColumn)
                        table.addMerge(range);
                }
                break;
            }
            default:
                break;
            }
        }
        noFormulaText();
        cells.fill(table);
        if (control.progress)
            control.progress(total, total);
    }

    // The shared strings, packed as UTF-8; an unreadable one holds why.
    struct SharedStrings {
        QByteArray bytes;
        std::vector<qsizetype> ends;
        std::vector<bool> readable;
        QByteArrayView at(size_t i) const {
            const qsizetype begin = i == 0 ? 0 : ends[i - 1];
            return QByteArrayView(bytes.constData() + begin, ends[i] - begin);
        }
    };

    QString m_path;
    QByteArray m_stream; // the workbook's records
    std::vector<Sheet> m_sheets;
    std::vector<Shown> m_xfShown; // how each cell style shows numbers
    bool m_date1904 = false;
    SharedStrings m_shared;
};

} // namespace

namespace WorkbookBackends {

std::unique_ptr<WorkbookReader::Backend> openXls(const QString& path) {
    return std::make_unique<XlsBackend>(path);
}

} // namespace WorkbookBackends
