#pragma once

#include "core/dataaccess/stores.h"
#include "core/quotationrecord.h"
#include "widgets/taskwindow.h"

#include <memory>

class PackedTable;
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QuotationListModel;

// QuotationArchiveWindow, "报价单管理", lists the stored quotations, the newest first
// (number, date, recipient company, contact, lines, total), at most the newest 1,000 of
// those that match the search bar: part of the recipient company (`txtRecipient`), the
// beginning of a model of any line (`txtModel`), the beginning of a number (`txtNumber`)
// and a range of days (`chkDate`, `dateFrom`, `dateTo`), searched again as the user types.
// A double-click opens a quotation read-only in the quotation window; the context menu
// (`mnuArchive`) opens, revises, re-quotes at today's prices, prints, exports and
// deletes. What happens in the quotation window the main window does, on the signal
// quotationRequested(). On a server, a quotation stored or deleted by another seat shows
// up at once (the engine's announcement).
class QuotationArchiveWindow : public TaskWindow {
    Q_OBJECT

public:
    static constexpr int TaskNumber = 6;
    // What the quotation window is asked to do with a stored quotation.
    enum class Request { Open, Revise, Requote, Print, ExportPdf, ExportExcel };
    Q_ENUM(Request)

    explicit QuotationArchiveWindow(Stores& stores, QWidget* parent = nullptr);
    ~QuotationArchiveWindow() override;

    QTableView* list() const { return m_list; }
    QLineEdit* recipientEdit() const { return m_recipientEdit; }
    QLineEdit* modelEdit() const { return m_modelEdit; }
    QLineEdit* numberEdit() const { return m_numberEdit; }
    QCheckBox* dateOption() const { return m_dateOption; }
    QDateEdit* fromEdit() const { return m_fromEdit; }
    QDateEdit* toEdit() const { return m_toEdit; }
    QLabel* countLabel() const { return m_countLabel; }
    QMenu* contextMenu() const { return m_menu; }

    // The search bar as it stands.
    QuotationSearch currentSearch() const;
    // Runs the search now (typing runs it a moment after the last key).
    void refresh();
    // The rows shown: how many, and the key and number of row `row`.
    int rowCount() const;
    qint64 idAt(int row) const;
    QString numberAt(int row) const;
    // The key of the current row; 0 when none.
    qint64 currentId() const;
    // Selects the row of quotation `id`; false when it is not shown.
    bool selectId(qint64 id);

    // The context menu's items, on the current row.
    void request(Request what);
    // "删除": asks, and on a server asks again when another seat stored it.
    void deleteCurrent();

signals:
    void quotationRequested(qint64 id, QuotationArchiveWindow::Request what);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildSearchBar();
    void buildMenu();
    void layoutBody();
    void searchSoon();
    void showMenuAt(const QPoint& pos);

    Stores& m_stores;
    QLineEdit* m_recipientEdit;
    QLineEdit* m_modelEdit;
    QLineEdit* m_numberEdit;
    QCheckBox* m_dateOption;
    QDateEdit* m_fromEdit;
    QDateEdit* m_toEdit;
    QLabel* m_countLabel;
    QTableView* m_list;
    QuotationListModel* m_model;
    QMenu* m_menu;
    QTimer* m_typing;
    bool m_loadedOnce = false;
};
