#pragma once

#include "core/recipientlist.h"
#include "core/storedforms.h"

#include <QDate>
#include <QString>

// The texts the quotation printout hands to the grid: the page title, the block of
// company, sender and recipient details above the sheet, and the footer. Their columns
// are fields separated by tabs, which the printout places at measured positions: the
// block's lines are label, value, label, value; the footer's are the notes' label, the
// notes' text, and the page number.
namespace QuotePrintText {

// A first notes line's label ("说明：") ends within this many characters.
constexpr int NotesLabelLength = 8;

// A date as the printouts write it: the short date form of Chinese (China).
QString shortDate(const QDate& date);

// "    " + company name + "报价单" + "    ": the spaces lengthen the underline.
QString pageTitle(const QString& companyName);

// The seven lines of details above the sheet, values untrimmed (a tab in a value becomes
// a blank), each "label \t value \t label \t value", with the rule line after the
// company's three lines; `today` is line 3's date. Lines end with CR LF. A quotation
// stored in the archive has its number on a line of its own first ("报价单号：").
QString titleBlock(const CompanyInfo& company, const RecipientEntry& recipient,
                   const SenderInfo& sender, const QDate& today, const QString& number = {});

// The notes with every "%DD" replaced by today + validityDays days, then every
// "%D" by today. When validityDays is not a whole number, "%DD" stays as it is
// (and its "%D" is not taken for today's placeholder).
QString replaceDatePlaceholders(const QString& notes, const QString& validityDays,
                                const QDate& today);

// A line of "-": drawn as a rule.
QString ruleLine();

// The notes with their dates, each line "\t" + its text without leading blanks, the
// first one's label ("说明：") before the tab; then the metal prices' line, when there is
// one, as a notes line of its own ("\t" + line); CR LF CR LF; "\t\t第 &P 页 共 &N 页"
// (the grid puts in the page number and count).
QString footer(const QString& invoiceNotes, const QString& validityDays, const QDate& today,
               const QString& metalLine = {});

} // namespace QuotePrintText
