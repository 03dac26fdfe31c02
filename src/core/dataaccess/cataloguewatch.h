#pragma once

#include <QObject>
#include <QString>

class QTimer;

// CatalogueWatch tells the windows of this seat that another seat has changed the
// catalogue (the products or the price list), so that a list or a quotation on screen
// can offer to show what is stored now. On a server every committed change is announced
// by the database itself (channel "kestrova_catalogue", see the schema); the seat's own
// changes are not reported back to it. The file has one seat, so nothing is reported
// there.
//
// One watch exists, for the main thread's connection; it keeps listening when the
// connection is opened again.
class CatalogueWatch : public QObject {
    Q_OBJECT

public:
    static CatalogueWatch* instance();

    // Starts listening on the open connection (Database calls it after opening the
    // server on the main thread).
    void listen();
    // Reports what other seats announced since the last look (the program looks every
    // second and a half on its own).
    void check();

signals:
    // table: "产品表" or "类别表".
    void changedElsewhere(const QString& table);

private:
    CatalogueWatch() = default;

    QTimer* m_poll = nullptr;
};
