#include "widgets/printerinstalled.h"

#include <QPrinterInfo>

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}
