#pragma once

#include <QString>
#include <QStringView>

// How long a field's text may be, and the refusal of one that is longer. A text that
// does not fit is never shortened: the field keeps it as the user gave it (typed,
// pasted or set through the accessibility interface) and the window refuses it, with
// this message, at the moment it would be used (stored, computed with or printed).
namespace FieldLength {

// The limits of the fields that have one.
inline constexpr int MaterialPrice = 10;   // 当前价格 of a material
inline constexpr int PostCode = 6;         // 邮编 of the company details
inline constexpr int ValidityDays = 6;     // 报价有效期 of the company details
inline constexpr int AccountName = 10;     // the login name
inline constexpr int Password = 10;        // the login password
inline constexpr int Quantity = 10;        // 数量 of a quotation line

// The characters of the text as a reader counts them: a character written with two
// UTF-16 units (a rare CJK character, an emoji) counts once.
int characterCount(QStringView text);

// Why `text` does not fit the field named `field` that holds at most `limit`
// characters, as the message to show, or an empty text when it fits:
//   “当前价格”最多 10 个字符，“100000000000000000000”有 21 个字符。
// A text of more than 40 characters is quoted by its first 20 and "……" (the count is
// the whole text's).
QString refusal(const QString& field, int limit, QStringView text);

// The same for a password, whose text is never shown:
//   “密码”最多 10 个字符，输入的有 12 个字符。
QString secretRefusal(const QString& field, int limit, QStringView text);

} // namespace FieldLength
