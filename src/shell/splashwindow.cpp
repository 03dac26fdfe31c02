#include "shell/splashwindow.h"

#include "core/appfolders.h"
#include "core/dataaccess/database.h"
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
    try {
        return Database::serverConnectOptions(AppFolders::server());
    } catch (const DbError&) {
        return {};
    }
}
} // namespace

bool OpenDatabaseAtStartup(QWidget* parent) {
    if (Database::isOpen() || !Database::onServer())
        return true;
    while (true) {
        try {
            Database::ensureOpen();
            return true;
        } catch (const DbError& e) {
            if (e.kind() == DbError::Kind::PasswordRefused) {
                const bool retry = !Database::serverPassword().isEmpty();
                QString password;
                if (!ServerPasswordDialog::ask(parent, serverShownName(), retry, &password))
                    return false;
                Database::setServerPassword(password);
                continue;
            }
            MessageService::error(
                parent, QStringLiteral("无法连接数据库服务器，程序将退出。\n") + e.fullText(),
                QStringLiteral("运行错误："));
            return false;
        }
    }
}

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_tma(new QTimer(this)) {
    setObjectName(QStringLiteral("frmks"));
    setAccessibleName(QStringLiteral("正在加载主程序...."));
    setFixedSize(SplashWidth, SplashHeight);
    // The splash closing must not end the program: the login window follows it.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_tma->setObjectName(QStringLiteral("tma"));
    m_tma->setInterval(TickInterval);
    connect(m_tma, &QTimer::timeout, this, &SplashWindow::tick);
    connect(this, &SplashWindow::startFailed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SplashWindow::start() {
    m_tma->start();
}

void SplashWindow::tick() {
    if (m_handedOver)
        return;
    if (m_counter <= LastCountingTick) {
        ++m_counter;
        return;
    }
    m_tma->stop();
    handOver();
}

void SplashWindow::handOver() {
    m_handedOver = true;
    if (!OpenDatabaseAtStartup(this)) {
        close();
        emit startFailed();
        return;
    }
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    connect(login, &LoginWindow::loggedIn, qApp, [] { OpenMainWindow(); });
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
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ShellArt::splashPicture(size()));
    QFont font = this->font();
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(rect().adjusted(0, 0, -12, -8), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("正在加载主程序...."));
}
