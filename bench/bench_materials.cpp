// Measures the material price list window on a catalogue of 100,000 products of which
// half name the changed material, in one run, against two baselines on copies of the same
// file: the sqlite3 command-line tool running one equivalent UPDATE (the same rewrite of
// cell and unit price, computed in SQL), and the limit: one UPDATE through SQLite's C
// interface that rewrites the same two columns of the same rows:
//   the whole change from "确认修改" to the final message, window shown;
//   opening the window with 2,000 materials (tree filled);
//   the peak memory of the process during the change (VmHWM);
//   the change with its history recorded (MaterialChange::run) against the same change as
//   it was made before the history (count, material row, one rewrite of the products),
//   and against the limit;
//   the preview of the change (MaterialChange::preview) against the change without its
//   write: the same count and the same rows stepped through SQLite's C interface, each
//   recomputed by PriceChange::recompute;
//   the history of a material with 5,000 changes opened (read, table filled, chart drawn)
//   against reading the same rows through SQLite's C interface plus drawing an empty chart.
// Usage: bench_materials [products] (default 100000). Needs sqlite3 on PATH.
#include "benchtools.h"
#include "catalogue.h"
#include "core/costformula.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialchange.h"
#include "core/pricechange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/stores.h"
#include "core/dataaccess/materialhistory.h"
#include "materials/materialhistoryview.h"
#include "materials/materialwindow.h"
#include "widgets/messageservice.h"
#include "widgets/numerictextbox.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLineSeries>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <cmath>
#include <sqlite3.h>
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
// The limit for the change with its history: the same statement after one that records
// the change and, for every product it rewrites, the cell and unit price before and after.
const char* const LimitWithHistorySql = R"(
INSERT INTO 调价记录 (时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, 新单价, 产品数)
  VALUES ('2026-12-17 09:00:00', 'bench', '调价', '导体', '铜', '铜', '10', '%1', 50000);
INSERT INTO 调价明细 (记录编号, 序号, 型号规格, 原内容, 新内容, 原单价, 新单价)
  SELECT last_insert_rowid(), 序号, 型号规格, 导体, substr(导体, 1, instr(导体, '*')) || '%1(铜)', 单价, '%1'
  FROM 产品表 WHERE instr(导体, '(') > 0 AND substr(导体, instr(导体, '(') + 1) = '铜)';
)";
// The change as it was made before its history was recorded: the count, the material
// row and one rewrite of every product naming it, in one transaction.
double changeWithoutHistory(const QString& path, const QString& price) {
    const auto engine = DatabaseEngine::forFile(path);
    engine->open();
    QElapsedTimer t;
    t.start();
    Transaction transaction(*engine);
    LongStatements longer(*engine);
    MaterialStore store(*engine);
    store.countNaming("导体", "铜");
    store.updateMaterial("导体", "铜", "铜", price);
    DatabaseEngine::RowsRewrite rewrite{
        "产品表", "序号", "型号规格", {"型号规格", "导体", "利润率", "单价"}, {"导体", "单价"},
        engine->cellNamesMaterial("导体"), {QStringLiteral("铜)")},
        [&](qint64, const QStringList& read, QStringList& written) {
            const auto out = PriceChange::recompute({read[1], read[2], read[3]}, "铜", price);
            if (!out)
                return false;
            written[0] = out->cell;
            written[1] = out->unitPrice;
            return true;
        }};
    engine->rewriteRows(rewrite);
    transaction.commit();
    return t.nsecsElapsed() / 1e9;
}

// The change without its write: the count and every product naming 铜 stepped through
// the C interface, each recomputed; nothing written.
double changeWithoutWrite(const QString& path, const QString& price, double* sum) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    const char* where = " FROM 产品表 WHERE instr(导体, '(') > 0 AND "
                        "substr(导体, instr(导体, '(') + 1) = '铜)'";
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, (QByteArray("SELECT count(*)") + where).constData(), -1, &count, nullptr);
    sqlite3_step(count);
    sqlite3_finalize(count);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, (QByteArray("SELECT 序号, 型号规格, 导体, 利润率, 单价") + where).constData(),
                       -1, &rows, nullptr);
    const auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c)),
                                 sqlite3_column_bytes(rows, c));
    };
    double total = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const QString model = text(1); // read, as the preview reads it
        Q_UNUSED(model);
        const auto out = PriceChange::recompute({text(2), text(3), text(4)}, "铜", price);
        if (out)
            total += PriceChange::readStoredNumber(out->unitPrice).value_or(0);
    }
    sqlite3_finalize(rows);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    *sum = total;
    return seconds;
}
// A material with `points` changes of its price, one a day.
void storeHistory(const QString& path, int points) {
    const auto engine = DatabaseEngine::forFile(path);
    engine->open();
    const QDateTime first(QDate(2012, 1, 1), QTime(9, 0));
    engine->executeMany(
        "INSERT INTO 调价记录 (时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, 新单价, 产品数) "
        "VALUES (?, 'bench', '调价', '导体', '铜', '铜', ?, ?, 50000)",
        size_t(points), [&](size_t i, QVariantList& values) {
            values.resize(3);
            values[0] = first.addDays(qint64(i)).toString("yyyy-MM-dd HH:mm:ss");
            values[1] = QString::number(60 + (i * 7) % 13);
            values[2] = QString::number(60 + ((i + 1) * 7) % 13);
        });
}

// The bare side: the same rows stepped through the C interface, and an empty chart drawn.
// The database is open on both sides before the clock starts, as it is in the program.
double bareHistory(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT 编号, 时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, 新单价, 产品数, "
                       "撤销自 FROM 调价记录 WHERE 类别 = '导体' AND (新名称 = '铜' OR 原名称 = '铜') "
                       "ORDER BY 编号 DESC",
                       -1, &rows, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (int c = 0; c < 11; ++c)
            bytes += sqlite3_column_bytes(rows, c) + (sqlite3_column_text(rows, c) ? 1 : 0);
    sqlite3_finalize(rows);
    auto* chart = new QChart();
    chart->addSeries(new QLineSeries(chart));
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(900, 420);
    view.show();
    view.grab();
    Q_UNUSED(bytes);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    return seconds;
}

double openHistory(const QString& path) {
    const auto engine = DatabaseEngine::forFile(path);
    engine->open();
    QElapsedTimer t;
    t.start();
    MaterialHistoryView view;
    view.resize(900, 450);
    const double opened = t.nsecsElapsed() / 1e9;
    const auto entries = MaterialHistory(*engine).historyOf("导体", "铜");
    const double read = t.nsecsElapsed() / 1e9;
    view.setHistory(entries);
    view.showChart();
    const double filled = t.nsecsElapsed() / 1e9;
    view.show();
    view.chartView()->grab();
    if (qEnvironmentVariableIsSet("KESTROVA_BENCH_PARTS"))
        std::printf("  opened %.3f, read %.3f, filled %.3f, drawn %.3f s\n", opened, read - opened,
                    filled - read, t.nsecsElapsed() / 1e9 - filled);
    return t.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc > 3 && qstrcmp(argv[1], "--populate") == 0) {
        QCoreApplication app(argc, argv);
        return populate(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (argc > 3 && qstrcmp(argv[1], "--change") == 0) {
        // One change of 铜 on a catalogue made with --populate, alone: for a profiler.
        QCoreApplication app(argc, argv);
        const auto engine = DatabaseEngine::forFile(QString::fromLocal8Bit(argv[2]));
        engine->open();
        QElapsedTimer t;
        t.start();
        MaterialChange::run(*engine, "导体", "铜", "铜", QString::fromLocal8Bit(argv[3]));
        std::printf("the change %.3f s\n", t.nsecsElapsed() / 1e9);
        return 0;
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
    std::vector<double> cli, limit, limitWithHistory, change, open, before, withHistory, preview, noWrite;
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
        QFile::remove(limitDb);
        QFile::copy(db, limitDb);
        limitWithHistory.push_back(CApiExecute(
            limitDb, QString::fromUtf8(LimitWithHistorySql).arg(price) +
                         QString::fromUtf8(LimitSql).arg(price)));

        // The change before and with its history, the preview and the change without its
        // write, each on a copy of its own.
        const QString beforeDb = dir.filePath(QString("before-%1.vdp").arg(run));
        QFile::remove(beforeDb);
        QFile::copy(db, beforeDb);
        before.push_back(changeWithoutHistory(beforeDb, price));
        const QString historyDb = dir.filePath(QString("history-%1.vdp").arg(run));
        QFile::remove(historyDb);
        QFile::copy(db, historyDb);
        {
            double sum = 0;
            noWrite.push_back(changeWithoutWrite(historyDb, price, &sum));
            const auto engine = DatabaseEngine::forFile(historyDb);
            engine->open();
            QElapsedTimer t;
            t.start();
            const auto shown = MaterialChange::preview(*engine, "导体", "铜", "铜", price);
            preview.push_back(t.nsecsElapsed() / 1e9);
            t.restart();
            MaterialChange::run(*engine, "导体", "铜", "铜", price);
            withHistory.push_back(t.nsecsElapsed() / 1e9);
            if (std::abs(shown.sumAfter - sum) > 1e-6 * std::max(1.0, sum)) {
                std::fprintf(stderr, "the preview's sum differs from the recomputed one\n");
                return 1;
            }
        }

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
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview: go on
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

    // The chart of 5,000 changes, both sides taking turns.
    constexpr int HistoryPoints = 5000;
    const QString historyFile = dir.filePath("chart.vdp");
    QFile::copy(db, historyFile);
    storeHistory(historyFile, HistoryPoints);
    std::vector<double> bare, chart;
    for (int run = 0; run < 5; ++run) {
        bare.push_back(bareHistory(historyFile));
        chart.push_back(openHistory(historyFile));
    }
    std::printf("the history of %d changes opened (read, table, chart drawn) %.3f s, the same "
                "rows through the C interface and an empty chart drawn %.3f s: ratio %.2f "
                "(limit 2)\n",
                HistoryPoints, Median(chart), Median(bare), Median(chart) / Median(bare));

    const double mCli = Median(cli), mLimit = Median(limit), mChange = Median(change);
    std::printf("price change of %d products: sqlite3 CLI one UPDATE %.3f s, C API one UPDATE "
                "(the limit) %.3f s, MaterialWindow (preview and change) %.3f s, ratio to the CLI %.2f, to the limit "
                "%.2f\n",
                rewritten, mCli, mLimit, mChange, mChange / mCli, mChange / mLimit);
    const double mLimitWithHistory = Median(limitWithHistory);
    std::printf("the same rows with their history through the C interface (the limit with "
                "history) %.3f s: MaterialWindow (preview and change) to it %.2f\n",
                mLimitWithHistory, mChange / mLimitWithHistory);
    const double mBefore = Median(before), mHistory = Median(withHistory);
    std::printf("the change itself (MaterialChange::run) with its history %.3f s, as before "
                "the history %.3f s: ratio %.2f (limit 1.5); to the limit %.2f, to the limit with "
                "history %.2f\n",
                mHistory, mBefore, mHistory / mBefore, mHistory / mLimit,
                mHistory / mLimitWithHistory);
    const double mPreview = Median(preview), mNoWrite = Median(noWrite);
    std::printf("the preview %.3f s, the change without its write (C interface, same "
                "arithmetic) %.3f s: ratio %.2f (limit 1.5)\n",
                mPreview, mNoWrite, mPreview / mNoWrite);
    std::printf("opening the window with %d materials: %.3f s\n", MaterialsPerKind * 8 + 1,
                Median(open));
    std::printf("peak memory during the change: VmHWM %.1f MB\n", hwm / 1024.0);
    return 0;
}
