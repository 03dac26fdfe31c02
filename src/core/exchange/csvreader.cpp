// The reader of comma-separated text: UTF-8 (with or without byte-order mark) or GBK.

#include "core/exchange/exchangeerror.h"
#include "workbookreader_p.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <sys/mman.h>

using namespace WorkbookBackends;

namespace {

// True when the bytes are UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF);
// `wide` tells whether a character of three or more bytes was among them.
bool isUtf8(const uchar* p, const uchar* end, bool* wide = nullptr) {
    if (wide)
        *wide = false;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        quint32 min;
        quint32 cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (wide && extra >= 2)
            *wide = true;
        p += extra + 1;
    }
    return true;
}

// True when the bytes are GBK: ASCII, or a lead byte 0x81-0xFE and a trail byte
// 0x40-0xFE other than 0x7F.
bool isGbk(const uchar* p, const uchar* end) {
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c == 0x80 || c == 0xFF || end - p < 2)
            return false;
        const uchar t = p[1];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        p += 2;
    }
    return true;
}

bool isAscii(const uchar* p, const uchar* end) {
    for (; p < end; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

// A field of more bytes than this is longer than a cell holds in either encoding (UTF-8
// takes at most three bytes for each UTF-16 code unit, GBK two).
constexpr qsizetype MaxFieldBytes = SourceTable::MaxCellLength * 3;

// The whole file's bytes, mapped where the system allows. A read that goes through them
// once gives back the pages behind it (release()), so that a large file does not stay in
// memory as a whole.
class FileBytes {
public:
    explicit FileBytes(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw ExchangeError(
                QStringLiteral("无法打开文件“%1”：%2").arg(shown(path), m_file.errorString()));
        const qint64 size = m_file.size();
        if (size > 0)
            m_data = m_file.map(0, size);
        if (m_data) {
            m_size = size;
        } else {
            m_copy = m_file.readAll();
            m_data = reinterpret_cast<uchar*>(m_copy.data());
            m_size = m_copy.size();
        }
    }
    const uchar* begin() const { return m_data; }
    const uchar* end() const { return m_data + m_size; }
    qint64 size() const { return m_size; }
    // The pages before `upTo` are not needed again for a while.
    void release(const uchar* upTo) const {
        if (!m_copy.isEmpty() || !m_data)
            return;
        const qint64 page = 1 << 16;
        const qint64 done = ((upTo - m_data) / page) * page;
        if (done > m_released) {
            ::madvise(m_data + m_released, size_t(done - m_released), MADV_DONTNEED);
            m_released = done;
        }
    }

private:
    QFile m_file;
    QByteArray m_copy;
    uchar* m_data = nullptr;
    qint64 m_size = 0;
    mutable qint64 m_released = 0;
};

const uchar* skipBom(const uchar* p, const uchar* end) {
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return p + 3;
    return p;
}

// The separator of the first record: the most frequent of ",", ";" and tab outside quotes.
char findSeparator(const uchar* p, const uchar* end) {
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (; p < end; ++p) {
        const uchar c = *p;
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n' || c == '\r')
            break;
        else if (c == ',')
            ++comma;
        else if (c == ';')
            ++semicolon;
        else if (c == '\t')
            ++tab;
    }
    if (tab > comma && tab >= semicolon)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

class CsvBackend : public WorkbookReader::Backend {
public:
    // `mixed`: the file has lines in both encodings, so that a field read as GBK that is
    // UTF-8 Chinese belongs to the other lines.
    CsvBackend(QString path, char separator, bool mixed)
        : m_path(std::move(path)), m_separator(separator), m_mixed(mixed) {}

    QStringList sheetNames() const override { return {QFileInfo(m_path).completeBaseName()}; }

    SourceTable readSheet(int, TextEncoding encoding, const ReadControl& control) const override {
        const FileBytes bytes(m_path);
        SourceTable table(QFileInfo(m_path).completeBaseName());
        const uchar* p = skipBom(bytes.begin(), bytes.end());
        const uchar* const end = bytes.end();
        QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
        QByteArray field;
        qint64 line = 1;
        qint64 records = 0;
        // The field's bytes, unless it is longer than a cell holds (then only counted).
        bool tooLong = false;
        auto append = [&](const uchar* from, qsizetype n) {
            if (tooLong || field.size() + n > MaxFieldBytes)
                tooLong = true;
            else
                field.append(reinterpret_cast<const char*>(from), n);
        };
        while (p < end) {
            // One record: fields up to an unquoted line end.
            const qint64 recordLine = line;
            table.beginRow(recordLine);
            int column = 0;
            bool endOfRecord = false;
            while (!endOfRecord) {
                field.clear();
                tooLong = false;
                if (p < end && *p == '"') {
                    ++p;
                    while (p < end) {
                        if (*p == '"') {
                            if (p + 1 < end && p[1] == '"') {
                                append(p, 1);
                                p += 2;
                                continue;
                            }
                            ++p;
                            break;
                        }
                        // Up to the next quote at once (the lines within counted).
                        const uchar* stop = static_cast<const uchar*>(std::memchr(p, '"', size_t(end - p)));
                        if (!stop)
                            stop = end;
                        for (const uchar* q = p; (q = static_cast<const uchar*>(std::memchr(q, '\n', size_t(stop - q))));
                             ++q)
                            ++line;
                        append(p, stop - p);
                        p = stop;
                    }
                    // Anything after the closing quote up to the separator belongs to the field.
                    const uchar* start = p;
                    while (p < end && *p != m_separator && *p != '\n' && *p != '\r')
                        ++p;
                    append(start, p - start);
                } else {
                    const uchar* start = p;
                    while (p < end && *p != m_separator && *p != '\n' && *p != '\r')
                        ++p;
                    append(start, p - start);
                }
                if (column >= SourceTable::MaxColumns && (tooLong || !field.isEmpty()))
                    throw ExchangeError(
                        QStringLiteral("文件“%1”第 %2 行的字段超过 %3 列，超出了表格最多的列数，无法导入。")
                            .arg(shown(m_path))
                            .arg(recordLine)
                            .arg(SourceTable::MaxColumns));
                if (tooLong)
                    table.addCell(column, SourceTable::CellKind::Unreadable, SourceTable::tooLongText());
                else
                    addField(table, column, field, encoding, gbk, m_mixed);
                ++column;
                if (p >= end) {
                    endOfRecord = true;
                } else if (*p == m_separator) {
                    ++p;
                } else {
                    if (*p == '\r' && p + 1 < end && p[1] == '\n')
                        ++p;
                    ++p;
                    ++line;
                    endOfRecord = true;
                }
            }
            table.endRow();
            if (table.full())
                throw ExchangeError(SourceTable::tooLargeText(shown(m_path)));
            if ((++records & 0x3FF) == 0) {
                bytes.release(p);
                checkCancel(control);
                if (control.progress)
                    control.progress(p - bytes.begin(), bytes.size());
            }
        }
        if (control.progress)
            control.progress(bytes.size(), bytes.size());
        return table;
    }

private:
    static void addField(SourceTable& table, int column, const QByteArray& field,
                         TextEncoding encoding, QStringDecoder& gbk, bool mixed) {
        if (field.isEmpty())
            return;
        const auto* b = reinterpret_cast<const uchar*>(field.constData());
        const auto* e = b + field.size();
        // Past the longest cell in UTF-16 code units, whatever the bytes are.
        auto tooLong = [](const QString& text) { return text.size() > SourceTable::MaxCellLength; };
        if (isAscii(b, e)) {
            if (field.size() > SourceTable::MaxCellLength)
                table.addCell(column, SourceTable::CellKind::Unreadable, SourceTable::tooLongText());
            else
                table.addCell(column, SourceTable::CellKind::Text, QByteArrayView(field));
        } else if (encoding == TextEncoding::Utf8) {
            if (isUtf8(b, e) && tooLong(QString::fromUtf8(field)))
                table.addCell(column, SourceTable::CellKind::Unreadable, SourceTable::tooLongText());
            else if (isUtf8(b, e))
                table.addCell(column, SourceTable::CellKind::Text, QByteArrayView(field));
            else
                table.addCell(column, SourceTable::CellKind::Unreadable,
                              QString::fromUtf8(field)); // shown with replacement marks
        } else {
            gbk.resetState();
            const QString text = gbk.decode(field);
            bool wide = false;
            const bool utf8 = mixed && isUtf8(b, e, &wide) && wide;
            if (gbk.hasError() || !isGbk(b, e) || utf8)
                table.addCell(column, SourceTable::CellKind::Unreadable,
                              utf8 ? QString::fromUtf8(field) : text);
            else if (tooLong(text))
                table.addCell(column, SourceTable::CellKind::Unreadable, SourceTable::tooLongText());
            else
                table.addCell(column, SourceTable::CellKind::Text, text);
        }
    }

    QString m_path;
    char m_separator;
    bool m_mixed;
};

} // namespace

namespace WorkbookBackends {

std::unique_ptr<WorkbookReader::Backend> openCsv(const QString& path, EncodingGuess& guess,
                                                 const ReadControl& control) {
    const FileBytes bytes(path);
    const uchar* p = bytes.begin();
    const uchar* const end = bytes.end();
    guess = {};
    const uchar* body = skipBom(p, end);
    guess.byteOrderMark = body != p;
    // Every line with bytes beyond ASCII is tried in both encodings.
    qint64 lines = 0;
    for (const uchar* line = body; line < end;) {
        const uchar* stop = static_cast<const uchar*>(std::memchr(line, '\n', size_t(end - line)));
        if (!stop)
            stop = end;
        if (!isAscii(line, stop)) {
            bool wide = false;
            if (isUtf8(line, stop, &wide) && wide)
                ++guess.utf8Lines;
            else if (isGbk(line, stop))
                ++guess.gbkLines;
            else if (!isUtf8(line, stop))
                ++guess.otherLines;
            else
                ++guess.utf8Lines; // UTF-8 of two-byte characters only (Latin letters with accents)
        }
        line = stop + 1;
        if ((++lines & 0xFFFF) == 0) {
            bytes.release(line);
            checkCancel(control);
            if (control.progress)
                control.progress(line - p, bytes.size());
        }
    }
    if (!guess.byteOrderMark && guess.gbkLines > guess.utf8Lines)
        guess.encoding = TextEncoding::Gbk;
    return std::make_unique<CsvBackend>(path, findSeparator(body, end), guess.mixed());
}

} // namespace WorkbookBackends
