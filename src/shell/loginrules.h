#pragma once

#include <QString>
#include <functional>

// The login's checks in their fixed order, apart from the window: both texts are
// trimmed; an empty name, then an empty password, then an unknown name, then a
// wrong password refuse the login. The password is checked against the single
// account alone, so the name is passed only to the user check.
enum class LoginOutcome { EmptyUserName, EmptyPassword, UnknownUser, WrongPassword, Accepted };

struct LoginChecks {
    std::function<bool(const QString&)> userExists;
    std::function<bool(const QString&)> checkPassword;
};

LoginOutcome checkLogin(const QString& userName, const QString& password,
                        const LoginChecks& checks);

// The message shown for a refused login ("" for Accepted).
QString loginMessage(LoginOutcome outcome);

// The hint under the login fields, made from the initial account's name and password.
QString initialAccountHint(const QString& userName, const QString& password);
