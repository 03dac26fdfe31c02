#include "core/dataaccess/schema.h"

#include "core/componentkind.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"
#include "core/records.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {
int userVersion(QSqlDatabase db) {
    QSqlQuery q(db);
    ExecOrThrow(q, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

QStringList version1() {
    QString products = QStringLiteral("CREATE TABLE IF NOT EXISTS 产品表 ("
                                      "序号 INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "型号规格 TEXT NOT NULL CHECK (trim(型号规格) <> ''), ");
    for (ComponentKind kind : AllComponentKinds)
        products += ComponentKindName(kind) + QStringLiteral(" TEXT NOT NULL DEFAULT '', ");
    products += QStringLiteral("利润率 TEXT NOT NULL DEFAULT '0', 单价 TEXT NOT NULL DEFAULT '')");
    return {
        products,
        // One product per model, whatever the letter case of the model.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS 产品表_型号规格 "
                       "ON 产品表 (型号规格 COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 类别表 ("
                       "类别 TEXT NOT NULL, 分类 TEXT NOT NULL, 单价 TEXT NOT NULL DEFAULT '', "
                       "UNIQUE (类别, 分类))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 记事本 ("
                       "编号 INTEGER PRIMARY KEY AUTOINCREMENT, 主题 TEXT NOT NULL DEFAULT '', "
                       "内容 TEXT NOT NULL DEFAULT '', 添加日期 TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 系统帐户 ("
                       "编号 INTEGER PRIMARY KEY CHECK (编号 = 1), 用户名 TEXT NOT NULL, "
                       "密码散列 TEXT NOT NULL)"),
    };
}
} // namespace

const QList<std::pair<QString, QStringList>>& Schema::Tables() {
    static const QList<std::pair<QString, QStringList>> tables = [] {
        QStringList products{QStringLiteral("序号")};
        products << ProductColumnNames();
        return QList<std::pair<QString, QStringList>>{
            {QStringLiteral("产品表"), products},
            {QStringLiteral("类别表"),
             {QStringLiteral("类别"), QStringLiteral("分类"), QStringLiteral("单价")}},
            {QStringLiteral("记事本"),
             {QStringLiteral("编号"), QStringLiteral("主题"), QStringLiteral("内容"),
              QStringLiteral("添加日期")}},
            {QString::fromUtf16(AccountTable),
             {QStringLiteral("编号"), QStringLiteral("用户名"), QStringLiteral("密码散列")}},
        };
    }();
    return tables;
}

void Schema::ensure(QSqlDatabase db) {
    const int version = userVersion(db);
    if (version > Database::SchemaVersion)
        throw DbError(DbError::Kind::NotADatabase,
                      QStringLiteral("此数据文件由较新版本的程序建立，本程序无法使用。"));
    Transaction t;
    QSqlQuery q(db);
    for (const QString& sql : version1())
        ExecOrThrow(q, sql);
    ExecOrThrow(q, QStringLiteral("SELECT count(*) FROM 系统帐户"));
    const bool noAccount = q.next() && q.value(0).toInt() == 0;
    q.finish();
    if (noAccount)
        ExecOrThrow(
            q, QStringLiteral("INSERT INTO 系统帐户 (编号, 用户名, 密码散列) VALUES (1, ?, ?)"),
            {AccountStore::InitialUserName(),
             AccountStore::HashPassword(AccountStore::InitialPassword())});
    if (version < Database::SchemaVersion)
        ExecOrThrow(q, QStringLiteral("PRAGMA user_version = %1").arg(Database::SchemaVersion));
    t.commit();
}
