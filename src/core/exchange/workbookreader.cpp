#include "core/exchange/workbookreader.h"

#include "core/exchange/exchangeerror.h"
#include "workbookreader_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

QString textEncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8");
}

QString EncodingGuess::description(TextEncoding in) const {
    QString text = textEncodingName(in);
    if (byteOrderMark && in == TextEncoding::Utf8)
        text += QStringLiteral("（带 BOM）");
    if (const qint64 other = linesNotIn(in); other > 0)
        text += QStringLiteral("（另有 %1 行不是 %2 编码，文件中混有不同的编码）")
                    .arg(other)
                    .arg(textEncodingName(in));
    return text;
}

using namespace WorkbookBackends;

WorkbookReader::WorkbookReader(QString path) : m_path(std::move(path)) {}
WorkbookReader::~WorkbookReader() = default;

QString WorkbookReader::formatName() const {
    switch (m_format) {
    case Format::Xlsx:
        return QStringLiteral("Excel 工作簿（.xlsx）");
    case Format::Xls:
        return QStringLiteral("Excel 97-2003 工作簿（.xls）");
    case Format::Csv:
        break;
    }
    return QStringLiteral("CSV 文本（%1）").arg(m_guess.description(m_encoding));
}

namespace {
// The bytes "EncryptedPackage" in UTF-16LE: the stream of a workbook saved with a
// password to open it, which is an OLE compound file instead of a zip.
bool holdsEncryptedPackage(QFile& file) {
    static const QByteArray name = [] {
        QByteArray n;
        for (char c : QByteArray("EncryptedPackage")) {
            n.append(c);
            n.append('\0');
        }
        return n;
    }();
    file.seek(0);
    QByteArray carry;
    while (!file.atEnd()) {
        const QByteArray block = carry + file.read(1 << 20);
        if (block.contains(name))
            return true;
        carry = block.right(name.size());
        if (block.size() <= carry.size())
            break;
    }
    return false;
}

bool hasExtension(const QString& path, std::initializer_list<const char*> extensions) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* e) { return suffix == QLatin1String(e); });
}
} // namespace

void WorkbookReader::open(const ReadControl& control) {
    m_backend.reset();
    m_heldBytes.clear();
    m_sheets.clear();
    m_guess = {};
    QFile file(m_path);
    if (!QFileInfo::exists(m_path))
        throw ExchangeError(QStringLiteral("文件“%1”不存在。").arg(shown(m_path)));
    if (QFileInfo(m_path).isDir())
        throw ExchangeError(QStringLiteral("“%1”是文件夹，不是文件。").arg(shown(m_path)));
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("无法打开文件“%1”：%2").arg(shown(m_path), file.errorString()));
    const QByteArray head = file.read(8);
    if (head.isEmpty())
        throw ExchangeError(QStringLiteral("文件“%1”是空的，没有可导入的内容。").arg(shown(m_path)));
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        file.close();
        m_format = Format::Xlsx;
        m_backend = openXlsx(m_path);
    } else if (head == ole) {
        if (holdsEncryptedPackage(file))
            throw ExchangeError(
                QStringLiteral("工作簿“%1”设有打开密码（内容已加密），无法读取。请在表格程序中打开它，"
                               "取消密码后另存为 .xlsx，再导入。")
                    .arg(shown(m_path)));
        file.close();
        m_format = Format::Xls;
        m_backend = openXls(m_path);
    } else if (hasExtension(m_path, {"xlsx", "xlsm", "xls", "xlsb", "ods"})) {
        throw ExchangeError(
            QStringLiteral("文件“%1”的扩展名是 .%2，但它不是表格程序的工作簿（也许是改了扩展名的文本文件）。"
                           "如果它是逗号分隔的文本，请把扩展名改为 .csv 再导入。")
                .arg(shown(m_path), QFileInfo(m_path).suffix()));
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        throw ExchangeError(
            QStringLiteral("文件“%1”是 UTF-16（Unicode）编码的文本，不能导入。请在表格程序中另存为"
                           "“CSV UTF-8（逗号分隔）”或 Excel 工作簿（.xlsx）。")
                .arg(shown(m_path)));
    } else {
        file.seek(0);
        const QByteArray start = file.read(64 * 1024);
        if (start.contains('\0'))
            throw ExchangeError(
                QStringLiteral("文件“%1”既不是 Excel 工作簿，也不是 CSV 文本文件，无法导入。")
                    .arg(shown(m_path)));
        file.close();
        m_format = Format::Csv;
        m_backend = openCsv(m_path, m_guess, control);
        m_encoding = m_guess.encoding;
    }
    m_sheets = m_backend->sheetNames();
}

SourceTable WorkbookReader::readSheet(int index, const ReadControl& control) const {
    if (!m_backend)
        throw ExchangeError(QStringLiteral("文件“%1”尚未打开。").arg(shown(m_path)));
    if (index < 0 || index >= m_sheets.size())
        throw ExchangeError(QStringLiteral("文件“%1”中没有第 %2 个工作表。").arg(shown(m_path)).arg(index + 1));
    SourceTable table = m_backend->readSheet(index, m_encoding, control);
    // Each sheet is bounded by itself; a workbook of many sheets (or of many names for one
    // part) is bounded as a whole.
    m_heldBytes.insert(index, table.heldBytes());
    qint64 held = 0;
    for (const qint64 bytes : std::as_const(m_heldBytes))
        held += bytes;
    if (held > SourceTable::MaxBytes)
        throw ExchangeError(SourceTable::tooLargeText(shown(m_path)));
    return table;
}
