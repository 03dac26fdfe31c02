#include "shell/frmgy.h"

#include "shell/shellart.h"

#include <QPainter>
#include <QScreen>

frmgy::frmgy(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmgy"));
    setWindowTitle(QStringLiteral("关于本软件"));
    setAccessibleName(QStringLiteral("关于本软件"));
    setFixedSize(472, 251); // 7080 x 3765 twips
    setModal(true);
}

void frmgy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ShellArt::splashPicture(size()));
}

void frmgy::mousePressEvent(QMouseEvent*) {
    accept();
}

void frmgy::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}
