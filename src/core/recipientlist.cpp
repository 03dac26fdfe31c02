/*
 * Reads, checks and rewrites the recipient list file, whose bytes are GBK. read decodes the whole
 * file and splits it at CR LF. remember reads the file again, merges it with what the window shows
 * through keptEntries and, when the typed recipient matches no entry and every field passes
 * fieldProblem, appends it and hands the list to write, which encodes it as GBK and replaces the
 * file through AtomicFile. The "|" separator and CR LF are the format's only structure, so a field
 * holding either is refused.
 */
#include "core/recipientlist.h"

#include "core/appfolders.h"
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const QLatin1Char kSeparator('|');
const QLatin1String kLineEnd("\r\n");
} // namespace

namespace Gbk {

std::optional<QByteArray> encode(const QString& text) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    // An encoder that cannot be set up for GBK also gives nothing, so callers then treat the text
    // as if a character could not be held.
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return bytes;
}

QString firstUnencodable(const QString& text) {
    // The whole text is tried first; the scan one character at a time runs only when that fails.
    if (encode(text))
        return {};
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested and reported as one character; a high surrogate at the very
        // end is tested on its own.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, len);
        if (!encode(one))
            return one;
        i += len;
    }
    return {};
}

QString decode(const QByteArray& bytes, bool* ok) {
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(bytes);
    if (ok)
        *ok = decoder.isValid() && !decoder.hasError();
    return text;
}

} // namespace Gbk

RecipientEntry RecipientEntry::fromLine(const QString& line) {
    const QStringList p = line.split(kSeparator);
    // value() gives an empty text for a missing index, so a line without "|" becomes a company
    // with three empty fields.
    return {p.value(0), p.value(1), p.value(2), p.value(3)};
}

QString RecipientEntry::toLine() const {
    return company + kSeparator + contact + kSeparator + phone + kSeparator + fax;
}

bool RecipientEntry::matches(const RecipientEntry& typed) const {
    // Company, contact and phone are compared as stored, untrimmed: a stored " ACME" never matches
    // a typed "ACME". Only the fax is trimmed on both sides.
    return company == typed.company.trimmed() && contact == typed.contact.trimmed() &&
           phone == typed.phone.trimmed() && fax.trimmed() == typed.fax.trimmed();
}

bool RecipientEntry::isBlank() const {
    return company.trimmed().isEmpty() && contact.trimmed().isEmpty() &&
           phone.trimmed().isEmpty() && fax.trimmed().isEmpty();
}

namespace RecipientList {

QString defaultPath() {
    return AppFolders::recipientsPath();
}

ReadResult read(const QString& path) {
    ReadResult result;
    QFile file(path);
    // An absent file gives an empty list and no error.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法读取收件单位列表“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString());
        return result;
    }
    bool decoded = true;
    const QString text = Gbk::decode(file.readAll(), &decoded);
    // The error is set, but the entries are still filled from the decoded text, with U+FFFD in
    // place of bad bytes; remember then merges only the shown entries.
    if (!decoded)
        result.error = QStringLiteral("收件单位列表“%1”中有无法识别的字符。")
                           .arg(QDir::toNativeSeparators(path));
    // Splitting an empty file gives one empty text, which the step below removes.
    result.entries = text.split(kLineEnd);
    // The last line's CR LF ends it: no entry follows.
    if (!result.entries.isEmpty() && result.entries.constLast().isEmpty())
        result.entries.removeLast();
    return result;
}

bool isNewRecipient(const QStringList& entries, const RecipientEntry& typed) {
    if (typed.isBlank())
        return false;
    for (const QString& line : entries)
        if (RecipientEntry::fromLine(line).matches(typed))
            return false;
    return true;
}

QString fieldProblem(const QString& text) {
    // The checks run in this order, so a text holding both "|" and a line break is refused for the
    // "|".
    if (text.contains(kSeparator))
        return QStringLiteral("收件信息中不能含有字符“|”！");
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return QStringLiteral("收件信息中不能含有换行！");
    const QString bad = Gbk::firstUnencodable(text);
    if (!bad.isEmpty())
        return QStringLiteral("收件信息中的字符“%1”无法保存，请改用其他字符！").arg(bad);
    return {};
}

QString write(const QStringList& entries, const QString& path) {
    QString text;
    for (const QString& entry : entries) {
        // A CR LF inside an entry would read back as two entries.
        if (entry.contains(kLineEnd))
            return QStringLiteral("收件信息中不能含有换行！");
        text += entry;
        text += kLineEnd;
    }
    const std::optional<QByteArray> bytes = Gbk::encode(text);
    // The whole text failed to encode; firstUnencodable names the first character that cannot be
    // held.
    if (!bytes)
        return QStringLiteral("收件信息中的字符“%1”无法保存，请改用其他字符！")
            .arg(Gbk::firstUnencodable(text));
    QString error;
    if (!AtomicFile::writeFile(path, *bytes, &error))
        return QStringLiteral("无法保存收件单位列表。") + error;
    return {};
}

QStringList keptEntries(const QStringList& shown, const QStringList& stored) {
    // Shown entries stay as they are, duplicates included; a stored entry is left out only when
    // the exact same line is shown. Shown [A, B] with stored [B, C, A] gives [A, B, C].
    QStringList kept = shown;
    QStringList notShown;
    for (const QString& entry : stored)
        if (!shown.contains(entry))
            notShown << entry;
    return kept << notShown;
}

RememberResult remember(const QStringList& shown, const RecipientEntry& typed,
                        const QString& path) {
    RememberResult result;
    // A blank recipient returns with nothing added and no error, without reading the file.
    if (typed.isBlank())
        return result;
    // The file is read again first: a recipient stored meanwhile (by a printout that
    // stopped later, or by another copy of the program) is known and kept.
    const ReadResult stored = read(path);
    // When the file cannot be read or decoded, only the shown entries are merged, and a rewrite
    // stores just those.
    const QStringList entries =
        stored.error.isEmpty() ? keptEntries(shown, stored.entries) : shown;
    if (!isNewRecipient(entries, typed))
        return result;
    // The first field with a problem stops the step before the file is touched.
    for (const QString& field : {typed.company, typed.contact, typed.phone, typed.fax}) {
        result.error = fieldProblem(field);
        if (!result.error.isEmpty())
            return result;
    }
    // The typed fields go in untrimmed, joined by toLine.
    result.error = write(QStringList(entries) << typed.toLine(), path);
    // added is true only when write succeeded.
    result.added = result.error.isEmpty();
    return result;
}

} // namespace RecipientList
