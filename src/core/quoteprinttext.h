#pragma once

#include "core/recipientlist.h"
#include "core/storedforms.h"

#include <QDate>
#include <QString>

// The texts the quotation printout hands to the grid: the page title, the block of
// company, sender and recipient details above the sheet, and the footer. Widths are
// counted as on the old line printers: the bytes a text takes in GBK, so a Chinese
// character counts 2 and an ASCII character 1.
namespace QuotePrintText {

// The left column of the title block is this wide after its label.
constexpr int LeftColumnWidth = 65;

// GBK bytes of the text; a character GBK cannot hold counts 2 (it is drawn wide).
int GbkWidth(const QString& text);
// The spaces that bring the text to a width of 65; none when it is 65 or wider.
QString Fill(const QString& text);

// A date as the printouts write it: the short date form of Chinese (China).
QString ShortDate(const QDate& date);

// "    " + company name + "报价单" + "    ": the spaces lengthen the underline.
QString PageTitle(const QString& companyName);

// The seven lines of details above the sheet, values untrimmed; `today` is line 3's date.
QString TitleBlock(const CompanyInfo& company, const RecipientEntry& recipient,
                   const SenderInfo& sender, const QDate& today);

// The notes with every "%DD" replaced by today + validityDays days, then every
// "%D" by today. When validityDays is not a whole number, "%DD" stays as it is
// (and its "%D" is not taken for today's placeholder).
QString ReplaceDatePlaceholders(const QString& notes, const QString& validityDays,
                                const QDate& today);

// "  " + the notes with their dates, CR LF CR LF, 55 spaces, " 第 &P 页 共 &N 页"
// (the grid puts in the page number and count).
QString Footer(const QString& invoiceNotes, const QString& validityDays, const QDate& today);

} // namespace QuotePrintText
