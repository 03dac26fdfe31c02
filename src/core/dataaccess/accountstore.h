#pragma once

#include <QString>

// AccountStore keeps the program's single login account inside the database. The
// password is stored only as an Argon2id hash (libsodium, interactive limits) and
// compared only through the hash check; it is never kept or logged in the clear.
// The account is created with the file, from the initial account setting (section
// "Account", keys "InitialUser" and "InitialPassword" of the "kestrova" settings,
// both "qzvbk" unless set otherwise); the login window's hint shows those values.
class DatabaseEngine;

class AccountStore {
public:
    explicit AccountStore(DatabaseEngine& engine) : m_engine(engine) {}

    static QString initialUserName();
    static QString initialPassword();

    bool UserExists(const QString& name);
    bool CheckPassword(const QString& password);
    bool CheckAccount(const QString& name, const QString& password);
    // Renames the account; nothing happens unless oldName is the current name.
    void ChangeUserName(const QString& newName, const QString& oldName);
    void ChangePassword(const QString& newPassword);

    // Argon2id hash of a password in libsodium's text form; used when the account is created.
    static QString hashPassword(const QString& password);
    static bool verifyPassword(const QString& hash, const QString& password);

private:
    DatabaseEngine& m_engine;
};
