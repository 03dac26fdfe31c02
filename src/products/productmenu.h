#pragma once

class QMenu;
class QWidget;

namespace ProductMenu {
// The context menu of the product list, "sjkgl" 数据库管理: 修改选定 (sjkgl_1),
// 删除选定 (sjkgl_2), a separator (sjkgl_3), 打印预览 (sjkgl_4), 直接打印 (sjkgl_5),
// a separator (sjkgl_6), 导出 Excel (sjkgl_7). The main window owns one and hands it to
// the product list; a list shown on its own builds its own.
QMenu* create(QWidget* parent);
} // namespace ProductMenu
