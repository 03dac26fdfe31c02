#include "core/dataaccess/cataloguetransfer.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"
#include "core/records.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>

namespace {
const QString kFileConnection = QStringLiteral("kestrova-transfer-source");

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The seat's file, open read-only on a connection of its own for as long as this lives.
class SourceFile {
public:
    explicit SourceFile(const QString& path) {
        QString why;
        if (!Database::isProgramDatabase(path, &why))
            throw DbError(DbError::Kind::NotADatabase,
                          QStringLiteral("“%1”不能导入：%2").arg(shownPath(path), why));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kFileConnection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kFileConnection);
            throw DbError(DbError::Kind::OpenFailed,
                          QStringLiteral("无法打开数据文件“%1”。").arg(shownPath(path)),
                          error.text());
        }
        // One read transaction: the counts and the rows come from one state of the file,
        // even if its seat writes to it meanwhile.
        db.transaction();
    }
    ~SourceFile() {
        {
            QSqlDatabase db = QSqlDatabase::database(kFileConnection, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(kFileConnection);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // A forward-only query over the file, already run.
    std::unique_ptr<QSqlQuery> select(const QString& sql) const {
        auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(kFileConnection, false));
        q->setForwardOnly(true);
        if (!q->exec(sql)) {
            const QSqlError error = q->lastError();
            ThrowSqliteError(error.nativeErrorCode().toInt(), error.text(),
                             QStringLiteral("读取数据文件"));
        }
        return q;
    }

    qint64 count(const QString& table) const {
        auto q = select(QStringLiteral("SELECT count(*) FROM ") + table);
        return q->next() ? q->value(0).toLongLong() : 0;
    }

    CatalogueCounts counts() const {
        return {count(QStringLiteral("产品表")), count(QStringLiteral("类别表")),
                count(QStringLiteral("记事本"))};
    }
};

// The INSERT statements prepared on the server, by table and rows. They outlive the
// transaction: the server can let them go only once a failed transaction is rolled back.
using Statements = std::map<std::pair<QString, int>, std::unique_ptr<QSqlQuery>>;

// Sends rows to one table of the server, CatalogueTransfer::RowsPerStatement to an INSERT,
// and reports each statement sent to the progress callback.
class BatchInserter {
public:
    // `head` is the statement up to VALUES ("INSERT INTO t (a, b)"), `columns` the number
    // of values in a row.
    BatchInserter(Statements& statements, QString head, int columns, qint64& done, qint64 total,
                  const CatalogueTransfer::Progress& progress)
        : m_statements(statements), m_head(std::move(head)), m_columns(columns), m_done(done),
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
        QSqlQuery& q = statement(rows);
        for (int i = 0; i < m_pending.size(); ++i)
            q.bindValue(i, BindableValue(m_pending[i]));
        ExecPreparedOrThrow(q);
        q.finish();
        m_pending.clear();
        m_done += rows;
        if (m_progress)
            m_progress(m_done, m_total);
    }

private:
    QSqlQuery& statement(int rows) {
        const auto key = std::make_pair(m_head, rows);
        auto it = m_statements.find(key);
        if (it != m_statements.end())
            return *it->second;
        const QString row =
            QLatin1Char('(') + QStringLiteral("?, ").repeated(m_columns - 1) + QStringLiteral("?)");
        QString sql = m_head + QStringLiteral(" VALUES ") + row;
        sql.reserve(sql.size() + rows * (row.size() + 2));
        for (int i = 1; i < rows; ++i)
            sql += QStringLiteral(", ") + row;
        auto q = std::make_unique<QSqlQuery>(Database::connection());
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            ThrowSqlError(q->lastError());
        return *m_statements.emplace(key, std::move(q)).first->second;
    }

    Statements& m_statements;
    QString m_head;
    int m_columns;
    qint64& m_done;
    qint64 m_total;
    const CatalogueTransfer::Progress& m_progress;
    QVariantList m_pending;
};

void requireServer() {
    if (!Database::isOpen() || Database::engine() != Database::Engine::Server)
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("当前没有连接数据库服务器，本机数据只能导入到服务器上。"));
}

// Sets the numbering of `column` in `table` past the largest number stored.
void numberAfterLargest(QSqlQuery& q, const QString& table, const QString& column) {
    ExecOrThrow(q, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                  "(SELECT coalesce(max(%2), 0) + 1 FROM %1), false)")
                       .arg(table, column));
    q.finish();
}

// Locks the catalogue's tables of the server until the transaction ends (nobody adds a
// product, material or note meanwhile; reading goes on) and refuses a database that
// already holds products or materials. Answers the largest note number there.
qint64 lockEmptyServer() {
    QSqlQuery q(Database::connection());
    ExecOrThrow(q, QStringLiteral("LOCK TABLE 产品表, 类别表, 记事本 IN SHARE ROW EXCLUSIVE MODE"));
    ExecOrThrow(q, QStringLiteral("SELECT EXISTS (SELECT 1 FROM 产品表), "
                                  "EXISTS (SELECT 1 FROM 类别表), "
                                  "(SELECT coalesce(max(编号), 0) FROM 记事本)"));
    if (!q.next())
        throw DbError(DbError::Kind::Other, QStringLiteral("无法读取服务器上的数据库。"));
    const bool hasProducts = q.value(0).toBool();
    const bool hasMaterials = q.value(1).toBool();
    const qint64 lastNote = q.value(2).toLongLong();
    q.finish();
    if (hasProducts || hasMaterials)
        throw DbError(DbError::Kind::Constraint,
                      QStringLiteral("服务器上的数据库已有产品或原辅材料，不能再导入本机数据。"
                                     "导入只用于尚无数据的服务器数据库。"));
    return lastNote;
}

CatalogueCounts copyAll(const SourceFile& file, qint64 lastNote, Statements& statements,
                        const CatalogueTransfer::Progress& progress) {
    QSqlQuery q(Database::connection());
    const CatalogueCounts counts = file.counts();
    const qint64 total = counts.total();
    qint64 done = 0;
    if (progress)
        progress(0, total);
    const QStringList& productColumns = ProductColumnNames();
    const QString columnList = productColumns.join(QStringLiteral(", "));
    {
        BatchInserter out(statements,
                          QStringLiteral("INSERT INTO 产品表 (序号, ") + columnList +
                              QLatin1Char(')'),
                          int(productColumns.size()) + 1, done, total, progress);
        auto in = file.select(QStringLiteral("SELECT 序号, ") + columnList +
                              QStringLiteral(" FROM 产品表 ORDER BY 序号"));
        while (in->next()) {
            QVariantList row{in->value(0).toLongLong()};
            for (int i = 1; i <= productColumns.size(); ++i)
                row << in->value(i).toString();
            out.add(row);
        }
        out.flush();
    }
    {
        // The server keeps the order of adding in its own 序号.
        BatchInserter out(
            statements,
            QStringLiteral("INSERT INTO 类别表 (序号, 类别, 分类, 单价) OVERRIDING SYSTEM VALUE"),
            4, done, total, progress);
        auto in = file.select(QStringLiteral("SELECT 类别, 分类, 单价 FROM 类别表 ORDER BY rowid"));
        for (qint64 n = 1; in->next(); ++n)
            out.add({n, in->value(0).toString(), in->value(1).toString(), in->value(2).toString()});
        out.flush();
    }
    {
        BatchInserter out(statements,
                          QStringLiteral("INSERT INTO 记事本 (编号, 主题, 内容, 添加日期)"), 4,
                          done, total, progress);
        auto in =
            file.select(QStringLiteral("SELECT 主题, 内容, 添加日期 FROM 记事本 ORDER BY 编号"));
        for (qint64 n = lastNote + 1; in->next(); ++n)
            out.add({n, in->value(0).toString(), in->value(1).toString(), in->value(2).toString()});
        out.flush();
    }
    numberAfterLargest(q, QStringLiteral("产品表"), QStringLiteral("序号"));
    numberAfterLargest(q, QStringLiteral("类别表"), QStringLiteral("序号"));
    numberAfterLargest(q, QStringLiteral("记事本"), QStringLiteral("编号"));
    return counts;
}
} // namespace

CatalogueTransfer::CatalogueTransfer(QString filePath) : m_filePath(std::move(filePath)) {}

CatalogueCounts CatalogueTransfer::fileCounts() const {
    const SourceFile file(m_filePath);
    return file.counts();
}

CatalogueCounts CatalogueTransfer::run(const Progress& progress) {
    requireServer();
    const SourceFile file(m_filePath);
    Statements statements;
    Transaction t;
    const qint64 lastNote = lockEmptyServer();
    CatalogueCounts counts;
    try {
        counts = copyAll(file, lastNote, statements, progress);
        t.commit();
    } catch (const DbError& e) {
        throw DbError(e.kind(),
                      QStringLiteral("导入没有完成，服务器上的数据库没有改变。") + e.message(),
                      e.detail());
    }
    return counts;
}
