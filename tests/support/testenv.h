#pragma once

#include <QString>
#include <QTemporaryDir>

// TestEnv gives a test its own empty data folder and settings folder and opens a
// fresh database there; on destruction the database is closed and both go away.
class TestEnv {
public:
    explicit TestEnv(bool openDatabase = true);
    ~TestEnv();

    QString dataDir() const;
    QString settingsDir() const;
    QString path(const QString& name) const; // a file name inside the data folder
    // Closes and deletes the database, then opens a new empty one.
    void resetDatabase();

    // The locale variants of a test (ctest's "..._decimal_comma", which sets
    // KESTROVA_TEST_LOCALE): puts the C library into that locale, as QApplication does
    // on such a desktop. Empty when done or when no locale is asked for; otherwise why
    // it could not be done, for a QSKIP.
    static QString applyTestLocale();

private:
    QTemporaryDir m_dir;
};
