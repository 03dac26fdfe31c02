#pragma once

struct Stores;
class QWidget;
class TaskWindow;

// TaskFactory makes the window of each task (1 快速报价, 2 添加基本材料, 3 管理基本材料,
// 4 管理原辅材料, 5 记事本, 6 报价单管理), so that a task's own window class plugs in with one line.
// The main window gives every new window the picture of the task's navigation button.
namespace TaskFactory {
// The window of task 1..6, working with `stores`, or nullptr for any other number.
TaskWindow* create(int taskNumber, Stores& stores, QWidget* parent);
} // namespace TaskFactory
