#include "core/fieldlength.h"

namespace FieldLength {

namespace {
constexpr int QuotedWhole = 40;
constexpr int QuotedStart = 20;

QString limitText(const QString& field, int limit) {
    return QStringLiteral("“%1”最多 %2 个字符，").arg(field, QString::number(limit));
}

// The first `count` characters, a character of two units kept whole.
QString firstCharacters(QStringView text, int count) {
    qsizetype end = 0;
    for (int n = 0; n < count && end < text.size(); ++n)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                text.at(end + 1).isLowSurrogate())
                   ? 2
                   : 1;
    return text.left(end).toString();
}
} // namespace

int characterCount(QStringView text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString refusal(const QString& field, int limit, QStringView text) {
    const int count = characterCount(text);
    if (count <= limit)
        return {};
    const QString quoted = count <= QuotedWhole
                               ? text.toString()
                               : firstCharacters(text, QuotedStart) + QStringLiteral("……");
    return limitText(field, limit) + QStringLiteral("“%1”有 %2 个字符。").arg(quoted, QString::number(count));
}

QString secretRefusal(const QString& field, int limit, QStringView text) {
    const int count = characterCount(text);
    if (count <= limit)
        return {};
    return limitText(field, limit) + QStringLiteral("输入的有 %1 个字符。").arg(count);
}

} // namespace FieldLength
