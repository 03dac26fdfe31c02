#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// AppFolders decides where the program keeps its files: the database "house.vdp"
// and the recipient list "CM.Dll" live in the program's own folder when it is
// writable, otherwise in the user's data folder. The option --data-dir (or the
// environment variable KESTROVA_DATA_DIR) points the program elsewhere, and
// --settings-dir (KESTROVA_SETTINGS_DIR) does the same for the per-user settings
// store, so that tests and trial runs never touch a real user's files.
//
// A PostgreSQL server can take the place of "house.vdp": the option --server URI (or
// the environment variable KESTROVA_SERVER, or else the setting Database/Server of
// kestrova.ini) names it as a libpq connection string or URI.
class AppFolders {
public:
    // Reads --data-dir DIR and --settings-dir DIR (also in the --opt=DIR form) from the
    // arguments, then the environment variables; call once at start-up.
    static void configure(const QStringList& arguments);
    static void setDataDir(const QString& dir);
    static void setSettingsDir(const QString& dir);
    // Names the server for this run (empty: back to the setting, if any).
    static void setServer(const QString& server);

    static QString dataDir();
    static QString databasePath();   // dataDir + "/house.vdp"
    // The database server to work on: --server, else KESTROVA_SERVER, else the setting
    // Database/Server; empty for the file databasePath().
    static QString server();
    static QString recipientsPath(); // dataDir + "/CM.Dll"
    static QString lockFilePath();   // the single-instance lock in the data folder

    // The per-user settings store of one application name (such as "rezaredazazez"
    // or the executable's name "kestrova"), as an INI file in the settings folder.
    static std::unique_ptr<QSettings> settings(const QString& application);
    static QString settingsDir();
};
