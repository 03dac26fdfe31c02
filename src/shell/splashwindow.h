#pragma once

#include "shell/loginwindow.h"

#include <QPointer>
#include <QWidget>

class QTimer;

// Opens the configured database server before the login (the file opens when first
// used, as before). A server that refuses for want of a password, or for a wrong one,
// is asked again with the password typed into ServerPasswordDialog (kept in memory
// only); any other failure (the server down or unreachable, no rights) is shown as
// "无法连接数据库服务器…" with its reason. Answers false when the program cannot go
// on: after that message, or when the user cancelled the password.
struct Stores;
class DatabaseEngine;

bool openDatabaseAtStartup(QWidget* parent, DatabaseEngine& engine);

// SplashWindow is the splash window the program opens with: the program's picture with
// "正在加载主程序...." in grey at its lower right. start() runs its 20 ms timer
// `tma`; on the 52nd tick it stops the timer, shows the login window LoginWindow and
// closes itself. The login window's outcome is wired here: a good login opens the
// main window, "退  出" ends the program. When a database server is configured it is
// connected first (openDatabaseAtStartup); if that fails the splash emits
// startFailed() instead of showing the login, and the program ends. (Whether another
// copy already runs is decided before the splash is made; see SingleInstance.)
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int TickInterval = 20;
    static constexpr qint16 LastCountingTick = 50;

    explicit SplashWindow(Stores& stores, QWidget* parent = nullptr);

    void start();
    QTimer* timer() const { return m_timer; }
    qint16 counter() const { return m_counter; }
    // The login window, once the splash has handed over to it.
    LoginWindow* loginWindow() const { return m_login; }

public slots:
    void tick();

signals:
    void handedOver(LoginWindow* login);
    void startFailed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handOver();

    Stores& m_stores;
    QTimer* m_timer;
    qint16 m_counter = 0;
    bool m_handedOver = false;
    QPointer<LoginWindow> m_login;
};
