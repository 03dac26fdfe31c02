/*
 * Resolves where the program's data, settings and server come from, keeping each answer in
 * file-scope variables. Command-line options win over environment variables, and the server
 * further falls back to the ini setting. The data folder falls back to the program folder for a
 * portable install, otherwise to the user's generic data location. dataDir() and settingsDir()
 * cache their defaults on first use, so configure belongs before them. moveData migrates data
 * files in order: copy, verify, rename into place, then delete.
 */
#include "core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString g_dataDir;
// Set only by setDataDir, so it tells an explicit choice apart from a default that dataDir()
// cached in g_dataDir.
bool g_dataDirGiven = false;
QString g_settingsDir;
QString g_server;

// Accepts "--name value" and "--name=value", and the first match wins. A bare "--name" as the last
// argument is skipped, and "--data-directory" does not match "--data-dir" because the '=' is
// required. Example: {"--data-dir=/tmp/x"} gives "/tmp/x".
QString optionValue(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(name + QLatin1Char('=')))
            return args[i].mid(name.size() + 1);
    }
    return {};
}

// Creates the folder if it is missing and answers its absolute path.
QString ensureFolder(const QString& dir) {
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}
} // namespace

void AppFolders::configure(const QStringList& arguments) {
    QString data = optionValue(arguments, QStringLiteral("--data-dir"));
    if (data.isEmpty())
        data = qEnvironmentVariable("KESTROVA_DATA_DIR");
    if (!data.isEmpty())
        setDataDir(data);
    QString settingsDir = optionValue(arguments, QStringLiteral("--settings-dir"));
    if (settingsDir.isEmpty())
        settingsDir = qEnvironmentVariable("KESTROVA_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        setSettingsDir(settingsDir);
    QString server = optionValue(arguments, QStringLiteral("--server"));
    if (server.isEmpty())
        server = qEnvironmentVariable("KESTROVA_SERVER");
    // Called even with an empty value, which clears any server named earlier in this run.
    setServer(server);
}

void AppFolders::setServer(const QString& server) {
    g_server = server.trimmed();
}

QString AppFolders::server() {
    if (!g_server.isEmpty())
        return g_server;
    // Opens the ini file on each call; nothing from it is cached.
    return settings(QStringLiteral("kestrova"))
        ->value(QStringLiteral("Database/Server"))
        .toString()
        .trimmed();
}

void AppFolders::setDataDir(const QString& dir) {
    g_dataDir = ensureFolder(dir);
    g_dataDirGiven = true;
}

void AppFolders::setSettingsDir(const QString& dir) {
    g_settingsDir = ensureFolder(dir);
}

QString AppFolders::programDir() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

bool AppFolders::isPortable() {
    const QString dir = programDir();
    // Needs both a folder outside the system's program folders and a file named "portable" in it.
    return !dir.isEmpty() && !isSystemProgramFolder(dir) &&
           QFileInfo::exists(dir + QStringLiteral("/portable"));
}

bool AppFolders::isSystemProgramFolder(const QString& dir) {
    if (dir.isEmpty())
        return false;
    // Followed through links (/bin is a link to /usr/bin on Debian); a folder that does
    // not exist is judged by its name.
    QString path = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath answers empty for a path that does not exist, so the cleaned absolute path
    // is used instead.
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(dir).absolutePath());
    const auto within = [&path](QLatin1String root) {
        // Appending '/' keeps "/usrx" from counting as within "/usr", while "/usr" itself and
        // "/usr/bin" do.
        return path == root || path.startsWith(root + QLatin1Char('/'));
    };
    // Source trees under /usr/src are built and run by their owner like any other.
    if (within(QLatin1String("/usr/src")) || within(QLatin1String("/usr/local/src")))
        return false;
    return within(QLatin1String("/usr")) || within(QLatin1String("/bin")) ||
           within(QLatin1String("/sbin"));
}

bool AppFolders::dataDirIsDefault() {
    return !g_dataDirGiven;
}

QString AppFolders::dataDir() {
    if (g_dataDir.isEmpty()) {
        // A portable install keeps its data in the program folder itself; whichever path is chosen
        // is cached for later calls.
        if (isPortable())
            g_dataDir = QDir(programDir()).absolutePath();
        else
            g_dataDir = ensureFolder(
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Kestrova"));
    }
    return g_dataDir;
}

namespace {
// The files that make up the data, the database first.
const char* const DataFiles[] = {"house.vdp", "house.vdp-journal", "house.vdp-wal",
                                 "house.vdp-shm", "CM.Dll"};

// Compares sizes first, then 1 MiB chunks; failing to open either file, or a read error on either,
// answers false.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 Chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(Chunk);
        if (pa != fb.read(Chunk))
            return false;
    }
    return fa.error() == QFile::NoError && fb.error() == QFile::NoError;
}
} // namespace

AppFolders::DataMove AppFolders::moveData(const QString& from, const QString& to) {
    DataMove move;
    move.from = QDir(from).absolutePath();
    move.to = QDir(to).absolutePath();
    const QDir source(move.from);
    const QDir target(move.to);
    // Outcome stays Nothing when both folders are the same, the source has no house.vdp, or the
    // target already has one.
    if (move.from == move.to || !QFileInfo::exists(source.filePath(QStringLiteral("house.vdp"))) ||
        QFileInfo::exists(target.filePath(QStringLiteral("house.vdp"))))
        return move;

    // Removes the listed copies and records the reason; the source files are left as they were.
    const auto fail = [&move](const QString& why, const QStringList& partial) {
        for (const QString& file : partial)
            QFile::remove(file);
        move.outcome = DataMove::Outcome::Failed;
        move.error = why;
        return move;
    };
    if (!QDir().mkpath(move.to))
        return fail(QStringLiteral("无法建立文件夹 %1").arg(move.to), {});
    // A file the new folder has already (a recipient list) stays as it is, and so does the
    // old one.
    QStringList names;
    for (const char* name : DataFiles)
        if (QFileInfo::exists(source.filePath(QString::fromLatin1(name))) &&
            !QFileInfo::exists(target.filePath(QString::fromLatin1(name))))
            names << QString::fromLatin1(name);
    // Copied beside their names, and read back.
    QStringList parts;
    for (const QString& name : names) {
        const QString part = target.filePath(name + QStringLiteral(".part"));
        // A leftover .part from an earlier attempt is removed first, because QFile::copy does not
        // overwrite an existing file.
        QFile::remove(part);
        QFile original(source.filePath(name));
        if (!original.copy(part))
            return fail(QStringLiteral("复制 %1 失败：%2").arg(name, original.errorString()),
                        parts << part);
        parts << part;
        if (!sameContent(source.filePath(name), part))
            return fail(QStringLiteral("%1 的副本与原文件不一致").arg(name), parts);
    }
    // Put in place; the database last, so that a half-done move is never taken for a
    // complete one at the next start.
    QStringList placed;
    // Placed in reverse list order; house.vdp comes first in DataFiles, so it is renamed last. A
    // failure also removes the files already placed, since the sources still exist.
    for (int i = int(names.size()) - 1; i >= 0; --i) {
        const QString final = target.filePath(names[i]);
        if (!QFile::rename(parts[i], final))
            return fail(QStringLiteral("无法把 %1 放到位").arg(names[i]), parts + placed);
        placed << final;
    }
    // The sources are removed only after every copy is in place.
    for (const QString& name : names)
        QFile::remove(source.filePath(name));
    move.outcome = DataMove::Outcome::Moved;
    return move;
}

QString AppFolders::DataMove::message() const {
    switch (outcome) {
    case Outcome::Moved:
        return QStringLiteral("数据文件（house.vdp）原先保存在程序所在的文件夹：\n%1\n"
                              "现已移到用户数据文件夹：\n%2\n以后的数据都保存在这里。")
            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to));
    case Outcome::Failed:
        return QStringLiteral("未能把数据文件（house.vdp）从程序所在的文件夹：\n%1\n"
                              "移到用户数据文件夹：\n%2\n原因：%3\n"
                              "本次仍使用原来的文件，数据没有改动。")
            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), error);
    case Outcome::Nothing:
        break;
    }
    return {};
}

AppFolders::DataMove AppFolders::moveDataFromProgramFolder() {
    // Each of these cases answers a default DataMove with outcome Nothing.
    if (!dataDirIsDefault() || isPortable() || programDir().isEmpty() ||
        isSystemProgramFolder(programDir()))
        return {};
    DataMove move = moveData(programDir(), dataDir());
    if (move.outcome == DataMove::Outcome::Failed)
        g_dataDir = move.from; // the data stays where it is, and is used there
    return move;
}

QString AppFolders::databasePath() {
    return dataDir() + QStringLiteral("/house.vdp");
}

QString AppFolders::recipientsPath() {
    return dataDir() + QStringLiteral("/CM.Dll");
}

QString AppFolders::lockFilePath() {
    return dataDir() + QStringLiteral("/kestrova.lock");
}

QString AppFolders::settingsDir() {
    if (g_settingsDir.isEmpty())
        g_settingsDir =
            ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Kestrova"));
    return g_settingsDir;
}

std::unique_ptr<QSettings> AppFolders::settings(const QString& application) {
    // One ini file per application name, e.g. settings("kestrova") opens
    // <settingsDir>/kestrova.ini.
    return std::make_unique<QSettings>(settingsDir() + QLatin1Char('/') + application +
                                           QStringLiteral(".ini"),
                                       QSettings::IniFormat);
}
