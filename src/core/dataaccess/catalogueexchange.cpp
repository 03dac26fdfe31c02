/*
 * Writes import plans into the database, writes the catalogue or price list out to a file, and
 * runs such work on a worker thread. CatalogueImport::run counts the rows first. Then, inside one
 * Transaction, it writes the materials (added, repriced through MaterialChange, then those missing
 * for products) and after them each products plan. A step callback runs after every row or block;
 * it reports progress and checks the cancel. Any DbError rolls back and is thrown again with a
 * note added, or as cancelledText when a cancel was requested. The export functions stream rows to
 * a TableWriter and commit it after the last row, and ExchangeJob runs a Work on a QThread over a
 * second connection taken from another().
 */
#include "core/dataaccess/catalogueexchange.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "statementcancel_p.h"
#include "core/exchange/exchangeerror.h"

#include <QSet>
#include <QThread>

// The product part is always present, while the materials part appears only when a material was
// added or repriced; for example, 3 added and nothing else gives "新增产品 0 个，新增原辅材料 3 种".
QString ImportResult::text() const {
    QStringList parts;
    QString products = QStringLiteral("新增产品 %1 个").arg(productsAdded);
    if (productsReplaced)
        products += QStringLiteral("、替换 %1 个").arg(productsReplaced);
    parts << products;
    if (materialsAdded || materialsRepriced) {
        QString materials = QStringLiteral("新增原辅材料 %1 种").arg(materialsAdded);
        if (materialsRepriced)
            materials += QStringLiteral("、改价 %1 种（重算产品 %2 个）")
                             .arg(materialsRepriced)
                             .arg(productsRepriced);
        parts << materials;
    }
    return parts.join(QStringLiteral("，"));
}

// Ties StatementCancel to the import's cancel text; run and wasCancelled read its requested and
// happened flags.
struct CatalogueImport::Cancel : StatementCancel {
    Cancel() : StatementCancel(CatalogueImport::cancelledText()) {}
};

CatalogueImport::CatalogueImport(QList<const ImportPlan*> plans)
    : m_plans(std::move(plans)), m_cancel(std::make_unique<Cancel>()) {}

CatalogueImport::~CatalogueImport() = default;

void CatalogueImport::cancel() {
    m_cancel->send();
}

void CatalogueImport::forgetCancel() {
    // Only the request flag is cleared; happened keeps its value.
    m_cancel->requested = false;
}

bool CatalogueImport::wasCancelled() const {
    return m_cancel->happened;
}

QString CatalogueImport::cancelledText() {
    return QStringLiteral("导入已取消，产品库与原辅材料价格表没有改变。");
}

namespace {
// The materials the products name but the price list lacks, once each, when the user
// chose to add them.
QList<MaterialRecord> missingToAdd(const QList<const ImportPlan*>& plans) {
    // Keys are the kind and the name joined by a newline. The price lists' own new rows go in
    // first, so a material the file adds is not added a second time for the products. Among the
    // products plans, the first one naming a material supplies it.
    QList<MaterialRecord> out;
    QSet<QString> taken;
    for (const ImportPlan* plan : plans) {
        if (plan->table() != ExchangeLayout::Table::Materials)
            continue;
        for (int r : plan->rowsToAdd()) {
            const MaterialRecord m = plan->material(r);
            taken.insert(m.kind + QLatin1Char('\n') + m.name);
        }
    }
    for (const ImportPlan* plan : plans) {
        if (plan->table() != ExchangeLayout::Table::Products || !plan->options().addMissingMaterials)
            continue;
        for (const MissingMaterial& m : plan->missingMaterials()) {
            const QString key = m.material.kind + QLatin1Char('\n') + m.material.name;
            if (!taken.contains(key)) {
                taken.insert(key);
                out << m.material;
            }
        }
    }
    return out;
}
} // namespace

qint64 CatalogueImport::rowsToWrite() const {
    // Calls missingToAdd again, so this count matches the missing materials writeMaterials writes
    // later, provided the plans stay unchanged between the two calls.
    qint64 rows = missingToAdd(m_plans).size();
    for (const ImportPlan* plan : m_plans)
        rows += plan->counts().toWrite();
    return rows;
}

void CatalogueImport::writeMaterials(DatabaseEngine& engine, ImportResult& result, qint64& done,
                                     qint64 total, const Progress& step) {
    MaterialStore store(engine);
    for (const ImportPlan* plan : m_plans) {
        if (plan->table() != ExchangeLayout::Table::Materials)
            continue;
        for (int r : plan->rowsToAdd()) {
            store.addMaterial(plan->material(r));
            ++result.materialsAdded;
            step(++done, total);
        }
        // A new price is carried into the products naming the material, as the material
        // window carries it.
        for (int r : plan->rowsToReplace()) {
            const MaterialRecord m = plan->material(r);
            // Passes the name as both the old and the new name, together with the file's price;
            // the products it rewrote are added to productsRepriced.
            const MaterialChange::Result changed =
                MaterialChange::run(engine, m.kind, m.name, m.name, m.price);
            ++result.materialsRepriced;
            result.productsRepriced += changed.rewritten;
            step(++done, total);
        }
    }
    // Runs after the price lists' rows; missingToAdd has already left out anything those rows
    // added.
    for (const MaterialRecord& m : missingToAdd(m_plans)) {
        store.addMaterial(m);
        ++result.materialsAdded;
        step(++done, total);
    }
}

void CatalogueImport::writeProducts(DatabaseEngine& engine, const ImportPlan& plan,
                                    ImportResult& result, qint64& done, qint64 total,
                                    const Progress& step) {
    ProductStore store(engine);
    // Replaced first; a model that left the catalogue since the plan was made is added.
    std::vector<int> toAdd;
    const std::vector<int>& replace = plan.rowsToReplace();
    // Rows go in blocks of RowsPerStep, with a progress step and a cancel check after each block;
    // 4500 replacements, for example, make blocks of 2000, 2000 and 500.
    for (size_t start = 0; start < replace.size(); start += RowsPerStep) {
        const size_t n = std::min(replace.size() - start, size_t(RowsPerStep));
        // replaceProducts answers for each row whether it replaced it; a row it did not replace is
        // queued for adding.
        const std::vector<bool> replaced =
            store.replaceProducts(n, [&](size_t i, ProductRecord& p) { p = plan.product(replace[start + i]); });
        for (size_t i = 0; i < n; ++i) {
            if (replaced[i])
                ++result.productsReplaced;
            else
                toAdd.push_back(replace[start + i]);
        }
        step(done += qint64(n), total);
    }
    const std::vector<int>& add = plan.rowsToAdd();
    // The queued models come before the plan's own new rows.
    toAdd.insert(toAdd.end(), add.begin(), add.end());
    for (size_t start = 0; start < toAdd.size(); start += RowsPerStep) {
        const size_t n = std::min(toAdd.size() - start, size_t(RowsPerStep));
        store.addProducts(n, [&](size_t i, ProductRecord& p) { p = plan.product(toAdd[start + i]); });
        result.productsAdded += qint64(n);
        step(done += qint64(n), total); // a model added after its replace failed counts twice: shown at most all
    }
}

ImportResult CatalogueImport::run(DatabaseEngine& engine, const Progress& progress) {
    engine.ensureOpen();
    Cancel& cancel = *m_cancel;
    // Held for the whole run, commit included, and released when run returns or throws.
    const StatementCancel::Armed armed(cancel, engine);
    // Reports done clamped to total, then lets the cancel throw; the clamp is needed because a
    // model added after a failed replace is counted twice.
    const Progress step = [&](qint64 done, qint64 total) {
        if (progress)
            progress(std::min(done, total), total);
        cancel.check();
    };
    ImportResult result;
    try {
        const qint64 total = rowsToWrite();
        qint64 done = 0;
        // This first step comes before the transaction opens, so a cancel requested earlier stops
        // the run before anything is written.
        step(0, total);
        Transaction t(engine);
        try {
            writeMaterials(engine, result, done, total, step);
            for (const ImportPlan* plan : m_plans)
                if (plan->table() == ExchangeLayout::Table::Products)
                    writeProducts(engine, *plan, result, done, total, step);
            // One more check just before the commit.
            cancel.check();
            t.commit();
        } catch (const DbError& e) {
            // A cancel's error passes through untouched, and the outer handler turns it into
            // cancelledText.
            if (cancel.requested)
                throw;
            // Other failures keep their kind and detail, with the note that nothing changed put in
            // front; the uncommitted Transaction t leaves scope as this exception passes.
            throw DbError(e.kind(),
                          QStringLiteral("导入没有完成，产品库与原辅材料价格表没有改变。") + e.message(),
                          e.detail());
        }
    } catch (const DbError&) {
        // A statement the cancel stopped on a server fails there: a cancel too.
        if (!cancel.requested)
            throw;
        // happened is set only here, so wasCancelled is true only for a run that a cancel ended.
        cancel.happened = true;
        throw DbError(DbError::Kind::Other, cancelledText());
    }
    return result;
}

CatalogueSnapshot CatalogueImport::snapshot(DatabaseEngine& engine) {
    engine.ensureOpen();
    CatalogueSnapshot snapshot;
    const auto models = ProductStore(engine).allModels();
    // Column 0 of the allModels rows holds the model.
    for (int r = 0; r < models->rowCount(); ++r)
        snapshot.addModel(models->text(r, 0));
    for (const MaterialRecord& m : MaterialStore(engine).allMaterials())
        snapshot.addMaterial(m);
    return snapshot;
}

// --- Export ----------------------------------------------------------------------------

namespace CatalogueExport {

QString cancelledText() {
    return QStringLiteral("导出已取消，没有写入文件。");
}

namespace {
// The cancel is checked before progress is reported, so a cancelled export throws without a last
// report; a null cancel pointer means this step never throws for a cancel.
void step(const Progress& progress, const std::atomic<bool>* cancel, qint64 done, qint64 total) {
    if (cancel && cancel->load())
        throw ExchangeError(cancelledText());
    if (progress)
        progress(done, total);
}
} // namespace

qint64 writeProducts(DatabaseEngine& engine, ExportFormat format, const QString& path,
                     const Progress& progress, const std::atomic<bool>* cancel) {
    using namespace ExchangeLayout;
    engine.ensureOpen();
    // The rows as "select * from 产品表": the number, then the eleven columns.
    const auto rows = ProductStore(engine).searchProducts({});
    const qint64 total = rows->rowCount();
    step(progress, cancel, 0, total);
    const auto writer = TableWriter::create(format, path, tableName(Table::Products), UnitPriceField);
    // Every column is 18 wide except the model's, which is 24.
    QList<int> widths(ProductFieldCount, 18);
    widths[ModelField] = 24;
    writer->writeHeader(headers(Table::Products), widths);
    // Views into each row's packed bytes, passed to the writer without building a string per cell.
    QByteArrayView cells[ProductFieldCount];
    for (int r = 0; r < rows->rowCount(); ++r) {
        for (int c = 0; c < ProductFieldCount; ++c)
            cells[c] = rows->bytes(r, c + 1);
        writer->writeRow(cells, ProductFieldCount);
        // True once every 2048 rows, for example at r = 2047, which reports 2048 done; the cancel
        // is checked just as often.
        if ((r & 0x7FF) == 0x7FF)
            step(progress, cancel, r + 1, total);
    }
    step(progress, cancel, total, total);
    // The commit comes after the final step, so a cancel at the very end still puts no file in
    // place.
    writer->commit();
    return total;
}

qint64 writeMaterials(DatabaseEngine& engine, ExportFormat format, const QString& path,
                      const Progress& progress, const std::atomic<bool>* cancel) {
    using namespace ExchangeLayout;
    engine.ensureOpen();
    const QList<MaterialRecord> materials = MaterialStore(engine).allMaterials();
    const qint64 total = materials.size();
    step(progress, cancel, 0, total);
    const auto writer = TableWriter::create(format, path, tableName(Table::Materials));
    // Widths for the three columns: kind, name and price.
    writer->writeHeader(headers(Table::Materials), {10, 24, 12});
    for (const MaterialRecord& m : materials)
        writer->writeRow(QStringList{m.kind, m.name, m.price});
    step(progress, cancel, total, total);
    writer->commit();
    return total;
}

} // namespace CatalogueExport

// --- The job ---------------------------------------------------------------------------

ExchangeJob::ExchangeJob(DatabaseEngine& engine, Work work, std::function<void()> cancel,
                         QObject* parent)
    : QObject(parent), m_engine(engine), m_work(std::move(work)), m_cancel(std::move(cancel)) {}

ExchangeJob::~ExchangeJob() {
    // A thread still running is asked to cancel, then waited for before it is deleted, so the work
    // never outlives the job whose m_error it writes.
    if (m_thread) {
        if (!m_thread->isFinished() && m_cancel)
            m_cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void ExchangeJob::cancel() {
    if (m_thread && !m_thread->isFinished() && m_cancel)
        m_cancel();
}

void ExchangeJob::start() {
    // A second start while the job runs is ignored.
    if (m_running)
        return;
    m_error.reset();
    // A thread left from an earlier run is waited for and deleted before a new one replaces it.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // The same database, on a connection of the worker's own.
    std::shared_ptr<DatabaseEngine> worker;
    try {
        worker = m_engine.another();
    } catch (const DbError& e) {
        // Without a second connection the failure still arrives through finished, queued so that
        // it comes after start returns, just as it does for a real run.
        m_error = e.fullText();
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
    // The lambda captures worker by value, which keeps the connection alive for the thread. A
    // DbError, ExchangeError or std::exception becomes m_error text, and the connection is closed
    // after any of them.
    m_thread = QThread::create([this, worker] {
        try {
            worker->open();
            m_work(*worker, [this](qint64 done, qint64 total) { emit progress(done, total); });
        } catch (const DbError& e) {
            m_error = e.fullText();
        } catch (const ExchangeError& e) {
            m_error = e.message();
        } catch (const std::exception& e) {
            m_error = QStringLiteral("操作没有完成：%1").arg(QString::fromLocal8Bit(e.what()));
        }
        worker->close();
    });
    // This connection runs in the job's own thread, so m_running is cleared and finished is
    // emitted there.
    connect(m_thread, &QThread::finished, this, [this] {
        m_running = false;
        emit finished();
    });
    // Set before the thread starts, so a run that finishes quickly cannot be overtaken by this
    // line.
    m_running = true;
    m_thread->start();
}
