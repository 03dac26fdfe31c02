#pragma once

#include <QDialog>
#include <memory>

class AccountStore;
struct Stores;
class QLineEdit;
class StatusPanel;
class SkinnedButton;

// LockWindow is the lock window: a captionless strip that the main window shows modally
// over itself and that can be left only by typing the account's password again.
// Escape, the system close key and the window manager's close are all refused until
// the password is accepted. While it is open status panel 2 reads "系统锁定中......";
// its earlier text comes back when the window closes.
class LockWindow : public QDialog {
    Q_OBJECT

public:
    LockWindow(Stores& stores, StatusPanel* panel, QWidget* parent = nullptr);
    ~LockWindow() override;

    bool isUnlocked() const { return m_unlocked; }

public slots:
    void authenticate(); // "认证登录"
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuse(const QString& message);
    void restorePanel();
    AccountStore& account();

    StatusPanel* m_statusPanel;
    QString m_savedText;
    bool m_panelRestored = false;
    bool m_unlocked = false;
    Stores& m_stores;

    QLineEdit* txtpass;
    SkinnedButton* cmda;
};
