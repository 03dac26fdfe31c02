#pragma once

#include <QList>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// PrintService is the one door to printers: whether one is installed, the print
// preview and direct printing. Tests script it: no dialog opens and no printer is
// needed; the pages are drawn into a PDF file that the test reads back, and each job is
// recorded.
class PrintService {
public:
    // Draws the pages on the printer; returns the number of pages drawn.
    using Paint = std::function<int(QPrinter*)>;

    // True when at least one printer is installed (or as scripted).
    static bool printerInstalled();
    // Shows the print preview of what paint draws, with the printer's orientation as
    // the starting point, and returns when it is closed.
    static void preview(QWidget* parent, QPrinter& printer, const Paint& paint);
    // Prints on the default printer. False, with the reason in *error, when there is
    // none or nothing could be printed.
    static bool printDirect(QPrinter& printer, const Paint& paint, QString* error = nullptr);

    // Test scripting.
    struct Job {
        bool preview = false;
        QString pdfPath; // where the scripted job's pages went
        int pages = 0;
    };
    // In scripted mode, previews and direct prints draw into PDF files in pdfFolder
    // (job-1.pdf, job-2.pdf, ...) and printerInstalled() answers `installed`.
    static void setScripted(bool on, const QString& pdfFolder = {}, bool installed = true);
    static bool isScripted();
    static void setPrinterInstalled(bool installed);
    static QList<Job> takeJobs();
};
