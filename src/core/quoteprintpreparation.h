#pragma once

#include "core/recipientlist.h"
#include "core/storedforms.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// What the quotation window hands the print preparation: its side panel as typed, the
// company details as stored, and the day the printout is made for.
struct QuotePrintInput {
    // A printout was asked for and no printer is installed (never so for a PDF file).
    bool printerMissing = false;
    QStringList shownRecipients;          // the recipient list as the window shows it
    RecipientEntry recipient;             // p4..p7
    SenderInfo sender;                    // p1..p3
    std::optional<QString> storedCompany; // CompanyInfo::readStored()
    QString companyName;                  // companyName()
    QDate today;
    QString quotationNumber; // the archive's number of what is printed; empty when none
    // The metal prices the sheet was priced on (MetalPrices::noteLine); empty when the
    // company marks no metals or none is in the price list.
    QString metalLine;
};

// Why the printout does not go ahead, as the window tells it in a message box.
struct QuotePrintRefusal {
    enum class Icon { None, Information, Error };
    QString message;
    QString title; // empty: the program's own title
    Icon icon = Icon::None;
};

// The texts the printed sheet carries (see QuotePrintText): the page title, the block
// of company, sender and recipient details on every page, and the footer.
struct QuotePrintPage {
    QString title;
    QString detailsBlock;
    QString footer;
    QString metalLine; // the line the footer carries after the notes; empty when none
};

struct QuotePrintOutcome {
    std::optional<QuotePrintRefusal> refusal; // set when the printout must not go ahead
    QuotePrintPage page;                      // what is printed, when it goes ahead

    bool ready() const { return !refusal.has_value(); }
};

// The rules ahead of a quotation printout (or its PDF file), in their order: a printer
// must be installed; a recipient neither shown nor stored is remembered in the recipient
// list file (RecipientList::remember), and one that cannot be stored refuses the
// printout; the company details must have been entered; the sender must fit its stored
// form, and is then stored (SenderInfo::write). What passed stays done when a later rule
// refuses. Then the page's texts are made for the day given.
class QuotePrintPreparation {
public:
    explicit QuotePrintPreparation(const QString& recipientsPath = RecipientList::defaultPath());

    QuotePrintOutcome prepare(const QuotePrintInput& input) const;

    // The refusals' texts.
    static QString noPrinterMessage();
    static QString noCompanyMessage();

private:
    QString m_recipientsPath;
};
