#pragma once

#include <QMenu>

class QAction;
class QWidget;

// The context menu of the material tree, "lbgl" 类别管理: 修改类别 (lbgl_1), a
// separator (lbgl_2), 删除类别 (lbgl_3); both items start disabled. The main window
// owns one and hands it to the material window, which connects to the items it holds
// here; their object names are for tests and the accessibility tree.
class MaterialMenu : public QMenu {
    Q_OBJECT

public:
    static MaterialMenu* create(QWidget* parent);

    QAction* editAction() const { return m_editAction; }     // 修改类别
    QAction* deleteAction() const { return m_deleteAction; } // 删除类别

private:
    explicit MaterialMenu(QWidget* parent);
    QAction* addItem(const char* name, const QString& caption);
    void addSeparatorItem(const char* name);

    QAction* m_editAction;
    QAction* m_deleteAction;
};
