// Importing into the catalogue and exporting it, on the database (file and server): what
// a confirmed import stores, all of it in one transaction or nothing (a cancel, a model
// stored meanwhile by another seat), a new price carried into the products, and an
// export that an import into an empty database reads back as the same catalogue, row
// for row.
#include "core/costformula.h"
#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/exchange/exchangeerror.h"
#include "core/exchange/workbookreader.h"
#include "core/sheets/productsheetrules.h"
#include "fulldisk.h"
#include "pythonjson.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ExportFormat)

namespace {
QList<QStringList> productRows(Stores& stores) {
    const auto table = stores.products.searchProducts({});
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c < table->columnCount(); ++c) // without the number
            row << table->text(r, c);
        rows << row;
    }
    return rows;
}

QStringList materialRows(Stores& stores) {
    QStringList out;
    for (const MaterialRecord& m : stores.materials.allMaterials())
        out << m.kind + "/" + m.name + "=" + m.price;
    return out;
}

// A catalogue as the program makes it: materials under the eight kinds, products whose
// cells name them, unit prices by the cost formulas; models in Chinese, in mixed case,
// with apostrophes and SQL's own characters.
void makeCatalogue(Stores& stores, int count) {
    QRandomGenerator rng(18);
    QList<MaterialRecord> materials;
    const QStringList names{"铜", "铝", "交联料", "PVC", "钢带", "无纺布", "填充绳", "镀锡铜"};
    for (int k = 0; k < ComponentKindCount; ++k)
        for (int i = 0; i < 4; ++i) {
            MaterialRecord m{componentKindName(componentKindAt(k)), names[(k + i) % names.size()] + QString::number(i),
                             QString::number(1 + rng.bounded(9000) / 100.0)};
            stores.materials.addMaterial(m);
            materials << m;
        }
    const QStringList profits{"0", "12.5", "15", "8"};
    QList<ProductRecord> products;
    for (int n = 0; n < count; ++n) {
        ProductRecord p;
        p.modelSpec = n % 7 == 0 ? QStringLiteral("ZR-YJV22-3×%1 '阻燃' %_;--").arg(n)
                                 : QStringLiteral("%1-3*%2+1*%3").arg(n % 2 ? "yjv" : "VV").arg(n).arg(n % 50);
        for (int k = 0; k < ComponentKindCount; ++k) {
            if (rng.bounded(3) == 0)
                continue;
            const MaterialRecord& m = materials[k * 4 + int(rng.bounded(4))];
            p.formulas[k] = QString::number(rng.bounded(100000) / 1000.0) + "*" + m.price + "(" + m.name + ")";
        }
        p.profitRate = profits[n % profits.size()];
        p.unitPrice = ProductTable::recomputedPrice(p.formulas, p.profitRate).value_or(QString());
        products << p;
    }
    stores.products.addProducts(products);
}

// Reads a file and plans its first table against the engine's catalogue.
std::unique_ptr<ImportPlan> planFile(DatabaseEngine& engine, const QString& path, ImportOptions options = {},
                                     const ImportPlan* materials = nullptr) {
    WorkbookReader reader(path);
    reader.open();
    auto table = std::make_shared<SourceTable>(reader.readSheet(0));
    const ColumnMapping mapping = ColumnMapping::guess(*table);
    return std::make_unique<ImportPlan>(table, mapping, options, CatalogueImport::snapshot(engine), materials);
}

QString tableCsv(const QList<QStringList>& rows) {
    QString out;
    for (const QStringList& r : rows)
        out += r.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    return out;
}

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}
} // namespace

class TestCatalogueExchange : public QObject {
    Q_OBJECT
private slots:
    // The "_decimal_comma" run: the C library writes numbers with a decimal comma.
    void initTestCase() {
        const QString why = TestEnv::applyTestLocale();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void importStoresThePlan_data();
    void importStoresThePlan();
    void newPriceIsCarriedIntoProducts();
    void cancelLeavesEverythingAsItWas();
    void modelStoredMeanwhileUndoesTheWholeImport();
    void importsOfficeWorkbook_data();
    void importsOfficeWorkbook();
    void importElsewhereIsHeard();
    void roundTrip_data();
    void roundTrip();
    void exportIsReadBySpreadsheetReaders();
    void failedExportKeepsTheEarlierFile_data();
    void failedExportKeepsTheEarlierFile();
    void jobRunsBesideTheWindows();

private:
    std::unique_ptr<TestEnv> env;
    QTemporaryDir dir;
};

void TestCatalogueExchange::importStoresThePlan_data() {
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("addMissing");
    QTest::addColumn<QList<QStringList>>("products");
    QTest::addColumn<QStringList>("materials");

    // Stored before: YJV22 (2*60 of 铜) and the materials 铜 60 and PVC 8.
    QTest::newRow("existing models skipped, missing materials added")
        << false << true
        << QList<QStringList>{{"YJV22", "2*60(铜)", "", "", "", "", "", "", "", "10", "132.00"},
                              {"VV-2", "1*61(铜)", "", "", "", "", "", "", "1*9(PVC)", "0", "70.00"},
                              {"VV-3", "1*19.5(铝)", "", "", "", "", "", "", "", "0", "19.50"}}
        << QStringList{"导体/铜=60", "护套/PVC=8", "导体/铝=19.5"};
    QTest::newRow("existing models replaced, nothing added to the price list")
        << true << false
        << QList<QStringList>{{"yjv22", "3*60(铜)", "", "", "", "", "", "", "", "10", "198.00"},
                              {"VV-2", "1*61(铜)", "", "", "", "", "", "", "1*9(PVC)", "0", "70.00"},
                              {"VV-3", "1*19.5(铝)", "", "", "", "", "", "", "", "0", "19.50"}}
        << QStringList{"导体/铜=60", "护套/PVC=8"};
}

void TestCatalogueExchange::importStoresThePlan() {
    QFETCH(bool, replace);
    QFETCH(bool, addMissing);
    QFETCH(QList<QStringList>, products);
    QFETCH(QStringList, materials);
    Stores& stores = env->stores();
    stores.materials.addMaterial({"导体", "铜", "60"});
    stores.materials.addMaterial({"护套", "PVC", "8"});
    ProductRecord before;
    before.modelSpec = "YJV22";
    before.formula(ComponentKind::Conductor) = "2*60(铜)";
    before.profitRate = "10";
    before.unitPrice = "132.00";
    stores.products.addProducts({before});

    const QString path = dir.filePath("products.csv");
    QVERIFY(writeText(path, tableCsv({ExchangeLayout::headers(ExchangeLayout::Table::Products),
                                      {"yjv22", "3*60(铜)", "", "", "", "", "", "", "", "10"},
                                      {"VV-2", "1*61(铜)", "", "", "", "", "", "", "1*9(PVC)", ""},
                                      {"VV-3", "1*19.5(铝)", "", "", "", "", "", "", "", "0"}})));
    ImportOptions options;
    options.replaceExisting = replace;
    options.addMissingMaterials = addMissing;
    const auto plan = planFile(env->engine(), path, options);
    CatalogueImport import({plan.get()});
    QList<qint64> shown;
    const ImportResult result = import.run(env->engine(), [&](qint64 done, qint64 total) {
        QCOMPARE(total, import.rowsToWrite());
        shown << done;
    });
    QCOMPARE(result.productsAdded, 2);
    QCOMPARE(result.productsReplaced, replace ? 1 : 0);
    QCOMPARE(result.materialsAdded, addMissing ? 1 : 0);
    QCOMPARE(shown.last(), import.rowsToWrite());
    QCOMPARE(productRows(stores), products);
    QCOMPARE(materialRows(stores), materials);
}

void TestCatalogueExchange::newPriceIsCarriedIntoProducts() {
    Stores& stores = env->stores();
    stores.materials.addMaterial({"导体", "铜", "60"});
    ProductRecord p;
    p.modelSpec = "YJV22";
    p.formula(ComponentKind::Conductor) = "2*60(铜)";
    p.profitRate = "10";
    p.unitPrice = "132.00";
    stores.products.addProducts({p});
    const QString path = dir.filePath("prices.csv");
    QVERIFY(writeText(path, tableCsv({{"类别", "分类", "单价"}, {"导体", "铜", "70"}, {"导体", "铝", "19.5"}})));
    ImportOptions options;
    options.replaceExisting = true;
    const auto plan = planFile(env->engine(), path, options);
    CatalogueImport import({plan.get()});
    const ImportResult result = import.run(env->engine());
    QCOMPARE(result, (ImportResult{0, 0, 1, 1, 1}));
    QCOMPARE(materialRows(stores), (QStringList{"导体/铜=70", "导体/铝=19.5"}));
    QCOMPARE(productRows(stores).first()[1], QStringLiteral("2*70(铜)"));
    QCOMPARE(productRows(stores).first()[10], QStringLiteral("154.00"));
}

void TestCatalogueExchange::cancelLeavesEverythingAsItWas() {
    Stores& stores = env->stores();
    makeCatalogue(stores, 50);
    const QList<QStringList> productsBefore = productRows(stores);
    const QStringList materialsBefore = materialRows(stores);
    QString csv = tableCsv({ExchangeLayout::headers(ExchangeLayout::Table::Products)});
    for (int i = 0; i < 3 * CatalogueImport::RowsPerStep; ++i)
        csv += QStringLiteral("NEW-%1,1*2(新料),,,,,,,,10,\r\n").arg(i);
    const QString path = dir.filePath("many.csv");
    QVERIFY(writeText(path, csv));
    const auto plan = planFile(env->engine(), path);
    QCOMPARE(plan->missingMaterials().size(), 1);
    CatalogueImport import({plan.get()});
    try {
        import.run(env->engine(), [&](qint64 done, qint64) {
            if (done > CatalogueImport::RowsPerStep)
                import.cancel();
        });
        QFAIL("not cancelled");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), CatalogueImport::cancelledText());
    }
    QVERIFY(import.wasCancelled());
    QCOMPARE(productRows(stores), productsBefore);
    QCOMPARE(materialRows(stores), materialsBefore);
    // The next run is not stopped by the cancel of the last one.
    QCOMPARE(import.run(env->engine()).productsAdded, 3 * CatalogueImport::RowsPerStep);
}

void TestCatalogueExchange::modelStoredMeanwhileUndoesTheWholeImport() {
    Stores& stores = env->stores();
    const QString path = dir.filePath("late.csv");
    QVERIFY(writeText(path, tableCsv({ExchangeLayout::headers(ExchangeLayout::Table::Products),
                                      {"A-1", "1*2(铜)"}, {"B-2", "1*2(铜)"}})));
    const auto plan = planFile(env->engine(), path);
    // Another seat stores b-2 after the plan was shown.
    const auto other = env->anotherSeat();
    ProductRecord late;
    late.modelSpec = "b-2";
    ProductStore(*other).addProducts({late});
    other->close();
    CatalogueImport import({plan.get()});
    try {
        import.run(env->engine());
        QFAIL("stored");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("没有改变"), qPrintable(e.message()));
        QVERIFY2(e.message().contains("数据库中已存在此型号规格产品"), qPrintable(e.message()));
    }
    QCOMPARE(productRows(stores).size(), 1);
    QVERIFY(materialRows(stores).isEmpty()); // 铜, missing, was not added either
}

// A product list saved by LibreOffice, as .xlsx and as Excel 97-2003 .xls
// (tests/data/exchange/products.fods): two header rows under merged titles, a profit
// rate shown as 15 %, prices and a model made by formulas, a price shown with thousands
// separators. Both store the same products with their cost cells and prices; the .xls
// keeps 0 for formulas whose result is a text, so those rows are errors of the report
// there, never products named "0" or without their cost.
void TestCatalogueExchange::importsOfficeWorkbook_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("products");
    QTest::addColumn<QStringList>("errors");
    const QStringList yjv{"YJV22-3*95", "2.85*60.5(铜)", "0.6*12(交联料)", "", "", "", "", "1.2*5(钢带)", "0.8*9.5(护套料)",
                          "15", "222.21"};
    const QStringList vv{"VV-1*2.5", "0.0225*60.5(铜)", "", "", "", "", "", "", "0.05*9.5(护套料)", "12.5", "2.07"};
    const QStringList zr{"ZR-YJV-1×20 '阻燃'", "20*60.5(铜)", "", "", "", "", "", "", "", "8", "1,306.80"};
    const QStringList vv4{"VV-2*4", "0.08*60.5(铜)", "", "", "", "", "", "", "", "10", "5.32"};
    QTest::newRow("xlsx") << "products.xlsx" << QList<QStringList>{yjv, vv, zr, vv4} << QStringList{};
    QTest::newRow("xls") << "products.xls" << QList<QStringList>{yjv, zr} << QStringList{"4 型号规格", "6 导体"};
}

void TestCatalogueExchange::importsOfficeWorkbook() {
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, products);
    QFETCH(QStringList, errors);
    WorkbookReader reader(QStringLiteral(KESTROVA_TEST_DATA "/exchange/") + file);
    reader.open();
    auto table = std::make_shared<SourceTable>(reader.readSheet(0));
    const ColumnMapping mapping = ColumnMapping::guess(*table);
    QCOMPARE(mapping.content, ColumnMapping::Content::Products);
    QCOMPARE(mapping.headerRow, 1); // the second header row names the eight kinds
    ImportOptions options;
    options.addMissingMaterials = true;
    ImportPlan plan(table, mapping, options, CatalogueImport::snapshot(env->engine()));
    QStringList found;
    for (const ImportIssue& i : plan.issues())
        if (i.kind == ImportIssue::Kind::Error)
            found << QStringLiteral("%1 %2").arg(i.fileRow).arg(i.field);
    QCOMPARE(found, errors);
    CatalogueImport import({&plan});
    import.run(env->engine(), {});
    QCOMPARE(productRows(env->stores()), products);
}

// An import through another connection (another program on the file, such as an import
// from the command line; another seat on a server) is heard by the engine's watch within
// the watch's look every second and a half; one through the engine itself is not.
void TestCatalogueExchange::importElsewhereIsHeard() {
    CatalogueWatch* watch = env->engine().watch();
    QVERIFY(watch);
    QSignalSpy heard(watch, &CatalogueWatch::changedElsewhere);
    const QString path = dir.filePath("elsewhere.csv");
    QVERIFY(writeText(path, tableCsv({ExchangeLayout::headers(ExchangeLayout::Table::Products),
                                      {"OWN-1", "1*2(铜)"}})));
    const auto ownPlan = planFile(env->engine(), path);
    QCOMPARE(CatalogueImport({ownPlan.get()}).run(env->engine()).productsAdded, 1);
    QVERIFY(!heard.wait(2500));

    QVERIFY(writeText(path, tableCsv({ExchangeLayout::headers(ExchangeLayout::Table::Products),
                                      {"ELSEWHERE-1", "1*2(铜)"}, {"ELSEWHERE-2", "1*3(铜)"}})));
    {
        const auto other = env->anotherSeat();
        const auto plan = planFile(*other, path);
        QCOMPARE(CatalogueImport({plan.get()}).run(*other).productsAdded, 2);
    }
    QElapsedTimer since;
    since.start();
    QVERIFY(heard.wait(5000));
    QVERIFY2(since.elapsed() < 2000, qPrintable(QString::number(since.elapsed())));
    const QString table = heard.first().at(0).toString();
    QVERIFY2(table.isEmpty() || table == QStringLiteral("产品表"), qPrintable(table)); // any, or the products
    // Heard once.
    QTest::qWait(2000);
    QCOMPARE(heard.size(), 1);
}

void TestCatalogueExchange::roundTrip_data() {
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("xlsx") << ExportFormat::Xlsx;
    QTest::newRow("CSV UTF-8") << ExportFormat::CsvUtf8;
    QTest::newRow("CSV GBK") << ExportFormat::CsvGbk;
}

void TestCatalogueExchange::roundTrip() {
    QFETCH(ExportFormat, format);
    Stores& stores = env->stores();
    makeCatalogue(stores, 400);
    const QList<QStringList> products = productRows(stores);
    const QStringList materials = materialRows(stores);
    const QString suffix = format == ExportFormat::Xlsx ? ".xlsx" : ".csv";
    const QString productFile = dir.filePath("产品" + suffix);
    const QString materialFile = dir.filePath("材料" + suffix);
    QCOMPARE(CatalogueExport::writeProducts(env->engine(), format, productFile), 400);
    QCOMPARE(CatalogueExport::writeMaterials(env->engine(), format, materialFile), qint64(materials.size()));

    TestEnv empty; // a new database of its own
    QVERIFY(productRows(empty.stores()).isEmpty());
    ImportOptions options;
    options.addMissingMaterials = false;
    const auto materialPlan = planFile(empty.engine(), materialFile, options);
    const auto productPlan = planFile(empty.engine(), productFile, options, materialPlan.get());
    QCOMPARE(materialPlan->issueCount(), 0);
    QCOMPARE(productPlan->issueCount(), 0);
    QVERIFY(productPlan->missingMaterials().isEmpty());
    CatalogueImport import({productPlan.get(), materialPlan.get()});
    const ImportResult result = import.run(empty.engine());
    QCOMPARE(result.productsAdded, 400);
    QCOMPARE(productRows(empty.stores()), products);
    QCOMPARE(materialRows(empty.stores()), materials);
}

void TestCatalogueExchange::exportIsReadBySpreadsheetReaders() {
    Stores& stores = env->stores();
    makeCatalogue(stores, 30);
    const QString path = dir.filePath("catalogue.xlsx");
    CatalogueExport::writeProducts(env->engine(), ExportFormat::Xlsx, path);
    const QJsonObject book = RunPythonJson(
        "import sys, json, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb.active\n"
        "rows = [[c.value for c in r] for r in ws.iter_rows()]\n"
        "print(json.dumps({'title': ws.title, 'rows': rows, 'format': ws['K2'].number_format}, ensure_ascii=False))\n",
        path);
    QCOMPARE(book.value("title").toString(), QStringLiteral("产品"));
    const QJsonArray rows = book.value("rows").toArray();
    QCOMPARE(rows.size(), 31);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("型号规格"));
    QCOMPARE(rows[0].toArray()[10].toString(), QStringLiteral("单价(元)"));
    const QList<QStringList> stored = productRows(stores);
    QCOMPARE(rows[1].toArray()[0].toString(), stored[0][0]);
    // The unit price is a number shown as the program shows money.
    QVERIFY(rows[1].toArray()[10].isDouble());
    QCOMPARE(FormatMoney(rows[1].toArray()[10].toDouble()), stored[0][10]);
    QCOMPARE(book.value("format").toString(), QStringLiteral("#,##0.00"));
}

void TestCatalogueExchange::failedExportKeepsTheEarlierFile_data() {
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("message");
    QTest::newRow("a text GBK cannot hold") << ExportFormat::CsvGbk << false << "GBK 编码无法表示";
    QTest::newRow("a full disk, workbook") << ExportFormat::Xlsx << true << "无法写入文件";
    QTest::newRow("a full disk, CSV") << ExportFormat::CsvUtf8 << true << "无法写入文件";
}

void TestCatalogueExchange::failedExportKeepsTheEarlierFile() {
    QFETCH(ExportFormat, format);
    QFETCH(bool, fullDisk);
    QFETCH(QString, message);
    Stores& stores = env->stores();
    makeCatalogue(stores, fullDisk ? 3000 : 5);
    ProductRecord p;
    p.modelSpec = QStringLiteral("YJV•22"); // "•" is beyond GBK
    stores.products.addProducts({p});
    QTemporaryDir folder;
    const QString path = folder.filePath("earlier.out");
    QVERIFY(writeText(path, "earlier"));
    try {
        std::unique_ptr<FullDisk> disk;
        if (fullDisk)
            disk = std::make_unique<FullDisk>(16 * 1024);
        CatalogueExport::writeProducts(env->engine(), format, path);
        QFAIL("written");
    } catch (const ExchangeError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

void TestCatalogueExchange::jobRunsBesideTheWindows() {
    makeCatalogue(env->stores(), 20);
    const QString path = dir.filePath("job.csv");
    std::atomic<bool> cancel{false};
    ExchangeJob job(
        env->engine(),
        [&](DatabaseEngine& engine, const std::function<void(qint64, qint64)>& progress) {
            CatalogueExport::writeProducts(engine, ExportFormat::CsvUtf8, path, progress, &cancel);
        },
        [&] { cancel = true; });
    QSignalSpy finished(&job, &ExchangeJob::finished);
    QSignalSpy progress(&job, &ExchangeJob::progress);
    job.start();
    QVERIFY(finished.wait(30000));
    QVERIFY2(!job.error(), qPrintable(job.error().value_or(QString())));
    QVERIFY(!progress.isEmpty());
    QVERIFY(QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestCatalogueExchange)
#include "tst_catalogueexchange.moc"
