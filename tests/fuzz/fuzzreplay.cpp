// Runs every kept input of the fuzz targets through its target: the inputs that once
// found a fault, and the seeds. The folder given holds one folder per target
// (corpus/csv, corpus/xlsx, ...). A fault aborts (fuzztargets.h); an input that takes
// longer than a few seconds fails the run as well (a read that hangs meets ctest's limit).
#include "fuzztargets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fuzz_replay CORPUS-FOLDER [TARGET]\n");
        return 2;
    }
    const QDir corpus(args[1]);
    int inputs = 0;
    int slow = 0;
    for (const QString& name : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto target = FuzzTargets::targetNamed(name);
        if (!target || (args.size() > 2 && args[2] != name))
            continue;
        const QDir folder(corpus.filePath(name));
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(file));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
                return 1;
            }
            const QByteArray bytes = f.readAll();
            QElapsedTimer timer;
            timer.start();
            FuzzTargets::run(*target, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            if (timer.elapsed() > 5000) {
                std::fprintf(stderr, "%s/%s took %lld ms\n", qPrintable(name), qPrintable(file),
                             (long long)timer.elapsed());
                ++slow;
            }
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    if (inputs == 0) {
        std::fprintf(stderr, "no inputs under %s\n", qPrintable(args[1]));
        return 1;
    }
    return slow ? 1 : 0;
}
