#pragma once

#include "core/exchange/sourcetable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// The text encodings a CSV file is read in.
enum class TextEncoding { Utf8, Gbk };
QString textEncodingName(TextEncoding encoding); // "UTF-8", "GBK"

// What the bytes of a CSV file say about their encoding, line by line over the whole
// file: a line with bytes beyond ASCII is UTF-8 (it reads as UTF-8 and holds a
// three-byte character, as Chinese text in UTF-8 does), GBK (it does not read as UTF-8
// but as GBK), or neither. The encoding is UTF-8 after a byte-order mark, else the one
// more lines are in. A file with lines of both has mixed encodings: the lines of the
// other one are unreadable rows of the report (or read when the user picks that one).
struct EncodingGuess {
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false; // starts with the UTF-8 byte-order mark
    qint64 utf8Lines = 0;
    qint64 gbkLines = 0;
    qint64 otherLines = 0;
    bool mixed() const { return (utf8Lines > 0 && gbkLines > 0) || otherLines > 0; }
    // The lines not in `in`.
    qint64 linesNotIn(TextEncoding in) const {
        return (in == TextEncoding::Utf8 ? gbkLines : utf8Lines) + otherLines;
    }
    // "UTF-8（带 BOM）", "GBK", "UTF-8（另有 3 行不是 UTF-8 编码，文件中混有不同的编码）".
    QString description(TextEncoding in) const;
    QString description() const { return description(encoding); }
};

// How a long read reports and is stopped: `progress` gets the part done of the whole
// (both in the same unit, e.g. bytes), `cancel` is looked at now and then, from the
// reading thread; when it is set the read ends with ExchangeError(cancelledText()).
struct ReadControl {
    std::function<void(qint64 done, qint64 total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// WorkbookReader reads the tables of a file to import, whatever the file's name says it
// is, by what its bytes are:
//  - an Excel workbook (.xlsx, .xlsm): unzipped with QuaZip, its parts read with
//    QXmlStreamReader: shared and inline strings, numbers as the cell's number format
//    shows them (dates as 2026-01-31, percentages as percents), a formula's last
//    result, error values as unreadable cells, merged ranges;
//  - an Excel 97-2003 workbook (.xls): its compound file and records read by our own
//    reader (xlsreader.cpp), every cell as the .xlsx reader shows the same cell;
//  - a text file of comma- (or semicolon-, tab-) separated values: UTF-8 with or
//    without byte-order mark, or GBK, found from the bytes and changeable.
// Anything else is refused with ExchangeError saying what the file is and what to do: a
// workbook protected by a password (an encrypted package, not a zip), a zip that is cut
// short or damaged, an OpenDocument sheet, a text file renamed to .xlsx, an empty file.
class WorkbookReader {
public:
    enum class Format { Xlsx, Xls, Csv };

    explicit WorkbookReader(QString path);
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Looks at the file: its format and its sheets (a CSV file is one table named after
    // the file; its encoding is found here). Throws ExchangeError.
    void open(const ReadControl& control = {});

    const QString& path() const { return m_path; }
    Format format() const { return m_format; }
    QString formatName() const; // "Excel 工作簿（.xlsx）", ...
    QStringList sheetNames() const { return m_sheets; }

    // A CSV file's encoding as found, and the one it is read in (the found one unless set).
    const EncodingGuess& encodingGuess() const { return m_guess; }
    TextEncoding encoding() const { return m_encoding; }
    void setEncoding(TextEncoding encoding) { m_encoding = encoding; }

    // Reads one table whole. Throws ExchangeError (also when cancelled, and when the
    // tables read from the file would together hold more than SourceTable::MaxBytes).
    SourceTable readSheet(int index, const ReadControl& control = {}) const;

    // "读取已取消。"
    static QString cancelledText();

    // A number as a spreadsheet shows it in its general format: up to 15 significant
    // digits, no trailing zeros, never the desktop's decimal comma ("0.3" for
    // 0.30000000000000004, "1234.5", "-2").
    static QString numberText(double value);

    class Backend;

private:
    QString m_path;
    Format m_format = Format::Csv;
    QStringList m_sheets;
    EncodingGuess m_guess;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::unique_ptr<Backend> m_backend;
    // The bytes of the last table read of each sheet.
    mutable QHash<int, qint64> m_heldBytes;
};
