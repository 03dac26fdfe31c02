#include "shell/taskfactory.h"

#include "materials/materialwindow.h"
#include "products/productentrywindow.h"
#include "products/productlistwindow.h"
#include "quotation/quotationwindow.h"
#include "shell/notepadwindow.h"
#include "widgets/taskwindow.h"

namespace TaskFactory {

QString caption(int taskNumber) {
    switch (taskNumber) {
    case 1:
        return QStringLiteral("快速报价");
    case 2:
        return QStringLiteral("添加基本材料");
    case 3:
        return QStringLiteral("管理基本材料");
    case 4:
        return QStringLiteral("管理原辅材料");
    case 5:
        return QStringLiteral("记事本");
    default:
        return {};
    }
}

TaskWindow* createQuotation(QWidget* parent) {
    return new QuotationWindow(parent);
}

TaskWindow* createNewProducts(QWidget* parent) {
    return new ProductEntryWindow(parent);
}

TaskWindow* createProductList(QWidget* parent) {
    return new ProductListWindow(parent);
}

TaskWindow* createMaterials(QWidget* parent) {
    return new MaterialWindow(parent);
}

TaskWindow* createNotepad(QWidget* parent) {
    return new NotepadWindow(parent);
}

TaskWindow* create(int taskNumber, QWidget* parent) {
    switch (taskNumber) {
    case 1:
        return createQuotation(parent);
    case 2:
        return createNewProducts(parent);
    case 3:
        return createProductList(parent);
    case 4:
        return createMaterials(parent);
    case 5:
        return createNotepad(parent);
    default:
        return nullptr;
    }
}

} // namespace TaskFactory
