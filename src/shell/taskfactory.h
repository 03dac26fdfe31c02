#pragma once

#include <QString>

class QWidget;
class TaskWindow;

// TaskFactory makes the window of each task, one function per task, so that a
// task's own window class plugs in with one line. The main window gives every new
// window the picture of the task's navigation button.
namespace TaskFactory {
constexpr int TaskCount = 5;

QString caption(int taskNumber); // the window caption of task 1..5

TaskWindow* createQuotation(QWidget* parent);   // 1 快速报价
TaskWindow* createNewProducts(QWidget* parent); // 2 添加基本材料
TaskWindow* createProductList(QWidget* parent); // 3 管理基本材料
TaskWindow* createMaterials(QWidget* parent);   // 4 管理原辅材料
TaskWindow* createNotepad(QWidget* parent);     // 5 记事本

// The window of task 1..5, or nullptr for any other number.
TaskWindow* create(int taskNumber, QWidget* parent);
} // namespace TaskFactory
