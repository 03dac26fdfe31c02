#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// CompoundFile reads the container an Excel 97-2003 workbook is saved in: a file of
// equal sectors (512 or 4096 bytes) after a header, chained by a sector allocation table
// (whose own sectors the header and further list sectors name), a directory of storages
// and streams, and small streams kept in 64-byte sectors of a "mini stream" with a table
// of their own.
//
// Every number in the file is checked before it is used: sector numbers within the file,
// chains that end (a chain that comes back to a sector it passed is refused, so no walk
// takes more steps than the file has sectors), stream sizes within their chains and the
// file. The memory taken is the file's bytes and the bytes of the stream read, each at
// most the file's size.
class CompoundFile {
public:
    // Thrown when the file does not hold together; `what` says where, in Chinese.
    struct Damaged {
        QString what;
    };

    // Reads the header, the allocation tables and the directory. Throws Damaged.
    explicit CompoundFile(QByteArray bytes);

    // The bytes of the stream of the root storage named `name` (ASCII letter case aside),
    // nothing when the root holds no such stream. Throws Damaged.
    std::optional<QByteArray> rootStream(QStringView name) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0; // 1 storage, 2 stream, 5 root
        quint32 left = 0;
        quint32 right = 0;
        quint32 child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    std::vector<quint32> chain(quint32 start, const std::vector<quint32>& table, qint64 limit,
                               const char* what) const;
    QByteArray regularStream(quint32 start, quint64 size) const;
    QByteArray miniStream(quint32 start, quint64 size) const;
    // The byte offset of a sector, checked to hold `bytes` bytes within the file.
    qsizetype sectorOffset(quint32 sector, qsizetype bytes) const;

    QByteArray m_bytes;
    qsizetype m_sectorSize = 512;
    qsizetype m_headerSize = 512;
    qint64 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    mutable std::optional<QByteArray> m_miniStream; // read when a small stream is first wanted
};
