#pragma once

#include "shell/loginwindow.h"

#include <QPointer>
#include <QWidget>

class QTimer;

// SplashWindow is the splash window the program opens with: the program's picture with
// "正在加载主程序...." in grey at its lower right. start() runs its 20 ms timer
// `tma`; on the 52nd tick it stops the timer, shows the login window LoginWindow and
// closes itself. The login window's outcome is wired here: a good login opens the
// main window, "退  出" ends the program. (Whether another copy already runs is
// decided before the splash is made; see SingleInstance.)
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int TickInterval = 20;
    static constexpr qint16 LastCountingTick = 50;

    explicit SplashWindow(QWidget* parent = nullptr);

    void start();
    QTimer* tma() const { return m_tma; }
    qint16 counter() const { return m_counter; }
    // The login window, once the splash has handed over to it.
    LoginWindow* loginWindow() const { return m_login; }

public slots:
    void tick();

signals:
    void handedOver(LoginWindow* login);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handOver();

    QTimer* m_tma;
    qint16 m_counter = 0;
    bool m_handedOver = false;
    QPointer<LoginWindow> m_login;
};
