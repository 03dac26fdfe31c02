#include "widgets/printerinstalled.h"

#include "widgets/printservice.h"

bool PrinterInstalled() {
    return PrintService::printerInstalled();
}
