#pragma once

#include "core/exchange/importplan.h"
#include "core/exchange/workbookreader.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class SkinnedButton;
struct Stores;

// CatalogueImportDialog is the window of "导入产品与材料…" (系统管理 menu, frmdrcp): it
// shows a file read for import, one table (sheet) at a time: what the table holds
// (cboContent: 产品, 原辅材料价格, 不导入), its header row (spnHeader) and which of its
// columns fill which field (cboColumn_0 ...: guessed from the header texts, changeable),
// the first rows as they will be stored (tblPreview), and the report of every table
// (tblReport: rows with errors, duplicates inside the file, models and materials the
// catalogue holds, unit prices that disagree, materials the price list lacks). The user
// chooses what happens to what the catalogue holds (optSkip, optReplace), whose unit
// price stands where they disagree (chkFilePrices) and whether missing materials are
// added (chkAddMaterials); a CSV file's encoding is shown and can be changed
// (cboEncoding). Nothing is written before 导入 (cmdImport): then everything goes in one
// transaction, on a thread and a connection of its own, with progress and 取消.
//
// The rules are ImportPlan's; reading, planning and writing run beside the windows in a
// ProgressWindow that can cancel them.
class CatalogueImportDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the file (progress and 取消 shown) and makes the dialog, not yet shown;
    // nothing when the file cannot be read (the reason is told) or the read was cancelled.
    static std::unique_ptr<CatalogueImportDialog> open(QWidget* parent, Stores& stores,
                                                       const QString& path);
    // The menu command: asks for the file, reads it, shows the dialog.
    static void importCatalogue(QWidget* parent, Stores& stores);

    ~CatalogueImportDialog() override;

    int tableCount() const { return int(m_tables.size()); }
    const ColumnMapping& mapping(int table) const { return m_mappings[table]; }
    const ImportPlan* plan(int table) const { return m_plans[size_t(table)].get(); }
    ImportOptions options() const;
    // Stores the plans (what 导入 does); true when they were stored.
    bool runImport();

private:
    CatalogueImportDialog(QWidget* parent, Stores& stores, std::unique_ptr<WorkbookReader> reader);
    // Reads every table of the file beside the windows, and the catalogue as it is.
    bool readTables(QWidget* messageParent);
    void buildControls();
    void replan();
    void showTable();
    void showReport();
    void encodingChosen();
    void contentChosen();
    void headerChosen();
    void columnChosen(int field);

    Stores& m_stores;
    std::unique_ptr<WorkbookReader> m_reader;
    std::vector<std::shared_ptr<SourceTable>> m_tables;
    QList<ColumnMapping> m_mappings;
    std::vector<std::unique_ptr<ImportPlan>> m_plans;
    CatalogueSnapshot m_catalogue;
    bool m_filling = false; // controls being set by the program, not the user

    QLabel* m_fileLabel = nullptr;
    QComboBox* m_encodingBox = nullptr;
    QComboBox* m_sheetBox = nullptr;
    QComboBox* m_contentBox = nullptr;
    QSpinBox* m_headerSpin = nullptr;
    QList<QLabel*> m_columnLabels;
    QList<QComboBox*> m_columnBoxes;
    QStandardItemModel* m_previewModel = nullptr;
    QTableView* m_preview = nullptr;
    QStandardItemModel* m_reportModel = nullptr;
    QTableView* m_report = nullptr;
    QLabel* m_reportCount = nullptr;
    QRadioButton* m_skipOption = nullptr;
    QRadioButton* m_replaceOption = nullptr;
    QCheckBox* m_filePricesBox = nullptr;
    QCheckBox* m_addMaterialsBox = nullptr;
    QLabel* m_summaryLabel = nullptr;
    SkinnedButton* m_importButton = nullptr;
    SkinnedButton* m_cancelButton = nullptr;
};
