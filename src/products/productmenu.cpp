#include "products/productmenu.h"

#include <QAction>

ProductMenu* ProductMenu::create(QWidget* parent) {
    return new ProductMenu(parent);
}

ProductMenu::ProductMenu(QWidget* parent) : QMenu(QStringLiteral("数据库管理"), parent) {
    setObjectName(QStringLiteral("sjkgl"));
    m_editAction = addItem("sjkgl_1", QStringLiteral("修改选定"));
    m_deleteAction = addItem("sjkgl_2", QStringLiteral("删除选定"));
    addSeparatorItem("sjkgl_3");
    m_previewAction = addItem("sjkgl_4", QStringLiteral("打印预览"));
    m_printAction = addItem("sjkgl_5", QStringLiteral("直接打印"));
    addSeparatorItem("sjkgl_6");
    m_exportAction = addItem("sjkgl_7", QStringLiteral("导出 Excel"));
}

QAction* ProductMenu::addItem(const char* name, const QString& caption) {
    QAction* action = addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void ProductMenu::addSeparatorItem(const char* name) {
    addSeparator()->setObjectName(QString::fromLatin1(name));
}
