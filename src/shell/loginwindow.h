#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

class AccountStore;
struct Stores;
class QLabel;
class QLineEdit;
class SkinnedButton;

// LoginWindow is the login window: a user name and a password checked against the
// program's single account (AccountStore) in the fixed order of checkLogin, with
// the refusal shown in an error box, the refused field cleared where the rule says
// so and the focus put back in it. Enter in the name moves on to the password;
// Enter in the password logs in; the apostrophe key is refused in both. A good
// login emits loggedIn() and closes the window; "退  出" (or closing the window)
// emits exitRequested(). The account is the only thing read before the login.
class LoginWindow : public QWidget {
    Q_OBJECT

public:
    explicit LoginWindow(Stores& stores, QWidget* parent = nullptr);
    ~LoginWindow() override;

    QLineEdit* userNameEdit() const { return m_userNameEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    SkinnedButton* okButton() const { return m_okButton; }
    SkinnedButton* exitButton() const { return m_exitButton; }

public slots:
    // The login steps ("确　定", and Enter in the password field).
    void login();

signals:
    void loggedIn();
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AccountStore& accounts();

    QLineEdit* m_userNameEdit;
    QLineEdit* m_passwordEdit;
    QLabel* m_accountHint;
    SkinnedButton* m_okButton;
    SkinnedButton* m_exitButton;
    Stores& m_stores;
    bool m_loggedIn = false;
    bool m_exiting = false;
};

// ServerPasswordDialog asks for the password of the database server when the server
// refused the connection for want of one (or for a wrong one): a masked field,
// "确　定" and "取　消". The password goes to the engine (setPassword()) only, in
// memory; it is never written to the settings or a log.
class ServerPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // `server` names the server without a password; `retry` says the last one was wrong.
    ServerPasswordDialog(const QString& server, bool retry, QWidget* parent = nullptr);

    QLineEdit* serverPasswordEdit() const { return m_serverPasswordEdit; }
    QString password() const;

    // Shows the dialog; answers false when the user cancelled.
    static bool ask(QWidget* parent, const QString& server, bool retry, QString* password);

private:
    QLineEdit* m_serverPasswordEdit;
};
