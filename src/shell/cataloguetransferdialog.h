#pragma once

#include "core/dataaccess/cataloguetransfer.h"
#include "shell/progresswindow.h"

class DatabaseEngine;

// CatalogueTransferDialog is the window of "导入本机数据到服务器…" (系统管理 menu): while a
// seat's house.vdp is copied into the server database (CatalogueTransfer, on a thread and
// a connection of its own) it shows what is being done and the rows copied on a progress
// bar, and 取消 stops the copy and rolls all of it back. importSeatCatalogue() is the
// whole command: it names the file through FileDialogService, tells what the file holds
// and asks for confirmation through MessageService, runs the copy with this window shown
// and reports the counts, a cancel, or why nothing was copied.
class CatalogueTransferDialog : public ProgressWindow {
    Q_OBJECT

public:
    explicit CatalogueTransferDialog(QWidget* parent = nullptr);

    // Copies the file with this window shown (modal), the program's windows drawn
    // meanwhile; throws DbError as the transfer does (also after 取消).
    CatalogueCounts run(CatalogueTransfer& transfer, DatabaseEngine& server);

    // Every (done, total) shown during the last run.
    const QList<std::pair<qint64, qint64>>& shownProgress() const { return m_shown; }

    // The menu command; nothing is asked or copied when the program works on the file.
    static void importSeatCatalogue(QWidget* parent, DatabaseEngine& engine);

    // The texts of the command's messages.
    static QString countsText(const CatalogueCounts& counts);

private:
    void showProgress(qint64 done, qint64 total);

    QList<std::pair<qint64, qint64>> m_shown;
};
