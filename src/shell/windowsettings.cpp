/*
 * Reads and writes single window settings as section/key pairs, in the settings store that
 * AppFolders gives for the fixed application name; each call opens its own store object.
 */
#include "shell/windowsettings.h"

#include "core/appfolders.h"

#include <QSettings>

void SaveWindowSetting(const QString& section, const QString& key, const QString& value) {
    const auto settings = AppFolders::settings(QString::fromLatin1(WindowSettingsApplication));
    settings->beginGroup(section);
    settings->setValue(key, value);
    settings->endGroup();
    // sync writes the value at once, so a later read through a new store object sees it.
    settings->sync();
}

QString GetWindowSetting(const QString& section, const QString& key) {
    const auto settings = AppFolders::settings(QString::fromLatin1(WindowSettingsApplication));
    if (settings->status() != QSettings::NoError)
        return {};
    const QVariant value = settings->value(section + QLatin1Char('/') + key);
    if (!value.canConvert<QString>())
        return {};
    return value.toString();
}
