#pragma once

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/stores.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// TestEnv gives a test its own empty data folder and settings folder and a database
// there, with the engine and the stores a window or a store test works with; on
// destruction the database is closed and both folders go away.
//
// When KESTROVA_TEST_SERVER is set (a libpq connection string of a PostgreSQL server
// on which the tests may create databases, such as "dbname=postgres" under
// pg_virtualenv), the database is instead a new, uniquely named database on that
// server, made for this TestEnv and dropped by its destructor; AppFolders::server()
// names it meanwhile, so DatabaseEngine::configured() finds it too.
class TestEnv {
public:
    // With openDatabase false the engine is made but not opened: a test can change the
    // settings first and then call reopenDatabase().
    explicit TestEnv(bool openDatabase = true);
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString dataDir() const;
    QString settingsDir() const;
    QString path(const QString& name) const; // a file name inside the data folder

    // The test's database and its stores; the same objects for the TestEnv's lifetime.
    DatabaseEngine& engine() { return *m_engine; }
    Stores& stores() { return *m_stores; }
    // A second seat on the same database: an engine with a connection of its own, open.
    std::unique_ptr<DatabaseEngine> anotherSeat();

    // Closes and deletes the database, then opens a new empty one (same engine).
    void resetDatabase();
    // Closes the database, if open, and opens this test's database again (the file in
    // the data folder, or the test's database on the server).
    void reopenDatabase();

    // True when the tests run against a server (KESTROVA_TEST_SERVER is set).
    static bool onServer();

    // The locale variants of a test (ctest's "..._decimal_comma", which sets
    // KESTROVA_TEST_LOCALE): puts the C library into that locale, as QApplication does
    // on such a desktop. Empty when done or when no locale is asked for; otherwise why
    // it could not be done, for a QSKIP.
    static QString applyTestLocale();

    // Runs one statement on the server's maintenance database (KESTROVA_TEST_SERVER), not
    // the test's, as its administrator would, outside any transaction. `value` receives
    // the first field of its first row (empty when none). False when it fails: why goes
    // to `error` when given, else to a warning.
    static bool runAsServerAdmin(const QString& sql, QString* value = nullptr,
                                 QString* error = nullptr);

    // How many rows the table holds in the test's database.
    int rowCount(const QString& table);

private:
    void createServerDatabase();
    // Creates the database named m_serverDatabase, empty.
    void makeServerDatabase();
    void dropServerDatabase();

    QTemporaryDir m_dir;
    QString m_serverDatabase; // the name of this test's database on the server
    std::unique_ptr<DatabaseEngine> m_engine;
    std::unique_ptr<Stores> m_stores;
};
