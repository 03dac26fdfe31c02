#pragma once

#include <QStringList>

// The maker's details the program shows: the credit line of the main window's
// status bar and the eight lines of the contact window.
namespace VendorInfo {
QString creditLine();
QStringList contactLines(); // eight lines
} // namespace VendorInfo
