// Measures the product catalogue windows on a catalogue of 100,000 products against
// the sqlite3 command-line tool doing the same work on the same file, in one run:
//   opening the product list (query, load and grid fill) vs the tool's "select *", and
//   vs its limit: every row stepped through SQLite's C interface, each field read,
//   a part-match search on a component column vs the same select in the tool,
//   the peak memory of the process with the list open (VmHWM),
//   the whole list loaded again with the copper content column shown vs without it,
//   saving an entry sheet of 500 rows vs the tool inserting them in one transaction.
// Usage: bench_products [products] (default 100000). Needs sqlite3 on PATH. The
// catalogue is stored by a child run of this program, so that the peak memory is the
// list's own.
#include "benchtools.h"
#include "catalogue.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/stores.h"
#include "products/productlistwindow.h"
#include "products/productentrywindow.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Runs = 5;
constexpr int SheetRows = 500;

// The child run: stores the catalogue into the database file and ends.
int populate(const QString& db, int count) {
    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    ProductStore(*engine).addProducts(GenerateCatalogue(count).products);
    return 0;
}

// The products an entry sheet of SheetRows rows holds: new models, costs like the list's.
QList<ProductRecord> sheetProducts() {
    QList<ProductRecord> products = GenerateCatalogue(SheetRows, 40, 99).products;
    for (int i = 0; i < products.size(); ++i)
        products[i].modelSpec = QString("NEW-%1").arg(i);
    return products;
}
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
    const QString cliDb = dir.filePath("cli.vdp");
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {"--populate", db, QString::number(count)}) != 0) {
        std::fprintf(stderr, "storing the catalogue failed\n");
        return 1;
    }
    QFile::copy(db, cliDb);
    std::printf("catalogue: %d products\n", count);

    // Opening the list.
    WriteTextFile(dir.filePath("all.sql"), "select * from 产品表;\n");
    const QString searchSql = "select * from 产品表 where 导体 like '%铜%' escape '\\';\n";
    WriteTextFile(dir.filePath("search.sql"), searchSql);
    std::vector<double> cliAll, capiAll, cliSearch, open, search, query, reload, withMetal;
    for (int i = 0; i < Runs; ++i) {
        cliAll.push_back(RunSqliteCli(cliDb, dir.filePath("all.sql")));
        capiAll.push_back(CApiStepAll(cliDb, "select * from 产品表"));
        cliSearch.push_back(RunSqliteCli(cliDb, dir.filePath("search.sql")));
    }

    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    Stores stores(*engine);
    MessageService::setScripted(true);
    long hwm = 0;
    int listed = 0, found = 0;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        // The store's part alone: every product read into the packed table.
        query.push_back(stores.products.searchProducts({})->rowCount() > 0 ? t.nsecsElapsed() / 1e9
                                                                           : 0);
        t.restart();
        auto* list = new ProductListWindow(stores);
        list->resize(1280, 800);
        list->show();
        QCoreApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e9);
        listed = list->grid()->dataRowCount();
        hwm = std::max(hwm, PeakMemoryKb());

        list->keywordEdit()->setText("铜");
        list->columnCombo()->setCurrentText("导体");
        list->partOption()->setChecked(true);
        t.restart();
        list->loadlist();
        QCoreApplication::processEvents();
        search.push_back(t.nsecsElapsed() / 1e9);
        found = list->grid()->dataRowCount();
        delete list;
        QCoreApplication::processEvents();
    }

    // The whole list again, without and with the copper content column (the settings'
    // default metals include 铜); after the openings, so that their peak memory is their own.
    {
        auto* list = new ProductListWindow(stores);
        list->resize(1280, 800);
        list->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < Runs; ++i) {
            QElapsedTimer t;
            t.start();
            list->loadlist();
            QCoreApplication::processEvents();
            reload.push_back(t.nsecsElapsed() / 1e9);
            t.restart();
            list->setMetalColumnShown(QStringLiteral("铜"), true);
            QCoreApplication::processEvents();
            withMetal.push_back(list->shownMetals().isEmpty() ? 0 : t.nsecsElapsed() / 1e9);
            list->setMetalColumnShown(QStringLiteral("铜"), false);
        }
        delete list;
        QCoreApplication::processEvents();
    }

    // Saving an entry sheet of 500 rows.
    const QList<ProductRecord> rows = sheetProducts();
    QString insert = "BEGIN;\n";
    for (const ProductRecord& p : rows) {
        QStringList lits;
        for (const QString& v : p.columnValues())
            lits << SqlLiteral(v);
        insert += "INSERT INTO 产品表 (" + productColumnNames().join(", ") + ") VALUES (" +
                  lits.join(",") + ");\n";
    }
    insert += "COMMIT;\n";
    WriteTextFile(dir.filePath("insert.sql"), insert);
    const double cliInsert = RunSqliteCli(cliDb, dir.filePath("insert.sql"));

    ProductEntryWindow sheet(stores);
    sheet.resize(1280, 800);
    sheet.show();
    SheetGrid* grid = sheet.grid();
    grid->setRows(2 + rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList values = rows[r].columnValues();
        for (int c = 0; c < values.size(); ++c)
            grid->setCellText(2 + r, 1 + c, values[c]);
    }
    grid->setCurrentCell(2, 1);
    MessageService::queueAnswer(MessageService::Answer::Yes); // 确认保存
    QElapsedTimer t;
    t.start();
    sheet.save();
    const double save = t.nsecsElapsed() / 1e9;
    const int stored = stores.products.productCount();

    const double mAll = Median(cliAll), mCapiAll = Median(capiAll), mOpen = Median(open);
    const double mCliSearch = Median(cliSearch), mSearch = Median(search);
    std::printf("open the list (%d rows): sqlite3 CLI %.3f s, C API stepping every row (the limit) "
                "%.3f s, ProductListWindow %.3f s, ratio to the CLI %.2f, to the limit %.2f\n",
                listed, mAll, mCapiAll, mOpen, mOpen / mAll, mOpen / mCapiAll);
    std::printf("  of which the store reading every row: %.3f s, ratio to the limit %.2f\n",
                Median(query), Median(query) / mCapiAll);
    // The first read of the process fills new memory; every later one (a refresh after an
    // edit, a search, the list opened again) the memory of the table read before.
    std::printf("  the first opening alone: %.3f s, ratio to the limit %.2f; later ones (median) "
                "%.3f s, ratio %.2f\n",
                open.front(), open.front() / mCapiAll,
                Median(std::vector<double>(open.begin() + 1, open.end())),
                Median(std::vector<double>(open.begin() + 1, open.end())) / mCapiAll);
    std::printf("part search 导体 like %%铜%% (%d rows): sqlite3 CLI %.3f s, ProductListWindow %.3f s, "
                "ratio %.2f\n",
                found, mCliSearch, mSearch, mSearch / mCliSearch);
    std::printf("reload the whole list: %.3f s; with the 铜 content column shown %.3f s, ratio %.2f\n",
                Median(reload), Median(withMetal), Median(withMetal) / Median(reload));
    std::printf("peak memory with the list open: VmHWM %.1f MB\n", hwm / 1024.0);
    std::printf(
        "save an entry sheet of %d rows (%d products after): sqlite3 CLI %.3f s, ProductEntryWindow %.3f s, "
        "ratio %.2f\n",
        int(rows.size()), stored, cliInsert, save, save / cliInsert);
    return 0;
}
