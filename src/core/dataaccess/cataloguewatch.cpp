#include "core/dataaccess/cataloguewatch.h"

#include "core/dataaccess/database.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>

namespace {
const QString kChannel = QStringLiteral("kestrova_catalogue");
}

CatalogueWatch* CatalogueWatch::instance() {
    static CatalogueWatch* watch = new CatalogueWatch;
    return watch;
}

void CatalogueWatch::listen() {
    if (!Database::onServer() || !Database::isOpen())
        return;
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread())
        return;
    QSqlDriver* driver = Database::connection().driver();
    if (driver->subscribedToNotifications().contains(kChannel))
        return;
    if (!driver->subscribeToNotification(kChannel))
        return; // the lists then simply are not told; every lookup still reads the server
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource source,
                   const QVariant& payload) { onNotification(name, int(source), payload); });
}

void CatalogueWatch::onNotification(const QString& name, int source, const QVariant& payload) {
    if (name != kChannel || source == int(QSqlDriver::SelfSource))
        return;
    emit changedElsewhere(payload.toString());
}
