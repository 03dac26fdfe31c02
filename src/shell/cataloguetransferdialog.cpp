#include "shell/cataloguetransferdialog.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/segmentedprogressbar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

CatalogueTransferDialog::CatalogueTransferDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmdrsj"));
    setWindowTitle(QStringLiteral("导入本机数据到服务器"));
    setAccessibleName(windowTitle());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(QStringLiteral("正在导入，请稍候……"), this);
    m_status->setObjectName(QStringLiteral("lblzt"));
    m_bar = new SegmentedProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbdr"));
    m_bar->setAccessibleName(QStringLiteral("导入进度"));
    m_bar->setMin(0);
    m_bar->setMax(100);
    m_bar->setShowText(true);
    m_bar->setFixedHeight(22);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    setFixedWidth(360);
}

CatalogueCounts CatalogueTransferDialog::run(CatalogueTransfer& transfer) {
    m_shown.clear();
    show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const CatalogueCounts counts =
            transfer.run([this](qint64 done, qint64 total) { showProgress(done, total); });
        QApplication::restoreOverrideCursor();
        hide();
        return counts;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        hide();
        throw;
    }
}

void CatalogueTransferDialog::showProgress(qint64 done, qint64 total) {
    m_shown.append({done, total});
    m_bar->setValue(total > 0 ? int(done * 100 / total) : 100);
    m_status->setText(QStringLiteral("正在导入，已完成 %1 / %2 行……").arg(done).arg(total));
    // The window is drawn anew; the user's input waits until the copy is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString CatalogueTransferDialog::countsText(const CatalogueCounts& counts) {
    return QStringLiteral("产品 %1 个，原辅材料 %2 种，记事 %3 条")
        .arg(counts.products)
        .arg(counts.materials)
        .arg(counts.notes);
}

void CatalogueTransferDialog::ImportSeatCatalogue(QWidget* parent) {
    if (!Database::onServer()) {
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
        copied = dialog.run(transfer);
    } catch (const DbError& e) {
        MessageService::error(parent, e.fullText(), QStringLiteral("运行错误："));
        return;
    }
    MessageService::success(parent, QStringLiteral("导入完成：") + countsText(copied) +
                                        QStringLiteral("。"));
}
