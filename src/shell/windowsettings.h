#pragma once

#include <QString>

// Module WindowSettings: the main window's own settings (which bars are shown), kept in the
// per-user settings store under the application name "rezaredazazez". Errors of the
// store are ignored: a value that cannot be read counts as "", and a failed write
// leaves things as they were.
inline constexpr char WindowSettingsApplication[] = "rezaredazazez";

void SaveWindowSetting(const QString& section, const QString& key, const QString& value);
QString GetWindowSetting(const QString& section, const QString& key);
