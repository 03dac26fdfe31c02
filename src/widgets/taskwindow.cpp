#include "widgets/taskwindow.h"

#include "widgets/statuspanel.h"

#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

namespace {
constexpr int StripHeight = 30;
constexpr int IconSize = 24;
const QColor StripColour(128, 128, 128);
const QColor OutlineColour(166, 166, 166);
} // namespace

TaskWindow::TaskWindow(int taskNumber, const QString& caption, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_taskNumber(taskNumber), m_caption(caption) {
    setWindowTitle(caption);

    m_titleStrip = new QWidget(this);
    m_titleStrip->setObjectName(QStringLiteral("PicTop"));
    m_titleStrip->setAutoFillBackground(true);
    QPalette stripPalette = m_titleStrip->palette();
    stripPalette.setColor(QPalette::Window, StripColour);
    m_titleStrip->setPalette(stripPalette);

    m_iconLabel = new QLabel(m_titleStrip);
    m_iconLabel->setObjectName(QStringLiteral("imgIcon"));
    m_iconLabel->setGeometry(4, (StripHeight - IconSize) / 2, IconSize, IconSize);
    m_iconLabel->setAccessibleName(caption);

    m_captionLabel = new QLabel(caption, m_titleStrip);
    m_captionLabel->setObjectName(QStringLiteral("lbs"));
    QFont captionFont(QStringLiteral("宋体"));
    captionFont.setPointSizeF(10.5);
    captionFont.setBold(true);
    m_captionLabel->setFont(captionFont);
    QPalette captionPalette = m_captionLabel->palette();
    captionPalette.setColor(QPalette::WindowText, Qt::white);
    m_captionLabel->setPalette(captionPalette);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));

    setIcon(icon);
    layoutFrame();
}

void TaskWindow::setIcon(const QIcon& icon) {
    m_icon = icon;
    m_iconLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(IconSize, IconSize));
}

QRect TaskWindow::outlineRect(const QSize& size) {
    // From (2,2) to (W - 8, H - 5): a margin on the right and below like the one the
    // task windows have always had.
    return QRect(QPoint(2, 2), QPoint(size.width() - 8, size.height() - 5));
}

QRect TaskWindow::stripRect(const QSize& size) {
    return QRect(3, 3, qMax(0, size.width() - 10), StripHeight);
}

void TaskWindow::layoutFrame() {
    const QRect strip = stripRect(size());
    m_titleStrip->setGeometry(strip);
    m_captionLabel->setGeometry(IconSize + 10, 0, qMax(0, strip.width() - IconSize - 12),
                                StripHeight);
    m_body->setGeometry(0, BodyTop, width(), qMax(0, height() - BodyTop));
}

void TaskWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFrame();
    update(); // the outline follows the new size
}

void TaskWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(OutlineColour);
    painter.setBrush(Qt::NoBrush);
    const QRect r = outlineRect(size());
    if (r.width() > 0 && r.height() > 0)
        painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void TaskWindow::setCaptionDetail(const QString& detail) {
    m_captionLabel->setText(detail.isEmpty() ? m_caption
                                             : m_caption + QStringLiteral(" — ") + detail);
}

QString TaskWindow::shownCaption() const {
    return m_captionLabel->text();
}
