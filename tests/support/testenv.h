#pragma once

#include <QString>
#include <QTemporaryDir>

// TestEnv gives a test its own empty data folder and settings folder and opens a
// fresh database there; on destruction the database is closed and both go away.
//
// When KESTROVA_TEST_SERVER is set (a libpq connection string of a PostgreSQL server
// on which the tests may create databases, such as "dbname=postgres" under
// pg_virtualenv), the database is instead a new, uniquely named database on that
// server, made for this TestEnv and dropped by its destructor; AppFolders::server()
// names it meanwhile, so Database::ensureOpen() reopens it.
class TestEnv {
public:
    explicit TestEnv(bool openDatabase = true);
    ~TestEnv();

    QString dataDir() const;
    QString settingsDir() const;
    QString path(const QString& name) const; // a file name inside the data folder
    // Closes and deletes the database, then opens a new empty one.
    void resetDatabase();

    // True when the tests run against a server (KESTROVA_TEST_SERVER is set).
    static bool onServer();
    // Closes the database, if open, and opens this test's database again (the file in
    // the data folder, or the test's database on the server).
    static void reopenDatabase();

    // The locale variants of a test (ctest's "..._decimal_comma", which sets
    // KESTROVA_TEST_LOCALE): puts the C library into that locale, as QApplication does
    // on such a desktop. Empty when done or when no locale is asked for; otherwise why
    // it could not be done, for a QSKIP.
    static QString applyTestLocale();

    // How many rows the table holds in the open database.
    static int rowCount(const QString& table);

private:
    void createServerDatabase();
    void dropServerDatabase();

    QTemporaryDir m_dir;
    QString m_serverDatabase; // the name of this test's database on the server
};
