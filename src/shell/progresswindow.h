#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class SegmentedProgressBar;
class SkinnedButton;

// ProgressWindow is the small modal window shown while a long piece of work runs beside
// the program's windows (the server's backup, the import into the server): a line that
// says what is being done, a progress bar (a marker that moves to and fro while the
// amount is not known) and 取消. The work reports to it and calls finish(); 取消, or Esc,
// emits cancelRequested() and says that the work is being stopped. The program's windows
// go on drawing meanwhile; nothing else of them takes input until the work has ended.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    ProgressWindow(const QString& title, const QString& status, QWidget* parent = nullptr);

    void setStatus(const QString& text);
    // The part done; stops the moving marker.
    void setProgress(qint64 done, qint64 total);
    // A marker that moves while the work goes on, for work of unknown length.
    void setBusy();

    // Ready for a new piece of work: not finished, 取消 not yet pressed.
    void begin();
    // Shows the window and returns once finish() was called (at once if it already was).
    void runUntilFinished();
    void finish();
    bool isFinished() const { return m_finished; }
    bool cancelWasRequested() const { return m_cancelRequested; }

    QLabel* statusLabel() const { return m_statusLabel; }
    SegmentedProgressBar* progressBar() const { return m_progressBar; }
    SkinnedButton* cancelButton() const { return m_cancelButton; }

signals:
    void cancelRequested();

public slots:
    // What 取消 does.
    void requestCancel();

protected:
    void reject() override; // Esc: 取消, never a window closed under running work

private:
    QLabel* m_statusLabel = nullptr;
    SegmentedProgressBar* m_progressBar = nullptr;
    SkinnedButton* m_cancelButton = nullptr;
    QTimer* m_marker = nullptr;
    bool m_finished = false;
    bool m_cancelRequested = false;
};
