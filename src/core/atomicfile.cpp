/*
 * Replaces a file whole by writing a hidden temporary beside it and renaming it over the target.
 * The calls go open, then write any number of times, then commit. Commit flushes, checks the byte
 * count, syncs, renames, and then syncs the folder. Any failure stores a user-facing message and
 * removes the temporary; the destructor cancels an uncommitted file, so the target is replaced
 * only by a completed commit. temporaryPath() lets another writer fill the temporary by name
 * before commit.
 */
#include "core/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Pushes a file's (or a folder's) data to the disk; the error number when that failed.
int syncPath(const QString& path) {
#ifdef Q_OS_UNIX
    // Syncs through a fresh read-only descriptor, which also works for a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    // A folder that cannot be synced (some file systems refuse) is no failure.
    return QFileInfo(path).isDir() ? 0 : err;
#else
    Q_UNUSED(path);
    return 0;
#endif
}

// Owner read and write, read for group and others.
constexpr QFileDevice::Permissions kNewFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace

// The absolute path is fixed here, so a later change of working folder does not move the target.
AtomicFile::AtomicFile(const QString& target) : m_target(QFileInfo(target).absoluteFilePath()) {}

AtomicFile::~AtomicFile() {
    cancel();
}

// Maps errno values to user messages. Unmapped errors use the fallback text, then strerror; an
// error number of zero gives the "unknown" message.
QString AtomicFile::reasonOf(int err, const QString& fallback) {
    switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return QStringLiteral("磁盘空间不足。");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入或读取的权限（文件夹只读或受保护）。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件或文件夹不存在。");
    case EISDIR:
        return QStringLiteral("同名的文件夹已经存在。");
    default:
        break;
    }
    if (!fallback.isEmpty())
        return fallback;
    return err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("未知错误。");
}

QString AtomicFile::writeFailure(const QString& path, const QString& reason) {
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

bool AtomicFile::failWith(int err, const QString& fallback) {
    fail(reasonOf(err, fallback));
    return false;
}

void AtomicFile::fail(const QString& reason) {
    m_error = writeFailure(m_target, reason);
    cancel();
}

bool AtomicFile::open() {
    // Starts afresh: any earlier temporary is removed, and the error, the committed flag and the
    // byte count are cleared.
    cancel();
    m_error.clear();
    m_committed = false;
    m_written = 0;
    const QFileInfo info(m_target);
    if (info.isDir())
        return failWith(EISDIR);
    // The temporary lives in the target's own folder, so the rename stays within one file system;
    // the leading dot hides it from ordinary listings.
    m_file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                              info.fileName() + QStringLiteral(".XXXXXX.part"));
    // errno is cleared so a stale value is not reported when open fails without setting it.
    errno = 0;
    if (!m_file->open()) {
        const int err = errno;
        const QString text = m_file->errorString();
        m_file.reset();
        return failWith(err, text);
    }
    // The file keeps the permissions the target had, or those of a new file.
    m_file->setPermissions(info.exists() ? info.permissions() : kNewFilePermissions);
    return true;
}

QFile* AtomicFile::device() const {
    return m_file.get();
}

QString AtomicFile::temporaryPath() const {
    if (!m_file)
        return {};
    // A writer that opens the file by name writes it; this handle stays out of its way.
    if (m_file->isOpen())
        m_file->close();
    return m_file->fileName();
}

bool AtomicFile::write(const QByteArray& bytes) {
    if (!m_file || !m_file->isOpen())
        return m_error.isEmpty() ? failWith(EBADF) : false;
    errno = 0;
    const qint64 n = m_file->write(bytes);
    if (n != bytes.size())
        return failWith(errno, m_file->errorString());
    m_written += n;
    return true;
}

bool AtomicFile::commit() {
    if (!m_file)
        return m_error.isEmpty() ? failWith(EBADF) : false;
    const QString part = m_file->fileName();
    if (m_file->isOpen()) {
        errno = 0;
        if (!m_file->flush())
            return failWith(errno, m_file->errorString());
        // Every byte handed over must be in the file: a short write on a full disk is
        // not always reported by the buffered writes themselves.
        if (m_file->size() != m_written)
            return failWith(ENOSPC);
#ifdef Q_OS_UNIX
        if (::fsync(m_file->handle()) != 0)
            return failWith(errno);
#endif
        m_file->close();
    } else if (const int err = syncPath(part)) {
        return failWith(err);
    }
    if (!QFileInfo::exists(part))
        return failWith(ENOENT);

    std::error_code ec;
    // std::filesystem::rename replaces an existing target in one step.
    std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                            std::filesystem::path(m_target.toStdU16String()), ec);
    if (ec)
        return failWith(ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    // The temporary name is gone after the rename, so auto-removal is turned off and destroying
    // the object leaves the new target alone.
    m_file->setAutoRemove(false);
    m_file.reset();
    m_committed = true;
    // The folder sync makes the rename itself durable; its result does not change success, since
    // the target is already in place.
    syncPath(QFileInfo(m_target).absolutePath());
    return true;
}

void AtomicFile::cancel() {
    if (!m_file)
        return;
    m_file->close();
    // Removes the temporary, so an uncommitted attempt leaves nothing behind.
    m_file->remove();
    m_file.reset();
}

bool AtomicFile::writeFile(const QString& target, const QByteArray& bytes, QString* error) {
    AtomicFile file(target);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool AtomicFile::copyFile(const QString& source, const QString& target, QString* error) {
    auto failed = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("无法读取文件“%1”：%2")
                          .arg(QDir::toNativeSeparators(source), reasonOf(errno, in.errorString())));
    AtomicFile out(target);
    if (!out.open())
        return failed(out.errorString());
    QByteArray chunk;
    // Copies in 1 MiB chunks; an empty read ends the loop at end of file or on a read error, which
    // is checked next.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (!out.write(chunk))
            return failed(out.errorString());
    if (in.error() != QFileDevice::NoError) {
        // On a read error the temporary is discarded, so the target keeps its old content.
        out.cancel();
        return failed(QStringLiteral("无法读取文件“%1”：%2")
                          .arg(QDir::toNativeSeparators(source), in.errorString()));
    }
    if (!out.commit())
        return failed(out.errorString());
    return true;
}
