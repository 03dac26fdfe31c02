/*
 * Runs the start-up sequence between launch and login. SplashWindow counts timer ticks while its
 * picture shows. handOver then opens the database through openDatabaseAtStartup, which asks for
 * the server password again for as long as it is refused. On success it shows the login window and
 * wires its outcomes; on failure it emits startFailed, which ends the event loop. A good login
 * calls openMainWindow with the same Stores.
 */
#include "shell/splashwindow.h"

#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/stores.h"
#include "core/dataaccess/dberror.h"
#include "shell/loginwindow.h"
#include "shell/mainwindow.h"
#include "shell/shellart.h"
#include "widgets/messageservice.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int SplashWidth = 474;
constexpr int SplashHeight = 249;

// The server as the user may see it: its connection options without a password.
QString serverShownName() {
    // Any DbError while building the options leaves the name empty; the password dialog is shown
    // all the same.
    try {
        return DatabaseEngine::serverConnectOptions(AppFolders::server());
    } catch (const DbError&) {
        return {};
    }
}
} // namespace

bool openDatabaseAtStartup(QWidget* parent, DatabaseEngine& engine) {
    // Nothing is done when the engine is already open or asks no password.
    if (engine.isOpen() || !engine.asksPassword())
        return true;
    while (true) {
        try {
            engine.ensureOpen();
            return true;
        } catch (const DbError& e) {
            if (e.kind() == DbError::Kind::PasswordRefused) {
                // retry tells the dialog whether a password had already been set when this refusal
                // came.
                const bool retry = !engine.password().isEmpty();
                QString password;
                if (!ServerPasswordDialog::ask(parent, serverShownName(), retry, &password))
                    return false;
                engine.setPassword(password);
                continue;
            }
            MessageService::error(
                parent, QStringLiteral("无法连接数据库服务器，程序将退出。\n") + e.fullText(),
                QStringLiteral("运行错误："));
            return false;
        }
    }
}

SplashWindow::SplashWindow(Stores& stores, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_stores(stores),
      m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("frmks"));
    setAccessibleName(QStringLiteral("正在加载主程序...."));
    setFixedSize(SplashWidth, SplashHeight);
    // The splash closing must not end the program: the login window follows it.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_timer->setObjectName(QStringLiteral("tma"));
    m_timer->setInterval(TickInterval);
    connect(m_timer, &QTimer::timeout, this, &SplashWindow::tick);
    // Queued, so the quit runs once control is back in the event loop, after handOver has closed
    // the splash and returned.
    connect(this, &SplashWindow::startFailed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SplashWindow::start() {
    m_timer->start();
}

void SplashWindow::tick() {
    // Once handed over, any further call of the public slot does nothing.
    if (m_handedOver)
        return;
    // Ticks 1 to 51 only count, raising the counter from 0 to 51; the 52nd tick hands over. At 20
    // ms a tick, that is about 1.04 s.
    if (m_counter <= LastCountingTick) {
        ++m_counter;
        return;
    }
    m_timer->stop();
    handOver();
}

void SplashWindow::handOver() {
    m_handedOver = true;
    if (!openDatabaseAtStartup(this, m_stores.engine)) {
        close();
        emit startFailed();
        return;
    }
    auto* login = new LoginWindow(m_stores);
    login->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda holds the Stores by reference, so m_stores must outlive the login window.
    connect(login, &LoginWindow::loggedIn, qApp, [&stores = m_stores] { openMainWindow(stores); });
    connect(login, &LoginWindow::exitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_login = login;
    // The login window is shown before the splash goes, so that the program never
    // has no window at all in between.
    login->show();
    close();
    emit handedOver(login);
}

void SplashWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centres the window on the available area of its screen, after the base class has handled the
    // show.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture is drawn anew at the widget's size on every paint.
    painter.drawPixmap(0, 0, ShellArt::splashPicture(size()));
    QFont font = this->font();
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(rect().adjusted(0, 0, -12, -8), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("正在加载主程序...."));
}
