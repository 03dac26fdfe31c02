// The baseline of the import's benchmark: QuaZip unpacking an .xlsx and QXmlStreamReader
// reading every part of it to its end, nothing kept. A program of its own: QuaZip and
// libxlsxwriter's minizip cannot share one process (see core/exchange/workbookreader_p.h).
// Usage: bench_exchange_read FILE; prints "seconds peak-KiB".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>
#include <cstdio>
#include <quazip.h>
#include <quazipfile.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QElapsedTimer t;
    t.start();
    QuaZip zip(QString::fromLocal8Bit(argv[1]));
    if (!zip.open(QuaZip::mdUnzip))
        return 1;
    qint64 tokens = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!zip.getCurrentFileName().endsWith(QLatin1String(".xml")))
            continue;
        QuaZipFile part(&zip);
        part.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&part);
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
        part.close();
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    long kb = -1;
    QFile f("/proc/self/status");
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                kb = line.mid(6).trimmed().split(' ').first().toLong();
    std::printf("%.4f %ld %lld\n", seconds, kb, static_cast<long long>(tokens));
    return 0;
}
