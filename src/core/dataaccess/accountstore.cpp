/*
 * Keeps one login account in row 编号 = 1 of the 系统帐户 table and checks or changes it through
 * libsodium's password hashing. Each check reads the row again through loadAccount. An absent row
 * gives an empty name and hash, and every check then fails. initialUserName and initialPassword
 * read the settings and fall back to the default account when a key is unset or blank.
 * hashPassword and verifyPassword call ensureSodium before they touch libsodium.
 */
#include "core/dataaccess/accountstore.h"

#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"

#include <QSettings>
#include <QVariant>
#include <sodium.h>

namespace {
const QString kDefaultAccount = QStringLiteral("qzvbk");

// Reads the key under "Account/" in the "kestrova" settings; a missing value, or one that is blank
// after trimming, gives kDefaultAccount, for the name and the password alike.
QString initialSetting(const QString& key) {
    auto settings = AppFolders::settings(QStringLiteral("kestrova"));
    const QString value = settings->value(QStringLiteral("Account/") + key).toString().trimmed();
    return value.isEmpty() ? kDefaultAccount : value;
}

void ensureSodium() {
    // The function-local static calls sodium_init only on the first call, even across threads; a
    // failure is kept, so every later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(DbError::Kind::Other, QStringLiteral("密码模块无法初始化。"));
}

struct Account {
    QString name;
    QString hash;
};

Account loadAccount(DatabaseEngine& engine) {
    const auto rows =
        engine.read(QStringLiteral("SELECT 用户名, 密码散列 FROM 系统帐户 WHERE 编号 = 1"));
    Account a;
    // With no row, both fields stay empty, and the callers treat an empty name or hash as no
    // account.
    if (rows->rowCount() > 0) {
        a.name = rows->text(0, 0);
        a.hash = rows->text(0, 1);
    }
    return a;
}
} // namespace

QString AccountStore::initialUserName() {
    return initialSetting(QStringLiteral("InitialUser"));
}

QString AccountStore::initialPassword() {
    return initialSetting(QStringLiteral("InitialPassword"));
}

bool AccountStore::UserExists(const QString& name) {
    const Account a = loadAccount(m_engine);
    // Checking for an empty name keeps an empty name from matching a missing account.
    return !a.name.isEmpty() && a.name == name;
}

bool AccountStore::CheckPassword(const QString& password) {
    return verifyPassword(loadAccount(m_engine).hash, password);
}

bool AccountStore::CheckAccount(const QString& name, const QString& password) {
    const Account a = loadAccount(m_engine);
    return !a.name.isEmpty() && a.name == name && verifyPassword(a.hash, password);
}

void AccountStore::ChangeUserName(const QString& newName, const QString& oldName) {
    if (newName.isEmpty())
        throw DbError(DbError::Kind::Constraint, QStringLiteral("用户名不能为空。"));
    // Because of the oldName condition, a stale rename matches no row and writes nothing.
    m_engine.execute(QStringLiteral("UPDATE 系统帐户 SET 用户名 = ? WHERE 编号 = 1 AND 用户名 = ?"),
                     {newName, oldName});
}

void AccountStore::ChangePassword(const QString& newPassword) {
    if (newPassword.isEmpty())
        throw DbError(DbError::Kind::Constraint, QStringLiteral("密码不能为空。"));
    m_engine.execute(QStringLiteral("UPDATE 系统帐户 SET 密码散列 = ? WHERE 编号 = 1"),
                     {hashPassword(newPassword)});
}

QString AccountStore::hashPassword(const QString& password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES holds the whole text hash with its closing zero, and fromLatin1 reads
    // up to that zero.
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits set the hashing cost; any nonzero result is reported as lack of
    // memory.
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(DbError::Kind::Other, QStringLiteral("内存不足，无法保存密码。"));
    return QString::fromLatin1(out);
}

bool AccountStore::verifyPassword(const QString& hash, const QString& password) {
    // An empty hash, as a missing row gives, is refused without calling libsodium.
    if (hash.isEmpty())
        return false;
    ensureSodium();
    // The stored hash is libsodium's text form, so Latin-1 gives back its bytes; the password goes
    // in as UTF-8, just as hashPassword hashes it.
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}
