#include "shell/fieldnavigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void NextFieldOnEnter(quint16 keyCode) {
    if (keyCode != 13)
        return;
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QCoreApplication::postEvent(
        target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab,
                                                      Qt::NoModifier, QStringLiteral("\t")));
}
