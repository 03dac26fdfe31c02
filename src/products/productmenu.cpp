#include "products/productmenu.h"

#include <QAction>
#include <QMenu>

QMenu* ProductMenu::create(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("数据库管理"), parent);
    menu->setObjectName(QStringLiteral("sjkgl"));
    const auto item = [menu](const char* name, const QString& caption) {
        menu->addAction(caption)->setObjectName(QString::fromLatin1(name));
    };
    item("sjkgl_1", QStringLiteral("修改选定"));
    item("sjkgl_2", QStringLiteral("删除选定"));
    menu->addSeparator()->setObjectName(QStringLiteral("sjkgl_3"));
    item("sjkgl_4", QStringLiteral("打印预览"));
    item("sjkgl_5", QStringLiteral("直接打印"));
    menu->addSeparator()->setObjectName(QStringLiteral("sjkgl_6"));
    item("sjkgl_7", QStringLiteral("导出 Excel"));
    return menu;
}
