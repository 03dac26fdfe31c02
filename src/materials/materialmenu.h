#pragma once

class QMenu;
class QWidget;

namespace MaterialMenu {
// The context menu of the material tree, "lbgl" 类别管理: 修改类别 (lbgl_1), a
// separator (lbgl_2), 删除类别 (lbgl_3); both items start disabled. The main window
// owns one and hands it to the material window.
QMenu* create(QWidget* parent);
} // namespace MaterialMenu
