#pragma once

#include <QMenu>

class QAction;
class QWidget;

// The context menu of the product list, "sjkgl" 数据库管理: 修改选定 (sjkgl_1),
// 删除选定 (sjkgl_2), a separator (sjkgl_3), 打印预览 (sjkgl_4), 直接打印 (sjkgl_5),
// a separator (sjkgl_6), 导出 Excel (sjkgl_7). The main window owns one and hands it to
// the product list; a list shown on its own builds its own. The list connects to the
// items it holds here; their object names are for tests and the accessibility tree.
class ProductMenu : public QMenu {
    Q_OBJECT

public:
    static ProductMenu* create(QWidget* parent);

    QAction* editAction() const { return m_editAction; }       // 修改选定
    QAction* deleteAction() const { return m_deleteAction; }   // 删除选定
    QAction* previewAction() const { return m_previewAction; } // 打印预览
    QAction* printAction() const { return m_printAction; }     // 直接打印
    QAction* exportAction() const { return m_exportAction; }   // 导出 Excel

private:
    explicit ProductMenu(QWidget* parent);
    QAction* addItem(const char* name, const QString& caption);
    void addSeparatorItem(const char* name);

    QAction* m_editAction;
    QAction* m_deleteAction;
    QAction* m_previewAction;
    QAction* m_printAction;
    QAction* m_exportAction;
};
