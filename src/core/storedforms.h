#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The stored forms of the details that printouts carry besides the sheet: the user's
// company details (settings section "companymsg", key "cmsg": eight fields joined by
// ","), the company name that heads every printout (key "name" of the same section),
// and the quotation's sender (section "LXMSG", key "CLX": three fields joined by ",").
// They live in the settings of the executable's name, "kestrova".
struct CompanyInfo {
    static constexpr int FieldCount = 8;
    QString bank;
    QString taxNo;
    QString account;
    QString postCode;
    QString email;
    QString address;
    QString validityDays;
    QString invoiceNotes;

    QStringList fields() const;
    // Splits a stored value at ","; pieces after the eighth are ignored.
    static CompanyInfo fromStored(const QString& value);
    QString toStored() const;

    // The stored value, or nothing when the details were never entered (absent or empty).
    static std::optional<QString> readStored();
    static void writeStored(const QString& value);
    static QString defaultInvoiceNotes();
};

struct SenderInfo {
    QString senderName;
    QString senderPhone;
    QString senderFax;

    static SenderInfo fromStored(const QString& value);
    QString toStored() const;
    static SenderInfo read();
    void write() const;
};

// A field of CompanyInfo or SenderInfo must not hold ",", the separator of its stored
// value (the full-width "，" is an ordinary character). The message refusing such a
// text, or empty when it may be stored.
QString storedFieldProblem(const QString& text);

// The name of the user's company that begins the printouts' titles; empty when unset.
QString companyName();
void setCompanyName(const QString& name);

// The settings application name of the program's own values.
QString programSettingsName();
