#include "shell/loginrules.h"

LoginOutcome checkLogin(const QString& userName, const QString& password,
                        const LoginChecks& checks) {
    const QString name = userName.trimmed();
    if (name.isEmpty())
        return LoginOutcome::EmptyUserName;
    const QString pass = password.trimmed();
    if (pass.isEmpty())
        return LoginOutcome::EmptyPassword;
    if (!checks.userExists(name))
        return LoginOutcome::UnknownUser;
    if (!checks.checkPassword(pass))
        return LoginOutcome::WrongPassword;
    return LoginOutcome::Accepted;
}

QString loginMessage(LoginOutcome outcome) {
    switch (outcome) {
    case LoginOutcome::EmptyUserName:
        return QStringLiteral("请输入登录用户名！");
    case LoginOutcome::EmptyPassword:
        return QStringLiteral("为了安全，请输入登录密码！");
    case LoginOutcome::UnknownUser:
        return QStringLiteral("输入的用户名不存在，请重新输入！");
    case LoginOutcome::WrongPassword:
        return QStringLiteral("输入的密码错误，请重新输入！");
    case LoginOutcome::Accepted:
        break;
    }
    return {};
}

QString initialAccountHint(const QString& userName, const QString& password) {
    if (userName == password)
        return QStringLiteral("初始帐号密码：") + userName;
    return QStringLiteral("初始帐号：%1  密码：%2").arg(userName, password);
}
