#include "core/dataaccess/cataloguetransfer.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "statementcancel_p.h"
#include "core/dataaccess/schema.h"
#include "core/records.h"

#include <QDir>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {
QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The seat's file, open read-only on a connection of its own for as long as this lives.
class SourceFile {
public:
    explicit SourceFile(const QString& path) {
        QString why;
        if (!DatabaseEngine::isProgramDatabase(path, &why))
            throw DbError(DbError::Kind::NotADatabase,
                          QStringLiteral("“%1”不能导入：%2").arg(shownPath(path), why));
        m_file = DatabaseEngine::forFileToRead(path);
        try {
            m_file->open();
        } catch (const DbError& e) {
            throw DbError(DbError::Kind::OpenFailed,
                          QStringLiteral("无法打开数据文件“%1”。").arg(shownPath(path)),
                          e.detail());
        }
        // One read transaction: the counts and the rows come from one state of the file,
        // even if its seat writes to it meanwhile.
        m_file->begin();
    }
    ~SourceFile() { m_file->rollback(); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    std::shared_ptr<PackedTable> select(const QString& sql) const {
        try {
            return m_file->read(sql);
        } catch (const DbError& e) {
            throw DbError(e.kind(), QStringLiteral("读取数据文件：") + e.message(), e.detail());
        }
    }

    qint64 count(const QString& table) const {
        return select(QStringLiteral("SELECT count(*) FROM ") + table)->text(0, 0).toLongLong();
    }

    // A file of the version before the archive has none (it is read as it is).
    bool hasArchive() const { return hasTable(QStringLiteral("报价单")); }
    // Nor one from before the price history.
    bool hasHistory() const { return hasTable(QStringLiteral("调价记录")); }

    bool hasTable(const QString& table) const {
        return m_file
                   ->read(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                         "AND name = ?"),
                          {table})
                   ->text(0, 0)
                   .toInt() > 0;
    }
    // The table's columns in the file (an older file may lack the newer ones).
    QStringList columnsOf(const QString& table) const {
        const auto rows = m_file->read(
            QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
        QStringList names;
        for (int r = 0; r < rows->rowCount(); ++r)
            names << rows->text(r, 0);
        return names;
    }

    CatalogueCounts counts() const {
        CatalogueCounts c{count(QStringLiteral("产品表")), count(QStringLiteral("类别表")),
                          count(QStringLiteral("记事本"))};
        if (hasArchive()) {
            c.quotations = count(QStringLiteral("报价单"));
            c.quotationLines = count(QStringLiteral("报价明细"));
        }
        return c;
    }

private:
    std::unique_ptr<DatabaseEngine> m_file;
};

// Sends rows to one table of the server, CatalogueTransfer::RowsPerStatement to an INSERT,
// and reports each statement sent to the progress callback.
class BatchInserter {
public:
    // `head` is the statement up to VALUES ("INSERT INTO t (a, b)"), `columns` the number
    // of values in a row.
    BatchInserter(DatabaseEngine& server, QString head, int columns, qint64& done, qint64 total,
                  const CatalogueTransfer::Progress& progress)
        : m_server(server), m_head(std::move(head)), m_columns(columns), m_done(done),
          m_total(total), m_progress(progress) {
        m_pending.reserve(CatalogueTransfer::RowsPerStatement * columns);
    }

    void add(const QVariantList& row) {
        m_pending += row;
        if (m_pending.size() >= CatalogueTransfer::RowsPerStatement * m_columns)
            flush();
    }

    void flush() {
        const int rows = int(m_pending.size() / m_columns);
        if (rows == 0)
            return;
        m_server.execute(statement(rows), m_pending);
        m_pending.clear();
        m_done += rows;
        if (m_progress)
            m_progress(m_done, m_total);
    }

private:
    QString statement(int rows) const {
        const QString row =
            QLatin1Char('(') + QStringLiteral("?, ").repeated(m_columns - 1) + QStringLiteral("?)");
        QString sql = m_head + QStringLiteral(" VALUES ") + row;
        sql.reserve(sql.size() + rows * (row.size() + 2));
        for (int i = 1; i < rows; ++i)
            sql += QStringLiteral(", ") + row;
        return sql;
    }

    DatabaseEngine& m_server;
    QString m_head;
    int m_columns;
    qint64& m_done;
    qint64 m_total;
    const CatalogueTransfer::Progress& m_progress;
    QVariantList m_pending;
};

void requireServer(DatabaseEngine& server) {
    if (!server.sharesSeats())
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("当前没有连接数据库服务器，本机数据只能导入到服务器上。"));
}

// Sets the numbering of `column` in `table` past the largest number stored.
void numberAfterLargest(DatabaseEngine& server, const QString& table, const QString& column) {
    server.read(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               "(SELECT coalesce(max(%2), 0) + 1 FROM %1), false)")
                    .arg(table, column));
}

// Locks the catalogue's tables of the server until the transaction ends (nobody adds a
// product, material or note meanwhile; reading goes on) and refuses a database that
// already holds products or materials. Answers the largest note number there.
qint64 lockEmptyServer(DatabaseEngine& server) {
    server.execute(QStringLiteral("LOCK TABLE 产品表, 类别表, 记事本, 报价客户, 报价单, 报价明细, "
                                  "报价单号计数, 调价记录, 调价明细 IN SHARE ROW EXCLUSIVE MODE"));
    QStringList rules;
    for (const auto& [table, columns] : Schema::ruleTables())
        rules << table;
    server.execute(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                       .arg(rules.join(QStringLiteral(", "))));
    const auto rows = server.read(QStringLiteral("SELECT EXISTS (SELECT 1 FROM 产品表), "
                                                 "EXISTS (SELECT 1 FROM 类别表), "
                                                 "(SELECT coalesce(max(编号), 0) FROM 记事本), "
                                                 "EXISTS (SELECT 1 FROM 报价单)"));
    if (rows->rowCount() == 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("无法读取服务器上的数据库。"));
    const bool hasProducts = rows->text(0, 0) == QLatin1String("true");
    const bool hasMaterials = rows->text(0, 1) == QLatin1String("true");
    const qint64 lastNote = rows->text(0, 2).toLongLong();
    const bool hasQuotations = rows->text(0, 3) == QLatin1String("true");
    if (hasProducts || hasMaterials || hasQuotations)
        throw DbError(DbError::Kind::Constraint,
                      QStringLiteral("服务器上的数据库已有产品、原辅材料或报价单，不能再导入本机数据。"
                                     "导入只用于尚无数据的服务器数据库。"));
    return lastNote;
}

// The archive's tables row for row, keys and numbers as they are. The companies and the
// running numbers are not counted in the progress (they are few).
void copyArchive(const SourceFile& file, DatabaseEngine& server, qint64& done, qint64 total,
                 const CatalogueTransfer::Progress& progress) {
    const CatalogueTransfer::Progress silent;
    qint64 uncounted = 0;
    for (const auto& [table, columns] : Schema::archiveTables()) {
        const bool counted = table == QStringLiteral("报价单") || table == QStringLiteral("报价明细");
        const QString list = columns.join(QStringLiteral(", "));
        BatchInserter out(server,
                          QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE").arg(table, list),
                          int(columns.size()), counted ? done : uncounted, total,
                          counted ? progress : silent);
        // A column the file does not have yet (金属价格 of an older archive) is empty.
        const QStringList present = file.columnsOf(table);
        QStringList read;
        for (const QString& column : columns)
            read << (present.contains(column) ? column : QStringLiteral("'' AS ") + column);
        const auto in = file.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(read.join(QStringLiteral(", ")), table,
                                             columns.first()));
        const bool integerKey = table != QStringLiteral("报价单号计数");
        for (int r = 0; r < in->rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < columns.size(); ++c) {
                const QString text = in->text(r, c);
                const QString& column = columns[c];
                if (column == QStringLiteral("修订自") && text.isEmpty())
                    row << QVariant();
                else if ((c == 0 && integerKey) || column == QStringLiteral("修订") ||
                         column == QStringLiteral("修订自") || column == QStringLiteral("客户编号") ||
                         column == QStringLiteral("行数") || column == QStringLiteral("行号") ||
                         column == QStringLiteral("已用"))
                    row << text.toLongLong();
                else
                    row << text;
            }
            out.add(row);
        }
        out.flush();
    }
    numberAfterLargest(server, QStringLiteral("报价客户"), QStringLiteral("编号"));
    numberAfterLargest(server, QStringLiteral("报价单"), QStringLiteral("编号"));
}

// The price history, its changes numbered after those the server has (a server without
// products may still hold the history of materials added and deleted there), the undos'
// references and the products' rows moved with them.
void copyHistory(const SourceFile& file, DatabaseEngine& server) {
    const qint64 offset =
        server.read(QStringLiteral("SELECT coalesce(max(编号), 0) FROM 调价记录"))->text(0, 0).toLongLong();
    const CatalogueTransfer::Progress silent; // not counted: the progress is the catalogue's
    qint64 uncounted = 0;
    for (const auto& [table, columns] : Schema::historyTables()) {
        const bool changes = table == QStringLiteral("调价记录");
        const QString list = columns.join(QStringLiteral(", "));
        BatchInserter out(server,
                          QStringLiteral("INSERT INTO %1 (%2)%3")
                              .arg(table, list,
                                   changes ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()),
                          int(columns.size()), uncounted, 0, silent);
        const auto in = file.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(list, table, columns.first()));
        for (int r = 0; r < in->rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < columns.size(); ++c) {
                const QString text = in->text(r, c);
                const QString& column = columns[c];
                if (column == QStringLiteral("编号") || column == QStringLiteral("记录编号"))
                    row << text.toLongLong() + offset;
                else if (column == QStringLiteral("撤销自"))
                    row << (text.isEmpty() ? QVariant() : QVariant(text.toLongLong() + offset));
                else if (column == QStringLiteral("序号") || column == QStringLiteral("产品数"))
                    row << text.toLongLong();
                else
                    row << text;
            }
            out.add(row);
        }
        out.flush();
    }
    numberAfterLargest(server, QStringLiteral("调价记录"), QStringLiteral("编号"));
}

// The construction rules: the file's tables in place of those the server was seeded with,
// row for row as the file holds them (a file from before the rules leaves the server's).
void copyRules(const SourceFile& file, DatabaseEngine& server) {
    const CatalogueTransfer::Progress silent; // not counted: the progress is the catalogue's
    qint64 uncounted = 0;
    for (const auto& [table, columns] : Schema::ruleTables()) {
        if (!file.hasTable(table))
            continue;
        server.execute(QStringLiteral("DELETE FROM %1").arg(table));
        const QString list = columns.join(QStringLiteral(", "));
        BatchInserter out(server, QStringLiteral("INSERT INTO %1 (%2)").arg(table, list),
                          int(columns.size()), uncounted, 0, silent);
        const auto in = file.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY 序号").arg(list, table));
        for (int r = 0; r < in->rowCount(); ++r) {
            QVariantList row{in->text(r, 0).toLongLong()};
            for (int c = 1; c < columns.size(); ++c)
                row << in->text(r, c);
            out.add(row);
        }
        out.flush();
    }
}

CatalogueCounts copyAll(const SourceFile& file, DatabaseEngine& server, qint64 lastNote,
                        const CatalogueTransfer::Progress& progress) {
    const CatalogueCounts counts = file.counts();
    const qint64 total = counts.total();
    qint64 done = 0;
    if (progress)
        progress(0, total);
    const QStringList& productColumns = productColumnNames();
    const QString columnList = productColumns.join(QStringLiteral(", "));
    {
        BatchInserter out(server,
                          QStringLiteral("INSERT INTO 产品表 (序号, ") + columnList +
                              QLatin1Char(')'),
                          int(productColumns.size()) + 1, done, total, progress);
        const auto in = file.select(QStringLiteral("SELECT 序号, ") + columnList +
                                    QStringLiteral(" FROM 产品表 ORDER BY 序号"));
        for (int r = 0; r < in->rowCount(); ++r) {
            QVariantList row{in->text(r, 0).toLongLong()};
            for (int i = 1; i <= productColumns.size(); ++i)
                row << in->text(r, i);
            out.add(row);
        }
        out.flush();
    }
    {
        // The server keeps the order of adding in its own 序号.
        BatchInserter out(
            server,
            QStringLiteral("INSERT INTO 类别表 (序号, 类别, 分类, 单价) OVERRIDING SYSTEM VALUE"),
            4, done, total, progress);
        const auto in =
            file.select(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 ORDER BY rowid"));
        for (int r = 0; r < in->rowCount(); ++r)
            out.add({qint64(r) + 1, in->text(r, 0), in->text(r, 1), in->text(r, 2)});
        out.flush();
    }
    {
        BatchInserter out(server,
                          QStringLiteral("INSERT INTO 记事本 (编号, 主题, 内容, 添加日期)"), 4,
                          done, total, progress);
        const auto in =
            file.select(QStringLiteral("SELECT 主题, 内容, 添加日期 FROM 记事本 ORDER BY 编号"));
        for (int r = 0; r < in->rowCount(); ++r)
            out.add({lastNote + 1 + r, in->text(r, 0), in->text(r, 1), in->text(r, 2)});
        out.flush();
    }
    if (counts.quotations > 0 || file.hasArchive())
        copyArchive(file, server, done, total, progress);
    if (file.hasHistory())
        copyHistory(file, server);
    copyRules(file, server);
    numberAfterLargest(server, QStringLiteral("产品表"), QStringLiteral("序号"));
    numberAfterLargest(server, QStringLiteral("类别表"), QStringLiteral("序号"));
    numberAfterLargest(server, QStringLiteral("记事本"), QStringLiteral("编号"));
    return counts;
}
} // namespace

struct CatalogueTransfer::Cancel : StatementCancel {
    Cancel() : StatementCancel(CatalogueTransfer::cancelledText()) {}
};

CatalogueTransfer::CatalogueTransfer(QString filePath)
    : m_filePath(std::move(filePath)), m_cancel(std::make_unique<Cancel>()) {}

CatalogueTransfer::~CatalogueTransfer() = default;

void CatalogueTransfer::cancel() {
    m_cancel->send();
}

void CatalogueTransfer::forgetCancel() {
    m_cancel->requested = false;
}

bool CatalogueTransfer::wasCancelled() const {
    return m_cancel->happened;
}

QString CatalogueTransfer::cancelledText() {
    return QStringLiteral("导入已取消，服务器上的数据库没有改变。");
}

CatalogueCounts CatalogueTransfer::fileCounts() const {
    const SourceFile file(m_filePath);
    return file.counts();
}

CatalogueCounts CatalogueTransfer::run(DatabaseEngine& server, const Progress& progress) {
    requireServer(server);
    server.ensureOpen();
    Cancel& cancel = *m_cancel;
    const StatementCancel::Armed armed(cancel, server);
    const SourceFile file(m_filePath);
    // Between statements: the progress shown, then a cancel asked for meanwhile.
    const Progress step = [&](qint64 done, qint64 total) {
        if (progress)
            progress(done, total);
        cancel.check();
    };
    CatalogueCounts counts;
    try {
        Transaction t(server);
        const qint64 lastNote = lockEmptyServer(server);
        try {
            counts = copyAll(file, server, lastNote, step);
            cancel.check();
            t.commit();
        } catch (const DbError& e) {
            if (cancel.requested)
                throw;
            throw DbError(e.kind(),
                          QStringLiteral("导入没有完成，服务器上的数据库没有改变。") + e.message(),
                          e.detail());
        }
    } catch (const DbError&) {
        // The statement the cancel stopped fails on the server ("57014"): a cancel too.
        if (!cancel.requested)
            throw;
        cancel.happened = true;
        throw DbError(DbError::Kind::Other, cancelledText());
    }
    return counts;
}

CatalogueTransferJob::CatalogueTransferJob(CatalogueTransfer& transfer, DatabaseEngine& server,
                                           QObject* parent)
    : QObject(parent), m_transfer(transfer), m_server(server) {}

CatalogueTransferJob::~CatalogueTransferJob() {
    if (m_thread) {
        if (!m_thread->isFinished())
            m_transfer.cancel();
        m_thread->wait();
        delete m_thread;
        m_transfer.forgetCancel();
    }
}

bool CatalogueTransferJob::isRunning() const {
    return m_running;
}

void CatalogueTransferJob::cancel() {
    if (m_thread && !m_thread->isFinished())
        m_transfer.cancel();
}

void CatalogueTransferJob::start() {
    if (m_running)
        return;
    m_error.reset();
    m_counts = {};
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_transfer.forgetCancel();
    }
    // The same server, on a connection of the worker's own.
    std::shared_ptr<DatabaseEngine> worker;
    try {
        requireServer(m_server);
        worker = m_server.another();
    } catch (const DbError& e) {
        m_error = e;
        m_running = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
        return;
    }
    m_thread = QThread::create([this, worker] {
        try {
            worker->open();
            m_counts = m_transfer.run(
                *worker, [this](qint64 done, qint64 total) { emit progress(done, total); });
        } catch (const DbError& e) {
            m_error = e;
        } catch (const std::exception& e) {
            m_error = DbError(DbError::Kind::Other,
                              QStringLiteral("导入没有完成，服务器上的数据库没有改变。"),
                              QString::fromLocal8Bit(e.what()));
        }
        worker->close();
    });
    connect(m_thread, &QThread::finished, this, [this] {
        m_running = false;
        emit finished();
    });
    m_running = true;
    m_thread->start();
}
