/*
 * Presses controls through their accessibility interfaces, the way assistive tools would, and
 * reports whether a press action was offered. pressMenuItem finds a menu or menu bar holding the
 * action, picks out the action's own child interface and passes it to the same helper press uses;
 * press also waits out a button's animated click, so the press has acted on return.
 */
#include "accessiblepress.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {
bool pressInterface(QAccessibleInterface* iface) {
    if (!iface)
        return false;
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions)
        return false;
    const QString press = QAccessibleActionInterface::pressAction();
    // The action is performed even when unlisted; the result only says whether it was offered.
    const bool offered = actions->actionNames().contains(press);
    actions->doAction(press);
    return offered;
}
} // namespace

namespace AccessiblePress {

bool press(QWidget* control) {
    if (!control)
        return false;
    const bool offered = pressInterface(QAccessible::queryAccessibleInterface(control));
    // A button pressed this way shows itself down for a moment and clicks when it comes
    // up (animateClick): wait for that, so the press has acted when this returns.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(control);
    if (button && button->isDown())
        QTest::qWaitFor([&button] { return !button || !button->isDown(); }, 5000);
    return offered;
}

bool pressMenuItem(QAction* action) {
    if (!action)
        return false;
    for (QObject* holder : action->associatedObjects()) {
        if (!qobject_cast<QMenu*>(holder) && !qobject_cast<QMenuBar*>(holder))
            continue;
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(holder);
        if (!menu)
            continue;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            if (item && item->object() == action)
                return pressInterface(item);
        }
    }
    // Also reached when the action sits in no menu or menu bar.
    return false;
}

} // namespace AccessiblePress
