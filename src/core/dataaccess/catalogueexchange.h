#pragma once

#include "core/dataaccess/dberror.h"
#include "core/exchange/importplan.h"
#include "core/exchange/tablewriter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DatabaseEngine;
class QThread;

// What an import stored.
struct ImportResult {
    qint64 productsAdded = 0;
    qint64 productsReplaced = 0;
    qint64 materialsAdded = 0;    // from the file's price list and for the products
    qint64 materialsRepriced = 0; // materials of the price list given the file's price
    qint64 productsRepriced = 0;  // products naming those, their cell and price rewritten
    friend bool operator==(const ImportResult&, const ImportResult&) = default;
    // "新增产品 120 个、替换 3 个，新增原辅材料 8 种、改价 1 种（重算产品 40 个）"
    QString text() const;
};

// CatalogueImport stores what import plans say (ImportPlan, worked out and shown to the
// user beforehand) in one transaction: first the price lists' materials (new ones added,
// and, where the user chose to replace, the new prices of materials the price list holds,
// carried into every product naming them as the material window does), then the
// materials the products name but the price list lacks (when the user chose to add them,
// with the price of the first cell naming each), then the products (replaced, then
// added). A failure on the way (a model stored by another seat meanwhile, a full disk,
// the connection lost) rolls everything back and is thrown as DbError. cancel(), from any
// thread, stops the run between two steps of RowsPerStep rows (or the statement under way
// on a server) and rolls it back: run() then throws DbError with cancelledText().
//
// Every material written by an import goes through writeMaterials(), in one place.
class CatalogueImport {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;
    static constexpr int RowsPerStep = 2000;

    // The plans of one import, of any tables, in any order; they must outlive the import.
    explicit CatalogueImport(QList<const ImportPlan*> plans);
    ~CatalogueImport();
    CatalogueImport(const CatalogueImport&) = delete;
    CatalogueImport& operator=(const CatalogueImport&) = delete;

    void cancel();
    bool wasCancelled() const;
    static QString cancelledText(); // 导入已取消，产品库与原辅材料价格表没有改变。

    // The rows the run writes (the progress's total).
    qint64 rowsToWrite() const;
    ImportResult run(DatabaseEngine& engine, const Progress& progress = {});

    // The catalogue's models and price list as they are now, for planning.
    static CatalogueSnapshot snapshot(DatabaseEngine& engine);

private:
    friend class CatalogueImportJob;
    void forgetCancel();
    void writeMaterials(DatabaseEngine& engine, ImportResult& result, qint64& done, qint64 total,
                        const Progress& step);
    void writeProducts(DatabaseEngine& engine, const ImportPlan& plan, ImportResult& result,
                       qint64& done, qint64 total, const Progress& step);

    struct Cancel;
    QList<const ImportPlan*> m_plans;
    std::unique_ptr<Cancel> m_cancel;
};

// CatalogueExport writes the whole catalogue (every product, in the order added) or the
// price list into a workbook or CSV file, in the column layout the import reads
// (ExchangeLayout), streaming: the rows go from the database's packed rows to the file
// as UTF-8 without a string per cell. The file is put in place only when complete; a
// failure throws ExchangeError (the file) or DbError (the database), a cancel
// ExchangeError with cancelledText(), and a file of that name keeps what it held.
namespace CatalogueExport {
using Progress = std::function<void(qint64 done, qint64 total)>;
// Answers the rows written.
qint64 writeProducts(DatabaseEngine& engine, ExportFormat format, const QString& path,
                     const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
qint64 writeMaterials(DatabaseEngine& engine, ExportFormat format, const QString& path,
                      const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
QString cancelledText(); // 导出已取消，没有写入文件。
} // namespace CatalogueExport

// ExchangeJob runs a piece of work on a database (an import, an export) on a thread of
// its own, with a connection of its own to the database the starting thread works on,
// so that the window that started it goes on drawing and can cancel it. progress() and
// finished() arrive in the thread that made the job.
class ExchangeJob : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void(DatabaseEngine& engine,
                                    const std::function<void(qint64, qint64)>& progress)>;
    // `cancel` is what the window's 取消 calls (from the window's thread).
    ExchangeJob(DatabaseEngine& engine, Work work, std::function<void()> cancel,
                QObject* parent = nullptr);
    // A job still running is cancelled and waited for.
    ~ExchangeJob() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    // After finished(): why the work failed, if it did (a cancel included).
    const std::optional<QString>& error() const { return m_error; }

signals:
    void progress(qint64 done, qint64 total);
    void finished();

private:
    DatabaseEngine& m_engine;
    Work m_work;
    std::function<void()> m_cancel;
    QThread* m_thread = nullptr;
    bool m_running = false;
    std::optional<QString> m_error;
};
