#pragma once

#include "core/dataaccess/dberror.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class DatabaseEngine;
class QThread;

// How many rows of each table a catalogue holds (or a transfer copied).
struct CatalogueCounts {
    qint64 products = 0;
    qint64 materials = 0;
    qint64 notes = 0;
    qint64 quotations = 0;     // stored quotations (the archive)
    qint64 quotationLines = 0; // and their lines

    qint64 total() const { return products + materials + notes + quotations + quotationLines; }
    friend bool operator==(const CatalogueCounts&, const CatalogueCounts&) = default;
};

// CatalogueTransfer copies one seat's catalogue, a "house.vdp" file, into the database
// server the program is working on, for an office that moves from files to a server:
// the products (产品表) with their numbers (序号) and order, the price list (类别表) in
// the file's order of adding, and the notes (记事本), in that order and numbered after
// any notes the server already has, and the stored quotations (the archive: their
// companies, quotations, lines and running numbers) with their keys and numbers, the
// price history, and the construction rules (the file's tables in place of the server's
// seeded ones, row for row). The account (系统帐户) stays as the server has it.
//
// The file is opened read-only through a connection of its own; the server is written
// through the server engine given to run() in one transaction, many rows per statement, every
// value bound. Afterwards the server numbers new products, materials and notes after
// the copied ones.
//
// It refuses, with a DbError whose message says why and with nothing written, when no
// server is open, when the file is not a database of this program, or when the server
// database already holds products, materials or stored quotations. A failure on the way (a row the server
// refuses, such as two models that differ only in letter case; the connection lost)
// rolls the whole copy back and is thrown as DbError. So does cancel(), from any thread:
// the statement under way is cancelled on the server, and run() throws a DbError whose
// message says the import was cancelled and nothing changed.
class CatalogueTransfer {
public:
    // Called after each batch of rows with the rows copied so far and the rows to copy.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Rows sent in one INSERT statement.
    static constexpr int RowsPerStatement = 500;

    explicit CatalogueTransfer(QString filePath);
    ~CatalogueTransfer();
    CatalogueTransfer(const CatalogueTransfer&) = delete;
    CatalogueTransfer& operator=(const CatalogueTransfer&) = delete;

    const QString& filePath() const { return m_filePath; }

    // Asks the run() under way, or about to start, in any thread, to stop and roll back;
    // the run after it is not affected.
    void cancel();
    // True when the last run() ended by cancel().
    bool wasCancelled() const;
    // The message of a cancelled run().
    static QString cancelledText();

    // What the file holds; throws DbError when it is not a database of this program.
    CatalogueCounts fileCounts() const;

    // Copies the file's catalogue into the server and answers what was copied.
    CatalogueCounts run(DatabaseEngine& server, const Progress& progress = {});

private:
    friend class CatalogueTransferJob;
    // Drops a cancel that came after the run it was for had ended.
    void forgetCancel();

    struct Cancel;
    QString m_filePath;
    std::unique_ptr<Cancel> m_cancel;
};

// CatalogueTransferJob runs a CatalogueTransfer on a thread of its own, with a connection
// of its own to the server the starting thread works on, so that the window that started
// it goes on drawing and can cancel it. progress() and finished() arrive in the thread
// that made the job.
class CatalogueTransferJob : public QObject {
    Q_OBJECT

public:
    // The copy goes to the database of `server`, over a connection of the job's own.
    CatalogueTransferJob(CatalogueTransfer& transfer, DatabaseEngine& server,
                         QObject* parent = nullptr);
    // A copy still running is cancelled and waited for.
    ~CatalogueTransferJob() override;

    void start();
    void cancel();
    bool isRunning() const;

    // After finished(): what was copied, or why nothing was (a cancel included).
    CatalogueCounts counts() const { return m_counts; }
    const std::optional<DbError>& error() const { return m_error; }

signals:
    void progress(qint64 done, qint64 total);
    void finished();

private:
    CatalogueTransfer& m_transfer;
    DatabaseEngine& m_server;
    QThread* m_thread = nullptr;
    bool m_running = false;
    CatalogueCounts m_counts;
    std::optional<DbError> m_error;
};
