#pragma once

#include "core/dataaccess/databaseengine.h"

#include <QMutex>
#include <map>

struct pg_conn;
struct pg_cancel;

// The database on a PostgreSQL server shared by several seats. See serverengine.cpp.
class ServerEngine final : public DatabaseEngine {
public:
    // `options`: libpq keyword/value pairs (serverConnectOptions() and the defaults).
    // With `announced`, the engine has a CatalogueWatch that tells of other seats' changes.
    ServerEngine(QString options, bool announced);
    ~ServerEngine() override;

    std::unique_ptr<DatabaseEngine> another() const override;
    void open() override;
    void close() override;
    bool isOpen() const override;
    QString target() const override { return m_options; }

    bool sharesSeats() const override { return true; }
    bool isSingleFile() const override { return false; }
    bool asksPassword() const override { return true; }

    QString sameTextIgnoringCase(const QString& column) const override;
    QString likeIgnoringCase(const QString& column) const override;
    QString cellNamesMaterial(const QString& column) const override;
    QString addingOrder() const override;
    QString lockingRows() const override { return QStringLiteral(" FOR UPDATE"); }
    double statementLimit() const override { return m_statementLimit; }
    void cancelRunningStatement() override;

    // The open connection's handle (libpq's PGconn), or nullptr when it is closed.
    pg_conn* connection() const { return m_conn; }

protected:
    std::shared_ptr<PackedTable> readRows(const QString& sql, const QVariantList& values,
                                          QStringList* columns, int* changed) override;
    int executeOne(const QString& sql, const QVariantList& values) override;
    std::vector<int> executeRows(const QString& sql, size_t rows,
                                 const RowValues& values) override;
    qsizetype updateManyRows(const RowsUpdate& update) override;
    void control(const QString& sql) override;
    void connectionBroke() override;
    bool wasOpened() const override { return m_opened; }
    void useLongStatements(bool on) override;

private:
    void setStatementLimit(double seconds, bool local);
    void createTables();
    // The name of `sql` prepared on the connection (prepared at its first use).
    QByteArray prepared(const QString& sql, int values);

    QString m_options;
    bool m_announced;
    pg_conn* m_conn = nullptr;
    bool m_opened = false;
    double m_statementLimit = 0;
    double m_usualStatementLimit = 0;
    std::map<QString, QByteArray> m_statements;
    QMutex m_cancelLock; // guards m_cancel against a cancel from another thread
    pg_cancel* m_cancel = nullptr;
};
