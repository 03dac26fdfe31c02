#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;
class ServerEngine;
class ServerProbe;
class SqliteEngine;

// CatalogueWatch tells the windows of this seat that another seat has changed the
// catalogue (the products or the price list), so that a list or a quotation on screen
// can offer to show what is stored now. On a server every committed change is announced
// by the database itself (channel "kestrova_catalogue", see the schema); the seat's own
// changes are not reported back to it.
//
// The file has one seat, but another program may still write it (an import run from the
// command line while the program is open). The watch of the file looks at the file's
// count of commits made through other connections (SQLite's data_version) as often as
// the server's watch looks for announcements; when it moved, any table may have changed,
// and both signals are sent, as after a reconnection to a server. A look that finds the
// file locked by the writer at that moment waits for nothing: the next one sees it.
//
// The engine made in main() (the server's or the file's) owns the one watch of the seat
// (DatabaseEngine::watch()); it keeps listening when the connection is opened again.
// When the connection breaks (the server restarted, the network went away), the watch
// opens it again by itself, also while the seat is idle:
// it tries without waiting for the server (a connection attempt stepped on in the
// background), first after a second, then less and less often, up to every half
// minute. Once back, it reports that changes may have been missed meanwhile.
class CatalogueWatch : public QObject {
    Q_OBJECT

public:
    explicit CatalogueWatch(ServerEngine& engine);
    explicit CatalogueWatch(SqliteEngine& file);
    ~CatalogueWatch() override;

    // Starts listening on the open connection (the engine calls it after opening).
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
    // Another seat stored or deleted a quotation (the archive, table 报价单); also after
    // the connection was lost and opened again.
    void archiveChangedElsewhere();

private:
    void reconnectStep();
    void retryLater();
    void startPolling();
    void checkFile();

    ServerEngine* m_engine = nullptr; // the server's watch
    SqliteEngine* m_file = nullptr;   // the file's watch
    qint64 m_fileCommits = -1;        // the file's data_version at the last look
    QTimer* m_poll = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<ServerProbe> m_probe;
    QDeadlineTimer m_probeDeadline;
    int m_backoff = 0;
    bool m_lost = false;
};
