#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// GBK, the code page of the recipient list file and of the printout's column widths.
namespace Gbk {
// The text's GBK bytes, or nothing when GBK cannot hold one of its characters (it is
// never silently turned into "?").
std::optional<QByteArray> encode(const QString& text);
// The first character (a whole code point) that GBK cannot hold; empty when none.
QString firstUnencodable(const QString& text);
// Decodes GBK bytes; invalid sequences become U+FFFD and clear *ok.
QString decode(const QByteArray& bytes, bool* ok = nullptr);
} // namespace Gbk

// One recipient quoted before: the quotation window's boxes p4 to p7 as typed. In the
// list file an entry is company + "|" + contact + "|" + phone + "|" + fax.
struct RecipientEntry {
    QString company;
    QString contact;
    QString phone;
    QString fax;

    // Splits a list line at every "|": missing fields are empty, those after the
    // fourth are ignored.
    static RecipientEntry fromLine(const QString& line);
    QString toLine() const;
    // True when company, contact and phone as stored equal the typed ones trimmed
    // and the fax trimmed equals the typed fax trimmed. Exact and case-sensitive.
    bool matches(const RecipientEntry& typed) const;
    // True when all four fields are blank after trimming.
    bool isBlank() const;
};

// The list of recipients quoted before, the file "CM.Dll" in the data folder: GBK
// text, one entry per line, every line ended by CR LF, no header and no quoting.
// Reading keeps each whole line unchanged as one entry; only the print preparation
// writes the file, rewriting it whole.
namespace RecipientList {

struct ReadResult {
    QStringList entries;
    QString error; // empty when the file was read or is absent (an absent file is an empty list)
};

QString defaultPath(); // AppFolders::recipientsPath()

ReadResult read(const QString& path = defaultPath());

// True unless the typed recipient is blank or one of the entries matches it.
bool isNewRecipient(const QStringList& entries, const RecipientEntry& typed);

// The message refusing a recipient box's text, or empty when it may be stored: a
// "|" would split the entry, a line break would split the file's line, and a
// character the GBK code page cannot hold would be lost.
QString fieldProblem(const QString& text);

// Rewrites the file atomically: the entries in their order, one per CR LF line.
// Returns the message to show when nothing could be stored (a character GBK
// cannot hold, a line break in an entry, the file not writable); the file is then
// left as it was. Empty on success.
QString write(const QStringList& entries, const QString& path = defaultPath());

struct RememberResult {
    bool added = false; // the file was rewritten with the typed recipient at its end
    QString error;      // why the recipient could not be stored; empty otherwise
};

// The entries as the window's list shows them, in that order, followed by the stored
// entries the list does not show (in the file's order).
QStringList keptEntries(const QStringList& shown, const QStringList& stored);

// The recipient step of the print preparation: when the typed recipient is neither
// shown nor stored, the file is rewritten as the list shows its entries, in that order,
// then the stored entries the list does not show, then the typed recipient (untrimmed).
// An unreadable file counts as holding what the list shows.
RememberResult remember(const QStringList& shown, const RecipientEntry& typed,
                        const QString& path = defaultPath());

} // namespace RecipientList
