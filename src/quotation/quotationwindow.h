#pragma once

#include "core/dataaccess/stores.h"

#include "core/recipientlist.h"
#include "core/sheets/quotesheetrules.h"
#include "widgets/grid/sheetgridcells.h"
#include "widgets/taskwindow.h"

#include <QDate>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class SheetGrid;
class SkinnedButton;

// QuotationWindow, "快速报价", is task 1 and the window the program starts on: the
// quotation sheet `Grida` of up to 32 lines (model, kilometres, the catalogue's material
// price, a profit rate, the ex-factory price and line total it computes, remarks) with
// its grand total, and the panel `Pright` with the sender (p1..p3), the recipient
// (p4..p7) and the recipients quoted before (`List1`, counted by `cs`). The sheet is
// never stored; it leaves the program as a printout, a PDF file or an Excel workbook.
// Printing first runs PreparePrint: a printer must be installed, a new recipient is
// remembered in "CM.Dll", the company details must exist, the sender is stored, and the
// page (title, details block, footer with the quotation's dates) is set up.
class QuotationWindow : public TaskWindow {
    Q_OBJECT

public:
    static constexpr int TaskNumber = 1;

    explicit QuotationWindow(Stores& stores, QWidget* parent = nullptr);
    ~QuotationWindow() override;

    SheetGrid* grid() const { return m_grid; }
    QListWidget* recipientList() const { return m_recipientList; }
    // p1..p7 by number (1..7); nullptr for any other number.
    QLineEdit* field(int number) const;
    QLabel* countLabel() const { return m_countLabel; }
    bool printReady() const { return m_printReady; }

    // The date the printout's details block and footer are computed for; today unless
    // set (an invalid date gives today back).
    QDate today() const;
    void setToday(const QDate& date) { m_today = date; }

    // What the buttons do: "直接打印", "打印预览", "导出 PDF", "新建报价表", "导出 Excel".
    void printDirect();
    void printPreview();
    void exportPdf();
    void newSheet();
    void exportExcel();

    // The checks, the stored details and the page setup ahead of a printout; sets
    // printReady() when the printout may go ahead. checkPrinter is false for a PDF file.
    bool PreparePrint(bool checkPrinter = true);

    // Fills p4..p7 from a recipient list entry (a double-click on it).
    void pickRecipient(const QString& entry);

    // Another seat changed the catalogue (CatalogueWatch): the notice "lblChanged" and
    // the button "cmdReprice" ("重新取价") offer to ask it again for every line's price.
    void offerReprice();
    bool repriceOffered() const;
    // "重新取价": every line's price as stored now, the changed lines recomputed.
    void repriceLines();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPanel();
    void layoutBody();
    void loadRecipients();
    RecipientEntry typedRecipient() const;
    // The sheet as it prints: the header, the lines with a model and the total; the
    // page setup of the sheet. Owned by the caller.
    std::unique_ptr<SheetGrid> printedSheet() const;
    QString defaultFileName(const QString& suffix) const;
    void onCellChanged(int row, int col);
    void onKeyTyped(int& code);
    void onLeaveCell(int row, int col, int newRow, int newCol, bool& cancel);
    void onCurrentCellChanged(int row, int col);
    void showRuleMessage(const SheetMessage& message);
    // Every output (printout, preview, PDF, Excel) starts here: the cell the cursor is
    // on is checked as if the cursor left it, so the sheet is read as the user sees it
    // finished (a model typed over has its own price and its line recomputed). False,
    // with the check's message and the cursor kept in the cell, when the output must
    // not go ahead; also when the catalogue could not be asked for the price.
    bool settleCurrentCell();

    SheetGrid* m_grid;
    QWidget* m_panel;
    QLineEdit* m_fields[7] = {};
    QListWidget* m_recipientList;
    QLabel* m_countLabel;
    SkinnedButton* m_printButton;
    SkinnedButton* m_previewButton;
    SkinnedButton* m_newSheetButton;
    SkinnedButton* m_excelButton;
    SkinnedButton* m_pdfButton;
    QLabel* m_changedNotice;
    SkinnedButton* m_repriceButton;
    Stores& m_stores;
    QuoteSheetRules m_rules;
    SheetGridCells m_cells;
    bool m_printReady = false;
    bool m_enterPending = false;
    bool m_focusedOnce = false;
    QDate m_today;
};
