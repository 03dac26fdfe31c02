#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QFile;
class QTemporaryFile;

// AtomicFile writes a file beside its name and puts it in place only when it is
// complete: the data go into a temporary file in the target's folder, which is flushed,
// checked, synced to the disk and then renamed over the target in one step. Until then
// the target keeps what it held; on any failure the temporary file is removed and the
// target is left as it was.
//
// Writers that take a QIODevice write into device(); writers that open a file by name
// (a PDF engine, a workbook library) write into temporaryPath() and close it themselves
// before commit().
//
// Every message names the file and says why, in words the user can act on, for example
// "无法写入文件“/home/a/报价单.pdf”：磁盘空间不足。".
class AtomicFile {
public:
    explicit AtomicFile(const QString& target);
    ~AtomicFile(); // an uncommitted temporary file goes
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the empty temporary file beside the target, open for writing.
    bool open();
    QFile* device() const;
    QString temporaryPath() const;
    QString target() const { return m_target; }

    // Writes all of bytes to the device; false (and why) when not all went.
    bool write(const QByteArray& bytes);
    // Flushes, syncs and renames the temporary file over the target. False, with the
    // target unchanged, when anything written was lost or the rename failed.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();
    // Gives up with a reason found by the caller (a writer's own error): the temporary
    // file goes and errorString() names the target with that reason.
    void fail(const QString& reason);

    QString errorString() const { return m_error; }

    // The whole file in one call.
    static bool writeFile(const QString& target, const QByteArray& bytes, QString* error);
    // A byte-for-byte copy of source, put in place as target only when complete.
    static bool copyFile(const QString& source, const QString& target, QString* error);

    // Why a file operation failed: the system's error number (errno) in the program's
    // words when it is a common one (a full disk, no permission, a missing folder),
    // else fallback, else the system's own text.
    static QString reasonOf(int err, const QString& fallback = {});
    // "无法写入文件“path”：" + reason.
    static QString writeFailure(const QString& path, const QString& reason);

private:
    bool failWith(int err, const QString& fallback = {});

    QString m_target;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_written = 0;
    bool m_committed = false;
    QString m_error;
};
