// The data-access component against a real database file: statements, record sets,
// the product and account operations, transactions and failures.
#include "core/appfolders.h"
#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databasebackup.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/datareset.h"
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/productstore.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <barrier>
#include <mutex>
#include <thread>

namespace {
ProductRecord product(const QString& model, const QString& conductor = "0.5*12(铜)",
                      const QString& profit = "10", const QString& price = "6.60") {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = conductor;
    p.profitRate = profit;
    p.unitPrice = price;
    return p;
}

DbError::Kind errorKind(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.kind();
    }
    return DbError::Kind::Other;
}
} // namespace

class TestDataAccess : public QObject {
    Q_OBJECT
private slots:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }
    void updateRowsFindsEachRowByNumberAndModel_data();
    void updateRowsFindsEachRowByNumberAndModel();

    void schemaOrderAndVersion();
    void textRoundTrip_data();
    void textRoundTrip();
    void modelsIgnoreLetterCase();
    void updateProduct();
    void deleteProduct();
    void deleteReadProduct();
    void takenModelIsToldAsSuch_data();
    void takenModelIsToldAsSuch();
    void modelInAnotherLetterCase_data();
    void modelInAnotherLetterCase();
    void modelLookupsUseTheModelIndex();
    void searchProducts_data();
    void searchProducts();
    void recordSetReads();
    void recordSetFailuresAndMissingFields();
    void addProductsIsAllOrNothing();
    void nestedTransactions();
    void tablesReadIntoMemoryOfEarlierOnes();
    void fullDiskIsReportedAndRolledBack();
    void foreignFilesRefused();
    void accountIsHashed();
    void accountChanges();
    void initialAccountFromSetting();
    void resetKeepsAccount();
    void reopenKeepsObjectsWorking();
    void resetGivesAnEmptyDatabaseUnderTheSameName();
    void fileWatchWaitsForNoWriter();
    void serverAddresses_data();
    void serverAddresses();
    void unreachableServerIsReported();
    void serverChosenByOptionEnvironmentOrSetting();
    void serverBackupIsADumpAndRestoreIsRefused();
    void oneStatementPerCall_data();
    void oneStatementPerCall();
    void seatsStartingTogetherOnANewOrOlderServer_data();
    void seatsStartingTogetherOnANewOrOlderServer();

private:
    std::unique_ptr<TestEnv> env;
};

// The file's watch looks for other programs' commits without ever waiting for one that
// holds the file (writing its pages): that look gives up at once, the next one hears the
// commit, and the engine's own statements still wait for the writer as before.
void TestDataAccess::fileWatchWaitsForNoWriter() {
    if (TestEnv::onServer())
        QSKIP("the file's watch");
    CatalogueWatch* watch = env->engine().watch();
    QVERIFY(watch);
    QSignalSpy heard(watch, &CatalogueWatch::changedElsewhere);
    QSignalSpy heardArchive(watch, &CatalogueWatch::archiveChangedElsewhere);
    std::barrier locked(2);
    std::thread writer([&, other = env->engine().another()] {
        other->open();
        other->execute("BEGIN EXCLUSIVE");
        other->execute("INSERT INTO 记事本 (主题) VALUES ('elsewhere')");
        locked.arrive_and_wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        other->execute("COMMIT");
        other->close();
    });
    locked.arrive_and_wait();
    QElapsedTimer look;
    look.start();
    watch->check();
    QVERIFY2(look.elapsed() < 500, qPrintable(QString::number(look.elapsed())));
    QVERIFY(heard.isEmpty());
    // A read of the program waits for the commit, as it did.
    look.restart();
    QCOMPARE(env->rowCount("记事本"), 1);
    QVERIFY2(look.elapsed() >= 700, qPrintable(QString::number(look.elapsed())));
    writer.join();
    watch->check();
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().at(0).toString(), QString()); // any table may have changed
    QCOMPARE(heardArchive.size(), 1);
    watch->check();
    QCOMPARE(heard.size(), 1);
}

void TestDataAccess::schemaOrderAndVersion() {
    ProductStore& store = env->stores().products;
    store.AddProduct(productValuesText(product("YJV-3x4")));
    DbConnection db(env->engine());
    RecordSet rs = db.Execute("select * from 产品表");
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.fieldCount(), 12);
    QCOMPARE(rs.field(1), QString("YJV-3x4"));
    QCOMPARE(rs.field(2), QString("0.5*12(铜)"));
    QCOMPARE(rs.field(10), QString("10"));
    QCOMPARE(rs.field(11), QString("6.60"));
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(rs.fieldName(i), productColumnNames()[i - 1]);
    if (TestEnv::onServer()) {
        QCOMPARE(db.Execute("select 版本 from 数据库版本").Row(),
                 QStringList{QString::number(DatabaseEngine::ServerSchemaVersion)});
    } else {
        QCOMPARE(db.Execute("PRAGMA user_version").field(0),
                 QString::number(DatabaseEngine::FileSchemaVersion));
        QCOMPARE(db.Execute("PRAGMA journal_mode").field(0), QString("delete"));
    }

    // An empty profit rate is stored as "0"; empty formulas stay empty.
    ProductRecord bare = product("BARE", "", "", "0.00");
    store.AddProduct(productValuesText(bare));
    const auto back = store.findProduct("BARE");
    QCOMPARE(back->profitRate, QString("0"));
    QCOMPARE(back->formula(ComponentKind::Conductor), QString());
}

void TestDataAccess::textRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophes") << "O'Brien''s 'x'";
    QTest::newRow("chinese") << "铠装电缆 YJV22-8.7/15kV 3×95";
    QTest::newRow("sql") << "x'); DROP TABLE 产品表; --";
    QTest::newRow("wildcards") << "50%_off\\";
    QTest::newRow("quotes") << "\"quoted\" `tick` [b]";
}

void TestDataAccess::textRoundTrip() {
    QFETCH(QString, text);
    ProductStore& store = env->stores().products;
    ProductRecord p = product(text, "1*2(" + text + ")", "5", text);
    store.AddProduct(p);
    QCOMPARE(*store.findProduct(text), p);
    QVERIFY(!store.IsNewModel(text));
    QCOMPARE(store.LookupPrice(text), std::optional<QString>(text));

    DbConnection db(env->engine());
    db.Execute("insert into 类别表 (类别, 分类, 单价) values (?, ?, ?)", {"导体", text, "12"});
    RecordSet rs = db.Execute("select 分类, 单价 from 类别表 where 类别 = ? and 分类 like ?",
                              {"导体", "%" + text.mid(1, 3) + "%"});
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field("分类"), text);
    QCOMPARE(env->rowCount("产品表"), 1);
}

void TestDataAccess::modelsIgnoreLetterCase() {
    ProductStore& store = env->stores().products;
    QVERIFY(store.IsNewModel("YJV22"));
    QCOMPARE(store.LookupPrice("YJV22"), std::nullopt);
    store.AddProduct(product("YJV22", "1*2(铜)", "0", "2.00"));
    QVERIFY(!store.IsNewModel("YJV22"));
    QVERIFY(!store.IsNewModel("yjv22"));
    QVERIFY(store.IsNewModel("YJV22 "));
    QCOMPARE(store.LookupPrice("yjv22"), std::optional<QString>("2.00"));
    // A product without a price is told apart from no product at all.
    store.AddProduct(product("VV-1", "", "", ""));
    QCOMPARE(store.LookupPrice("vv-1"), std::optional<QString>(""));
    QCOMPARE(store.LookupPrice("VV-2"), std::nullopt);
    store.DeleteProduct("VV-1");
    QCOMPARE(errorKind([&] { store.AddProduct(product("yjv22")); }), DbError::Kind::Constraint);
    QCOMPARE(errorKind([&] { store.AddProduct(product("   ")); }), DbError::Kind::Constraint);
    QCOMPARE(store.productCount(), 1);
}

void TestDataAccess::updateProduct() {
    ProductStore& store = env->stores().products;
    store.addProducts({product("A-1"), product("B-1")});
    // A product may change the letter case of its own model.
    ProductRecord changed = product("a-1", "2*12(铜)", "", "24.00");
    QVERIFY(store.UpdateProduct(productValuesArray(changed), productValuesArray(product("A-1"))));
    const auto back = store.findProduct("A-1");
    QCOMPARE(back->modelSpec, QString("a-1"));
    QCOMPARE(back->profitRate, QString("0"));
    QCOMPARE(back->unitPrice, QString("24.00"));
    // Taking another product's model is refused by the database itself.
    QCOMPARE(errorKind([&] { store.UpdateProduct(product("b-1"), "a-1"); }),
             DbError::Kind::Constraint);
    QVERIFY(!store.UpdateProduct(product("C-1"), "gone"));
    QCOMPARE(store.productCount(), 2);
    // A product changed since it was read (on another seat, by a price change) is not
    // overwritten by an edit of what was read.
    const QStringList read = productValuesArray(product("B-1"));
    store.UpdateProduct(product("B-1", "3*3(铜)", "", "9.00"), "B-1");
    QCOMPARE(errorKind([&] {
                 store.UpdateProduct(productValuesArray(product("B-1", "4*4(铜)", "", "16.00")),
                                     read);
             }),
             DbError::Kind::Changed);
    QCOMPARE(store.findProduct("B-1")->unitPrice, QString("9.00"));
    QVERIFY(store.UpdateProduct(productValuesArray(product("B-1", "4*4(铜)", "", "16.00")),
                                productValuesArray(*store.findProduct("B-1"))));
    QCOMPARE(store.findProduct("B-1")->unitPrice, QString("16.00"));
}

void TestDataAccess::deleteProduct() {
    ProductStore& store = env->stores().products;
    store.addProducts({product("A'1"), product("B-1")});
    QCOMPARE(store.DeleteProduct("A'1"), 1);
    QCOMPARE(store.DeleteProduct("A'1"), 0);
    QVERIFY(store.IsNewModel("A'1"));
    QVERIFY(!store.IsNewModel("B-1"));
}

// Deleting from the list goes by what the list read, the same rule as editing: a
// product changed since is not deleted unseen, one already gone is told apart.
void TestDataAccess::deleteReadProduct() {
    ProductStore& store = env->stores().products;
    store.addProducts({product("A-1"), product("B-1", "1*2(铜)", "", "2.00")});
    const QStringList readA = product("A-1").columnValues();
    const QStringList readB = product("B-1", "1*2(铜)", "0", "2.00").columnValues();
    // Changed meanwhile (a price change, another seat): nothing is deleted.
    store.UpdateProduct(product("A-1", "0.5*13(铜)", "10", "7.15"), "A-1");
    QCOMPARE(errorKind([&] { store.deleteReadProduct(readA); }), DbError::Kind::Changed);
    QCOMPARE(store.findProduct("A-1")->unitPrice, QString("7.15"));
    QCOMPARE(env->engine().transactionDepth(), 0);
    // As read: deleted (an empty profit rate reads as the stored "0").
    QVERIFY(store.deleteReadProduct(readB));
    QVERIFY(store.IsNewModel("B-1"));
    // Already gone: told, nothing else deleted.
    QVERIFY(!store.deleteReadProduct(readB));
    QCOMPARE(store.productCount(), 1);
}

// A save that meets a model the catalogue holds by now (stored after the sheet checked
// it, perhaps on another seat) says so in the sheets' own words; other refusals keep
// the general message.
void TestDataAccess::takenModelIsToldAsSuch_data() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("taken"); // the model told, empty: not a taken model
    QTest::newRow("sheet with a stored model") << "add NEW-1,existing,NEW-2" << "existing";
    QTest::newRow("sheet of one") << "add EXISTING" << "EXISTING";
    QTest::newRow("edit to a stored model") << "edit A-1>Existing" << "Existing";
    QTest::newRow("sheet with a model twice") << "add TWICE,twice" << "";
    QTest::newRow("blank model") << "add    " << "";
}

void TestDataAccess::takenModelIsToldAsSuch() {
    QFETCH(QString, save);
    QFETCH(QString, taken);
    ProductStore& store = env->stores().products;
    store.addProducts({product("EXISTING"), product("A-1")});
    const QString what = save.section(' ', 1);
    bool caught = false;
    try {
        if (save.startsWith("add ")) {
            QList<ProductRecord> sheet;
            for (const QString& model : what.split(','))
                sheet << product(model);
            store.addProducts(sheet);
        } else {
            store.UpdateProduct(productValuesArray(product(what.section('>', 1))),
                                productValuesArray(product(what.section('>', 0, 0))));
        }
    } catch (const DuplicateModelError& e) {
        caught = true;
        QVERIFY2(!taken.isEmpty(), qPrintable(e.model()));
        QCOMPARE(e.kind(), DbError::Kind::Constraint);
        QCOMPARE(e.message(), QString("数据库中已存在此型号规格产品！"));
        QCOMPARE(e.model(), taken);
    } catch (const DbError& e) {
        caught = true;
        QVERIFY2(taken.isEmpty(), qPrintable(e.fullText()));
        QCOMPARE(e.kind(), DbError::Kind::Constraint);
        QCOMPARE(e.message(), QString("数据与已有记录重复或不符合要求，未能保存。"));
    }
    QVERIFY(caught);
    QCOMPARE(store.productCount(), 2);
    QCOMPARE(env->engine().transactionDepth(), 0);
}

void TestDataAccess::modelInAnotherLetterCase_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::newRow("lower") << "YJV22-3x4" << "yjv22-3x4";
    QTest::newRow("upper") << "yjv22-3x4" << "YJV22-3X4";
    QTest::newRow("mixed with Chinese") << "铠装YJV22" << "铠装yJv22";
}

// Whatever the letter case of the model asked for, the one product of that model is
// the one found, updated and deleted: the same rule as the unique index and IsNewModel.
void TestDataAccess::modelInAnotherLetterCase() {
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    ProductStore& store = env->stores().products;
    store.addProducts({product(stored), product("OTHER")});
    QVERIFY(!store.IsNewModel(asked));
    QCOMPARE(store.findProduct(asked)->modelSpec, stored);
    QVERIFY(store.UpdateProduct(product(stored, "9*9(铝)", "3", "1.00"), asked));
    QCOMPARE(store.findProduct(stored)->unitPrice, QString("1.00"));
    QCOMPARE(store.DeleteProduct(asked), 1);
    QVERIFY(store.IsNewModel(stored));
    QCOMPARE(store.productCount(), 1);
}

void TestDataAccess::modelLookupsUseTheModelIndex() {
    DbConnection db(env->engine());
    if (TestEnv::onServer()) {
        // The server's index is on lower(型号规格): the store's lookups say exactly that,
        // so the planner can use the index (a table scan is ruled out to show it can).
        const QString where = " WHERE lower(型号规格) = lower(CAST('x' AS TEXT))";
        db.Execute("SET enable_seqscan = off");
        for (const QString& sql :
             {"SELECT 单价 FROM 产品表" + where, "DELETE FROM 产品表" + where,
              "UPDATE 产品表 SET 单价 = 'y'" + where}) {
            RecordSet plan = db.Execute("EXPLAIN " + sql);
            QString steps;
            for (; !plan.eof(); plan.moveNext())
                steps += plan.field(0) + "\n";
            QVERIFY2(steps.contains("产品表_型号规格"), qPrintable(sql + "\n" + steps));
        }
        db.Execute("RESET enable_seqscan");
        return;
    }
    // The statements of the store that look a model up, with the plan SQLite makes for them.
    const QString where = " WHERE 型号规格 = ? COLLATE NOCASE";
    for (const QString& sql :
         {"SELECT 单价 FROM 产品表" + where, "DELETE FROM 产品表" + where,
          "UPDATE 产品表 SET 单价 = ?" + where}) {
        QVariantList values;
        for (qsizetype i = 0; i < sql.count('?'); ++i)
            values << "x";
        RecordSet plan = db.Execute("EXPLAIN QUERY PLAN " + sql, values);
        QString steps;
        for (; !plan.eof(); plan.moveNext())
            steps += plan.field("detail") + "\n";
        QVERIFY2(steps.contains("USING INDEX 产品表_型号规格") ||
                     steps.contains("USING COVERING INDEX 产品表_型号规格"),
                 qPrintable(sql + "\n" + steps));
    }
}

void TestDataAccess::searchProducts_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("models");
    QTest::newRow("all") << "" << "" << false << QStringList{"A_1", "a%2", "B-3"};
    QTest::newRow("model exact any case") << "型号规格" << "A_1" << true << QStringList{"A_1"};
    QTest::newRow("model exact lower") << "型号规格" << "b-3" << true << QStringList{"B-3"};
    QTest::newRow("underscore is itself") << "型号规格" << "_" << false << QStringList{"A_1"};
    QTest::newRow("percent is itself") << "型号规格" << "%" << false << QStringList{"a%2"};
    QTest::newRow("part any case") << "型号规格" << "a" << false << QStringList{"A_1", "a%2"};
    QTest::newRow("conductor part") << "导体" << "铜" << false << QStringList{"A_1", "B-3"};
    QTest::newRow("conductor exact") << "导体" << "1*1(铜)" << true << QStringList{"A_1"};
    QTest::newRow("price exact") << "单价" << "6.60" << true << QStringList{"a%2", "B-3"};
    QTest::newRow("quote is text") << "型号规格" << "' or '1'='1" << false << QStringList{};
}

void TestDataAccess::searchProducts() {
    QFETCH(QString, column);
    QFETCH(QString, keyword);
    QFETCH(bool, exact);
    QFETCH(QStringList, models);
    ProductStore& store = env->stores().products;
    store.addProducts({product("A_1", "1*1(铜)", "1", "1.00"), product("a%2", "1*1(铝)"),
                       product("B-3", "2*1(镀锡铜)")});
    const auto rows = store.searchProducts({column, keyword, exact});
    QCOMPARE(rows->columnCount(), 12);
    QStringList found;
    for (int r = 0; r < rows->rowCount(); ++r)
        found << rows->text(r, 1);
    QCOMPARE(found, models);
}

void TestDataAccess::recordSetReads() {
    ProductStore& store = env->stores().products;
    store.addProducts({product("P1", "2*10(铜)", "20", "60.00"), product("P2", "1*10(铜)"),
                       product("P3", "3*10(镀锡铜)")});
    DbConnection db(env->engine());
    RecordSet rs = db.Execute(
        "select 导体, 利润率, 单价 from 产品表 where 导体 like ? order by 序号 desc", {"%(铜)"});
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.fieldCount(), 3);
    QCOMPARE(rs.fieldIndex("单价"), 2);
    QCOMPARE(rs.fieldIndex("型号规格"), -1);
    QCOMPARE(rs.field(0), QString("1*10(铜)"));
    QCOMPARE(rs.field("单价"), QString("6.60"));
    rs.moveNext();
    QCOMPARE(rs.field(0), QString("2*10(铜)"));
    QCOMPARE(rs.Row(), QStringList({"2*10(铜)", "20", "60.00"}));
    rs.moveNext();
    QVERIFY(rs.eof());
    rs.moveFirst();
    QCOMPARE(rs.field(0), QString("1*10(铜)"));
    // The whole result at once.
    const auto table = rs.table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->text(0, 0), QString("1*10(铜)"));
    QCOMPARE(table->text(1, 2), QString("60.00"));
    rs.Close();
    QVERIFY(!rs.isOpen());

    // The older desktop databases' "delete * from" is taken as a plain delete.
    db.Execute("insert into 记事本 (主题, 内容, 添加日期) values (?, ?, ?)",
               {"s", "c", "2026-12-16"});
    QCOMPARE(db.Execute("delete * from 记事本").rowsAffected(), 1);
    QCOMPARE(env->rowCount("记事本"), 0);
}

void TestDataAccess::recordSetFailuresAndMissingFields() {
    DbConnection db(env->engine());
    db.Execute("insert into 类别表 (类别, 分类, 单价) values ('导体', '铜', '12')");
    RecordSet rs = db.Execute("select count(*) as n from 类别表 group by 类别");
    QCOMPARE(rs.field("n"), QString("1"));
    QVERIFY_THROWS_EXCEPTION(DbError, db.Execute("select * from no_such_table"));
    QCOMPARE(rs.field(5), QString());
}

void TestDataAccess::addProductsIsAllOrNothing() {
    ProductStore& store = env->stores().products;
    store.AddProduct(product("EXISTING"));
    QList<ProductRecord> batch;
    for (int i = 0; i < 50; ++i)
        batch << product(QString("NEW-%1").arg(i));
    batch.insert(25, product("existing"));
    QCOMPARE(errorKind([&] { store.addProducts(batch); }), DbError::Kind::Constraint);
    QCOMPARE(store.productCount(), 1);
    QCOMPARE(env->engine().transactionDepth(), 0);
    batch.removeAt(25);
    store.addProducts(batch);
    QCOMPARE(store.productCount(), 51);
}

void TestDataAccess::nestedTransactions() {
    DbConnection db(env->engine());
    ProductStore& store = env->stores().products;
    db.beginTrans();
    store.AddProduct(product("OUTER"));
    db.beginTrans();
    store.AddProduct(product("INNER"));
    db.rollbackTrans();
    db.commitTrans();
    QVERIFY(!store.IsNewModel("OUTER"));
    QVERIFY(store.IsNewModel("INNER"));
    {
        Transaction t(env->engine());
        store.AddProduct(product("DROPPED"));
    }
    QVERIFY(store.IsNewModel("DROPPED"));
    QVERIFY_THROWS_EXCEPTION(DbError, db.commitTrans());
}

void TestDataAccess::fullDiskIsReportedAndRolledBack() {
    if (TestEnv::onServer())
        QSKIP("a full disk is made by limiting the pages of the SQLite file");
    ProductStore& store = env->stores().products;
    store.AddProduct(product("BEFORE"));
    DbConnection db(env->engine());
    const int pages = db.Execute("PRAGMA page_count").field(0).toInt();
    db.Execute(QString("PRAGMA max_page_count = %1").arg(pages + 2));
    QList<ProductRecord> batch;
    for (int i = 0; i < 2000; ++i)
        batch << product(QString("BIG-%1-%2").arg(i).arg(QString(100, 'x')));
    QCOMPARE(errorKind([&] { store.addProducts(batch); }), DbError::Kind::DiskFull);
    QCOMPARE(env->engine().transactionDepth(), 0);
    QCOMPARE(store.productCount(), 1);
    QCOMPARE(db.Execute("PRAGMA integrity_check").field(0), QString("ok"));
    // The database stays usable afterwards.
    store.AddProduct(product("AFTER"));
    QCOMPARE(store.productCount(), 2);
}

void TestDataAccess::foreignFilesRefused() {
    if (TestEnv::onServer())
        QSKIP("about database files");
    const QString text = env->path("notes.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, but long enough to look like one........");
    f.close();
    env->engine().close();
    auto foreign = DatabaseEngine::forFile(text);
    QCOMPARE(errorKind([&] { foreign->open(); }), DbError::Kind::NotADatabase);
    QVERIFY(!foreign->isOpen());

    const QString empty = env->path("empty.vdp");
    QFile(empty).open(QIODevice::WriteOnly);
    QString why;
    QVERIFY(!DatabaseEngine::isProgramDatabase(empty, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!DatabaseEngine::isProgramDatabase(env->path("missing.vdp")));
    QVERIFY(!DatabaseEngine::isProgramDatabase(text));
    {
        // An SQLite file of some other program: opened as a file to read, nothing created.
        QFile(env->path("other.db")).remove();
        auto otherFile = DatabaseEngine::forFile(env->path("other.db"));
        otherFile->open(); // makes this program's tables in it
        otherFile->execute("DROP TABLE 产品表");
        otherFile->execute("CREATE TABLE t (x)");
        otherFile->close();
    }
    QVERIFY(!DatabaseEngine::isProgramDatabase(env->path("other.db")));

    env->engine().open();
    QVERIFY(DatabaseEngine::isProgramDatabase(AppFolders::databasePath()));
}

void TestDataAccess::accountIsHashed() {
    AccountStore& account = env->stores().accounts;
    QVERIFY(account.UserExists("qzvbk"));
    QVERIFY(!account.UserExists("QZVBK"));
    QVERIFY(!account.UserExists(""));
    QVERIFY(account.CheckPassword("qzvbk"));
    QVERIFY(!account.CheckPassword("qzvbk "));
    QVERIFY(!account.CheckPassword("' or '1'='1"));
    QVERIFY(account.CheckAccount("qzvbk", "qzvbk"));
    QVERIFY(!account.CheckAccount("other", "qzvbk"));
    DbConnection db(env->engine());
    const QStringList stored = db.Execute("select * from 系统帐户").Row();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[1], QString("qzvbk"));
    QVERIFY(stored[2].startsWith("$argon2id$"));
    if (TestEnv::onServer())
        return;
    env->engine().close();
    QFile file(AppFolders::databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("qzvbk"), 1); // the name, never the password
}

void TestDataAccess::accountChanges() {
    AccountStore& account = env->stores().accounts;
    account.ChangeUserName("张三", "wrong-old-name");
    QVERIFY(account.UserExists("qzvbk"));
    account.ChangeUserName("张三", "qzvbk");
    QVERIFY(account.UserExists("张三"));
    QVERIFY(!account.UserExists("qzvbk"));
    account.ChangePassword("新密码'1");
    QVERIFY(account.CheckPassword("新密码'1"));
    QVERIFY(!account.CheckPassword("qzvbk"));
    QVERIFY(account.CheckAccount("张三", "新密码'1"));
    QVERIFY_THROWS_EXCEPTION(DbError, account.ChangePassword(""));
}

void TestDataAccess::initialAccountFromSetting() {
    env.reset();
    TestEnv fresh(false);
    {
        auto s = AppFolders::settings("kestrova");
        s->setValue("Account/InitialUser", "boss");
        s->setValue("Account/InitialPassword", "s3cret");
    }
    QCOMPARE(AccountStore::initialUserName(), QString("boss"));
    fresh.reopenDatabase();
    AccountStore& account = fresh.stores().accounts;
    QVERIFY(account.CheckAccount("boss", "s3cret"));
    QVERIFY(!account.UserExists("qzvbk"));
}

void TestDataAccess::resetKeepsAccount() {
    ProductStore& store = env->stores().products;
    store.addProducts({product("A"), product("B")});
    DbConnection db(env->engine());
    db.Execute("insert into 类别表 (类别, 分类, 单价) values ('导体', '铜', '12')");
    db.Execute("insert into 记事本 (主题) values ('x')");
    env->stores().accounts.ChangePassword("kept");
    DataReset(env->engine()).ResetAllData();
    QCOMPARE(env->rowCount("产品表"), 0);
    QCOMPARE(env->rowCount("类别表"), 0);
    QCOMPARE(env->rowCount("记事本"), 0);
    QVERIFY(env->stores().accounts.CheckAccount("qzvbk", "kept"));
}

void TestDataAccess::reopenKeepsObjectsWorking() {
    ProductStore& store = env->stores().products;
    store.AddProduct(product("KEEP"));
    QVERIFY(!store.IsNewModel("KEEP"));
    env->reopenDatabase();
    QVERIFY(!store.IsNewModel("KEEP"));
    env->engine().close();
    // A store opens its engine's database on demand.
    QVERIFY(!store.IsNewModel("KEEP"));
    QVERIFY(env->engine().isOpen());
}

// The test environment's reset, on the file and on the server alike: the engine, a second
// seat and the configured database all reach the new, empty database.
void TestDataAccess::resetGivesAnEmptyDatabaseUnderTheSameName() {
    ProductStore& store = env->stores().products;
    store.AddProduct(product("GONE"));
    const QString target = env->engine().target();
    env->resetDatabase();
    QCOMPARE(env->engine().target(), target);
    QVERIFY(env->engine().isOpen());
    QVERIFY(store.IsNewModel("GONE"));
    store.AddProduct(product("NEW"));
    const auto seat = env->anotherSeat();
    QCOMPARE(seat->read(QStringLiteral("SELECT 型号规格 FROM 产品表"))->text(0, 0), QStringLiteral("NEW"));
    const auto configured = DatabaseEngine::configured();
    configured->open();
    QCOMPARE(configured->read(QStringLiteral("SELECT count(*) FROM 产品表"))->text(0, 0), QStringLiteral("1"));
}

void TestDataAccess::serverAddresses_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("options");
    QTest::newRow("keywords") << "host=db1 port=5433 dbname=kestrova user=sales"
                              << "host='db1' port='5433' dbname='kestrova' user='sales'";
    QTest::newRow("uri") << "postgresql://sales@db1:5433/kestrova?sslmode=require"
                         << "host='db1' port='5433' user='sales' dbname='kestrova' "
                            "sslmode='require'";
    QTest::newRow("short uri") << "postgres://db1/" << "host='db1'";
    QTest::newRow("password in uri dropped") << "postgresql://sales:secret@db1/k"
                                             << "host='db1' user='sales' dbname='k'";
    QTest::newRow("password keyword dropped") << "host=db1 password=secret"
                                              << "host='db1'";
    QTest::newRow("quoted, last one wins")
        << "dbname=first host = 'my host' dbname='it\\'s' " << "dbname='it\\'s' host='my host'";
    QTest::newRow("quoted with escapes") << "dbname='a\\'b\\\\c'" << "dbname='a\\'b\\\\c'";
    QTest::newRow("empty: the PG variables") << "" << "";
}

// A server is named as libpq names one; what reaches the driver never holds a password
// (that comes from ~/.pgpass or PGPASSWORD) and quotes every value.
void TestDataAccess::serverAddresses() {
    QFETCH(QString, server);
    QFETCH(QString, options);
    QCOMPARE(DatabaseEngine::serverConnectOptions(server), options);
}

void TestDataAccess::unreachableServerIsReported() {
    QCOMPARE(errorKind([] { DatabaseEngine::serverConnectOptions("host=db1 dbname"); }),
             DbError::Kind::OpenFailed);
    // Nothing listens on port 1 of this machine.
    auto unreachable = DatabaseEngine::forServer("host=127.0.0.1 port=1 dbname=x connect_timeout=5");
    QCOMPARE(errorKind([&] { unreachable->open(); }), DbError::Kind::OpenFailed);
    QVERIFY(!unreachable->isOpen());
    // The test's own database is not touched by it.
    QVERIFY(env->engine().isOpen());
    QCOMPARE(env->engine().sharesSeats(), TestEnv::onServer());
}

// --server beats KESTROVA_SERVER, which beats the setting Database/Server; with none
// of them the file is used.
void TestDataAccess::serverChosenByOptionEnvironmentOrSetting() {
    const QString testServer = AppFolders::server();
    const QString program = "kestrova";
    qunsetenv("KESTROVA_SERVER");
    AppFolders::configure({program});
    QCOMPARE(AppFolders::server(), QString());
    AppFolders::settings("kestrova")->setValue("Database/Server", "host=from-setting");
    QCOMPARE(AppFolders::server(), QString("host=from-setting"));
    qputenv("KESTROVA_SERVER", "host=from-environment");
    AppFolders::configure({program});
    QCOMPARE(AppFolders::server(), QString("host=from-environment"));
    AppFolders::configure({program, "--server", "postgresql://db1/k"});
    QCOMPARE(AppFolders::server(), QString("postgresql://db1/k"));
    AppFolders::configure({program, "--server=host=db2"});
    QCOMPARE(AppFolders::server(), QString("host=db2"));
    qunsetenv("KESTROVA_SERVER");
    AppFolders::settings("kestrova")->remove("Database/Server");
    AppFolders::setServer(testServer);
}

// Copying a file in and out is no way to save or replace a server's database: the
// backup is the server's own dump (pg_dump's custom format), and a restore of a file is
// refused with a reason, and nothing is replaced.
void TestDataAccess::serverBackupIsADumpAndRestoreIsRefused() {
    if (!TestEnv::onServer())
        QSKIP("about the server engine (KESTROVA_TEST_SERVER)");
    env->stores().products.AddProduct(product("KEPT"));
    DatabaseBackup backup(env->engine());
    QVERIFY2(backup.backupTo(env->path("copy.vdp")), qPrintable(backup.errorText()));
    QFile copy(env->path("copy.vdp"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.read(5), QByteArray("PGDMP"));
    QFile other(env->path("other.vdp"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(!backup.restoreFrom(env->path("other.vdp")));
    QVERIFY2(backup.errorText().contains("服务器"), qPrintable(backup.errorText()));
    QVERIFY(backup.safetyCopyPath().isEmpty());
    QVERIFY(!env->stores().products.IsNewModel("KEPT"));
}

void TestDataAccess::oneStatementPerCall_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows"); // -1: refused
    QTest::newRow("two inserts")
        << "INSERT INTO 记事本 (主题) VALUES ('a'); INSERT INTO 记事本 (主题) VALUES ('b')" << -1;
    QTest::newRow("an insert and a delete")
        << "INSERT INTO 记事本 (主题) VALUES ('a');DELETE FROM 产品表" << -1;
    QTest::newRow("a closing semicolon and a comment")
        << "INSERT INTO 记事本 (主题) VALUES ('a');  -- one note\n" << 1;
    QTest::newRow("a semicolon inside a text") << "INSERT INTO 记事本 (主题) VALUES ('a; b')" << 1;
}

// Each call runs one statement, the same on both engines: a text of several is refused
// whole (the file would run the first and drop the rest unseen), and nothing of it is
// stored.
void TestDataAccess::oneStatementPerCall() {
    QFETCH(QString, sql);
    QFETCH(int, rows);
    env->stores().products.AddProduct(product("KEPT"));
    bool refused = false;
    try {
        DbConnection(env->engine()).Execute(sql);
    } catch (const DbError& e) {
        refused = true;
        QCOMPARE(e.kind(), DbError::Kind::Other);
    }
    QCOMPARE(refused, rows < 0);
    QCOMPARE(env->rowCount("记事本"), qMax(rows, 0));
    QCOMPARE(env->rowCount("产品表"), 1);
}

void TestDataAccess::seatsStartingTogetherOnANewOrOlderServer_data() {
    QTest::addColumn<bool>("older");
    QTest::newRow("new, empty database") << false;
    QTest::newRow("database of the first version") << true;
}

// Seats that start at the same moment on a server database without the tables, or with
// those of an older version, all start: one creates or upgrades the tables, the others
// find them done. The result is one account and the current version.
void TestDataAccess::seatsStartingTogetherOnANewOrOlderServer() {
    if (!TestEnv::onServer())
        QSKIP("about the server engine (KESTROVA_TEST_SERVER)");
    QFETCH(bool, older);
    constexpr int Rounds = 10;
    constexpr int Seats = 3;
    DatabaseEngine& engine = env->engine();
    for (int round = 0; round < Rounds; ++round) {
        {
            DbConnection db(env->engine());
            // The archive's tables (and the trigger that announces them) came later.
            db.Execute("DROP TABLE 报价明细, 报价单, 报价客户, 报价单号计数");
            if (older) {
                for (const QString table : {QStringLiteral("产品表"), QStringLiteral("类别表")})
                    db.Execute(QStringLiteral("DROP TRIGGER %1_announce ON %1").arg(table));
                db.Execute("DROP FUNCTION kestrova_announce_change()");
                db.Execute("UPDATE 数据库版本 SET 版本 = 1");
            } else {
                db.Execute("DROP TABLE 产品表, 类别表, 记事本, 系统帐户, 数据库版本");
                db.Execute("DROP FUNCTION kestrova_announce_change()");
            }
        }
        engine.close();
        std::barrier start(Seats);
        std::mutex guard;
        QStringList failures;
        std::vector<std::thread> seats;
        for (int i = 0; i < Seats; ++i)
            seats.emplace_back([&] {
                start.arrive_and_wait();
                try {
                    engine.another()->open();
                } catch (const DbError& e) {
                    const std::lock_guard lock(guard);
                    failures << e.fullText();
                }
            });
        for (auto& seat : seats)
            seat.join();
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) +
                                                failures.join(QStringLiteral(" / "))));
        engine.open();
        QCOMPARE(env->rowCount("系统帐户"), 1);
        QCOMPARE(DbConnection(env->engine()).Execute("SELECT 版本 FROM 数据库版本").field(0),
                 QString::number(DatabaseEngine::ServerSchemaVersion));
        QCOMPARE(DbConnection(env->engine())
                     .Execute("SELECT count(*) FROM pg_trigger WHERE tgname LIKE '%_announce'")
                     .field(0),
                 QStringLiteral("3"));
    }
}

void TestDataAccess::updateRowsFindsEachRowByNumberAndModel_data() {
    QTest::addColumn<QStringList>("entries"); // "model:price", model as the entry says it
    QTest::addColumn<int>("unmatched");
    QTest::addColumn<QStringList>("prices"); // afterwards, when all matched
    QTest::newRow("each its own row") << QStringList{"A-1:1", "A-3:3"} << -1
                                      << QStringList{"1", "20", "3"};
    QTest::newRow("the model in another letter case") << QStringList{"a-2:7"} << -1
                                                      << QStringList{"10", "7", "30"};
    QTest::newRow("a row given twice keeps the last") << QStringList{"A-1:5", "A-1:6"} << -1
                                                      << QStringList{"6", "20", "30"};
    QTest::newRow("a model that is not the row's") << QStringList{"A-1:1", "B-2:2", "A-3:3"} << 1
                                                   << QStringList{};
    QTest::newRow("a row gone") << QStringList{"A-1:1", "A-3:3", "GONE:9"} << 2 << QStringList{};
}

// The engine's write of many rows: every entry finds its row by running number, provided
// the row still holds the model it was read with; the first that does not is told.
void TestDataAccess::updateRowsFindsEachRowByNumberAndModel() {
    QFETCH(QStringList, entries);
    QFETCH(int, unmatched);
    QFETCH(QStringList, prices);
    ProductStore& store = env->stores().products;
    for (const char* model : {"A-1", "A-2", "A-3"}) {
        ProductRecord p;
        p.modelSpec = model;
        p.unitPrice = QString::number((model[2] - '0') * 10);
        store.AddProduct(p);
    }
    DatabaseEngine& engine = env->engine();
    const auto numberOf = [&](const QString& model) -> qint64 {
        const auto rows = engine.read("SELECT 序号 FROM 产品表 WHERE 型号规格 = ?",
                                      {model.toUpper()});
        return rows->rowCount() ? rows->text(0, 0).toLongLong() : 999999;
    };
    DatabaseEngine::RowsUpdate update{"产品表", "序号", "型号规格", {"单价"}, {}, {}, {}};
    for (const QString& entry : entries) {
        const QString model = entry.section(':', 0, 0);
        // An entry whose model is not its row's: the number of A-2 with the model B-2.
        update.keys.push_back(numberOf(model.startsWith('B') ? "A-2" : model));
        update.matches << model;
        update.values << entry.section(':', 1);
    }
    engine.begin();
    QCOMPARE(engine.updateRows(update), qsizetype(unmatched));
    if (unmatched >= 0) {
        engine.rollback();
        prices = QStringList{"10", "20", "30"};
    } else {
        engine.commit();
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(store.LookupPrice(QString("A-%1").arg(i + 1)).value_or("?"), prices[i]);
}

// Large reads reuse the memory of tables no longer held: a table still held keeps its
// rows, and a table read into recycled memory holds its own rows, none of the old ones.
void TestDataAccess::tablesReadIntoMemoryOfEarlierOnes() {
    DatabaseEngine& engine = env->engine();
    const auto rows = [&](int count, const QString& tag) {
        return engine.read(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                   "FROM n WHERE i < %1) SELECT i, '%2-' || i FROM n ORDER BY i")
                               .arg(count)
                               .arg(tag));
    };
    const auto holds = [](const std::shared_ptr<const PackedTable>& table, int count,
                          const QString& tag) {
        if (table->rowCount() != count || table->columnCount() != 2)
            return false;
        for (int r : {0, count / 2, count - 1})
            if (table->text(r, 0) != QString::number(r + 1) ||
                table->text(r, 1) != QString("%1-%2").arg(tag).arg(r + 1))
                return false;
        return true;
    };
    auto first = rows(60000, "first-table-with-long-texts");
    auto second = rows(60000, "second");
    QVERIFY(holds(first, 60000, "first-table-with-long-texts"));
    QVERIFY(holds(second, 60000, "second"));
    first.reset();
    const auto small = rows(3, "small");
    QVERIFY(holds(small, 3, "small"));
    const auto third = rows(70000, "third");
    QVERIFY(holds(third, 70000, "third"));
    QVERIFY(holds(second, 60000, "second"));
    second.reset();
    QVERIFY(holds(rows(10, "after"), 10, "after"));
    QVERIFY(holds(third, 70000, "third"));
}

QTEST_GUILESS_MAIN(TestDataAccess)
#include "tst_dataaccess.moc"
