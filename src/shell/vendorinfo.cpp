/*
 * Returns fixed texts about the maker. The version line uses the application's version when it is
 * set, and 0.1 when it is empty.
 */
#include "shell/vendorinfo.h"

#include <QCoreApplication>

namespace VendorInfo {

QString creditLine() {
    return QStringLiteral("Kestrova 软件工作室  技术支持");
}

QStringList contactLines() {
    // The list has eight entries.
    return {
        QStringLiteral("软件名称：Kestrova 电缆成本核算系统"),
        QStringLiteral("软件版本：") + (QCoreApplication::applicationVersion().isEmpty()
                                            ? QStringLiteral("0.1")
                                            : QCoreApplication::applicationVersion()),
        QStringLiteral("开 发 商：Kestrova 软件工作室"),
        QStringLiteral("服务对象：电缆生产企业销售部门"),
        QStringLiteral("技术支持：请与您的系统管理员联系"),
        QStringLiteral("电子邮件：support@kestrova.example"),
        QStringLiteral("网　　址：www.kestrova.example"),
        QStringLiteral("版权所有：Kestrova 软件工作室 保留所有权利"),
    };
}

} // namespace VendorInfo
