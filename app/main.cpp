#include "core/appfolders.h"
#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    AppFolders::configure(app.arguments());
    QTextStream out(stdout);
    try {
        Database::open(AppFolders::databasePath());
        out << "Kestrova: database " << Database::path() << Qt::endl;
    } catch (const DbError& e) {
        QTextStream(stderr) << e.fullText() << Qt::endl;
        return 1;
    }
    return 0;
}
