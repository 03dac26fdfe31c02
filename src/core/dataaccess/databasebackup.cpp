/*
 * Makes and restores backups of the program's database. For a single-file engine, backupTo has
 * SQLite write a snapshot (VACUUM INTO) into a hidden part file beside the target, syncs it and
 * renames it over the target, so the target is either the old file or the whole new one. For a
 * server, ServerDump runs pg_dump into such a part file and renames it in conclude(). restoreFrom
 * stages and checks the chosen file beside the database, closes the engine, keeps a safety copy,
 * renames the staged file into place and reopens, putting the safety copy back if that fails.
 * Failures are kept as text through fail().
 */
#include "core/dataaccess/databasebackup.h"

#include "core/appfolders.h"
#include "core/atomicfile.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A fresh, empty file beside the target for a copy to be written into; it goes with
// the returned object unless it was renamed into place meanwhile.
std::unique_ptr<QTemporaryFile> makePartFile(const QFileInfo& target, QString* why) {
    // For target /data/b.bll the template gives /data/.b.bll.XXXXXX.part. The leading dot hides it
    // on Unix, and the shared folder makes the later rename a move within one file system.
    auto part = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                                 target.fileName() + QStringLiteral(".XXXXXX.part"));
    // errno is cleared so that a failure that sets no errno is not explained by an older,
    // unrelated error number.
    errno = 0;
    if (!part->open()) {
        *why = AtomicFile::reasonOf(errno, part->errorString());
        return nullptr;
    }
    // Closed but kept on disk, with auto-remove still on, so VACUUM INTO or pg_dump can write to
    // it by name; dropping the returned object deletes it.
    part->close();
    return part;
}

// Writes a consistent snapshot of the open file into the empty file `target` (VACUUM
// INTO on the engine's connection); on failure answers false and why.
bool snapshotInto(DatabaseEngine& engine, const QString& target, QString* why) {
    try {
        // The path is bound as a parameter, so quotes or other odd characters in it need no
        // escaping.
        engine.execute(QStringLiteral("VACUUM INTO ?"), {target});
        return true;
    } catch (const DbError& e) {
        // Maps the engine's error kinds to the texts AtomicFile gives for the matching errno
        // values, so the user reads the same kind of message whichever step failed.
        switch (e.kind()) {
        case DbError::Kind::DiskFull:
            *why = AtomicFile::reasonOf(ENOSPC);
            break;
        case DbError::Kind::Busy:
            *why = QStringLiteral("数据库正被其他程序使用，请稍后再试。");
            break;
        case DbError::Kind::ReadOnly:
            *why = AtomicFile::reasonOf(EACCES);
            break;
        default:
            *why = QStringLiteral("无法复制数据库（%1）。").arg(e.detail());
        }
        return false;
    }
}

// Pushes a file's (or a folder's) data to the disk, so that a rename that follows
// never points at data still in the page cache when the power goes.
void syncToDisk(const QString& path) {
#ifdef Q_OS_UNIX
    // Used on folders as well as files: syncing the folder makes a finished rename survive a power
    // cut. A failure to open or sync is ignored.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// Moves `from` over `to`, replacing `to` in one step.
bool replaceFile(const QString& from, const QString& to, QString* why) {
    std::error_code ec;
    // rename replaces an existing destination in one step. The paths go in as UTF-16, so non-Latin
    // file names survive the conversion.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (ec) {
        *why = ec.category() == std::generic_category() || ec.category() == std::system_category()
                   ? AtomicFile::reasonOf(ec.value(), QString::fromLocal8Bit(ec.message().c_str()))
                   : QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    syncToDisk(QFileInfo(to).absolutePath());
    return true;
}

// Copies `source` byte for byte into the open file `out`, and syncs it.
bool copyInto(const QString& source, QFile& out, QString* why) {
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        *why = AtomicFile::reasonOf(errno, in.errorString());
        return false;
    }
    QByteArray chunk;
    // Reads 1 << 20 = 1,048,576 bytes at a time. An empty read ends the loop both at end of file
    // and on a read error; the check after the loop tells the two apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        errno = 0;
        // A short write or failed flush stops at once. The flush empties QFile's buffer, so the
        // fsync below covers every byte.
        if (out.write(chunk) != chunk.size() || !out.flush()) {
            *why = AtomicFile::reasonOf(errno, out.errorString());
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *why = AtomicFile::reasonOf(0, in.errorString());
        return false;
    }
#ifdef Q_OS_UNIX
    if (::fsync(out.handle()) != 0) {
        *why = AtomicFile::reasonOf(errno);
        return false;
    }
#endif
    return true;
}

// Set by setDumpProgram(); while empty, dumpProgram() looks to the environment and then PATH.
QString g_dumpProgram;

// Files that both exist are compared by canonical path, so symbolic links and ".." resolve to one
// file. Otherwise cleaned absolute paths are compared: /data/./house.vdp matches /data/house.vdp.
bool samePath(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

// Only a single-file engine has a path. For a server it stays empty, and backupTo takes the server
// branch before any comparison with it.
DatabaseBackup::DatabaseBackup(DatabaseEngine& engine)
    : m_engine(engine), m_databasePath(engine.isSingleFile() ? engine.target() : QString()) {}

bool DatabaseBackup::fail(const QString& why) {
    m_error = why;
    return false;
}

bool DatabaseBackup::backupTo(const QString& target) {
    m_error.clear();
    if (target.trimmed().isEmpty())
        return fail(QStringLiteral("没有指定备份文件名。"));
    // Refused while any begin() is unmatched, since VACUUM cannot run inside an SQLite
    // transaction.
    if (m_engine.transactionDepth() != 0)
        return fail(QStringLiteral("有数据操作尚未完成，现在不能备份。"));
    if (!m_engine.isSingleFile()) {
        // Blocks until pg_dump ends; its error text becomes this object's.
        ServerDump dump(m_engine);
        if (!dump.start(target) || !dump.waitForFinished())
            return fail(dump.errorText());
        return true;
    }
    // Without this check, the final rename would put the snapshot over the live database file.
    if (samePath(target, m_databasePath))
        return fail(QStringLiteral("备份文件不能是数据库文件本身。"));

    const QFileInfo info(target);
    if (!QDir(info.absolutePath()).exists())
        return fail(QStringLiteral("备份文件所在的文件夹不存在。"));

    // The snapshot goes to a fresh file beside the target; VACUUM INTO accepts an
    // existing file only when it is empty, which a new temporary file is.
    QString why;
    const auto part = makePartFile(info, &why);
    if (!part)
        return fail(QStringLiteral("无法写入备份文件：") + why);
    const QString partPath = part->fileName();

    if (!snapshotInto(m_engine, partPath, &why))
        return fail(QStringLiteral("无法写入备份文件：") + why);
    // The snapshot's data must be on disk before the rename makes it the target.
    syncToDisk(partPath);

    if (!replaceFile(partPath, info.absoluteFilePath(), &why))
        return fail(QStringLiteral("无法写入备份文件：") + why);
    // The file now lives under the target's name; auto-remove is switched off so the object's
    // destruction leaves that name alone.
    part->setAutoRemove(false);
    return true;
}

bool DatabaseBackup::restoreFrom(const QString& source) {
    m_error.clear();
    // Cleared first, so a failed restore never reports the safety copy of an earlier one.
    m_safetyCopy.clear();
    if (source.trimmed().isEmpty())
        return fail(QStringLiteral("没有指定恢复文件名。"));
    if (!m_engine.isSingleFile())
        return fail(serverRestoreAdvice());
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("恢复文件不存在。"));
    if (m_engine.transactionDepth() != 0)
        return fail(QStringLiteral("有数据操作尚未完成，现在不能恢复。"));

    // Stage the chosen file beside the database first and check the staged bytes,
    // so that what is checked is exactly what will be put in place.
    const QFileInfo dbInfo(m_databasePath);
    // Staged in the database's own folder, so the final replaceFile is a rename within one file
    // system.
    QTemporaryFile staged(dbInfo.absolutePath() + QStringLiteral("/.") + dbInfo.fileName() +
                          QStringLiteral(".XXXXXX.restore"));
    errno = 0;
    if (!staged.open())
        return fail(QStringLiteral("无法在数据文件夹中写入：") +
                    AtomicFile::reasonOf(errno, staged.errorString()));
    QString why;
    {
        // A separate trial open, so an unreadable source gets its own message instead of the one
        // for writing into the data folder.
        QFile in(source);
        errno = 0;
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法读取恢复文件：") + AtomicFile::reasonOf(errno, in.errorString()));
    }
    // staged is still open from staged.open(); copyInto fills and syncs it.
    if (!copyInto(source, staged, &why))
        return fail(QStringLiteral("无法在数据文件夹中写入恢复的数据：") + why);
    const QString stagedPath = staged.fileName();
    staged.close();
    // The check reads the staged copy, not the source, so a source changed after copying cannot
    // slip past it.
    if (!DatabaseEngine::isProgramDatabase(stagedPath, &why))
        return fail(QStringLiteral("所选文件不是本系统的数据备份：") + why);

    const bool wasOpen = m_engine.isOpen();
    m_engine.close();
    // Reopens only if the engine was open before. A DbError here is swallowed, so the message
    // returned stays the one for the step that failed.
    auto reopen = [this, wasOpen] {
        if (!wasOpen)
            return;
        try {
            m_engine.open();
        } catch (const DbError&) {
        }
    };

    // Keep the database as it is now, whatever state it is in, as a safety copy.
    QString safety;
    // When no database file exists yet, safety stays empty, which later means there is nothing to
    // put back.
    if (dbInfo.exists()) {
        safety = safetyCopyName(QStringLiteral("before-restore"));
        QString reason;
        if (!AtomicFile::copyFile(m_databasePath, safety, &reason)) {
            reopen();
            return fail(QStringLiteral("无法保存当前数据库的安全副本：") + reason);
        }
    }

    if (!replaceFile(stagedPath, m_databasePath, &why)) {
        reopen();
        return fail(QStringLiteral("无法替换数据库文件：") + why);
    }
    staged.setAutoRemove(false);

    try {
        m_engine.open();
    } catch (const DbError& e) {
        // The failed open is closed, so no connection is left on the bad file while the old one
        // goes back.
        m_engine.close();
        QString putBack = QStringLiteral("（没有原数据库可还原）");
        if (!safety.isEmpty()) {
            // The safety copy is copied back through a temporary file rather than renamed. It
            // survives if that fails, and its path is then given to the user.
            QTemporaryFile back(dbInfo.absolutePath() + QStringLiteral("/.") + dbInfo.fileName() +
                                QStringLiteral(".XXXXXX.back"));
            QString backWhy;
            if (back.open() && copyInto(safety, back, &backWhy) &&
                replaceFile(back.fileName(), m_databasePath, &backWhy)) {
                back.setAutoRemove(false);
                putBack = QStringLiteral("，已还原原数据库。");
            } else {
                putBack = QStringLiteral("，原数据库保存在 ") + QDir::toNativeSeparators(safety);
            }
        }
        reopen();
        return fail(QStringLiteral("恢复后的数据库无法打开：") + e.message() + putBack);
    }
    // Recorded only on success, so the caller can tell the user where the old data is.
    m_safetyCopy = safety;
    return true;
}

QString DatabaseBackup::serverRestoreAdvice() {
    return QStringLiteral("数据库在服务器上，本程序不能在服务器上恢复数据。\n"
                          "请服务器的管理员用 pg_restore 把本程序做的备份恢复到一个新建的空数据库中"
                          "（例如：pg_restore --no-owner -d 新数据库名 备份文件），"
                          "再让本程序连接该数据库（设置 Database/Server 或启动选项 --server）。");
}

void DatabaseBackup::setDumpProgram(const QString& program) {
    g_dumpProgram = program;
}

// Order of choice: setDumpProgram(), then KESTROVA_PG_DUMP, then pg_dump on PATH; empty when none
// is found.
QString DatabaseBackup::dumpProgram() {
    if (!g_dumpProgram.isEmpty())
        return g_dumpProgram;
    const QString named = qEnvironmentVariable("KESTROVA_PG_DUMP");
    if (!named.isEmpty())
        return named;
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

ServerDump::ServerDump(DatabaseEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine) {}

ServerDump::~ServerDump() {
    if (isRunning()) {
        // No one waits for finished() any more.
        blockSignals(true);
        cancel();
    }
}

bool ServerDump::fail(const QString& why) {
    m_error = why;
    return false;
}

bool ServerDump::isRunning() const {
    // Running from a successful start() until conclude() sets m_done; before the first start
    // m_process is null.
    return m_process && !m_done;
}

bool ServerDump::start(const QString& target) {
    m_error.clear();
    // Reset, so one ServerDump can be started again after an earlier run.
    m_cancelled = false;
    m_done = false;
    QString options;
    try {
        m_engine.ensureOpen();
        // The engine's target (a connection string or URI) is passed whole to pg_dump as --dbname.
        options = m_engine.target();
    } catch (const DbError& e) {
        return fail(QStringLiteral("无法连接数据库服务器：") + e.fullText());
    }
    const QString program = DatabaseBackup::dumpProgram();
    // Checked before any part file is made, so a missing pg_dump leaves nothing behind.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return fail(QStringLiteral("找不到数据库服务器的备份程序 pg_dump%1，请安装 PostgreSQL "
                                   "客户端程序（版本不低于服务器）。")
                        .arg(program.isEmpty()
                                 ? QString()
                                 : QStringLiteral("（") + program + QStringLiteral("）")));
    const QFileInfo info(target);
    if (!QDir(info.absolutePath()).exists())
        return fail(QStringLiteral("备份文件所在的文件夹不存在。"));

    // pg_dump writes a fresh file beside the target; it is removed unless it is whole.
    QString partWhy;
    m_part = makePartFile(info, &partWhy);
    if (!m_part)
        return fail(QStringLiteral("无法写入备份文件：") + partWhy);
    // Kept as an absolute path because the rename happens later, in conclude().
    m_target = info.absoluteFilePath();

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    // --no-password: pg_dump never stops to ask on a terminal the user cannot see.
    m_process->setArguments({QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                             QStringLiteral("--file=") + m_part->fileName(),
                             QStringLiteral("--dbname=") + options});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password typed at login reaches pg_dump only through its environment, never its
    // arguments. When it is empty, pg_dump is left to the inherited environment and ~/.pgpass.
    if (!m_engine.password().isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), m_engine.password());
    m_process->setProcessEnvironment(env);
#ifdef Q_OS_UNIX
    // A group of its own, so that a cancel ends whatever pg_dump (or a script standing in
    // for it) started too.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    // Connected before start(), so a process that ends at once still reaches conclude().
    connect(m_process.get(), &QProcess::finished, this, &ServerDump::conclude);
    m_process->start();
    // On failure the process and the part file are dropped, deleting the file, so isRunning()
    // answers false.
    if (!m_process->waitForStarted()) {
        const QString why = m_process->errorString();
        m_process.reset();
        m_part.reset();
        return fail(QStringLiteral("无法启动备份程序 pg_dump：") + why);
    }
    return true;
}

void ServerDump::cancel() {
    if (!isRunning())
        return;
    m_cancelled = true;
#ifdef Q_OS_UNIX
    if (m_process->processId() > 0)
        ::kill(-pid_t(m_process->processId()), SIGKILL);
#endif
    m_process->kill();
    // waitForFinished can deliver finished() and so run conclude(); the m_done check keeps a
    // second call from doing the work twice.
    m_process->waitForFinished(-1); // a killed process is gone at once; conclude() follows
    if (!m_done)
        conclude();
}

bool ServerDump::waitForFinished() {
    if (isRunning()) {
        m_process->waitForFinished(-1);
        if (!m_done)
            conclude();
    }
    // Success needs all three: concluded, no error recorded and not cancelled.
    return m_done && m_error.isEmpty() && !m_cancelled;
}

void ServerDump::conclude() {
    // conclude() can be reached from finished(), cancel() and waitForFinished(); this guard makes
    // it run once.
    if (m_done || !m_process)
        return;
    m_done = true;
    const QString partPath = m_part->fileName();
    const bool ok = [&] {
        if (m_cancelled)
            return fail(QStringLiteral("备份已取消，原有的备份文件没有改变。"));
        const QString said = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0) {
            QString why =
                said.isEmpty()
                    ? QStringLiteral("pg_dump 异常结束（退出码 %1）。").arg(m_process->exitCode())
                    : said;
            // pg_dump's version-mismatch message gets an explanation put before it; any other
            // error output is shown as written.
            if (said.contains(QLatin1String("version mismatch")))
                why = QStringLiteral("本机的 pg_dump 比数据库服务器的版本旧，请安装与服务器相同或"
                                     "更新的版本。\n") +
                      said;
            return fail(QStringLiteral("数据库服务器的备份没有完成：") + why);
        }
        // A clean exit that wrote nothing still fails, so an empty file never replaces an existing
        // backup.
        if (QFileInfo(partPath).size() == 0)
            return fail(QStringLiteral("数据库服务器的备份没有完成：pg_dump 没有写出数据。"));
        syncToDisk(partPath);
        QString why;
        if (!replaceFile(partPath, m_target, &why))
            return fail(QStringLiteral("无法写入备份文件：") + why);
        m_part->setAutoRemove(false);
        return true;
    }();
    // Reset deletes pg_dump's output unless the rename took it into place.
    m_part.reset(); // removes what pg_dump wrote unless it was put in place
    emit finished(ok);
}

// Goes through backupTo, so on a server the safety copy is a pg_dump. Answers empty on failure,
// with the reason in m_error.
QString DatabaseBackup::writeSafetyCopy(const QString& occasion) {
    const QString path = safetyCopyName(occasion);
    if (!backupTo(path))
        return {};
    m_safetyCopy = path;
    return path;
}

QString DatabaseBackup::safetyCopyName(const QString& occasion) {
    // The stem is folder/base-occasion-yyyyMMdd-HHmmss. A second copy in the same second gets "-2"
    // before ".bll", a third "-3", and so on.
    const QFileInfo dbInfo(AppFolders::databasePath());
    const QString stem = dbInfo.absolutePath() + QLatin1Char('/') + dbInfo.completeBaseName() +
                         QLatin1Char('-') + occasion + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".bll");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bll");
    return name;
}
