#include "shell/loginwindow.h"

#include "core/fieldlength.h"
#include "widgets/wholetext.h"

#include "core/dataaccess/stores.h"

#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/dberror.h"
#include "shell/loginrules.h"
#include "shell/fieldnavigation.h"
#include "shell/shellart.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int WindowWidth = 303;
constexpr int WindowHeight = 208;
constexpr int BannerHeight = 56;
constexpr int BandTop = 128;
const QColor HintGrey(128, 128, 128);

} // namespace

LoginWindow::LoginWindow(Stores& stores, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint), m_stores(stores) {
    setObjectName(QStringLiteral("frmdl"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(WindowWidth, WindowHeight);

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("imgBanner"));
    banner->setGeometry(0, 0, WindowWidth, BannerHeight);
    banner->setPixmap(ShellArt::loginBanner(QSize(WindowWidth, BannerHeight)));

    QFont fieldFont(QStringLiteral("宋体"));
    fieldFont.setPointSizeF(10.5);

    auto* lblname = new QLabel(QStringLiteral("用户名："), this);
    lblname->setObjectName(QStringLiteral("lblusername"));
    lblname->setGeometry(52, 68, 64, 22);
    m_userNameEdit = new QLineEdit(this);
    m_userNameEdit->setObjectName(QStringLiteral("txtusername"));
    m_userNameEdit->setGeometry(116, 67, 136, 24);
    limitTyping(m_userNameEdit, FieldLength::AccountName); // pasted longer: refused at login
    m_userNameEdit->setFont(fieldFont);
    lblname->setBuddy(m_userNameEdit);

    auto* lblpwd = new QLabel(QStringLiteral("密　码："), this);
    lblpwd->setObjectName(QStringLiteral("lbluserpwd"));
    lblpwd->setGeometry(52, 98, 64, 22);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("txtuserpwd"));
    m_passwordEdit->setGeometry(116, 97, 136, 24);
    limitTyping(m_passwordEdit, FieldLength::Password); // never cut into another password
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setFont(fieldFont);
    lblpwd->setBuddy(m_passwordEdit);

    auto* captionLabel = new QLabel(QStringLiteral("用户登录"), this);
    captionLabel->setObjectName(QStringLiteral("lblcaption"));
    captionLabel->setGeometry(8, BandTop + 4, 60, 18);
    QPalette grey = captionLabel->palette();
    grey.setColor(QPalette::WindowText, HintGrey);
    captionLabel->setPalette(grey);

    m_accountHint = new QLabel(
        initialAccountHint(AccountStore::initialUserName(), AccountStore::initialPassword()), this);
    m_accountHint->setObjectName(QStringLiteral("lblhint"));
    m_accountHint->setGeometry(12, BandTop + 38, 140, 20);
    m_accountHint->setPalette(grey);

    m_okButton = makeCommandButton(QStringLiteral("cmdok"), QStringLiteral("确　定"), this);
    m_okButton->setGeometry(150, BandTop + 34, 68, 27);
    m_exitButton = makeCommandButton(QStringLiteral("cmdexit"), QStringLiteral("退  出"), this);
    m_exitButton->setGeometry(226, BandTop + 34, 68, 27);

    setTabOrder(m_userNameEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_okButton);
    setTabOrder(m_okButton, m_exitButton);

    m_userNameEdit->installEventFilter(this);
    m_passwordEdit->installEventFilter(this);
    connect(m_okButton, &SkinnedButton::Click, this, &LoginWindow::login);
    connect(m_exitButton, &SkinnedButton::Click, this, [this] {
        m_exiting = true;
        emit exitRequested();
        close();
    });
}

LoginWindow::~LoginWindow() = default;

AccountStore& LoginWindow::accounts() {
    return m_stores.accounts;
}

void LoginWindow::login() {
    // A name or password longer than an account holds is refused as given: cut, it could
    // be another account's name or the password.
    const QString nameTooLong = FieldLength::refusal(
        QStringLiteral("用户名"), FieldLength::AccountName, m_userNameEdit->text().trimmed());
    const QString passwordTooLong = FieldLength::secretRefusal(
        QStringLiteral("密码"), FieldLength::Password, m_passwordEdit->text().trimmed());
    if (!nameTooLong.isEmpty() || !passwordTooLong.isEmpty()) {
        MessageService::error(this, nameTooLong.isEmpty() ? passwordTooLong : nameTooLong);
        (nameTooLong.isEmpty() ? m_passwordEdit : m_userNameEdit)->setFocus();
        return;
    }
    LoginOutcome outcome;
    try {
        outcome =
            checkLogin(m_userNameEdit->text(), m_passwordEdit->text(),
                       {[this](const QString& name) { return accounts().UserExists(name); },
                        [this](const QString& pwd) { return accounts().CheckPassword(pwd); }});
    } catch (const DbError& e) {
        MessageService::error(this,
                              QStringLiteral("无法读取登录帐号，不能登录。\n") + e.fullText());
        m_userNameEdit->setFocus();
        return;
    }

    switch (outcome) {
    case LoginOutcome::Accepted:
        m_loggedIn = true;
        emit loggedIn();
        close();
        return;
    case LoginOutcome::EmptyUserName:
        MessageService::error(this, loginMessage(outcome));
        m_userNameEdit->setFocus();
        return;
    case LoginOutcome::EmptyPassword:
        MessageService::error(this, loginMessage(outcome));
        m_passwordEdit->setFocus();
        return;
    case LoginOutcome::UnknownUser:
        MessageService::error(this, loginMessage(outcome));
        m_userNameEdit->clear();
        m_userNameEdit->setFocus();
        return;
    case LoginOutcome::WrongPassword:
        MessageService::error(this, loginMessage(outcome));
        m_passwordEdit->clear();
        m_passwordEdit->setFocus();
        return;
    }
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == m_userNameEdit || watched == m_passwordEdit)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QStringLiteral("'"))
            return true; // the apostrophe is refused
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && watched == m_userNameEdit) {
            NextFieldOnEnter(13);
        } else if (enter && watched == m_passwordEdit) {
            login();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    m_userNameEdit->setFocus();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing the login window without logging in ends the program, like "退  出".
    if (!m_loggedIn && !m_exiting) {
        m_exiting = true;
        emit exitRequested();
    }
}

void LoginWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The lower band in the system grey, with the line after its caption.
    const QRect band(0, BandTop, width(), height() - BandTop);
    painter.fillRect(band, palette().color(QPalette::Button).darker(104));
    const int lineY = BandTop + 13;
    painter.setPen(QColor(166, 166, 166));
    painter.drawLine(66, lineY, width() - 10, lineY);
    painter.setPen(Qt::white);
    painter.drawLine(66, lineY + 1, width() - 10, lineY + 1);
}

ServerPasswordDialog::ServerPasswordDialog(const QString& server, bool retry, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmserverpwd"));
    setWindowTitle(QStringLiteral("数据库服务器密码"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    const QString named = server.isEmpty() ? QString() : QStringLiteral("“%1”").arg(server);
    auto* prompt =
        new QLabel(retry ? QStringLiteral("数据库服务器%1拒绝了这个密码，请重新输入：").arg(named)
                         : QStringLiteral("连接数据库服务器%1需要密码，请输入：").arg(named),
                   this);
    prompt->setObjectName(QStringLiteral("lblserverpwd"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    m_serverPasswordEdit = new QLineEdit(this);
    m_serverPasswordEdit->setObjectName(QStringLiteral("txtserverpwd"));
    m_serverPasswordEdit->setEchoMode(QLineEdit::Password);
    prompt->setBuddy(m_serverPasswordEdit);
    layout->addWidget(m_serverPasswordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确　定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取　消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdcancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(320);
}

QString ServerPasswordDialog::password() const {
    return m_serverPasswordEdit->text();
}

bool ServerPasswordDialog::ask(QWidget* parent, const QString& server, bool retry,
                               QString* password) {
    ServerPasswordDialog dialog(server, retry, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = dialog.password();
    return true;
}
