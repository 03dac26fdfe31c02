#include "shell/cataloguetransfercommand.h"

#include "core/appfolders.h"
#include "core/dataaccess/cataloguetransfer.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "shell/cataloguetransferdialog.h"

#include "commandlineoption_p.h"

#include <QDir>
#include <QTextStream>
#include <cstdio>

namespace CatalogueTransferCommand {

QString requestedFile(const QStringList& arguments) {
    return CommandLineOption::valueOf(arguments, Option);
}

bool isRequested(int argc, char* argv[]) {
    return CommandLineOption::isGiven(argc, argv, Option);
}

int run(const QStringList& arguments, DatabaseEngine& server, QTextStream& out,
        QTextStream& err) {
    const QString file = requestedFile(arguments);
    if (file.isEmpty()) {
        err << QStringLiteral("请在 %1 之后给出要导入的本机数据文件（house.vdp）。")
                   .arg(QString::fromLatin1(Option))
            << Qt::endl;
        return 2;
    }
    if (!server.sharesSeats()) {
        err << QStringLiteral("没有指定数据库服务器：请用 --server 给出服务器的地址。") << Qt::endl;
        return 2;
    }
    try {
        server.ensureOpen();
        out << QStringLiteral("正在把“%1”导入数据库服务器……").arg(QDir::toNativeSeparators(file))
            << Qt::endl;
        int shownPercent = -1;
        const CatalogueCounts copied =
            CatalogueTransfer(file).run(server, [&](qint64 done, qint64 total) {
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent == shownPercent)
                return;
            shownPercent = percent;
            out << QStringLiteral("已导入 %1 / %2 行（%3%）").arg(done).arg(total).arg(percent)
                << Qt::endl;
        });
        out << QStringLiteral("导入完成：") << CatalogueTransferDialog::countsText(copied)
            << QStringLiteral("。") << Qt::endl;
    } catch (const DbError& e) {
        err << e.fullText() << Qt::endl;
        server.close();
        return 1;
    }
    server.close();
    return 0;
}

int run(const QStringList& arguments, DatabaseEngine& server) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(arguments, server, out, err);
}

} // namespace CatalogueTransferCommand
