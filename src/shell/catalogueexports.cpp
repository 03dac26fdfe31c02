/*
 * Asks for a file name, settles on an Excel workbook or a CSV format, then writes the product
 * catalogue or the material price list through an ExchangeJob while a ProgressWindow runs its own
 * loop, and reports what came of it. formatOf turns the chosen extension and the encoding answer
 * into an ExportFormat. exportTable asks the askEncodingText question only for a CSV name. The
 * writer lambda fills `written` and watches `cancel`, both local to exportTable, and `written` is
 * read only after runUntilFinished returns.
 */
#include "shell/catalogueexports.h"

#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/stores.h"
#include "shell/progresswindow.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace CatalogueExports {

// Any suffix but csv, in any case, gives Xlsx; for example "a.CSV" with utf8 false gives CsvGbk,
// while "a.txt" gives Xlsx.
ExportFormat formatOf(const QString& path, bool utf8) {
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
        return ExportFormat::Xlsx;
    return utf8 ? ExportFormat::CsvUtf8 : ExportFormat::CsvGbk;
}

QString askEncodingText() {
    return QStringLiteral("CSV 文件以 UTF-8 编码保存吗？\n"
                          "选“是”：UTF-8（带 BOM），各种文字都能保存，新版表格程序能直接打开；\n"
                          "选“否”：GBK，供只认 GBK 的旧程序使用。");
}

void exportTable(QWidget* parent, Stores& stores, ExchangeLayout::Table table) {
    const bool products = table == ExchangeLayout::Table::Products;
    const QString what = products ? QStringLiteral("产品目录") : QStringLiteral("原辅材料价格表");
    QString path = FileDialogService::askSave(
        parent, QStringLiteral("导出") + what,
        what + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx"),
        exportFormatFilter(ExportFormat::Xlsx) + QStringLiteral(";;CSV 文本 (*.csv)"));
    // An empty path ends the export with nothing written and nothing told.
    if (path.isEmpty())
        return;
    // The suffix is lowered, so "a.CSV" keeps its name, while "price.list" becomes
    // "price.list.xlsx".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += QStringLiteral(".xlsx");
    // Stays true for a workbook, where formatOf ignores it.
    bool utf8 = true;
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        utf8 = MessageService::ask(parent, askEncodingText());
    const ExportFormat format = formatOf(path, utf8);

    // Atomic because the job's cancel callback sets it while the writer reads it.
    std::atomic<bool> cancel{false};
    qint64 written = 0;
    ProgressWindow window(QStringLiteral("导出") + what, QStringLiteral("正在导出，请稍候……"), parent);
    window.setObjectName(QStringLiteral("frmdcjd"));
    ExchangeJob job(
        stores.engine,
        [&](DatabaseEngine& engine, const std::function<void(qint64, qint64)>& progress) {
            written = products ? CatalogueExport::writeProducts(engine, format, path, progress, &cancel)
                               : CatalogueExport::writeMaterials(engine, format, path, progress, &cancel);
        },
        [&cancel] { cancel = true; });
    window.begin();
    QObject::connect(&job, &ExchangeJob::progress, &window, [&window](qint64 done, qint64 total) {
        window.setProgress(done, total);
        // After 取消 the row counts no longer overwrite the status line.
        if (!window.cancelWasRequested())
            window.setStatus(QStringLiteral("正在导出，已写出 %1 / %2 行……").arg(done).arg(total));
    });
    QObject::connect(&job, &ExchangeJob::finished, &window, &ProgressWindow::finish);
    QObject::connect(&window, &ProgressWindow::cancelRequested, &job, &ExchangeJob::cancel);
    job.start();
    window.runUntilFinished();
    if (job.error()) {
        // A failure after 取消 is told as a notice with cancelledText, not as the job's error text.
        if (cancel)
            MessageService::inform(parent, CatalogueExport::cancelledText(), QStringLiteral("提示："));
        else
            MessageService::error(parent, *job.error(), QStringLiteral("导出失败："));
        return;
    }
    MessageService::success(parent, QStringLiteral("已导出%1 %2 行到“%3”。")
                                        .arg(what)
                                        .arg(written)
                                        .arg(QDir::toNativeSeparators(path)));
}

} // namespace CatalogueExports
