#include "widgets/printservice.h"

#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
struct Script {
    bool on = false;
    QString folder;
    bool installed = true;
    int counter = 0;
    QList<PrintService::Job> jobs;
};

Script& script() {
    static Script s;
    return s;
}

PrintService::Job scriptedJob(bool preview, QPrinter& source, const PrintService::Paint& paint) {
    Script& s = script();
    PrintService::Job job;
    job.preview = preview;
    job.pdfPath = QDir(s.folder).filePath(QStringLiteral("job-%1.pdf").arg(++s.counter));
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(job.pdfPath);
    pdf.setPageOrientation(source.pageLayout().orientation());
    pdf.setPageMargins(source.pageLayout().margins(), source.pageLayout().units());
    job.pages = paint(&pdf);
    s.jobs.append(job);
    return job;
}
} // namespace

bool PrintService::printerInstalled() {
    if (script().on)
        return script().installed;
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void PrintService::preview(QWidget* parent, QPrinter& printer, const Paint& paint) {
    if (script().on) {
        scriptedJob(true, printer, paint);
        return;
    }
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
}

bool PrintService::printDirect(QPrinter& printer, const Paint& paint, QString* error) {
    if (script().on) {
        const Job job = scriptedJob(false, printer, paint);
        if (job.pages == 0 && error)
            *error = QStringLiteral("无法打印");
        return job.pages > 0;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("没有默认打印机");
        return false;
    }
    printer.setPrinterName(info.printerName());
    if (paint(&printer) == 0) {
        if (error)
            *error = QStringLiteral("无法打印到 %1").arg(info.printerName());
        return false;
    }
    return true;
}

void PrintService::setScripted(bool on, const QString& pdfFolder, bool installed) {
    script() = Script{};
    script().on = on;
    script().folder = pdfFolder;
    script().installed = installed;
}

bool PrintService::isScripted() {
    return script().on;
}

void PrintService::setPrinterInstalled(bool installed) {
    script().installed = installed;
}

QList<PrintService::Job> PrintService::takeJobs() {
    return std::exchange(script().jobs, {});
}
