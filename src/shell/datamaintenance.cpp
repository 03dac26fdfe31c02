#include "shell/datamaintenance.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/databasebackup.h"
#include "core/dataaccess/datareset.h"
#include "core/dataaccess/quotationarchive.h"
#include "core/dataaccess/dberror.h"
#include "shell/progresswindow.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QDir>

namespace DataMaintenance {
namespace {

const QString OfferedName = QStringLiteral("成本核算数据备份.bll");

// A Yes/No question with the information icon and the title "提示：".
bool askInformation(QWidget* parent, const QString& text) {
    return MessageService::show(parent, MessageService::Icon::Information, QStringLiteral("提示："),
                                text, true) == MessageService::Answer::Yes;
}

// The hourglass pointer while a copy blocks the window.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

enum class DumpOutcome { Written, Failed, Cancelled };

// The server's dump (pg_dump) into `target`, with a window that shows it is under way and
// offers 取消, the program's windows drawn meanwhile; `why` says why it was not written.
DumpOutcome dumpServer(QWidget* parent, DatabaseEngine& engine, const QString& target,
                       QString* why) {
    ServerDump dump(engine);
    if (!dump.start(target)) {
        *why = dump.errorText();
        return DumpOutcome::Failed;
    }
    ProgressWindow window(QStringLiteral("数据备份"),
                          QStringLiteral("正在备份数据库服务器上的数据，请稍候……"), parent);
    window.setObjectName(QStringLiteral("frmbackup"));
    window.setBusy();
    QObject::connect(&dump, &ServerDump::finished, &window, &ProgressWindow::finish);
    QObject::connect(&window, &ProgressWindow::cancelRequested, &dump, &ServerDump::cancel);
    window.runUntilFinished();
    dump.waitForFinished();
    *why = dump.errorText();
    if (dump.wasCancelled())
        return DumpOutcome::Cancelled;
    return why->isEmpty() ? DumpOutcome::Written : DumpOutcome::Failed;
}

} // namespace

void BackupDatabase(QWidget* parent, DatabaseEngine& engine) {
    if (!askInformation(parent, QStringLiteral("是否备份当前数据库数据？")))
        return;
    const QString target =
        FileDialogService::ask(parent, {true, QStringLiteral("输入备份文件名！"), OfferedName,
                                        QStringLiteral("数据备份 (*.bll)")});
    if (target.isEmpty())
        return;
    DatabaseBackup backup(engine);
    bool ok;
    QString why;
    if (!engine.isSingleFile()) {
        const DumpOutcome outcome = dumpServer(parent, engine, target, &why);
        if (outcome == DumpOutcome::Cancelled) {
            MessageService::inform(parent, why, QStringLiteral("提示："));
            return;
        }
        ok = outcome == DumpOutcome::Written;
    } else {
        BusyCursor busy;
        ok = backup.backupTo(target);
        why = backup.errorText();
    }
    if (ok)
        MessageService::success(parent,
                                QStringLiteral("数据备份成功，原数据库损坏后可用此数据进行恢复！"));
    else
        MessageService::error(
            parent, QStringLiteral("数据备份失败，请进入系统后在未做任何操作时进行！\n") + why,
            QStringLiteral("运行错误："));
}

void RestoreDatabase(QWidget* parent, DatabaseEngine& engine) {
    if (!engine.isSingleFile()) {
        // Nothing here can replace a server's data: say what to do instead.
        MessageService::warn(parent, DatabaseBackup::serverRestoreAdvice(),
                             QStringLiteral("提示："));
        return;
    }
    if (!askInformation(parent, QStringLiteral("恢复数据后，当前数据将被覆盖，是否恢复？")))
        return;
    const QString source =
        FileDialogService::ask(parent, {false, QStringLiteral("输入恢复文件的名称！"), OfferedName,
                                        QStringLiteral("数据恢复 (*.bll)"), false});
    if (source.isEmpty())
        return;
    DatabaseBackup backup(engine);
    bool ok;
    {
        BusyCursor busy;
        ok = backup.restoreFrom(source);
    }
    if (ok)
        MessageService::success(parent, QStringLiteral("数据恢复成功，请重新登录本系统！"));
    else
        MessageService::error(parent,
                              QStringLiteral("数据恢复失败，请进入系统后在未做任何操作时进行！\n") +
                                  backup.errorText(),
                              QStringLiteral("运行错误："));
}

void resetAllDataAsked(QWidget* parent, DatabaseEngine& engine) {
    if (!MessageService::ask(parent, QStringLiteral("数据初始化将清空全部产品、原辅材料和记事信息"
                                                    "（登录帐户保留），是否继续？")))
        return;
    // The stored quotations stay unless the user lets them go too; asked only when there
    // are some.
    bool keepQuotations = true;
    try {
        if (QuotationArchive(engine).count() > 0)
            keepQuotations = MessageService::ask(
                parent, QStringLiteral("是否保留已保存的报价单（报价单管理中的全部报价单）？\n"
                                       "选“是”保留报价单，选“否”将报价单一并清空。"));
    } catch (const DbError& e) {
        MessageService::error(parent,
                              QStringLiteral("数据初始化失败，数据没有改变。\n") + e.fullText(),
                              QStringLiteral("运行错误："));
        return;
    }
    DatabaseBackup backup(engine);
    QString safety;
    QString why;
    if (!engine.isSingleFile()) {
        safety = DatabaseBackup::safetyCopyName(QStringLiteral("before-reset"));
        const DumpOutcome outcome = dumpServer(parent, engine, safety, &why);
        if (outcome == DumpOutcome::Cancelled) {
            MessageService::inform(parent, QStringLiteral("数据初始化已取消，数据没有改变。"),
                                   QStringLiteral("提示："));
            return;
        }
        if (outcome == DumpOutcome::Failed)
            safety.clear();
    } else {
        BusyCursor busy;
        safety = backup.writeSafetyCopy(QStringLiteral("before-reset"));
        why = backup.errorText();
    }
    if (safety.isEmpty()) {
        MessageService::error(
            parent, QStringLiteral("无法保存初始化前的数据副本，数据初始化没有进行！\n") + why,
            QStringLiteral("运行错误："));
        return;
    }
    try {
        BusyCursor busy;
        DataReset(engine).ResetAllData(keepQuotations);
    } catch (const DbError& e) {
        MessageService::error(parent,
                              QStringLiteral("数据初始化失败，数据没有改变。\n") + e.fullText(),
                              QStringLiteral("运行错误："));
        return;
    }
    MessageService::success(parent, QStringLiteral("数据初始化完成！初始化前的数据已保存为：\n") +
                                        QDir::toNativeSeparators(safety) +
                                        (!engine.isSingleFile()
                                             ? QStringLiteral("\n需要时可由服务器的管理员用 "
                                                              "pg_restore 找回。")
                                             : QStringLiteral("\n需要时可用“数据恢复”找回。")));
}

} // namespace DataMaintenance
