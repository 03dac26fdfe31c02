#include "shell/cataloguetransfercommand.h"

#include "core/appfolders.h"
#include "core/dataaccess/cataloguetransfer.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "shell/cataloguetransferdialog.h"

#include <QDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>

namespace CatalogueTransferCommand {

QString requestedFile(const QStringList& arguments) {
    const QString name = QString::fromLatin1(Option);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name)
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (arguments[i].startsWith(name + QLatin1Char('=')))
            return arguments[i].mid(name.size() + 1);
    }
    return {};
}

bool isRequested(int argc, char* argv[]) {
    const size_t n = std::strlen(Option);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], Option, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
            return true;
    return false;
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
