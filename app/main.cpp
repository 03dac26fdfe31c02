#include "core/appfolders.h"
#include "shell/splashwindow.h"
#include "shell/singleinstance.h"
#include "widgets/uisetup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    AppFolders::configure(app.arguments());

    // A second copy ends at once and silently, leaving the first one alone.
    SingleInstance instance(AppFolders::lockFilePath());
    if (!instance.acquire())
        return 0;

    UiSetup::apply(app);

    SplashWindow splash;
    splash.show();
    splash.start();
    return app.exec();
}
