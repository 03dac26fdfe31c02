/*
 * Builds the tab-separated texts the printout grid takes: a title, a details block and a footer.
 * Values pass through field(), so a tab typed into a value becomes a blank and cannot shift the
 * columns. The footer runs the company notes through replaceDatePlaceholders and then lines them
 * up: the first line's label sits before a tab, every other line starts at the text column, and
 * the page-number line comes last.
 */
#include "core/quoteprinttext.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {
const QLatin1String kLineEnd("\r\n");

const QLatin1Char kTab('\t');

// A value as one field: a tab inside it would split it.
QString field(QString text) {
    // replace works on the by-value copy, so the caller's text is untouched.
    return text.replace(kTab, QLatin1Char(' '));
}

// One line of the title block: left label and value, right label and value.
QString blockLine(const QString& leftLabel, const QString& leftValue, const QString& rightLabel,
                  const QString& rightValue) {
    return leftLabel + kTab + field(leftValue) + kTab + rightLabel + kTab + field(rightValue);
}

QStringList splitLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // CR LF is tried before the lone characters, so a CR LF pair breaks once and does not leave an
    // empty line between its two halves.
    return text.split(breaks);
}

std::optional<int> wholeDays(const QString& text) {
    bool ok = false;
    // The text is trimmed and read in base 10: "30" gives 30, while "30天" or an empty text gives
    // nothing; a sign is accepted, so "-5" gives a day before today.
    const int days = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return days;
}
} // namespace

namespace QuotePrintText {

QString shortDate(const QDate& date) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(date, QLocale::ShortFormat);
}

QString pageTitle(const QString& companyName) {
    return QStringLiteral("    ") + companyName + QStringLiteral("报价单") + QStringLiteral("    ");
}

QString titleBlock(const CompanyInfo& company, const RecipientEntry& recipient,
                   const SenderInfo& sender, const QDate& today, const QString& number) {
    QStringList lines;
    // With a number the block has eight lines, without one seven.
    if (!number.isEmpty())
        lines << blockLine(QStringLiteral("报价单号："), number, QString(), QString());
    lines << QStringList{
        blockLine(QStringLiteral("地    址："), company.address, QStringLiteral("开 户 行："),
                  company.bank),
        blockLine(QStringLiteral("邮    编："), company.postCode, QStringLiteral("税    号："),
                  company.taxNo),
        blockLine(QStringLiteral("日    期："), shortDate(today), QStringLiteral("帐    号："),
                  company.account),
        ruleLine(),
        blockLine(QStringLiteral("收件单位："), recipient.company, QStringLiteral("发 件 人："),
                  sender.senderName),
        blockLine(QStringLiteral("收 件 人："), recipient.contact, QStringLiteral("电    话："),
                  sender.senderPhone),
        blockLine(QStringLiteral("电    话："), recipient.phone, QStringLiteral("传    真："),
                  sender.senderFax),
        blockLine(QStringLiteral("传    真："), recipient.fax, QStringLiteral("邮    箱："),
                  company.email)};
    return lines.join(kLineEnd);
}

QString replaceDatePlaceholders(const QString& notes, const QString& validityDays,
                                const QDate& today) {
    const QString todayText = shortDate(today);
    QString dueText;
    if (const auto days = wholeDays(validityDays)) {
        const QDate due = today.addDays(*days);
        // When addDays goes out of QDate's range, the due text stays empty and every "%DD" is kept
        // as written.
        if (due.isValid())
            dueText = shortDate(due);
    }
    const QLatin1String longMark("%DD");
    const QLatin1String shortMark("%D");
    // One pass from the left gives what replacing every "%DD" and then every "%D"
    // gives (no date text holds "%" or "D"), and keeps an unreplaced "%DD" whole.
    QString out;
    out.reserve(notes.size() + 16);
    for (qsizetype i = 0; i < notes.size();) {
        // "%DD" is tried before "%D" at each position: with days "30" a "%DD" becomes today plus
        // 30 days; with days "abc" it is copied whole and all three characters are skipped, so its
        // "%D" never becomes today's date.
        if (QStringView(notes).mid(i).startsWith(longMark)) {
            out += dueText.isEmpty() ? QString(longMark) : dueText;
            i += longMark.size();
        } else if (QStringView(notes).mid(i).startsWith(shortMark)) {
            out += todayText;
            i += shortMark.size();
        } else {
            out += notes.at(i);
            ++i;
        }
    }
    return out;
}

QString ruleLine() {
    return QString(40, QLatin1Char('-'));
}

QString footer(const QString& invoiceNotes, const QString& validityDays, const QDate& today,
               const QString& metalLine) {
    QStringList lines = splitLines(replaceDatePlaceholders(invoiceNotes, validityDays, today));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        // The blanks that lined continuation lines up under the first one's text give way
        // to the text column.
        qsizetype at = 0;
        // Both ASCII spaces and U+3000 ideographic spaces count as leading blanks.
        while (at < line.size() && (line.at(at) == QLatin1Char(' ') || line.at(at) == QChar(0x3000)))
            ++at;
        line = field(line.mid(at));
        // Only the first line is searched for the full-width colon; later lines always take a tab
        // in front.
        const qsizetype colon = i == 0 ? line.indexOf(QChar(0xFF1A)) : -1; // ：
        // An empty line stays empty, without a tab.
        if (line.isEmpty())
            continue;
        // A label such as "说明：" has its colon at index 2, so the tab goes in at index 3; a colon
        // at index 8 or later is taken as part of the text, and the whole line goes after a
        // leading tab.
        if (colon >= 0 && colon < NotesLabelLength)
            line.insert(colon + 1, kTab);
        else
            line.prepend(kTab);
    }
    if (!metalLine.trimmed().isEmpty()) {
        // Blank lines at the end of the notes are dropped only when a metal line follows, so that
        // it comes straight after the last line of notes.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        lines << kTab + field(metalLine.trimmed());
    }
    return lines.join(kLineEnd) + kLineEnd + kLineEnd + kTab + kTab +
           QStringLiteral("第 &P 页 共 &N 页");
}

} // namespace QuotePrintText
