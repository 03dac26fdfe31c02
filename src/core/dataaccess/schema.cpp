#include "core/dataaccess/schema.h"

#include "core/componentkind.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/constructionrulestore.h"
#include "core/dataaccess/databaseengine.h"
#include "core/records.h"

QList<std::pair<QString, QStringList>> Schema::archiveTables(bool withMetals) {
    QList<std::pair<QString, QStringList>> tables{
        {QStringLiteral("报价客户"),
         {QStringLiteral("编号"), QStringLiteral("收文单位"), QStringLiteral("单位键")}},
        {QStringLiteral("报价单"),
         {QStringLiteral("编号"), QStringLiteral("报价单号"), QStringLiteral("原单号"),
          QStringLiteral("修订"), QStringLiteral("修订自"), QStringLiteral("报价日期"),
          QStringLiteral("保存时间"), QStringLiteral("用户"), QStringLiteral("席位"),
          QStringLiteral("发件人"), QStringLiteral("发件电话"), QStringLiteral("发件传真"),
          QStringLiteral("客户编号"), QStringLiteral("收文单位"), QStringLiteral("收件人"),
          QStringLiteral("收件电话"), QStringLiteral("收件传真"), QStringLiteral("有效天数"),
          QStringLiteral("行数"), QStringLiteral("合计")}},
        {QStringLiteral("报价明细"),
         {QStringLiteral("报价单编号"), QStringLiteral("行号"), QStringLiteral("型号"),
          QStringLiteral("型号规格"), QStringLiteral("型号键"), QStringLiteral("数量"),
          QStringLiteral("材料价格"), QStringLiteral("利润率"), QStringLiteral("出厂价"),
          QStringLiteral("金额"), QStringLiteral("备注")}},
        {QStringLiteral("报价单号计数"), {QStringLiteral("键"), QStringLiteral("已用")}},
    };
    if (withMetals)
        tables[1].second << QStringLiteral("金属价格");
    return tables;
}

QString Schema::metalPricesColumn(bool ifNotExists) {
    return QStringLiteral("ALTER TABLE 报价单 ADD COLUMN %1金属价格 TEXT NOT NULL DEFAULT ''")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString());
}

QList<std::pair<QString, QStringList>> Schema::historyTables() {
    return {
        {QStringLiteral("调价记录"),
         {QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("用户"),
          QStringLiteral("操作"), QStringLiteral("类别"), QStringLiteral("原名称"),
          QStringLiteral("新名称"), QStringLiteral("原单价"), QStringLiteral("新单价"),
          QStringLiteral("产品数"), QStringLiteral("撤销自")}},
        {QStringLiteral("调价明细"),
         {QStringLiteral("记录编号"), QStringLiteral("序号"), QStringLiteral("型号规格"),
          QStringLiteral("原内容"), QStringLiteral("新内容"), QStringLiteral("原单价"),
          QStringLiteral("新单价")}},
    };
}

QStringList Schema::historyStatements(const QString& keyType, const QString& detailTableSuffix) {
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS 调价记录 (编号 %1, 时间 TEXT NOT NULL, "
                       "用户 TEXT NOT NULL DEFAULT '', 操作 TEXT NOT NULL, 类别 TEXT NOT NULL, "
                       "原名称 TEXT NOT NULL DEFAULT '', 新名称 TEXT NOT NULL DEFAULT '', "
                       "原单价 TEXT NOT NULL DEFAULT '', 新单价 TEXT NOT NULL DEFAULT '', "
                       "产品数 BIGINT NOT NULL DEFAULT 0, 撤销自 BIGINT)")
            .arg(keyType),
        QStringLiteral("CREATE INDEX IF NOT EXISTS 调价记录_材料 ON 调价记录 (类别, 新名称, 编号)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS 调价记录_原材料 ON 调价记录 (类别, 原名称, 编号)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 调价明细 (记录编号 BIGINT NOT NULL, "
                       "序号 BIGINT NOT NULL, 型号规格 TEXT NOT NULL DEFAULT '', "
                       "原内容 TEXT NOT NULL DEFAULT '', 新内容 TEXT NOT NULL DEFAULT '', "
                       "原单价 TEXT NOT NULL DEFAULT '', 新单价 TEXT NOT NULL DEFAULT '', "
                       "PRIMARY KEY (记录编号, 序号))%1")
            .arg(detailTableSuffix),
    };
}

QList<std::pair<QString, QStringList>> Schema::tables(int version) {
    static const QList<std::pair<QString, QStringList>> catalogue = [] {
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
    if (version == 1)
        return catalogue;
    if (version == 2)
        return catalogue + archiveTables(false);
    if (version == 3)
        return catalogue + archiveTables() + historyTables();
    return catalogue + archiveTables() + historyTables() + ruleTables();
}

QList<std::pair<QString, QStringList>> Schema::ruleTables() {
    QList<std::pair<QString, QStringList>> tables;
    for (const RuleTable& table : ConstructionRuleStore::emptyTables())
        tables.append({table.name, QStringList{QStringLiteral("序号")} + table.columns});
    return tables;
}

QStringList Schema::ruleStatements() {
    QStringList sql;
    for (const auto& [table, columns] : ruleTables()) {
        QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (序号 INTEGER PRIMARY KEY")
                             .arg(table);
        for (qsizetype i = 1; i < columns.size(); ++i)
            create += QStringLiteral(", %1 TEXT NOT NULL DEFAULT ''").arg(columns[i]);
        sql << create + QLatin1Char(')');
    }
    return sql;
}

void Schema::seedRuleTables(DatabaseEngine& engine) {
    ConstructionRuleStore::seed(engine, ConstructionRules::standard());
}

QString Schema::productsTable(const QString& keyType) {
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS 产品表 (序号 ") + keyType +
                  QStringLiteral(", 型号规格 TEXT NOT NULL CHECK (trim(型号规格) <> ''), ");
    for (ComponentKind kind : AllComponentKinds)
        sql += componentKindName(kind) + QStringLiteral(" TEXT NOT NULL DEFAULT '', ");
    return sql + QStringLiteral("利润率 TEXT NOT NULL DEFAULT '0', 单价 TEXT NOT NULL DEFAULT '')");
}

QStringList Schema::archiveStatements(const QString& keyType, const QString& byteOrderText,
                                      const QString& linesTableSuffix) {
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS 报价客户 (编号 %1, "
                       "收文单位 TEXT NOT NULL, 单位键 TEXT NOT NULL UNIQUE)")
            .arg(keyType),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS 报价单 (编号 %1, 报价单号 %2 NOT NULL UNIQUE, "
            "原单号 %2 NOT NULL, 修订 INTEGER NOT NULL DEFAULT 0, 修订自 BIGINT, "
            "报价日期 TEXT NOT NULL, 保存时间 TEXT NOT NULL, 用户 TEXT NOT NULL DEFAULT '', "
            "席位 TEXT NOT NULL DEFAULT '', 发件人 TEXT NOT NULL DEFAULT '', "
            "发件电话 TEXT NOT NULL DEFAULT '', 发件传真 TEXT NOT NULL DEFAULT '', "
            "客户编号 BIGINT NOT NULL, 收文单位 TEXT NOT NULL DEFAULT '', "
            "收件人 TEXT NOT NULL DEFAULT '', 收件电话 TEXT NOT NULL DEFAULT '', "
            "收件传真 TEXT NOT NULL DEFAULT '', 有效天数 TEXT NOT NULL DEFAULT '', "
            "行数 INTEGER NOT NULL, 合计 TEXT NOT NULL DEFAULT '', "
            "金属价格 TEXT NOT NULL DEFAULT '')")
            .arg(keyType, byteOrderText),
        QStringLiteral("CREATE INDEX IF NOT EXISTS 报价单_客户 ON 报价单 (客户编号, 编号)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS 报价单_日期 ON 报价单 (报价日期, 编号)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS 报价明细 (报价单编号 BIGINT NOT NULL, "
            "行号 INTEGER NOT NULL, 型号 TEXT NOT NULL, 型号规格 TEXT NOT NULL DEFAULT '', "
            "型号键 %1 NOT NULL, 数量 TEXT NOT NULL DEFAULT '', "
            "材料价格 TEXT NOT NULL DEFAULT '', 利润率 TEXT NOT NULL DEFAULT '', "
            "出厂价 TEXT NOT NULL DEFAULT '', 金额 TEXT NOT NULL DEFAULT '', "
            "备注 TEXT NOT NULL DEFAULT '', PRIMARY KEY (报价单编号, 行号))%2")
            .arg(byteOrderText, linesTableSuffix),
        QStringLiteral("CREATE INDEX IF NOT EXISTS 报价明细_型号键 ON 报价明细 (型号键, 报价单编号)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 报价单号计数 (键 %1 PRIMARY KEY, "
                       "已用 INTEGER NOT NULL)")
            .arg(byteOrderText),
    };
}

void Schema::addFirstAccount(DatabaseEngine& engine) {
    if (engine.read(QStringLiteral("SELECT count(*) FROM 系统帐户"))->text(0, 0).toInt() != 0)
        return;
    engine.execute(QStringLiteral("INSERT INTO 系统帐户 (编号, 用户名, 密码散列) VALUES (1, ?, ?)"),
                   {AccountStore::initialUserName(),
                    AccountStore::hashPassword(AccountStore::initialPassword())});
}
