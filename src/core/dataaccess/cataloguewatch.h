#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <memory>

class QTimer;
class ServerProbe;

// CatalogueWatch tells the windows of this seat that another seat has changed the
// catalogue (the products or the price list), so that a list or a quotation on screen
// can offer to show what is stored now. On a server every committed change is announced
// by the database itself (channel "kestrova_catalogue", see the schema); the seat's own
// changes are not reported back to it. The file has one seat, so nothing is reported
// there.
//
// One watch exists, for the main thread's connection; it keeps listening when the
// connection is opened again. When the connection breaks (the server restarted, the
// network went away), the watch opens it again by itself, also while the seat is idle:
// it tries without waiting for the server (a connection attempt stepped on in the
// background), first after a second, then less and less often, up to every half
// minute. Once back, it reports that changes may have been missed meanwhile.
class CatalogueWatch : public QObject {
    Q_OBJECT

public:
    static CatalogueWatch* instance();

    // Starts listening on the open connection (Database calls it after opening the
    // server on the main thread).
    void listen();
    // Reports what other seats announced since the last look (the program looks every
    // second and a half on its own), and notices a broken connection.
    void check();
    // The connection broke: what other seats announce is not heard until it is opened
    // again, which the watch then does by itself.
    void connectionLost();
    // True from a broken connection until it is open again.
    bool reconnecting() const { return m_lost; }

signals:
    // table: "产品表" or "类别表"; empty when the connection was lost and opened again,
    // so that any change may have been missed.
    void changedElsewhere(const QString& table);

private:
    CatalogueWatch();
    ~CatalogueWatch() override;
    void reconnectStep();
    void retryLater();
    void onNotification(const QString& name, QSqlDriver::NotificationSource source,
                        const QVariant& payload);

    QTimer* m_poll = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<ServerProbe> m_probe;
    QDeadlineTimer m_probeDeadline;
    QString m_target;       // the server to open again
    bool m_reopenFailed = false; // the watch's own opening failed (and closed it)
    int m_backoff = 0;
    bool m_lost = false;
};
