#pragma once

#include "core/dataaccess/stores.h"

#include "core/metalprices.h"
#include "core/recipientlist.h"
#include "core/sheets/quotesheetrules.h"
#include "widgets/grid/sheetgridcells.h"
#include "widgets/taskwindow.h"

#include <QDate>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class PanelTitleBar;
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
//
// "保存报价单" (`cmdSave`, Ctrl+S) stores the sheet in the archive (QuotationArchive) under
// a new number; a sheet changed after it was stored is stored again as a revision of it.
// Printing and the exports store the sheet first when it was not stored since its last
// change, and carry its number (title block, file name). A stored quotation opened from
// the archive is shown read-only with its number and date in the caption (`cmdRevise`
// makes it a revision); the right panel lists the chosen recipient's last quotations
// (`lstHistory`, a click opens one), or, after a re-quote at today's prices, the lines
// whose price changed with the old and the new price (`lstRequote`).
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

    // What the buttons do: "直接打印", "打印预览", "导出 PDF", "新建报价表", "导出 Excel",
    // "保存报价单".
    bool saveQuotation();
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

    // --- the archive ------------------------------------------------------------------
    // How a stored quotation comes onto the sheet: shown read-only; as a new revision of
    // it, with the same prices, stored as one when saved; or as a new quotation whose
    // lines are priced from the catalogue again, the changed lines marked.
    enum class OpenMode { ReadOnly, Revise, Requote };
    // Loads the stored quotation `id` from the archive onto the sheet; false (with a
    // message) when it is gone or cannot be read. The sheet's unsaved changes are dropped:
    // the caller asks first.
    bool openStored(qint64 id, OpenMode mode);
    void showStored(const QuotationRecord& quotation, OpenMode mode);
    // The sheet as the archive would store it: lines with a model, sender, recipient,
    // validity days and total, with this seat as who stores it.
    QuotationRecord sheetQuotation() const;
    // The stored quotation the sheet shows, or was last stored as; nothing when none.
    const std::optional<QuotationRecord>& storedQuotation() const { return m_stored; }
    // True when the sheet differs from what was stored (or was never stored).
    bool changedSinceStored() const;
    // The number of what is on the sheet, when it is stored as it is shown; else empty.
    QString currentNumber() const;
    bool isReadOnly() const { return m_readOnly; }
    // True when the sheet has lines that were changed since they were stored (or never
    // stored): what a new sheet in its place would drop.
    bool hasUnsavedLines() const;
    // The right panel's last quotations of the recipient, and the re-quote's changed lines.
    QTreeWidget* historyList() const { return m_historyList; }
    QTreeWidget* requoteList() const { return m_requoteList; }
    // Lists the recipient company's last quotations (p4 unless given).
    void showCustomerHistory(const QString& company = {});
    // "修订": the read-only quotation becomes editable, to be stored as its revision.
    void reviseShown();

    // --- the metal prices ----------------------------------------------------------------
    // The panel's list "lstMetals" (under "金属价格") of the company's metals (MetalSettings)
    // with their current prices in the shown unit; read again when the window is shown,
    // before every output and when another seat changed the catalogue.
    QTreeWidget* metalList() const { return m_metalList; }
    void refreshMetalPrices();
    const QList<MetalPrice>& metalPrices() const { return m_metalPrices; }
    // The line the printout, the PDF file and the workbook carry after the notes, for
    // today(): "本报价按 铜 68,000 元/吨、铝 19,500 元/吨 核算（2026-12-16）"; empty when no
    // metal is in the price list, and for a stored quotation shown read-only (the archive
    // does not keep the prices it was made on).
    // The metals' moves since a re-quoted quotation was priced, for the message.
    QString metalMovesText(const QuotationRecord& quotation,
                           const QList<MetalPrices::Move>& moves) const;
    QString metalLine() const;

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
    // The sheet as it prints: the header, the lines with a model (every line when
    // allLines, as the workbook has them) and the total; the page setup of the sheet.
    // Owned by the caller.
    std::unique_ptr<SheetGrid> printedSheet(bool allLines = false) const;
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
    // not go ahead; also when the catalogue could not be asked for the price. Then every
    // line is checked (settleOtherLines).
    bool settleCurrentCell();
    // The first quantity or profit rate of any line that can't be put out (letters, a
    // sign, too long; QuoteSheet::firstUnfitCell): the cursor goes there with the message,
    // and false. True when every line is fit.
    bool settleOtherLines();
    // Stores the sheet unless it is stored as it is shown; `tell` says so in a message
    // (the button), otherwise only failures are told. False when nothing could be stored.
    bool storeIfChanged(bool tell);
    void setReadOnly(bool readOnly);
    void clearMarks();
    void showPanelList(bool requote);
    void updateCaption();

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
    SkinnedButton* m_saveButton;
    SkinnedButton* m_reviseButton;
    QLabel* m_storedNotice;
    PanelTitleBar* m_lowerTitle = nullptr;
    QTreeWidget* m_historyList;
    QTreeWidget* m_requoteList;
    PanelTitleBar* m_metalTitle = nullptr;
    QTreeWidget* m_metalList = nullptr;
    QList<MetalPrice> m_metalPrices;
    QString m_metalUnit;
    std::optional<QuotationRecord> m_stored;
    bool m_readOnly = false;
    bool m_revising = false;  // saving stores a revision of m_stored, even unchanged
    bool m_todayFromStored = false;
    // The models of a stored quotation's lines as it was loaded (revised with the same
    // prices): leaving such a model cell unchanged does not look its price up again.
    QStringList m_keptModels;
    bool keepsStoredPrice(int row, int col) const;
    QString m_captionDetail;
    Stores& m_stores;
    QuoteSheetRules m_rules;
    SheetGridCells m_cells;
    bool m_printReady = false;
    bool m_enterPending = false;
    bool m_focusedOnce = false;
    QDate m_today;
};
