#include "shell/cataloguetransferdialog.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/segmentedprogressbar.h"

#include <QDir>

CatalogueTransferDialog::CatalogueTransferDialog(QWidget* parent)
    : ProgressWindow(QStringLiteral("导入本机数据到服务器"), QStringLiteral("正在导入，请稍候……"),
                     parent) {
    setObjectName(QStringLiteral("frmdrsj"));
    progressBar()->setObjectName(QStringLiteral("pbdr"));
    progressBar()->setAccessibleName(QStringLiteral("导入进度"));
}

CatalogueCounts CatalogueTransferDialog::run(CatalogueTransfer& transfer, DatabaseEngine& server) {
    m_shown.clear();
    begin();
    setStatus(QStringLiteral("正在导入，请稍候……"));
    CatalogueTransferJob job(transfer, server);
    connect(&job, &CatalogueTransferJob::progress, this, &CatalogueTransferDialog::showProgress);
    connect(&job, &CatalogueTransferJob::finished, this, &ProgressWindow::finish);
    connect(this, &ProgressWindow::cancelRequested, &job, &CatalogueTransferJob::cancel);
    job.start();
    runUntilFinished();
    if (job.error())
        throw *job.error();
    return job.counts();
}

void CatalogueTransferDialog::showProgress(qint64 done, qint64 total) {
    m_shown.append({done, total});
    setProgress(done, total);
    if (!cancelWasRequested())
        setStatus(QStringLiteral("正在导入，已完成 %1 / %2 行……").arg(done).arg(total));
}

QString CatalogueTransferDialog::countsText(const CatalogueCounts& counts) {
    QString text = QStringLiteral("产品 %1 个，原辅材料 %2 种，记事 %3 条")
                       .arg(counts.products)
                       .arg(counts.materials)
                       .arg(counts.notes);
    if (counts.quotations > 0)
        text += QStringLiteral("，报价单 %1 张").arg(counts.quotations);
    return text;
}

void CatalogueTransferDialog::importSeatCatalogue(QWidget* parent, DatabaseEngine& engine) {
    if (!engine.sharesSeats()) {
        MessageService::warn(
            parent, QStringLiteral("本机数据只能导入到数据库服务器，当前使用的是本机数据文件。"));
        return;
    }
    const QString path = FileDialogService::ask(
        parent, {false, QStringLiteral("选择要导入的本机数据文件"), QStringLiteral("house.vdp"),
                 QStringLiteral("数据文件 (*.vdp);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    CatalogueTransfer transfer(path);
    CatalogueCounts inFile;
    try {
        inFile = transfer.fileCounts();
    } catch (const DbError& e) {
        MessageService::error(parent, e.fullText(), QStringLiteral("运行错误："));
        return;
    }
    if (!MessageService::ask(parent,
                             QStringLiteral("将把“%1”中的%2导入服务器上的数据库（登录帐户不导入），"
                                            "是否继续？")
                                 .arg(QDir::toNativeSeparators(path), countsText(inFile))))
        return;
    CatalogueCounts copied;
    try {
        CatalogueTransferDialog dialog(parent);
        copied = dialog.run(transfer, engine);
    } catch (const DbError& e) {
        if (transfer.wasCancelled())
            MessageService::inform(parent, e.message(), QStringLiteral("提示："));
        else
            MessageService::error(parent, e.fullText(), QStringLiteral("运行错误："));
        return;
    }
    MessageService::success(parent, QStringLiteral("导入完成：") + countsText(copied) +
                                        QStringLiteral("。"));
}
