/*
 * Runs the checks ahead of a quotation printout in a fixed order and, when all of them pass,
 * builds the page texts with QuotePrintText. Each refusal returns at once with its message, title
 * and icon, and the steps before it are not undone: a recipient remembered earlier stays in the
 * list file even when a later check refuses.
 */
#include "core/quoteprintpreparation.h"

#include "core/quoteprinttext.h"

namespace {
const QString ErrorTitle = QStringLiteral("错误：");

// Only the refusal is set; the page keeps its default empty texts.
QuotePrintOutcome refused(const QString& message, const QString& title,
                          QuotePrintRefusal::Icon icon) {
    QuotePrintOutcome outcome;
    outcome.refusal = QuotePrintRefusal{message, title, icon};
    return outcome;
}

// The sender's stored form refuses the separator ",".
QString senderProblem(const SenderInfo& sender) {
    // The first field with a problem decides the message, in the order name, phone, fax.
    for (const QString& field : {sender.senderName, sender.senderPhone, sender.senderFax}) {
        const QString problem = storedFieldProblem(field);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}
} // namespace

QuotePrintPreparation::QuotePrintPreparation(const QString& recipientsPath)
    : m_recipientsPath(recipientsPath) {}

QString QuotePrintPreparation::noPrinterMessage() {
    return QStringLiteral("需要安装打印模块后才能完成，请先安装打印机！");
}

QString QuotePrintPreparation::noCompanyMessage() {
    return QStringLiteral("请先在菜单“系统管理”中的“基本信息设置”界面中填写公司的相关信息！");
}

QuotePrintOutcome QuotePrintPreparation::prepare(const QuotePrintInput& input) const {
    if (input.printerMissing)
        return refused(noPrinterMessage(), QStringLiteral("提示！"),
                       QuotePrintRefusal::Icon::Information);

    // A new recipient is remembered, after the entries in the list's order.
    const RecipientList::RememberResult remembered =
        RecipientList::remember(input.shownRecipients, input.recipient, m_recipientsPath);
    // The error is empty both when the recipient was added and when nothing needed adding.
    if (!remembered.error.isEmpty())
        return refused(remembered.error, ErrorTitle, QuotePrintRefusal::Icon::Error);

    // This check comes after the recipient step, so a missing company still leaves a new recipient
    // stored.
    if (!input.storedCompany)
        return refused(noCompanyMessage(), QString(), QuotePrintRefusal::Icon::None);
    const CompanyInfo company = CompanyInfo::fromStored(*input.storedCompany);

    if (const QString problem = senderProblem(input.sender); !problem.isEmpty())
        return refused(problem, ErrorTitle, QuotePrintRefusal::Icon::Error);
    // The sender is stored only after all three of its fields have passed.
    input.sender.write();

    QuotePrintOutcome outcome;
    outcome.page.title = QuotePrintText::pageTitle(input.companyName);
    outcome.page.detailsBlock =
        QuotePrintText::titleBlock(company, input.recipient, input.sender, input.today,
                                   input.quotationNumber);
    outcome.page.footer =
        QuotePrintText::footer(company.invoiceNotes, company.validityDays, input.today,
                               input.metalLine);
    outcome.page.metalLine = input.metalLine;
    return outcome;
}
