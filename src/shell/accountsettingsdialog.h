#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class AccountStore;
struct Stores;
class QLineEdit;
class QTabWidget;
class StatusPanel;
class SkinnedButton;

// The outcome of "确　　认" on one tab of the security settings: the message to show
// (empty when the change was made), the field of the tab (0, 1 or 2) that takes the
// focus, and the fields that are emptied.
struct AccountFormResult {
    QString message;
    int focus = 0;
    QList<int> cleared;
    bool changed = false;
};

// The checks of the tab "修改用户名": current name, new name and current password, in
// this order, then the account check; on success the account is renamed. Every text
// is trimmed first.
AccountFormResult changeUserNameChecked(AccountStore& store, const QString& currentName,
                                        const QString& newName, const QString& password);
// The checks of the tab "修改密码": current password, new password, the repeated new
// password, then the password check; on success the password is changed.
AccountFormResult changePasswordChecked(AccountStore& store, const QString& currentPassword,
                                        const QString& newPassword, const QString& repeated);

// AccountSettingsDialog is the security settings window "安全设置", shown modally by the main
// window. Its tab "修改用户名" renames the login account and its tab "修改密码" changes the
// password, each after checking what the user knows of the account. While it is open
// status panel 2 reads "设置帐户安全，包含登录名与密码更改......"; the earlier text comes
// back when it closes.
class AccountSettingsDialog : public QDialog {
    Q_OBJECT

public:
    AccountSettingsDialog(Stores& stores, StatusPanel* panel, QWidget* parent = nullptr);
    ~AccountSettingsDialog() override;

public slots:
    void confirmUserName(); // "确　　认" of "修改用户名"
    void refillUserName();  // "重　　填" of "修改用户名"
    void confirmPassword(); // "确　　认" of "修改密码"
    void refillPassword();  // "重　　填" of "修改密码"
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const AccountFormResult& result, QLineEdit* const fields[3], const QString& title);
    void restorePanel();
    AccountStore& account();

    StatusPanel* m_statusPanel;
    QString m_savedText;
    bool m_panelRestored = false;
    Stores& m_stores;

    QTabWidget* tabs;
    QLineEdit* txta;
    QLineEdit* txtb;
    QLineEdit* txtc;
    QLineEdit* txtd;
    QLineEdit* txte;
    QLineEdit* txtf;
    SkinnedButton* cmda;
    SkinnedButton* cmdb;
    SkinnedButton* cmdc;
    SkinnedButton* cmdd;
    SkinnedButton* cmde;
    SkinnedButton* cmdf;
};
