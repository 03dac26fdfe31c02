/*
 * Maps a task number to a new window of that task's class, built with the shared Stores and the
 * given parent; numbers outside 1 to 6 give nullptr. With a non-null parent, Qt's parent ownership
 * applies to the new window.
 */
#include "shell/taskfactory.h"

#include "materials/materialwindow.h"
#include "products/productentrywindow.h"
#include "products/productlistwindow.h"
#include "quotation/quotationarchivewindow.h"
#include "quotation/quotationwindow.h"
#include "shell/notepadwindow.h"
#include "widgets/taskwindow.h"

namespace TaskFactory {

TaskWindow* create(int taskNumber, Stores& stores, QWidget* parent) {
    switch (taskNumber) {
    case 1:
        return new QuotationWindow(stores, parent);
    case 2:
        return new ProductEntryWindow(stores, parent);
    case 3:
        return new ProductListWindow(stores, parent);
    case 4:
        return new MaterialWindow(stores, parent);
    case 5:
        return new NotepadWindow(stores, parent);
    case 6:
        return new QuotationArchiveWindow(stores, parent);
    default:
        return nullptr;
    }
}

} // namespace TaskFactory
