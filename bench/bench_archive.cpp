// Measures the quotation archive against baselines taken in the same run:
//   storing a quotation of 32 lines through QuotationArchive (number, company, the
//   catalogue's spelling of each model, the quotation and its lines, one transaction)
//   against the limit: the same quotation row and 32 line rows inserted through SQLite's C
//   interface in one transaction, on a connection kept as the program keeps its own;
//   opening the archive window on the whole archive (newest 1,000 shown) against the same
//   SELECT run by the sqlite3 tool (its start included), and against stepping it through
//   the C interface;
//   a search by part of the recipient and by the beginning of a model, typed into the
//   window, against the same SELECT in the sqlite3 tool;
//   the peak memory with the window open.
// Usage: bench_archive [quotations] [lines] (default 100000 and 32). Needs sqlite3 on PATH.
#include "benchtools.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "core/dataaccess/stores.h"
#include "quotation/quotationarchivewindow.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {
constexpr int Runs = 7;
constexpr int Companies = 2000;
constexpr int Models = 5000;
const QDate FirstDay(2024, 1, 1);

QString companyName(int c) {
    static const char* const kinds[] = {"电力", "电网", "建设", "能源", "机电"};
    return QStringLiteral("华%1%2第%3分公司").arg(QChar(0x4e00 + c % 97)).arg(kinds[c % 5]).arg(c);
}

QString modelName(int m) {
    static const char* const kinds[] = {"YJV22-3X", "VV-1X", "BV-", "KVVP-4X", "YJLV-3X"};
    return QStringLiteral("%1%2-%3").arg(kinds[m % 5]).arg(m / 5 % 240 + 1).arg(m);
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", error);
        std::exit(1);
    }
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    std::vector<QByteArray> texts;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    void run(const QVariantList& values) {
        texts.clear();
        texts.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::LongLong || values[i].typeId() == QMetaType::Int) {
                sqlite3_bind_int64(stmt, i + 1, values[i].toLongLong());
            } else {
                texts.push_back(values[i].toString().toUtf8());
                sqlite3_bind_text(stmt, i + 1, texts.back().constData(), int(texts.back().size()),
                                  SQLITE_STATIC);
            }
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(sqlite3_db_handle(stmt)));
            std::exit(1);
        }
        sqlite3_reset(stmt);
    }
};

const char* const InsertQuotation =
    "INSERT INTO 报价单 (编号, 报价单号, 原单号, 修订, 修订自, 报价日期, 保存时间, 用户, 席位, "
    "发件人, 发件电话, 发件传真, 客户编号, 收文单位, 收件人, 收件电话, 收件传真, 有效天数, 行数, 合计) "
    "VALUES (?, ?, ?, 0, NULL, ?, ?, 'bench@pc', 'seat', '王五', '0571-1', '0571-2', ?, ?, '李四', "
    "'010-8', '010-9', '3', ?, ?)";
const char* const InsertLine =
    "INSERT INTO 报价明细 (报价单编号, 行号, 型号, 型号规格, 型号键, 数量, 材料价格, 利润率, 出厂价, "
    "金额, 备注) VALUES (?, ?, ?, ?, ?, '1.5', '1000', '10', '1100.00', '1650.00', '')";

// The archive written straight into the file (a benchmark's set-up, not measured).
void populate(const QString& path, int quotations, int lines) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "PRAGMA cache_size = -400000");
    exec(db, "BEGIN");
    {
        Statement company(db, "INSERT INTO 报价客户 (编号, 收文单位, 单位键) VALUES (?, ?, ?)");
        for (int c = 1; c <= Companies; ++c)
            company.run({qint64(c), companyName(c), searchKey(companyName(c))});
        Statement quotation(db, InsertQuotation);
        Statement line(db, InsertLine);
        Statement counter(db, "INSERT OR REPLACE INTO 报价单号计数 (键, 已用) VALUES (?, ?)");
        QRandomGenerator rng(11);
        const int perDay = 100;
        for (int q = 1; q <= quotations; ++q) {
            const QDate day = FirstDay.addDays((q - 1) / perDay);
            const int running = (q - 1) % perDay + 1;
            const QString number = QuotationNumber::first(day, running);
            const int c = int(rng.bounded(Companies)) + 1;
            quotation.run({qint64(q), number, number, day.toString("yyyy-MM-dd"),
                           day.toString("yyyy-MM-dd") + " 10:00:00", qint64(c), companyName(c),
                           qint64(lines), QStringLiteral("52,800.00")});
            for (int l = 1; l <= lines; ++l) {
                const QString model = modelName(int(rng.bounded(Models)));
                line.run({qint64(q), qint64(l), model, model, searchKey(model)});
            }
            if (running == perDay || q == quotations)
                counter.run({QuotationNumber::dayKey(day), qint64(running)});
        }
    }
    exec(db, "COMMIT");
    exec(db, "ANALYZE");
    sqlite3_close(db);
}

sqlite3* openLikeTheProgram(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "PRAGMA journal_mode = DELETE");
    exec(db, "PRAGMA synchronous = FULL");
    return db;
}

// The limit of storing: one quotation row and its line rows, one prepared statement each,
// one transaction.
double capiStore(sqlite3* db, qint64 id, int lines) {
    QElapsedTimer t;
    t.start();
    exec(db, "BEGIN IMMEDIATE");
    {
        Statement quotation(db, InsertQuotation);
        Statement line(db, InsertLine);
        const QString number = QStringLiteral("BJ29991231-%1").arg(id);
        quotation.run({id, number, number, QStringLiteral("2999-12-31"),
                       QStringLiteral("2999-12-31 10:00:00"), qint64(1), companyName(1),
                       qint64(lines), QStringLiteral("52,800.00")});
        for (int l = 1; l <= lines; ++l) {
            const QString model = modelName(l);
            line.run({id, qint64(l), model, model, searchKey(model)});
        }
    }
    exec(db, "COMMIT");
    return t.nsecsElapsed() / 1e9;
}

QString literal(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

const QString ListColumns = QStringLiteral(
    "q.编号, q.报价单号, q.保存时间, q.收文单位, q.收件人, q.行数, q.合计, q.席位, q.用户");
} // namespace

int main(int argc, char* argv[]) {
    // The set-up runs in a child process, so that its page cache is not this one's memory.
    if (argc > 4 && qstrcmp(argv[1], "--populate") == 0) {
        QCoreApplication app(argc, argv);
        populate(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 32;
    QTemporaryDir dir;
    const QString db = dir.filePath("house.vdp");
    const QString cliDb = dir.filePath("cli.vdp");
    DatabaseEngine::forFile(db)->open(); // the program's schema
    QElapsedTimer setup;
    setup.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {"--populate", db, QString::number(count), QString::number(lines)}) != 0) {
        std::fprintf(stderr, "making the archive failed\n");
        return 1;
    }
    QFile::copy(db, cliDb);
    std::printf("archive: %d quotations of %d lines (%.1f s to make, %.0f MB)\n", count, lines,
                setup.nsecsElapsed() / 1e9, QFileInfo(db).size() / 1048576.0);

    const QString recipientPart = QStringLiteral("电力第12");
    const QString modelBeginning = QStringLiteral("yjv22-3x1");
    const QString newest = QStringLiteral("SELECT ") + ListColumns +
                           QStringLiteral(" FROM 报价单 q ORDER BY q.编号 DESC LIMIT 1000;\n");
    const QString byRecipient =
        QStringLiteral("SELECT ") + ListColumns +
        QStringLiteral(" FROM 报价单 q WHERE q.客户编号 IN (SELECT 编号 FROM 报价客户 WHERE 单位键 "
                       "LIKE %1 ESCAPE '\\') ORDER BY q.编号 DESC LIMIT 1000;\n")
            .arg(literal(QLatin1Char('%') + recipientPart + QLatin1Char('%')));
    const QString byModel =
        QStringLiteral("SELECT ") + ListColumns +
        QStringLiteral(" FROM 报价单 q WHERE q.编号 IN (SELECT 报价单编号 FROM 报价明细 WHERE 型号键 "
                       ">= %1 AND 型号键 < %1 || char(1114111)) ORDER BY q.编号 DESC LIMIT 1000;\n")
            .arg(literal(modelBeginning));
    WriteTextFile(dir.filePath("newest.sql"), newest);
    WriteTextFile(dir.filePath("recipient.sql"), byRecipient);
    WriteTextFile(dir.filePath("model.sql"), byModel);
    WriteTextFile(dir.filePath("plan.sql"), "EXPLAIN QUERY PLAN " + byRecipient +
                                                "EXPLAIN QUERY PLAN " + byModel);
    {
        QProcess plan;
        plan.setStandardInputFile(dir.filePath("plan.sql"));
        plan.start(QStringLiteral("sqlite3"), {cliDb});
        plan.waitForFinished(-1);
        std::printf("query plans:\n%s", plan.readAllStandardOutput().constData());
    }

    const auto engine = DatabaseEngine::forFile(db);
    engine->open();
    Stores stores(*engine);
    MessageService::setScripted(true);
    stores.products.addProducts([] {
        QList<ProductRecord> products;
        for (int m = 0; m < 32; ++m) {
            ProductRecord p;
            p.modelSpec = modelName(m);
            p.profitRate = "10";
            p.unitPrice = "1000";
            products << p;
        }
        return products;
    }());

    // Storing a quotation of `lines` lines, the two sides taking turns.
    QuotationRecord sheet;
    sheet.user = QStringLiteral("bench@pc");
    sheet.seat = QStringLiteral("seat");
    sheet.sender = {QStringLiteral("王五"), QStringLiteral("0571-1"), QStringLiteral("0571-2")};
    sheet.recipient = {companyName(1), QStringLiteral("李四"), QStringLiteral("010-8"),
                       QStringLiteral("010-9")};
    sheet.validityDays = QStringLiteral("3");
    for (int l = 0; l < lines; ++l)
        sheet.lines.append({modelName(l).toLower(), QString(), "1.5", "1000", "10", "1100.00",
                            "1650.00", QString()});
    sheet.total = QStringLiteral("52,800.00");
    std::vector<double> storeTimes, capiTimes;
    sqlite3* capiDb = openLikeTheProgram(cliDb);
    for (int i = 0; i < 3 * Runs; ++i) {
        capiTimes.push_back(capiStore(capiDb, qint64(count) + 1 + i, lines));
        QElapsedTimer t;
        t.start();
        stores.quotations.store(sheet);
        storeTimes.push_back(t.nsecsElapsed() / 1e9);
    }
    sqlite3_close(capiDb);

    // Opening the window, and searching in it; the tool's runs between.
    std::vector<double> cliNewest, capiNewest, cliRecipient, cliModel, open, recipient, model;
    long hwm = 0;
    int shown = 0, foundRecipient = 0, foundModel = 0;
    for (int i = 0; i < Runs; ++i) {
        cliNewest.push_back(RunSqliteCli(cliDb, dir.filePath("newest.sql")));
        capiNewest.push_back(CApiStepAll(cliDb, newest));
        cliRecipient.push_back(RunSqliteCli(cliDb, dir.filePath("recipient.sql")));
        cliModel.push_back(RunSqliteCli(cliDb, dir.filePath("model.sql")));

        QElapsedTimer t;
        t.start();
        auto* window = new QuotationArchiveWindow(stores);
        window->resize(1280, 800);
        window->show();
        QCoreApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e9);
        shown = window->rowCount();
        hwm = std::max(hwm, PeakMemoryKb());

        t.restart();
        window->recipientEdit()->setText(recipientPart);
        window->refresh();
        QCoreApplication::processEvents();
        recipient.push_back(t.nsecsElapsed() / 1e9);
        foundRecipient = window->rowCount();

        window->recipientEdit()->clear();
        t.restart();
        window->modelEdit()->setText(modelBeginning);
        window->refresh();
        QCoreApplication::processEvents();
        model.push_back(t.nsecsElapsed() / 1e9);
        foundModel = window->rowCount();
        delete window;
        QCoreApplication::processEvents();
    }

    const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
        return Median(a) / Median(b);
    };
    std::printf("store a quotation of %d lines: %.2f ms; limit (C API, one transaction) %.2f ms; "
                "ratio %.2fx (limit 1.5x)\n",
                lines, Median(storeTimes) * 1e3, Median(capiTimes) * 1e3,
                ratio(storeTimes, capiTimes));
    std::printf("open the archive window (%d shown): %.1f ms; sqlite3 tool %.1f ms, ratio %.2fx "
                "(limit 2x); C API stepping %.1f ms, ratio %.2fx\n",
                shown, Median(open) * 1e3, Median(cliNewest) * 1e3, ratio(open, cliNewest),
                Median(capiNewest) * 1e3, ratio(open, capiNewest));
    std::printf("search by recipient \"%s\" (%d shown): %.1f ms; sqlite3 tool %.1f ms, ratio "
                "%.2fx (limit 1.5x)\n",
                qPrintable(recipientPart), foundRecipient, Median(recipient) * 1e3,
                Median(cliRecipient) * 1e3, ratio(recipient, cliRecipient));
    std::printf("search by model \"%s\" (%d shown): %.1f ms; sqlite3 tool %.1f ms, ratio %.2fx "
                "(limit 1.5x)\n",
                qPrintable(modelBeginning), foundModel, Median(model) * 1e3,
                Median(cliModel) * 1e3, ratio(model, cliModel));
    std::printf("peak memory with the window open: %.1f MB (limit 150 MB)\n", hwm / 1024.0);
    return 0;
}
