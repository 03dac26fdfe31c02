// Measures the material price list window on a catalogue of 100,000 products of which
// half name the changed material, in one run, against two baselines on copies of the same
// file: the sqlite3 command-line tool running one equivalent UPDATE (the same rewrite of
// cell and unit price, computed in SQL), and the limit: one UPDATE through SQLite's C
// interface that rewrites the same two columns of the same rows:
//   the whole change from "确认修改" to the final message, window shown;
//   opening the window with 2,000 materials (tree filled);
//   the peak memory of the process during the change (VmHWM).
// Usage: bench_materials [products] (default 100000). Needs sqlite3 on PATH.
#include "benchtools.h"
#include "catalogue.h"
#include "core/costformula.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/stores.h"
#include "materials/materialwindow.h"
#include "widgets/messageservice.h"
#include "widgets/numerictextbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

namespace {
constexpr int Runs = 3;
constexpr int MaterialsPerKind = 250; // 2,000 materials

// The child run: the price list and the products, every other one naming 铜 under 导体.
int populate(const QString& db, int count) {
    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    StoreCopperCatalogue(*engine, count, MaterialsPerKind);
    return 0;
}

// The same change in one statement per table, the arithmetic in SQL.
const char* const ChangeSql = R"(BEGIN;
UPDATE 类别表 SET 单价 = '%1' WHERE 类别 = '导体' AND 分类 = '铜';
UPDATE 产品表 SET
  单价 = printf('%,.2f',
    CAST(replace(单价, ',', '') AS REAL)
    - CAST(substr(导体, 1, instr(导体, '*') - 1) AS REAL)
      * CAST(substr(导体, instr(导体, '*') + 1, instr(导体, '(') - instr(导体, '*') - 1) AS REAL)
      * (1 + coalesce(nullif(利润率, ''), 0) / 100.0)
    + CAST(substr(导体, 1, instr(导体, '*') - 1) AS REAL) * %1
      * (1 + coalesce(nullif(利润率, ''), 0) / 100.0)),
  导体 = substr(导体, 1, instr(导体, '*')) || '%1(铜)'
WHERE 导体 LIKE '%(铜)' AND substr(导体, instr(导体, '(')) = '(铜)';
COMMIT;
)";

// The limit: one statement that rewrites the cell and the unit price of every product
// naming 铜, with no arithmetic.
const char* const LimitSql = R"(UPDATE 产品表 SET
  导体 = substr(导体, 1, instr(导体, '*')) || '%1(铜)', 单价 = '%1'
WHERE instr(导体, '(') > 0 AND substr(导体, instr(导体, '(') + 1) = '铜)')";
} // namespace

int main(int argc, char* argv[]) {
    if (argc > 3 && qstrcmp(argv[1], "--populate") == 0) {
        QCoreApplication app(argc, argv);
        return populate(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString db = dir.filePath("house.vdp");
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {"--populate", db, QString::number(count)}) != 0) {
        std::fprintf(stderr, "storing the catalogue failed\n");
        return 1;
    }
    std::printf("catalogue: %d products, %d naming 铜 under 导体, %d materials\n", count,
                (count + 1) / 2, MaterialsPerKind * 8 + 1);

    MessageService::setScripted(true);
    std::vector<double> cli, limit, change, open;
    long hwm = 0;
    int rewritten = 0;
    for (int run = 0; run < Runs; ++run) {
        const QString price = QString::number(11 + run);
        const QString cliDb = dir.filePath(QString("cli-%1.vdp").arg(run));
        QFile::remove(cliDb);
        QFile::copy(db, cliDb);
        WriteTextFile(dir.filePath("change.sql"), QString::fromUtf8(ChangeSql).arg(price));
        cli.push_back(RunSqliteCli(cliDb, dir.filePath("change.sql")));
        const QString limitDb = dir.filePath(QString("limit-%1.vdp").arg(run));
        QFile::remove(limitDb);
        QFile::copy(db, limitDb);
        limit.push_back(CApiExecute(limitDb, QString::fromUtf8(LimitSql).arg(price)));

        const QString runDb = dir.filePath(QString("run-%1.vdp").arg(run));
        QFile::remove(runDb);
        QFile::copy(db, runDb);
        const auto engine = DatabaseEngine::forFile(runDb);
        engine->open();
        Stores stores(*engine);
        QElapsedTimer t;
        t.start();
        auto* w = new MaterialWindow(stores);
        w->resize(1280, 800);
        w->show();
        QCoreApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e9);

        QTreeWidgetItem* kind = nullptr;
        QTreeWidgetItem* root = w->tree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "导体")
                kind = root->child(i);
        w->clickNode(kind->child(kind->childCount() - 1)); // 铜, added last
        w->enterEdit();
        w->findChild<NumericTextBox*>("txtc")->setText(price);
        QCoreApplication::processEvents();
        t.restart();
        w->confirmChange();
        change.push_back(t.nsecsElapsed() / 1e9);
        hwm = std::max(hwm, PeakMemoryKb());
        rewritten = stores.materials.productsNaming("导体", "铜").size();
        if (MessageService::lastShown().text != "类别及数据库更新完成！") {
            std::fprintf(stderr, "the change failed: %s\n",
                         qPrintable(MessageService::lastShown().text));
            return 1;
        }
        delete w;
    }

    const double mCli = Median(cli), mLimit = Median(limit), mChange = Median(change);
    std::printf("price change of %d products: sqlite3 CLI one UPDATE %.3f s, C API one UPDATE "
                "(the limit) %.3f s, MaterialWindow %.3f s, ratio to the CLI %.2f, to the limit "
                "%.2f\n",
                rewritten, mCli, mLimit, mChange, mChange / mCli, mChange / mLimit);
    std::printf("opening the window with %d materials: %.3f s\n", MaterialsPerKind * 8 + 1,
                Median(open));
    std::printf("peak memory during the change: VmHWM %.1f MB\n", hwm / 1024.0);
    return 0;
}
