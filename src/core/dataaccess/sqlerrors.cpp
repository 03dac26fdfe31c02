#include "core/dataaccess/sqlerrors.h"


#include <QLocale>
#include <QVariant>

namespace {
// SQLite's primary result codes.
enum : int {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoErr = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    Constraint = 19,
    NotADb = 26,
};
} // namespace

void throwConnectionLost(const QString& detail, const QString& action) {
    throw DbError(DbError::Kind::OpenFailed,
                  (action.isEmpty() ? QString() : action + QStringLiteral("：")) +
                      QStringLiteral("与数据库服务器的连接已中断，操作没有完成，"
                                     "数据未作修改。请稍后重试。"),
                  detail);
}

bool isConnectionLostState(const QString& state) {
    // Class 08 (connection exception); 57P01 to 57P03 and 57P05: the server ended the
    // session (shut down, crashed, starting up again, idle too long).
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03") ||
           state == QLatin1String("57P05");
}

void throwServerError(const QString& state, const QString& detail, const QString& action,
                      double statementLimit) {
    const QString prefix = action.isEmpty() ? QString() : action + QStringLiteral("：");
    const QString group = state.left(2);
    if (isConnectionLostState(state))
        throwConnectionLost(detail, action);
    if (state == QLatin1String("53100"))
        throw DbError(DbError::Kind::DiskFull,
                      prefix + QStringLiteral("磁盘空间不足，数据未能保存。"), detail);
    if (group == QLatin1String("23"))
        throw DbError(DbError::Kind::Constraint,
                      prefix + QStringLiteral("数据与已有记录重复或不符合要求，未能保存。"),
                      detail);
    if (state == QLatin1String("42501"))
        throw DbError(DbError::Kind::ReadOnly,
                      prefix + QStringLiteral("没有权限读写本系统的数据，请联系数据库管理员。"),
                      detail);
    if (state == QLatin1String("25006"))
        throw DbError(DbError::Kind::ReadOnly,
                      prefix + QStringLiteral("数据库文件只读，无法写入。"), detail);
    if (state == QLatin1String("55P03")) // lock_not_available: lock_timeout ran out
        throw DbError(DbError::Kind::TimedOut,
                      prefix + QStringLiteral("另一用户正在修改这些数据，等待超时，操作没有完成，"
                                              "数据未作修改。请稍后重试。"),
                      detail);
    if (state == QLatin1String("57014")) { // query_canceled: statement_timeout, or a cancel
        const double limit = statementLimit;
        throw DbError(DbError::Kind::TimedOut,
                      prefix + (limit > 0 ? QStringLiteral("数据库服务器在 %1 秒内没有答复，")
                                                .arg(QLocale::c().toString(limit, 'g', 6))
                                          : QStringLiteral("数据库服务器取消了本次操作，")) +
                          QStringLiteral("操作没有完成，数据未作修改。请稍后重试。"),
                      detail);
    }
    if (group == QLatin1String("40"))
        throw DbError(DbError::Kind::Busy, prefix + QStringLiteral("数据库正被占用，请稍后再试。"),
                      detail);
    if (group == QLatin1String("XX"))
        throw DbError(DbError::Kind::NotADatabase,
                      prefix + QStringLiteral("数据库文件已损坏或不是本系统的数据文件。"), detail);
    if (group == QLatin1String("28") ||
        group == QLatin1String("3D") || group == QLatin1String("57") ||
        group == QLatin1String("58") || group == QLatin1String("53") || state.isEmpty())
        throw DbError(DbError::Kind::OpenFailed, prefix + QStringLiteral("无法读写数据库文件。"),
                      detail);
    throw DbError(DbError::Kind::Other, prefix + QStringLiteral("数据库操作失败。"), detail);
}

void throwSqliteError(int nativeCode, const QString& detail, const QString& action) {
    const int code = nativeCode & 0xff;
    const QString lower = detail.toLower();
    const QString prefix = action.isEmpty() ? QString() : action + QStringLiteral("：");
    if (code == Full || lower.contains(QLatin1String("disk is full")))
        throw DbError(DbError::Kind::DiskFull,
                      prefix + QStringLiteral("磁盘空间不足，数据未能保存。"), detail);
    if (code == Constraint || lower.contains(QLatin1String("constraint")))
        throw DbError(DbError::Kind::Constraint,
                      prefix + QStringLiteral("数据与已有记录重复或不符合要求，未能保存。"),
                      detail);
    if (code == ReadOnly || lower.contains(QLatin1String("readonly")))
        throw DbError(DbError::Kind::ReadOnly,
                      prefix + QStringLiteral("数据库文件只读，无法写入。"), detail);
    if (code == Busy || code == Locked)
        throw DbError(DbError::Kind::Busy, prefix + QStringLiteral("数据库正被占用，请稍后再试。"),
                      detail);
    if (code == NotADb || code == Corrupt)
        throw DbError(DbError::Kind::NotADatabase,
                      prefix + QStringLiteral("数据库文件已损坏或不是本系统的数据文件。"), detail);
    if (code == CantOpen || code == IoErr)
        throw DbError(DbError::Kind::OpenFailed, prefix + QStringLiteral("无法读写数据库文件。"),
                      detail);
    throw DbError(DbError::Kind::Other, prefix + QStringLiteral("数据库操作失败。"), detail);
}
