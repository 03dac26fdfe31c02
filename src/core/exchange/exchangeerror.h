#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

// ExchangeError is how reading or writing a file of the catalogue fails: a Chinese
// sentence that names the file and says why, which a window or the command line shows as
// it stands ("文件“价格表.xlsx”设有打开密码……"). Nothing is half written when it is thrown.
// Its type is seen alike by the program and by the workbook module that throws it too.
class Q_DECL_EXPORT ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(QString message)
        : std::runtime_error("exchange"), m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
