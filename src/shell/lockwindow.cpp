#include "shell/lockwindow.h"

#include "core/fieldlength.h"
#include "widgets/wholetext.h"

#include "core/dataaccess/stores.h"

#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/dberror.h"
#include "widgets/messageservice.h"
#include "widgets/statuspanel.h"
#include "widgets/skinnedbutton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

LockWindow::LockWindow(Stores& stores, StatusPanel* panel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_statusPanel(panel), m_stores(stores) {
    setObjectName(QStringLiteral("frmsdxt"));
    setWindowTitle(QStringLiteral("系统锁定"));
    setModal(true);
    setFixedSize(352, 44);

    auto* label = new QLabel(QStringLiteral("输入密码："), this);
    label->setObjectName(QStringLiteral("lblpass"));

    txtpass = new QLineEdit(this);
    txtpass->setObjectName(QStringLiteral("txtpass"));
    txtpass->setEchoMode(QLineEdit::Password);
    limitTyping(txtpass, FieldLength::Password); // never cut into another password
    txtpass->setFixedWidth(185);
    txtpass->installEventFilter(this);
    label->setBuddy(txtpass);

    cmda = new SkinnedButton(QStringLiteral("认证登录"), this);
    cmda->setObjectName(QStringLiteral("cmda"));
    cmda->setButtonStyle(2);
    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPointSizeF(9);
    cmda->setFont(buttonFont);
    cmda->setFixedSize(73, 25);
    connect(cmda, &QAbstractButton::clicked, this, &LockWindow::authenticate);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(label);
    row->addWidget(txtpass);
    row->addWidget(cmda);

    if (m_statusPanel) {
        m_savedText = m_statusPanel->operationText();
        m_statusPanel->setOperationText(QStringLiteral("系统锁定中......"));
    }
}

LockWindow::~LockWindow() {
    restorePanel();
}

AccountStore& LockWindow::account() {
    return m_stores.accounts;
}

void LockWindow::authenticate() {
    const QString password = txtpass->text().trimmed();
    if (password.isEmpty()) {
        refuse(QStringLiteral("进入密码错误，无法进入！"));
        return;
    }
    if (const QString tooLong =
            FieldLength::secretRefusal(QStringLiteral("密码"), FieldLength::Password, password);
        !tooLong.isEmpty()) {
        refuse(tooLong);
        return;
    }
    bool accepted = false;
    try {
        accepted = account().CheckPassword(password);
    } catch (const DbError& e) {
        // The window stays locked when the password cannot be checked.
        refuse(e.message());
        return;
    }
    if (!accepted) {
        refuse(QStringLiteral("输入的密码不正确，无法进入系统！"));
        return;
    }
    m_unlocked = true;
    accept();
}

void LockWindow::refuse(const QString& message) {
    MessageService::error(this, message);
    txtpass->clear();
    txtpass->setFocus();
}

void LockWindow::done(int result) {
    // Escape (reject) and every other way out are refused until the password is accepted.
    if (!m_unlocked)
        return;
    restorePanel();
    QDialog::done(result);
}

void LockWindow::restorePanel() {
    if (m_statusPanel && !m_panelRestored) {
        m_panelRestored = true;
        m_statusPanel->setOperationText(m_savedText);
    }
}

void LockWindow::closeEvent(QCloseEvent* event) {
    if (!m_unlocked) {
        event->ignore();
        return;
    }
    restorePanel();
    QDialog::closeEvent(event);
}

void LockWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !m_unlocked) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LockWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    txtpass->setFocus();
}

void LockWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Without a caption the window still shows a fixed, raised border.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

bool LockWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtpass && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QStringLiteral("'"))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            authenticate();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
