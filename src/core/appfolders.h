#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// AppFolders decides where the program keeps its files: the database "house.vdp"
// and the recipient list "CM.Dll" live in the user's data folder
// (~/.local/share/Kestrova), so that neither a rebuild nor a new copy of the program
// touches them. The program's own folder holds them only for a portable install: a
// file named "portable" beside the executable, in a folder of the program's own (an
// installed program, in /usr/bin or the like, keeps nothing beside itself). The option --data-dir (or the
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
    // True when neither --data-dir nor KESTROVA_DATA_DIR named the data folder.
    static bool dataDirIsDefault();
    // The program's own folder, and whether it is a portable install (a file "portable"
    // there keeps the data beside the program).
    static QString programDir();
    static bool isPortable();
    // True for a folder of the system's installed programs: /usr and everything below it
    // (/usr/bin, /usr/local/bin, /usr/lib/...) but the source trees /usr/src and
    // /usr/local/src, /bin and /sbin, after links are followed.
    // The package manager owns those: a program started from there is never portable and
    // takes no data out of its folder.
    static bool isSystemProgramFolder(const QString& dir);

    // Earlier versions kept the data in the program's folder. Moves the data files found
    // in `from` (house.vdp with its journal, CM.Dll) into `to`: each is copied beside its
    // new name, read back and compared, put in place, and only then removed from `from`.
    // Nothing is moved when `to` already holds a house.vdp, and no file of `to` is
    // replaced. On any failure the copies are removed and everything stays in `from`.
    struct DataMove {
        enum class Outcome { Nothing, Moved, Failed } outcome = Outcome::Nothing;
        QString from;
        QString to;
        QString error;      // why it failed
        QString message() const; // what the user is told; empty when nothing was moved
    };
    static DataMove moveData(const QString& from, const QString& to);
    // At start-up, with the data folder chosen by default, no portable install and the
    // program outside the system's folders: a house.vdp in the program's folder is moved
    // into the data folder. When that fails the
    // program goes on with the old folder (dataDir() names it from then on).
    static DataMove moveDataFromProgramFolder();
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
