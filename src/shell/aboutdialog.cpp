#include "shell/aboutdialog.h"

#include "shell/shellart.h"

#include <QPainter>
#include <QScreen>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmgy"));
    setWindowTitle(QStringLiteral("关于本软件"));
    setAccessibleName(QStringLiteral("关于本软件"));
    setFixedSize(472, 251);
    setModal(true);
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ShellArt::splashPicture(size()));
}

void AboutDialog::mousePressEvent(QMouseEvent*) {
    accept();
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}
