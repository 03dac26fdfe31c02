#pragma once

#include "core/dataaccess/databaseengine.h"

#include <QByteArray>
#include <map>
#include <vector>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The database as one SQLite file of one seat. See sqliteengine.cpp.
class SqliteEngine final : public DatabaseEngine {
public:
    // With `watched`, the engine has a CatalogueWatch that tells of other programs' commits
    // to the file (an engine of the program's own thread, written through: forFile()).
    explicit SqliteEngine(QString path, bool readOnly = false, bool watched = false);
    ~SqliteEngine() override;

    std::unique_ptr<DatabaseEngine> another() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }
    QString target() const override { return m_path; }

    bool sharesSeats() const override { return false; }
    bool isSingleFile() const override { return true; }
    bool asksPassword() const override { return false; }

    QString sameTextIgnoringCase(const QString& column) const override;
    QString likeIgnoringCase(const QString& column) const override;
    QString cellNamesMaterial(const QString& column) const override;
    QString addingOrder() const override;
    QString lockingRows() const override { return {}; }
    QString upgradeCopy() const override { return m_upgradeCopy; }
    // The file's count of commits made through other connections (PRAGMA data_version):
    // it moves when another connection, in this program or another, has committed since
    // the last look. Nothing when the file cannot be read without waiting just now
    // (another program is writing its pages) or is not open.
    std::optional<qint64> commitsElsewhere();


protected:
    std::shared_ptr<PackedTable> readRows(const QString& sql, const QVariantList& values,
                                          QStringList* columns, int* changed) override;
    int executeOne(const QString& sql, const QVariantList& values) override;
    std::vector<int> executeRows(const QString& sql, size_t rows,
                                 const RowValues& values) override;
    qsizetype updateManyRows(const RowsUpdate& update) override;
    qsizetype rewriteManyRows(const RowsRewrite& rewrite) override;
    void control(const QString& sql) override;
    QString beginStatement() const override {
        return m_readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
    }
    bool wasOpened() const override { return false; }
    void useLongStatements(bool on) override;

private:
    sqlite3_stmt* prepared(const QString& sql);
    void createTables();

    QString m_path;
    bool m_readOnly;
    sqlite3* m_db = nullptr;
    std::map<QString, sqlite3_stmt*> m_statements; // compiled once, kept until close()
    std::vector<char> m_boundArena;                // the texts bound to the running statement
    const void* m_rowsUpdate = nullptr;            // what updateManyRows is writing
    void* m_rowsRewrite = nullptr;                 // what rewriteManyRows is rewriting
    QString m_upgradeCopy;                         // the copy kept before an upgrade
};
