#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/stores.h"
#include "shell/catalogueimportcommand.h"
#include "shell/cataloguetransfercommand.h"
#include "shell/constructioncommand.h"
#include "shell/shellart.h"
#include "shell/splashwindow.h"
#include "shell/singleinstance.h"
#include "widgets/messageservice.h"
#include "widgets/uisetup.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    // --version: the program's version, without windows and without touching any data.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("kestrova " KESTROVA_VERSION "\n", stdout);
        return 0;
    }
    // --construction TEXT: a cable's layers, diameters and weights, without windows and
    // without opening the database.
    if (ConstructionCommand::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        return ConstructionCommand::run(app.arguments(), out, err);
    }
    // --import-file PATH: copies a seat's catalogue into the server; --import-catalogue
    // FILE: imports products and materials from a workbook or CSV file. Without windows.
    const bool transfer = CatalogueTransferCommand::isRequested(argc, argv);
    if (transfer || CatalogueImportCommand::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kestrova"));
        AppFolders::configure(app.arguments());
        try {
            const std::unique_ptr<DatabaseEngine> engine = DatabaseEngine::configured();
            return transfer ? CatalogueTransferCommand::run(app.arguments(), *engine)
                            : CatalogueImportCommand::run(app.arguments(), *engine);
        } catch (const DbError& e) {
            QTextStream(stderr) << e.fullText() << Qt::endl;
            return 2;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    // The installed desktop entry's name: desktops match the windows to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROVA_APP_ID));
    QApplication::setWindowIcon(ShellArt::programIcon());
    AppFolders::configure(app.arguments());

    // The one engine of this run: the server the settings name, else the data file. It is
    // opened by the splash (which asks for a server's password when needed) and handed,
    // with the stores made on it, to every window.
    std::unique_ptr<DatabaseEngine> engine;
    try {
        engine = DatabaseEngine::configured();
    } catch (const DbError& e) {
        // A server named in a form that cannot be read.
        UiSetup::apply(app);
        MessageService::error(
            nullptr, QStringLiteral("无法连接数据库服务器，程序将退出。\n") + e.fullText(),
            QStringLiteral("运行错误："));
        return 1;
    }

    // On one seat's file, a second copy ends at once and silently, leaving the first one
    // alone. Seats sharing a server may run side by side, on one machine too.
    SingleInstance instance(AppFolders::lockFilePath());
    if (!engine->sharesSeats() && !instance.acquire())
        return 0;

    // Earlier versions kept the data beside the program (where a rebuild or a new copy of
    // the program could take it away): it is moved, once, into the user's data folder.
    AppFolders::DataMove moved;
    if (engine->isSingleFile())
        moved = AppFolders::moveDataFromProgramFolder();

    UiSetup::apply(app);
    if (moved.outcome == AppFolders::DataMove::Outcome::Moved)
        MessageService::inform(nullptr, moved.message(), QStringLiteral("提示："));
    else if (moved.outcome == AppFolders::DataMove::Outcome::Failed)
        MessageService::warn(nullptr, moved.message(), QStringLiteral("提示："));

    Stores stores(*engine);
    SplashWindow splash(stores);
    splash.show();
    splash.start();
    return app.exec();
}
