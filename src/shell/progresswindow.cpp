#include "shell/progresswindow.h"

#include "widgets/segmentedprogressbar.h"
#include "widgets/skinnedbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(const QString& title, const QString& status, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_statusLabel = new QLabel(status, this);
    m_statusLabel->setObjectName(QStringLiteral("lblzt"));
    m_progressBar = new SegmentedProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("pbjd"));
    m_progressBar->setAccessibleName(QStringLiteral("进度"));
    m_progressBar->setMin(0);
    m_progressBar->setMax(100);
    m_progressBar->setShowText(true);
    m_progressBar->setFixedHeight(22);
    m_cancelButton = new SkinnedButton(QStringLiteral("取　消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdcancel"));
    m_cancelButton->setAccessibleName(QStringLiteral("取消"));
    m_cancelButton->setButtonStyle(2);
    m_cancelButton->setFixedSize(84, 30);
    connect(m_cancelButton, &SkinnedButton::Click, this, &ProgressWindow::requestCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_progressBar);
    layout->addLayout(buttons);
    setFixedWidth(380);

    m_marker = new QTimer(this);
    m_marker->setInterval(120);
    connect(m_marker, &QTimer::timeout, this, [this, tick = 0]() mutable {
        // To and fro over the bar, a step at a time.
        const int n = ++tick % 38;
        m_progressBar->setValue(5 * (n <= 19 ? n : 38 - n));
    });
}

void ProgressWindow::setStatus(const QString& text) {
    m_statusLabel->setText(text);
}

void ProgressWindow::setProgress(qint64 done, qint64 total) {
    m_marker->stop();
    m_progressBar->setScrolling(SegmentedProgressBar::Segmented);
    m_progressBar->setValue(total > 0 ? int(done * 100 / total) : 100);
}

void ProgressWindow::setBusy() {
    m_progressBar->setScrolling(SegmentedProgressBar::Marker);
    m_progressBar->setValue(0);
    m_marker->start();
}

void ProgressWindow::begin() {
    m_finished = false;
    m_cancelRequested = false;
    m_cancelButton->setEnabled(true);
}

void ProgressWindow::runUntilFinished() {
    if (!m_finished)
        exec();
    m_marker->stop();
    hide();
}

void ProgressWindow::finish() {
    m_finished = true;
    m_marker->stop();
    if (isVisible())
        done(Accepted);
}

void ProgressWindow::requestCancel() {
    if (m_finished || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_cancelButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("正在取消，请稍候……"));
    emit cancelRequested();
}

void ProgressWindow::reject() {
    requestCancel();
}
