#include "core/appfolders.h"
#include "shell/cataloguetransfercommand.h"
#include "shell/splashwindow.h"
#include "shell/singleinstance.h"
#include "widgets/uisetup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // --import-file PATH: copies a seat's catalogue into the server, without windows.
    if (CatalogueTransferCommand::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kestrova"));
        AppFolders::configure(app.arguments());
        return CatalogueTransferCommand::run(app.arguments());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    AppFolders::configure(app.arguments());

    // On the file, a second copy ends at once and silently, leaving the first one alone.
    // Seats sharing a server may run side by side, on one machine too.
    SingleInstance instance(AppFolders::lockFilePath());
    if (AppFolders::server().isEmpty() && !instance.acquire())
        return 0;

    UiSetup::apply(app);

    SplashWindow splash;
    splash.show();
    splash.start();
    return app.exec();
}
