#include "shell/taskfactory.h"

#include "materials/materialwindow.h"
#include "products/productentrywindow.h"
#include "products/productlistwindow.h"
#include "quotation/quotationwindow.h"
#include "shell/notepadwindow.h"
#include "widgets/taskwindow.h"

namespace TaskFactory {

TaskWindow* create(int taskNumber, QWidget* parent) {
    switch (taskNumber) {
    case 1:
        return new QuotationWindow(parent);
    case 2:
        return new ProductEntryWindow(parent);
    case 3:
        return new ProductListWindow(parent);
    case 4:
        return new MaterialWindow(parent);
    case 5:
        return new NotepadWindow(parent);
    default:
        return nullptr;
    }
}

} // namespace TaskFactory
