// Measures the product store on a catalogue of 100,000 products against the sqlite3
// command-line tool doing the same work on the same schema, in one run:
//   bulk insert in one transaction, and single lookups of a model;
// and the insert also against its limit: the same rows through SQLite's C interface, one
// prepared statement, one transaction.
// Usage: bench_store [products] (default 100000). Needs sqlite3 on PATH.
#include "benchtools.h"
#include "catalogue.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/productstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const Catalogue cat = GenerateCatalogue(count);
    std::printf("catalogue: %d products, %lld materials\n", count,
                static_cast<long long>(cat.materials.size()));

    // An empty database with the program's schema, copied for both sides.
    const QString empty = dir.filePath("empty.vdp");
    DatabaseEngine::forFile(empty)->open();
    QFile::copy(empty, dir.filePath("cli.vdp"));
    QFile::copy(empty, dir.filePath("store.vdp"));
    QFile::copy(empty, dir.filePath("capi.vdp"));

    // Baseline: the same rows through the command-line tool in one transaction.
    QString sql = "BEGIN;\n";
    const QString insert = "INSERT INTO 产品表 (" + productColumnNames().join(", ") + ") VALUES (";
    for (const ProductRecord& p : cat.products) {
        QStringList lits;
        for (const QString& v : p.columnValues())
            lits << SqlLiteral(v);
        sql += insert + lits.join(",") + ");\n";
    }
    sql += "COMMIT;\n";
    WriteTextFile(dir.filePath("insert.sql"), sql);
    const double cliInsert = RunSqliteCli(dir.filePath("cli.vdp"), dir.filePath("insert.sql"));

    std::vector<QStringList> rows;
    rows.reserve(cat.products.size());
    for (const ProductRecord& p : cat.products)
        rows.push_back(p.columnValues());
    const double capiInsert =
        CApiInsert(dir.filePath("capi.vdp"),
                   insert + QString("?, ").repeated(int(productColumnNames().size()) - 1) + "?)",
                   rows);

    const auto engine = DatabaseEngine::forFile(dir.filePath("store.vdp"));
    engine->open();
    ProductStore store(*engine);
    QElapsedTimer t;
    t.start();
    store.addProducts(cat.products);
    const double storeInsert = t.nsecsElapsed() / 1e9;

    // Lookups: half of the models exist (in another letter case), half do not.
    QRandomGenerator rng(7);
    QStringList models;
    for (int i = 0; i < 10000; ++i)
        models << (i % 2 ? cat.products[rng.bounded(count)].modelSpec.toLower()
                         : QString("MISSING-%1").arg(i));
    QString lookups;
    for (const QString& m : models)
        lookups += "SELECT 单价 FROM 产品表 WHERE 型号规格 = " + SqlLiteral(m) +
                   " COLLATE NOCASE LIMIT 1;\n";
    WriteTextFile(dir.filePath("lookup.sql"), lookups);
    const double cliLookups = RunSqliteCli(dir.filePath("cli.vdp"), dir.filePath("lookup.sql"));
    const double cliPerLookup = cliLookups / models.size() * 1e6;

    std::vector<double> isNew, price;
    int found = 0;
    for (const QString& m : models) {
        t.restart();
        found += store.IsNewModel(m) ? 0 : 1;
        isNew.push_back(t.nsecsElapsed() / 1e3);
        t.restart();
        found += store.LookupPrice(m) ? 1 : 0;
        price.push_back(t.nsecsElapsed() / 1e3);
    }
    const double mIsNew = Median(isNew), mPrice = Median(price);

    std::printf("insert %d products, one transaction: sqlite3 CLI %.3f s, C API %.3f s, "
                "ProductStore %.3f s, ratio to the CLI %.2f, to the C API %.2f\n",
                count, cliInsert, capiInsert, storeInsert, storeInsert / cliInsert,
                storeInsert / capiInsert);
    std::printf("lookups (%lld, %d hits): sqlite3 CLI mean %.1f us/query; IsNewModel median "
                "%.1f us (ratio %.2f), LookupPrice median %.1f us (ratio %.2f)\n",
                static_cast<long long>(models.size()), found / 2, cliPerLookup, mIsNew,
                mIsNew / cliPerLookup, mPrice, mPrice / cliPerLookup);
    return 0;
}
