// The container of Excel 97-2003 workbooks: sectors, their allocation tables, the
// directory. See compoundfile_p.h.

#include "compoundfile_p.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr quint32 LastRegularSector = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoEntry = 0xFFFFFFFF;
constexpr qsizetype EntrySize = 128;
constexpr qsizetype MiniSectorSize = 64;

quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 u64(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint64>(b.constData() + at);
}

[[noreturn]] void damaged(const QString& what) {
    throw CompoundFile::Damaged{what};
}

} // namespace

CompoundFile::CompoundFile(QByteArray bytes) : m_bytes(std::move(bytes)) {
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (m_bytes.size() < 512 || !m_bytes.startsWith(signature))
        damaged(QStringLiteral("文件头不完整"));
    const quint16 major = u16(m_bytes, 0x1A);
    const quint16 sectorShift = u16(m_bytes, 0x1E);
    if (u16(m_bytes, 0x1C) != 0xFFFE || !((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
        u16(m_bytes, 0x20) != 6)
        damaged(QStringLiteral("文件头中的版本或扇区大小无效"));
    m_sectorSize = qsizetype(1) << sectorShift;
    m_headerSize = m_sectorSize;
    if (m_bytes.size() < m_headerSize)
        damaged(QStringLiteral("文件头不完整"));
    // A last sector cut short still counts; what is missing of it is found when it is read.
    m_sectorCount = (m_bytes.size() - m_headerSize + m_sectorSize - 1) / m_sectorSize;
    m_miniCutoff = u32(m_bytes, 0x38);
    if (m_miniCutoff != 4096)
        damaged(QStringLiteral("文件头中的小流界限无效"));
    const quint32 fatSectors = u32(m_bytes, 0x2C);
    const quint32 directoryStart = u32(m_bytes, 0x30);
    const quint32 miniFatStart = u32(m_bytes, 0x3C);
    const quint32 difatStart = u32(m_bytes, 0x44);
    if (fatSectors == 0 || qint64(fatSectors) > m_sectorCount)
        damaged(QStringLiteral("分配表的扇区数超出文件"));

    // The sectors of the allocation table: 109 in the header, the rest in list sectors
    // chained through their last entry.
    std::vector<quint32> fatSectorList;
    fatSectorList.reserve(fatSectors);
    for (int i = 0; i < 109 && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(u32(m_bytes, 0x4C + 4 * i));
    const qsizetype perSector = m_sectorSize / 4;
    std::vector<bool> passed(size_t(m_sectorCount), false);
    quint32 next = difatStart;
    while (fatSectorList.size() < fatSectors) {
        if (next > LastRegularSector || qint64(next) >= m_sectorCount)
            damaged(QStringLiteral("分配表的扇区列表不完整"));
        if (passed[next])
            damaged(QStringLiteral("分配表的扇区列表有循环"));
        passed[next] = true;
        const qsizetype at = sectorOffset(next, m_sectorSize);
        for (qsizetype i = 0; i < perSector - 1 && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(u32(m_bytes, at + 4 * i));
        next = u32(m_bytes, at + 4 * (perSector - 1));
    }

    m_fat.reserve(size_t(fatSectors) * size_t(perSector));
    std::fill(passed.begin(), passed.end(), false);
    for (const quint32 sector : fatSectorList) {
        if (sector > LastRegularSector || qint64(sector) >= m_sectorCount)
            damaged(QStringLiteral("分配表的扇区编号超出文件"));
        if (passed[sector])
            damaged(QStringLiteral("分配表的扇区重复"));
        passed[sector] = true;
        const qsizetype at = sectorOffset(sector, m_sectorSize);
        for (qsizetype i = 0; i < perSector; ++i)
            m_fat.push_back(u32(m_bytes, at + 4 * i));
    }

    // The directory: 128-byte entries in a chain of sectors.
    for (const quint32 sector : chain(directoryStart, m_fat, m_sectorCount, "目录")) {
        const qsizetype at = sectorOffset(sector, m_sectorSize);
        for (qsizetype e = 0; e < m_sectorSize / EntrySize; ++e) {
            const qsizetype base = at + e * EntrySize;
            Entry entry;
            const quint16 nameBytes = std::min<quint16>(u16(m_bytes, base + 0x40), 64);
            for (qsizetype c = 0; c + 1 < nameBytes / 2; ++c) { // without the closing zero
                const char16_t ch = u16(m_bytes, base + 2 * c);
                if (ch == 0)
                    break;
                entry.name.append(QChar(ch));
            }
            entry.type = quint8(m_bytes[base + 0x42]);
            entry.left = u32(m_bytes, base + 0x44);
            entry.right = u32(m_bytes, base + 0x48);
            entry.child = u32(m_bytes, base + 0x4C);
            entry.start = u32(m_bytes, base + 0x74);
            // Version 3 files have 32-bit sizes; writers leave anything in the high half.
            entry.size = major == 3 ? u32(m_bytes, base + 0x78) : u64(m_bytes, base + 0x78);
            m_entries.push_back(std::move(entry));
        }
    }
    if (m_entries.empty() || m_entries.front().type != 5)
        damaged(QStringLiteral("目录中没有根存储"));
    if (m_entries.front().size > quint64(m_bytes.size()))
        damaged(QStringLiteral("小流的长度超出文件"));

    if (miniFatStart != EndOfChain) {
        for (const quint32 sector : chain(miniFatStart, m_fat, m_sectorCount, "小流分配表")) {
            const qsizetype at = sectorOffset(sector, m_sectorSize);
            for (qsizetype i = 0; i < perSector; ++i)
                m_miniFat.push_back(u32(m_bytes, at + 4 * i));
        }
    }
}

qsizetype CompoundFile::sectorOffset(quint32 sector, qsizetype bytes) const {
    const qint64 at = qint64(m_headerSize) + qint64(sector) * m_sectorSize;
    if (qint64(sector) >= m_sectorCount || at + bytes > m_bytes.size())
        damaged(QStringLiteral("文件不完整，扇区 %1 超出了文件的末尾").arg(sector));
    return qsizetype(at);
}

// The first `limit` sectors of a chain (all of them when it is shorter); a chain that
// leaves the table or comes back to a sector it passed is refused, so that no chain is
// followed for more steps than the table has sectors.
std::vector<quint32> CompoundFile::chain(quint32 start, const std::vector<quint32>& table, qint64 limit,
                                         const char* what) const {
    std::vector<quint32> sectors;
    std::vector<bool> passed(table.size(), false);
    for (quint32 s = start; s != EndOfChain && qint64(sectors.size()) < limit; s = table[s]) {
        if (s >= table.size())
            damaged(QStringLiteral("%1的扇区编号 %2 超出范围").arg(QString::fromUtf8(what)).arg(s));
        if (passed[s])
            damaged(QStringLiteral("%1的扇区链有循环").arg(QString::fromUtf8(what)));
        passed[s] = true;
        sectors.push_back(s);
    }
    return sectors;
}

QByteArray CompoundFile::regularStream(quint32 start, quint64 size) const {
    if (size > quint64(m_bytes.size()))
        damaged(QStringLiteral("流的长度超出文件"));
    const qint64 needed = (qint64(size) + m_sectorSize - 1) / m_sectorSize;
    const std::vector<quint32> sectors = chain(start, m_fat, needed, "流");
    if (qint64(sectors.size()) < needed)
        damaged(QStringLiteral("流的扇区链比它的长度短"));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    for (const quint32 sector : sectors) {
        const qsizetype n = std::min<qsizetype>(m_sectorSize, out.size() - done);
        std::copy_n(m_bytes.constData() + sectorOffset(sector, n), n, out.data() + done);
        done += n;
    }
    return out;
}

QByteArray CompoundFile::miniStream(quint32 start, quint64 size) const {
    if (!m_miniStream)
        m_miniStream = regularStream(m_entries.front().start, m_entries.front().size);
    const QByteArray& mini = *m_miniStream;
    if (size > quint64(mini.size()))
        damaged(QStringLiteral("小流中的流长度超出小流"));
    const qint64 needed = (qint64(size) + MiniSectorSize - 1) / MiniSectorSize;
    const std::vector<quint32> sectors = chain(start, m_miniFat, needed, "小流");
    if (qint64(sectors.size()) < needed)
        damaged(QStringLiteral("小流中的扇区链比流的长度短"));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    for (const quint32 sector : sectors) {
        const qsizetype n = std::min<qsizetype>(MiniSectorSize, out.size() - done);
        const qint64 at = qint64(sector) * MiniSectorSize;
        if (at + n > mini.size())
            damaged(QStringLiteral("小流中的扇区 %1 超出小流").arg(sector));
        std::copy_n(mini.constData() + at, n, out.data() + done);
        done += n;
    }
    return out;
}

std::optional<QByteArray> CompoundFile::rootStream(QStringView name) const {
    // The root's children form a tree through their left and right links; each entry is
    // visited at most once.
    std::vector<bool> visited(m_entries.size(), false);
    std::vector<quint32> pending{m_entries.front().child};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id == NoEntry)
            continue;
        if (id >= m_entries.size() || id == 0)
            damaged(QStringLiteral("目录项编号 %1 超出目录").arg(id));
        if (visited[id])
            damaged(QStringLiteral("目录有循环"));
        visited[id] = true;
        const Entry& e = m_entries[id];
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (e.size == 0)
                return QByteArray();
            return e.size < m_miniCutoff ? miniStream(e.start, e.size) : regularStream(e.start, e.size);
        }
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return std::nullopt;
}
