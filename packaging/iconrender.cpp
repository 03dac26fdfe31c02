// kestrova-iconrender OUTDIR SIZE...: writes the program's icon, as the program draws it
// (ShellArt::programPicture), into OUTDIR/<size>x<size>/apps/kestrova.png for each size,
// the layout of the desktop's icon theme folders. Run at build time for the package; it
// needs no display (Qt's offscreen platform unless another one is asked for).

#include "shell/shellart.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        err << "usage: kestrova-iconrender OUTDIR SIZE...\n";
        return 2;
    }
    const QDir out(args[1]);
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            err << "not an icon size: " << args[i] << '\n';
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder)) {
            err << "cannot make " << out.filePath(folder) << '\n';
            return 1;
        }
        QSaveFile file(out.filePath(folder + QStringLiteral("/kestrova.png")));
        if (!file.open(QIODevice::WriteOnly) ||
            !ShellArt::programPicture(size).save(&file, "PNG") || !file.commit()) {
            err << "cannot write " << file.fileName() << ": " << file.errorString() << '\n';
            return 1;
        }
    }
    return 0;
}
