#include "materials/materialmenu.h"

#include <QAction>

MaterialMenu* MaterialMenu::create(QWidget* parent) {
    return new MaterialMenu(parent);
}

MaterialMenu::MaterialMenu(QWidget* parent) : QMenu(QStringLiteral("类别管理"), parent) {
    setObjectName(QStringLiteral("lbgl"));
    m_editAction = addItem("lbgl_1", QStringLiteral("修改类别"));
    addSeparatorItem("lbgl_2");
    m_deleteAction = addItem("lbgl_3", QStringLiteral("删除类别"));
    m_editAction->setEnabled(false);
    m_deleteAction->setEnabled(false);
}

QAction* MaterialMenu::addItem(const char* name, const QString& caption) {
    QAction* action = addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void MaterialMenu::addSeparatorItem(const char* name) {
    addSeparator()->setObjectName(QString::fromLatin1(name));
}
