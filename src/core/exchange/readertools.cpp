// What the readers of every kind of file share; compiled into the workbook module too.

#include "core/exchange/exchangeerror.h"
#include "workbookreader_p.h"

#include <QDir>
#include <charconv>
#include <cmath>

namespace WorkbookBackends {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void checkCancel(const ReadControl& control) {
    if (control.cancel && control.cancel->load(std::memory_order_relaxed))
        throw ExchangeError(WorkbookReader::cancelledText());
}

} // namespace WorkbookBackends

QString WorkbookReader::cancelledText() {
    return QStringLiteral("读取已取消。");
}

QString WorkbookReader::numberText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return QString::fromLatin1(buf, r.ptr - buf);
}
