#include "core/storedforms.h"

#include "core/appfolders.h"

#include <QSettings>

namespace {
const QString kCompanyKey = QStringLiteral("companymsg/cmsg");
const QString kCompanyNameKey = QStringLiteral("companymsg/name");
const QString kSenderKey = QStringLiteral("LXMSG/CLX");

std::unique_ptr<QSettings> programSettings() {
    return AppFolders::settings(programSettingsName());
}

// A value written by hand into the settings file without quotes reads back as a list
// of its comma-separated pieces: join them again.
QString textValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}
} // namespace

QString programSettingsName() {
    return QStringLiteral("kestrova");
}

QStringList CompanyInfo::fields() const {
    return {bank, taxNo, account, postCode, email, address, validityDays, invoiceNotes};
}

CompanyInfo CompanyInfo::fromStored(const QString& value) {
    CompanyInfo c;
    if (value.isEmpty())
        return c;
    const QStringList p = value.split(QLatin1Char(','));
    QString* fieldSlots[FieldCount] = {&c.bank,  &c.taxNo,   &c.account,      &c.postCode,
                                       &c.email, &c.address, &c.validityDays, &c.invoiceNotes};
    for (int i = 0; i < FieldCount && i < p.size(); ++i)
        *fieldSlots[i] = p[i];
    return c;
}

QString CompanyInfo::toStored() const {
    return fields().join(QLatin1Char(','));
}

std::optional<QString> CompanyInfo::readStored() {
    const QString value = textValue(programSettings()->value(kCompanyKey));
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void CompanyInfo::writeStored(const QString& value) {
    programSettings()->setValue(kCompanyKey, value);
}

QString CompanyInfo::defaultInvoiceNotes() {
    return QStringLiteral("说明：1、如总价与单价不符时，请以单价为准，此报价为含税价，") +
           QStringLiteral("\r\n\r\n") +
           QStringLiteral("        "
                          "2、此报价有效期从%D至%"
                          "DD内有效，报价有效期满后，价格须经我公司经营计划部重新确认。");
}

SenderInfo SenderInfo::fromStored(const QString& value) {
    const QStringList p = value.split(QLatin1Char(','));
    return {p.value(0), p.value(1), p.value(2)};
}

QString SenderInfo::toStored() const {
    return senderName + QLatin1Char(',') + senderPhone + QLatin1Char(',') + senderFax;
}

SenderInfo SenderInfo::read() {
    return fromStored(textValue(programSettings()->value(kSenderKey)));
}

void SenderInfo::write() const {
    programSettings()->setValue(kSenderKey, toStored());
}

QString storedFieldProblem(const QString& text) {
    if (text.contains(QLatin1Char(',')))
        return QStringLiteral("不能输入英文逗号“,”，请改用中文逗号“，”！");
    return {};
}

QString companyName() {
    return textValue(programSettings()->value(kCompanyNameKey));
}

void setCompanyName(const QString& name) {
    programSettings()->setValue(kCompanyNameKey, name);
}
