#include "core/componentkind.h"

namespace {
const char16_t* const kNames[ComponentKindCount] = {u"导体", u"绝缘", u"屏蔽", u"绕包",
                                                    u"填充", u"内衬", u"铠装", u"护套"};
}

QString componentKindName(ComponentKind kind) {
    return QString::fromUtf16(kNames[static_cast<int>(kind)]);
}

QString componentKindCaption(ComponentKind kind) {
    const QString name = componentKindName(kind);
    return name.left(1) + QString(7, QLatin1Char(' ')) + name.mid(1);
}

int componentKindIndex(const QString& name) {
    for (int i = 0; i < ComponentKindCount; ++i)
        if (name == QString::fromUtf16(kNames[i]))
            return i;
    return -1;
}
