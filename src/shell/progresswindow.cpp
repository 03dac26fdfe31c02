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
    m_status = new QLabel(status, this);
    m_status->setObjectName(QStringLiteral("lblzt"));
    m_bar = new SegmentedProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbjd"));
    m_bar->setAccessibleName(QStringLiteral("进度"));
    m_bar->setMin(0);
    m_bar->setMax(100);
    m_bar->setShowText(true);
    m_bar->setFixedHeight(22);
    m_cancel = new SkinnedButton(QStringLiteral("取　消"), this);
    m_cancel->setObjectName(QStringLiteral("cmdcancel"));
    m_cancel->setAccessibleName(QStringLiteral("取消"));
    m_cancel->setButtonStyle(2);
    m_cancel->setFixedSize(84, 30);
    connect(m_cancel, &SkinnedButton::Click, this, &ProgressWindow::requestCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setFixedWidth(380);

    m_marker = new QTimer(this);
    m_marker->setInterval(120);
    connect(m_marker, &QTimer::timeout, this, [this, tick = 0]() mutable {
        // To and fro over the bar, a step at a time.
        const int n = ++tick % 38;
        m_bar->setValue(5 * (n <= 19 ? n : 38 - n));
    });
}

void ProgressWindow::setStatus(const QString& text) {
    m_status->setText(text);
}

void ProgressWindow::setProgress(qint64 done, qint64 total) {
    m_marker->stop();
    m_bar->setScrolling(SegmentedProgressBar::Segmented);
    m_bar->setValue(total > 0 ? int(done * 100 / total) : 100);
}

void ProgressWindow::setBusy() {
    m_bar->setScrolling(SegmentedProgressBar::Marker);
    m_bar->setValue(0);
    m_marker->start();
}

void ProgressWindow::begin() {
    m_finished = false;
    m_cancelRequested = false;
    m_cancel->setEnabled(true);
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
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("正在取消，请稍候……"));
    emit cancelRequested();
}

void ProgressWindow::reject() {
    requestCancel();
}
