#include "widgets/paneltitlebar.h"

#include <QPainter>

PanelTitleBar::PanelTitleBar(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title) {
    setFixedHeight(Height);
    setAccessibleName(title);
}

void PanelTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(10, 36, 106));
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    p.drawText(QRect(width() - 24, 0, 20, height()), Qt::AlignCenter, QStringLiteral("∷"));
}

void PanelTitleBar::setTitle(const QString& title) {
    m_title = title;
    setAccessibleName(title);
    update();
}
