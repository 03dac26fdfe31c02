#include "core/dataaccess/schema.h"

#include "core/componentkind.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/databaseengine.h"
#include "core/records.h"

const QList<std::pair<QString, QStringList>>& Schema::tables() {
    static const QList<std::pair<QString, QStringList>> tables = [] {
        QStringList products{QStringLiteral("序号")};
        products << productColumnNames();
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

QString Schema::productsTable(const QString& keyType) {
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS 产品表 (序号 ") + keyType +
                  QStringLiteral(", 型号规格 TEXT NOT NULL CHECK (trim(型号规格) <> ''), ");
    for (ComponentKind kind : AllComponentKinds)
        sql += componentKindName(kind) + QStringLiteral(" TEXT NOT NULL DEFAULT '', ");
    return sql + QStringLiteral("利润率 TEXT NOT NULL DEFAULT '0', 单价 TEXT NOT NULL DEFAULT '')");
}

void Schema::addFirstAccount(DatabaseEngine& engine) {
    if (engine.read(QStringLiteral("SELECT count(*) FROM 系统帐户"))->text(0, 0).toInt() != 0)
        return;
    engine.execute(QStringLiteral("INSERT INTO 系统帐户 (编号, 用户名, 密码散列) VALUES (1, ?, ?)"),
                   {AccountStore::initialUserName(),
                    AccountStore::hashPassword(AccountStore::initialPassword())});
}
