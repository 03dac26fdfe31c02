#pragma once

// Small catalogue shared by the product window tests.

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/productstore.h"
#include "core/records.h"

#include <QStringList>

namespace fixture {

inline ProductRecord product(const QString& model, const QStringList& formulas,
                             const QString& profit, const QString& price) {
    ProductRecord p;
    p.modelSpec = model;
    for (int i = 0; i < ComponentKindCount; ++i)
        p.formulas[i] = formulas.value(i);
    p.profitRate = profit;
    p.unitPrice = price;
    return p;
}

// Three products whose every column tells them apart.
inline QList<ProductRecord> catalogue() {
    return {
        product(QStringLiteral("YJV22-3X4"),
                {QStringLiteral("0.5*12(铜)"), QStringLiteral("0.2*8(PVC)"), QString(),
                 QStringLiteral("0.1*3(无纺布)"), QString(), QString(),
                 QStringLiteral("0.4*6(钢带)"), QStringLiteral("0.3*9(PVC护套料)")},
                QStringLiteral("10"), QStringLiteral("6.60")),
        product(QStringLiteral("VV-1X2.5"),
                {QStringLiteral("0.3*15(镀锡铜)"), QString(), QStringLiteral("0.1*20(铜带)"),
                 QString(), QStringLiteral("0.2*2(PP绳)"), QStringLiteral("0.1*5(内衬料)")},
                QStringLiteral("5"), QStringLiteral("7.35")),
        product(QStringLiteral("1234"), {}, QStringLiteral("0"), QStringLiteral("0.00")),
    };
}

inline void store(ProductStore& store, const QList<ProductRecord>& products) {
    store.addProducts(products);
}

inline void addMaterial(DatabaseEngine& engine, const QString& kind, const QString& name,
                        const QString& price) {
    DbConnection db(engine);
    db.Execute(QStringLiteral("insert into 类别表 (类别, 分类, 单价) values (?, ?, ?)"),
               {kind, name, price});
}

// Makes every statement of the kind ("insert", "update", "delete") fail the way a full
// disk or a broken file does, on either engine; stopFailing() takes that away again.
inline void failOn(DatabaseEngine& engine, const QString& what) {
    DbConnection db(engine);
    if (engine.isSingleFile()) {
        db.Execute(QStringLiteral("create trigger fail_%1 before %1 on 产品表 begin "
                                  "select raise(abort, 'database or disk is full'); end")
                       .arg(what));
        return;
    }
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION fail_now() RETURNS trigger "
                              "LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'disk full' "
                              "USING ERRCODE = '53100'; END$$"));
    db.Execute(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE %1 ON 产品表 "
                              "FOR EACH ROW EXECUTE FUNCTION fail_now()")
                   .arg(what));
}

inline void stopFailing(DatabaseEngine& engine, const QString& what) {
    DbConnection(engine).Execute(
        engine.isSingleFile()
            ? QStringLiteral("drop trigger if exists fail_%1").arg(what)
            : QStringLiteral("DROP TRIGGER IF EXISTS fail_%1 ON 产品表").arg(what));
}

// Models in stored order.
inline QStringList storedModels(DatabaseEngine& engine) {
    DbConnection db(engine);
    RecordSet rs = db.Execute(QStringLiteral("select 型号规格 from 产品表 order by 序号"));
    QStringList models;
    for (; !rs.eof(); rs.moveNext())
        models << rs.field(0);
    return models;
}

} // namespace fixture
