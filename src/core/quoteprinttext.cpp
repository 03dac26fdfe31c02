#include "core/quoteprinttext.h"

#include <QLocale>

namespace {
const QLatin1String kLineEnd("\r\n");

// One line of the title block: left label and value, the fill, right label and value.
QString blockLine(const QString& leftLabel, const QString& leftValue, const QString& rightLabel,
                  const QString& rightValue) {
    return leftLabel + leftValue + QuotePrintText::Fill(leftValue) + rightLabel + rightValue;
}

std::optional<int> wholeDays(const QString& text) {
    bool ok = false;
    const int days = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return days;
}
} // namespace

namespace QuotePrintText {

int GbkWidth(const QString& text) {
    if (const auto bytes = Gbk::Encode(text))
        return int(bytes->size());
    int width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto bytes = Gbk::Encode(text.mid(i, len));
        width += bytes ? int(bytes->size()) : 2;
        i += len;
    }
    return width;
}

QString Fill(const QString& text) {
    return QString(qMax(0, LeftColumnWidth - GbkWidth(text)), QLatin1Char(' '));
}

QString ShortDate(const QDate& date) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(date, QLocale::ShortFormat);
}

QString PageTitle(const QString& companyName) {
    return QStringLiteral("    ") + companyName + QStringLiteral("报价单") + QStringLiteral("    ");
}

QString TitleBlock(const CompanyInfo& company, const RecipientEntry& recipient,
                   const SenderInfo& sender, const QDate& today) {
    const QString blank = kLineEnd + kLineEnd;
    return blockLine(QStringLiteral("  地    址："), company.address, QStringLiteral("开 户 行："),
                     company.bank) +
           blank +
           blockLine(QStringLiteral("  邮    编："), company.postCode, QStringLiteral("税    号："),
                     company.taxNo) +
           blank +
           blockLine(QStringLiteral("  日    期："), ShortDate(today), QStringLiteral("帐    号："),
                     company.account) +
           kLineEnd + QStringLiteral("  ") + QString(122, QLatin1Char('-')) + QLatin1Char('\n') +
           blockLine(QStringLiteral("  收件单位："), recipient.company,
                     QStringLiteral("发 件 人："), sender.senderName) +
           blank +
           blockLine(QStringLiteral("  收 件 人："), recipient.contact,
                     QStringLiteral("电    话："), sender.senderPhone) +
           blank +
           blockLine(QStringLiteral("  电    话："), recipient.phone, QStringLiteral("传    真："),
                     sender.senderFax) +
           blank +
           blockLine(QStringLiteral("  传    真："), recipient.fax, QStringLiteral("邮    箱："),
                     company.email);
}

QString ReplaceDatePlaceholders(const QString& notes, const QString& validityDays,
                                const QDate& today) {
    const QString todayText = ShortDate(today);
    QString dueText;
    if (const auto days = wholeDays(validityDays)) {
        const QDate due = today.addDays(*days);
        if (due.isValid())
            dueText = ShortDate(due);
    }
    const QLatin1String longMark("%DD");
    const QLatin1String shortMark("%D");
    // One pass from the left gives what replacing every "%DD" and then every "%D"
    // gives (no date text holds "%" or "D"), and keeps an unreplaced "%DD" whole.
    QString out;
    out.reserve(notes.size() + 16);
    for (qsizetype i = 0; i < notes.size();) {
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

QString Footer(const QString& invoiceNotes, const QString& validityDays, const QDate& today) {
    return QStringLiteral("  ") + ReplaceDatePlaceholders(invoiceNotes, validityDays, today) +
           kLineEnd + kLineEnd + QString(55, QLatin1Char(' ')) +
           QStringLiteral(" 第 &P 页 共 &N 页");
}

} // namespace QuotePrintText
