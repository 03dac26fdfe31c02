// Loading the module that reads .xlsx workbooks (see workbookreader_p.h).
//
// A program that links the reader's code itself (KESTROVA_XLSX_LINKED: the fuzz targets,
// built with the address sanitizer, which cannot load a module with RTLD_DEEPBIND; they
// have no libxlsxwriter, so the clash the module avoids does not arise) calls its entry
// points directly.

#include "core/exchange/exchangeerror.h"
#include "workbookreader_p.h"

#ifdef KESTROVA_XLSX_LINKED

extern "C" WorkbookReader::Backend* kestrovaOpenXlsx(const QString& path);
extern "C" qint64 kestrovaLastRow(const QString& path);

namespace WorkbookBackends {
qint64 lastRowWritten(const QString& path) {
    return kestrovaLastRow(path);
}

std::unique_ptr<WorkbookReader::Backend> openXlsx(const QString& path) {
    return std::unique_ptr<WorkbookReader::Backend>(kestrovaOpenXlsx(path));
}
} // namespace WorkbookBackends

#else

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace {
const char* const ModuleName = "libkestrova_xlsxreader.so";

struct Module {
    OpenXlsxFunction open = nullptr;
    LastRowFunction lastRow = nullptr;
    QString error;
};

// Beside the program (the build tree and a portable copy), in the helpers' folder beside
// the program's folder (an installed copy, whatever its prefix), where this build installs
// it, and where this build made it.
Module load() {
    QStringList places;
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        places << folder + QLatin1String(ModuleName)
               << QDir::cleanPath(folder + QStringLiteral(KESTROVA_XLSX_MODULE_BESIDE));
    }
    places << QStringLiteral(KESTROVA_XLSX_MODULE_INSTALLED) << QStringLiteral(KESTROVA_XLSX_MODULE_BUILT);
    Module m;
    for (const QString& place : places) {
        if (!QFileInfo::exists(place))
            continue;
        void* handle = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!handle) {
            m.error = QString::fromLocal8Bit(dlerror());
            continue;
        }
        m.open = reinterpret_cast<OpenXlsxFunction>(dlsym(handle, KESTROVA_XLSX_ENTRY));
        m.lastRow = reinterpret_cast<LastRowFunction>(dlsym(handle, KESTROVA_XLSX_LAST_ROW));
        if (m.open && m.lastRow)
            return m;
        m.error = QString::fromLocal8Bit(dlerror());
    }
    if (m.error.isEmpty())
        m.error = QStringLiteral("找不到 %1").arg(QLatin1String(ModuleName));
    return m;
}
} // namespace

namespace WorkbookBackends {
namespace {
const Module& module() {
    static std::once_flag once;
    static Module loaded;
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

} // namespace

qint64 lastRowWritten(const QString& path) {
    return module().lastRow ? module().lastRow(path) : -1;
}

std::unique_ptr<WorkbookReader::Backend> openXlsx(const QString& path) {
    const Module& module = WorkbookBackends::module();
    if (!module.open)
        throw ExchangeError(
            QStringLiteral("无法读取 Excel 工作簿“%1”：本程序读取 .xlsx 的组件无法载入（%2）。请重新安装本程序。")
                .arg(shown(path), module.error));
    return std::unique_ptr<WorkbookReader::Backend>(module.open(path));
}

} // namespace WorkbookBackends

#endif // KESTROVA_XLSX_LINKED
