// Importing and exporting the catalogue as a workbook, against the libraries alone, in one
// run (each measured side in a process of its own, so that its peak memory is its own):
//   import of N products from an .xlsx (written as a spreadsheet program writes it: shared
//   strings, unit prices as numbers) through the program's reader, plan and import,
//   against the same rows inserted through SQLite's C interface in one transaction plus
//   QuaZip and QXmlStreamReader reading the file alone (bench_exchange_read);
//   export of the N products to .xlsx (CatalogueExport), against libxlsxwriter alone
//   writing the same cells from memory with the same options (constant memory).
// Usage: bench_exchange [products] (default 100000) [runs] (default 3).
#include "benchtools.h"
#include "catalogue.h"
#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/exchange/exchangelayout.h"
#include "core/exchange/workbookreader.h"
#include "core/pricechange.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <xlsxwriter.h>

namespace {
void report(double seconds) {
    std::printf("%.4f %ld\n", seconds, PeakMemoryKb());
}

// The workbook a spreadsheet program would save: a header row, texts as shared strings,
// the profit rate and the unit price as numbers.
int make(int count, const QString& path) {
    const Catalogue c = GenerateCatalogue(count);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "产品");
    const QStringList headers = ExchangeLayout::headers(ExchangeLayout::Table::Products);
    for (int i = 0; i < headers.size(); ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), headers[i].toUtf8().constData(), nullptr);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    for (int r = 0; r < c.products.size(); ++r) {
        const QStringList v = c.products[r].columnValues();
        for (int i = 0; i < 9; ++i)
            if (!v[i].isEmpty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(i), v[i].toUtf8().constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 1), 9, v[9].toDouble(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 1), 10, *PriceChange::readStoredNumber(v[10]), money);
    }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

int import(const QString& file, const QString& db) {
    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    QElapsedTimer t;
    t.start();
    WorkbookReader reader(file);
    reader.open();
    auto table = std::make_shared<SourceTable>(reader.readSheet(0));
    const ImportPlan plan(table, ColumnMapping::guess(*table), {}, CatalogueImport::snapshot(*engine));
    CatalogueImport importer({&plan});
    const ImportResult result = importer.run(*engine);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (result.productsAdded != plan.rowCount())
        return 1;
    report(seconds);
    return 0;
}

int exportWorkbook(const QString& db, const QString& file) {
    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    QElapsedTimer t;
    t.start();
    CatalogueExport::writeProducts(*engine, ExportFormat::Xlsx, file);
    report(t.nsecsElapsed() / 1e9);
    return 0;
}

// libxlsxwriter alone: the same cells, already in memory as UTF-8, the same formats.
int writeAlone(const QString& db, const QString& file) {
    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    const auto rows = ProductStore(*engine).searchProducts({});
    std::vector<std::string> cells;
    std::vector<double> prices;
    cells.reserve(size_t(rows->rowCount()) * 10);
    for (int r = 0; r < rows->rowCount(); ++r) {
        for (int c = 1; c <= 10; ++c) {
            const QByteArrayView b = rows->bytes(r, c);
            cells.emplace_back(b.data(), size_t(b.size()));
        }
        prices.push_back(*PriceChange::readStoredNumber(rows->text(r, 11)));
    }
    const QStringList headers = ExchangeLayout::headers(ExchangeLayout::Table::Products);
    QElapsedTimer t;
    t.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "产品");
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    for (int i = 0; i < headers.size(); ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), headers[i].toUtf8().constData(), header);
    size_t i = 0;
    for (size_t r = 0; r < prices.size(); ++r) {
        for (int c = 0; c < 10; ++c, ++i)
            if (!cells[i].empty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), cells[i].c_str(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 1), 10, prices[r], money);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        return 1;
    report(t.nsecsElapsed() / 1e9);
    return 0;
}

// Runs this program (or the reader) in a child and reads its "seconds KiB" line.
std::pair<double, long> child(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toLong()};
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--make")
        return make(args.value(2).toInt(), args.value(3));
    if (args.value(1) == "--import")
        return import(args.value(2), args.value(3));
    if (args.value(1) == "--export")
        return exportWorkbook(args.value(2), args.value(3));
    if (args.value(1) == "--alone")
        return writeAlone(args.value(2), args.value(3));

    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString self = app.applicationFilePath();
    const QString reader = QFileInfo(self).absolutePath() + "/bench_exchange_read";
    QTemporaryDir dir;
    const QString workbook = dir.filePath("catalogue.xlsx");
    child(self, {"--make", QString::number(count), workbook}); // prints nothing: (0, 0)
    const QString empty = dir.filePath("empty.vdp");
    DatabaseEngine::forFile(empty)->open();
    std::printf("%d products, workbook %.1f MB\n", count, QFileInfo(workbook).size() / 1e6);

    // The rows as the C interface inserts them.
    const Catalogue c = GenerateCatalogue(count);
    std::vector<QStringList> rows;
    rows.reserve(size_t(c.products.size()));
    for (const ProductRecord& p : c.products)
        rows.push_back(p.columnValues());
    const QString insert = "INSERT INTO 产品表 (" + productColumnNames().join(", ") + ") VALUES (" +
                           QString("?, ").repeated(int(productColumnNames().size()) - 1) + "?)";

    std::vector<double> ours, capi, read, exported, alone;
    long oursKb = 0, readKb = 0, exportKb = 0, aloneKb = 0;
    // The store the export reads: the imported catalogue.
    const QString stored = dir.filePath("stored.vdp");
    for (int run = 0; run < runs; ++run) {
        const QString a = dir.filePath(QString("import%1.vdp").arg(run));
        const QString b = dir.filePath(QString("capi%1.vdp").arg(run));
        QFile::copy(empty, a);
        QFile::copy(empty, b);
        const auto [readSeconds, rkb] = child(reader, {workbook});
        read.push_back(readSeconds);
        readKb = std::max(readKb, rkb);
        capi.push_back(CApiInsert(b, insert, rows));
        const auto [importSeconds, ikb] = child(self, {"--import", workbook, a});
        ours.push_back(importSeconds);
        oursKb = std::max(oursKb, ikb);
        if (run == 0)
            QFile::copy(a, stored);
        QFile::remove(a);
        QFile::remove(b);
    }
    for (int run = 0; run < runs; ++run) {
        const auto [aloneSeconds, akb] = child(self, {"--alone", stored, dir.filePath("alone.xlsx")});
        alone.push_back(aloneSeconds);
        aloneKb = std::max(aloneKb, akb);
        const auto [exportSeconds, ekb] = child(self, {"--export", stored, dir.filePath("export.xlsx")});
        exported.push_back(exportSeconds);
        exportKb = std::max(exportKb, ekb);
    }
    const double limit = Median(capi) + Median(read);
    std::printf("import from .xlsx: %.3f s (median of %d), peak %.1f MB; baseline %.3f s = C API "
                "insert %.3f s + QuaZip/QXmlStreamReader read %.3f s (peak %.1f MB); ratio %.2f "
                "(target 2)\n",
                Median(ours), runs, oursKb / 1024.0, limit, Median(capi), Median(read),
                readKb / 1024.0, Median(ours) / limit);
    std::printf("export to .xlsx: %.3f s, peak %.1f MB; libxlsxwriter alone %.3f s (peak %.1f MB, "
                "cells in memory); ratio %.2f (target 1.5)\n",
                Median(exported), exportKb / 1024.0, Median(alone), aloneKb / 1024.0,
                Median(exported) / Median(alone));
    return 0;
}
