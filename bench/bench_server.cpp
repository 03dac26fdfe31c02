// Measures the stores on a PostgreSQL server against psql running the equivalent SQL
// on the same server, side by side in one run:
//   opening the product list: ProductStore::searchProducts of every product (rows in
//     the PackedTable) vs psql running SELECT * FROM 产品表 ORDER BY 序号 into /dev/null;
//   a price change carried into half the catalogue: MaterialChange::run (read with the
//     rows locked, recompute, write, one transaction) vs psql running one UPDATE of the
//     same cells and unit prices, the arithmetic in SQL, one transaction;
//   LookupPrice over the local connection: the median time of one call.
// The server comes from libpq's PG* variables (run it through run_server_bench.sh for a
// throw-away cluster); a database "kestrova_bench" is made there and dropped afterwards.
// Usage: bench_server [products] (default 100000). Needs psql on PATH.
#include "benchtools.h"
#include "catalogue.h"
#include "core/costformula.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {
constexpr int Runs = 5;
const QString BenchDb = QStringLiteral("kestrova_bench");

// Runs psql on `db` with the script file; returns the wall time in seconds (the tool's
// start included) and ends the benchmark when psql fails.
double runPsql(const QString& db, const QString& script, const QStringList& options = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("psql"),
            QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db, "-f", script} + options);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "psql failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e9;
}

void psqlOrDie(const QString& db, const QString& sql, QTemporaryDir& dir) {
    const QString file = dir.filePath("statement.sql");
    WriteTextFile(file, sql);
    runPsql(db, file);
}

// The same change in one statement per table, the arithmetic in SQL (the cell is
// "quantity*price(铜)").
const char* const ChangeSql = R"(BEGIN;
UPDATE 类别表 SET 单价 = '%1' WHERE 类别 = '导体' AND 分类 = '铜';
UPDATE 产品表 SET
  单价 = to_char(
    replace(单价, ',', '')::float8
    - split_part(导体, '*', 1)::float8 * split_part(split_part(导体, '*', 2), '(', 1)::float8
      * (1 + coalesce(nullif(利润率, ''), '0')::float8 / 100)
    + split_part(导体, '*', 1)::float8 * %1 * (1 + coalesce(nullif(利润率, ''), '0')::float8 / 100),
    'FM999,999,999,990.00'),
  导体 = split_part(导体, '*', 1) || '*%1(铜)'
WHERE strpos(导体, '(') > 0 AND substr(导体, strpos(导体, '(') + 1) = '铜)';
COMMIT;
)";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString admin = qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres"));
    psqlOrDie(admin, QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1;\n").arg(BenchDb),
              dir);
    auto engine = DatabaseEngine::forServer(QStringLiteral("dbname=") + BenchDb);
    engine->open();
    QElapsedTimer t;
    t.start();
    StoreCopperCatalogue(*engine, count);
    std::printf("catalogue: %d products, %d naming 铜 under 导体 (stored in %.1f s)\n", count,
                (count + 1) / 2, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    engine->close();
    psqlOrDie(BenchDb, QStringLiteral("VACUUM ANALYZE;\n"), dir);
    engine->open();

    // Opening the list.
    const QString selectFile = dir.filePath("select.sql");
    WriteTextFile(selectFile, QStringLiteral("SELECT * FROM 产品表 ORDER BY 序号;\n"));
    std::vector<double> psqlList, psqlPlainList, storeList;
    int listed = 0;
    for (int run = 0; run < Runs; ++run) {
        const auto store = [&] {
            QElapsedTimer s;
            s.start();
            const auto table = ProductStore(*engine).searchProducts(ProductQuery{});
            storeList.push_back(s.nsecsElapsed() / 1e9);
            listed = table->rowCount();
        };
        // Alternate who goes first, so that neither always finds the other's warm cache.
        if (run % 2)
            store();
        psqlList.push_back(runPsql(BenchDb, selectFile));
        psqlPlainList.push_back(runPsql(BenchDb, selectFile, {"-A", "-t"}));
        if (run % 2 == 0)
            store();
    }

    // LookupPrice: models in a random order, some of them in another letter case.
    Catalogue c = GenerateCatalogue(count);
    QStringList models;
    QRandomGenerator rng(7);
    for (int i = 0; i < 10000; ++i) {
        QString m = c.products[rng.bounded(c.products.size())].modelSpec;
        models << (i % 2 ? m.toLower() : m);
    }
    std::vector<double> lookups;
    int found = 0;
    ProductStore products(*engine);
    for (const QString& m : models) {
        QElapsedTimer s;
        s.start();
        found += products.LookupPrice(m).has_value();
        lookups.push_back(s.nsecsElapsed() / 1e6);
    }
    std::vector<double> sorted = lookups;
    std::sort(sorted.begin(), sorted.end());

    // The price change, alternating who goes first; both change every row each time.
    std::vector<double> psqlChange, storeChange;
    qint64 rewritten = 0;
    for (int run = 0; run < Runs; ++run) {
        const auto store = [&] {
            const QString price = QString::number(20 + 2 * run);
            psqlOrDie(BenchDb, QStringLiteral("VACUUM 产品表;\n"), dir);
            QElapsedTimer s;
            s.start();
            const auto result = MaterialChange::run(*engine, "导体", "铜", "铜", price);
            storeChange.push_back(s.nsecsElapsed() / 1e9);
            rewritten = result.rewritten;
            if (!result.unreadable.isEmpty()) {
                std::fprintf(stderr, "%d products left unchanged\n", int(result.unreadable.size()));
                std::exit(1);
            }
        };
        const auto cli = [&] {
            const QString price = QString::number(21 + 2 * run);
            psqlOrDie(BenchDb, QStringLiteral("VACUUM 产品表;\n"), dir);
            WriteTextFile(dir.filePath("change.sql"), QString::fromUtf8(ChangeSql).arg(price));
            psqlChange.push_back(runPsql(BenchDb, dir.filePath("change.sql")));
        };
        if (run % 2) {
            store();
            cli();
        } else {
            cli();
            store();
        }
    }
    engine->close();
    psqlOrDie(admin, QStringLiteral("DROP DATABASE %1;\n").arg(BenchDb), dir);

    const double mPsql = Median(psqlList), mStore = Median(storeList);
    const double mPlain = Median(psqlPlainList);
    std::printf("opening the list of %d products: psql %.3f s, SearchProducts %.3f s, ratio %.2f\n",
                listed, mPsql, mStore, mStore / mPsql);
    std::printf("  the same against psql -A -t (unaligned, no padding): psql %.3f s, ratio %.2f\n",
                mPlain, mStore / mPlain);
    const double cPsql = Median(psqlChange), cStore = Median(storeChange);
    std::printf("price change of %lld products: psql one UPDATE %.3f s, MaterialChange::run %.3f s, "
                "ratio %.2f\n",
                static_cast<long long>(rewritten), cPsql, cStore, cStore / cPsql);
    std::printf("LookupPrice, %d calls (%d found): median %.3f ms, 95th percentile %.3f ms\n",
                int(models.size()), found, sorted[sorted.size() / 2],
                sorted[sorted.size() * 95 / 100]);
    std::printf("runs: %d; list psql/psql -A/store:", Runs);
    for (int i = 0; i < Runs; ++i)
        std::printf(" %.3f/%.3f/%.3f", psqlList[i], psqlPlainList[i], storeList[i]);
    std::printf("; change psql/store:");
    for (int i = 0; i < Runs; ++i)
        std::printf(" %.3f/%.3f", psqlChange[i], storeChange[i]);
    std::printf("\n");
    return 0;
}
