#include "materials/materialmenu.h"

#include <QAction>
#include <QMenu>

QMenu* MaterialMenu::create(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("类别管理"), parent);
    menu->setObjectName(QStringLiteral("lbgl"));
    QAction* edit = menu->addAction(QStringLiteral("修改类别"));
    edit->setObjectName(QStringLiteral("lbgl_1"));
    edit->setEnabled(false);
    menu->addSeparator()->setObjectName(QStringLiteral("lbgl_2"));
    QAction* remove = menu->addAction(QStringLiteral("删除类别"));
    remove->setObjectName(QStringLiteral("lbgl_3"));
    remove->setEnabled(false);
    return menu;
}
