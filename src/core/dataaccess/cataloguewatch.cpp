#include "core/dataaccess/cataloguewatch.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/serverquery.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <libpq-fe.h>

namespace {
const QString kChannel = QStringLiteral("kestrova_catalogue");
constexpr int PollMilliseconds = 1500;
} // namespace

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
    if (!driver->subscribedToNotifications().contains(kChannel) &&
        !driver->subscribeToNotification(kChannel))
        return; // the lists then simply are not told; every lookup still reads the server
    // Qt's driver reports what arrives while the program waits...
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource source,
                   const QVariant& payload) {
                if (name == kChannel && source != QSqlDriver::SelfSource)
                    emit changedElsewhere(payload.toString());
            });
    // ... and a regular look at the connection, without a round trip to the server, picks
    // up what arrived while rows were read past the driver (ServerQuery).
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(PollMilliseconds);
        connect(m_poll, &QTimer::timeout, this, &CatalogueWatch::check);
    }
    m_poll->start();
}

void CatalogueWatch::check() {
    if (!Database::onServer() || !Database::isOpen() || Database::transactionDepth() > 0)
        return;
    PGconn* conn = nullptr;
    try {
        conn = ServerQuery::connection();
    } catch (const DbError&) {
        return;
    }
    if (PQisBusy(conn) || !PQconsumeInput(conn))
        return; // the connection broke; the next statement reports it and opens a new one
    QStringList tables;
    while (PGnotify* note = PQnotifies(conn)) {
        if (QString::fromUtf8(note->relname) == kChannel && note->be_pid != PQbackendPID(conn))
            tables << QString::fromUtf8(note->extra);
        PQfreemem(note);
    }
    tables.removeDuplicates();
    for (const QString& table : tables)
        emit changedElsewhere(table);
}
