#pragma once

#include "core/exchange/exchangelayout.h"
#include "core/exchange/sourcetable.h"
#include "core/records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

// ColumnMapping says what a table of a file holds (products, the price list, or nothing
// to import) and which of its columns fills which field.
struct ColumnMapping {
    enum class Content { None, Products, Materials };

    Content content = Content::None;
    // The table row of the header; the data are the rows after it. -1: the table has no
    // header and every row is data.
    int headerRow = -1;
    // Per field of the content (ExchangeLayout), the table's column, or -1.
    QList<int> columns;

    ExchangeLayout::Table table() const {
        return content == Content::Materials ? ExchangeLayout::Table::Materials
                                             : ExchangeLayout::Table::Products;
    }
    int column(int field) const { return columns.value(field, -1); }
    friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;

    // The content and mapping the header texts of the first 20 rows say: the row that
    // names most fields is the header (a cell inside a merged range reads as the range,
    // so two header rows under merged titles are read). Products need a model column;
    // a price list a kind and a name column. Nothing found: Content::None.
    static ColumnMapping guess(const SourceTable& table);
    // The mapping for a content chosen by the user: the header row that names most of its
    // fields; without one, the export's own column order from the first row.
    static ColumnMapping guess(const SourceTable& table, Content content);
    // How the dialog names a column of the table: its letter and its header text,
    // "C（导体）"; "C" without a header.
    static QString columnName(const SourceTable& table, int headerRow, int column);
    static QString columnLetter(int column); // 0 "A", 26 "AA"
};

// What the catalogue holds before an import: the models of its products and its price
// list. A model is compared as the catalogue compares models: blanks around it left out,
// Latin letters in any case (ProductStore's lookup: "YJV22" and "yjv22" are one product).
class CatalogueSnapshot {
public:
    static QString modelKey(QStringView model);

    void addModel(const QString& model);
    void addMaterial(const MaterialRecord& material);

    // The catalogue's spelling of the model, or an empty text when it has none.
    QString storedModel(QStringView model) const { return m_models.value(modelKey(model)); }
    const MaterialRecord* material(const QString& kind, const QString& name) const;
    qsizetype modelCount() const { return m_models.size(); }
    qsizetype materialCount() const { return m_materials.size(); }

private:
    QHash<QString, QString> m_models;
    QHash<QString, MaterialRecord> m_materials;
};

// The user's choices for an import.
struct ImportOptions {
    // A model (a material) the catalogue holds already: replaced by the file's row (the
    // material's new price carried into the products naming it), or left as it is.
    bool replaceExisting = false;
    // A row whose unit price disagrees with the one its cost formulas give: stored with
    // the file's price, or with the formulas' price.
    bool takeFilePrices = false;
    // Materials that products name but the price list lacks are added to it.
    bool addMissingMaterials = true;
    friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

// A remark of the report on one row of the file.
struct ImportIssue {
    enum class Kind {
        Error,        // not imported: an unreadable cell, an empty model, an unknown kind, ...
        Duplicate,    // not imported: the model (material) stands on an earlier row
        Existing,     // the catalogue holds the model (material): skipped or replaced
        PriceDiffers, // the file's unit price is not what the formulas give
        Warning,      // imported, with a remark
    };
    Kind kind = Kind::Error;
    qint64 fileRow = 0;
    QString field;   // the field's name, or empty
    QString subject; // the model, or the material ("导体 铜")
    QString message;
    friend bool operator==(const ImportIssue&, const ImportIssue&) = default;
};
QString importIssueKindName(ImportIssue::Kind kind); // 错误, 重复, 已有, 单价不符, 提示

// A material that products of the file name (their cell of its kind ends in
// "(name)") and that neither the price list nor the file's price list holds.
struct MissingMaterial {
    MaterialRecord material; // the price of the first cell that names it
    qint64 firstRow = 0;     // that cell's row in the file
    qint64 rows = 0;         // the rows naming it
    bool pricesDiffer = false;
    friend bool operator==(const MissingMaterial&, const MissingMaterial&) = default;
};

// What an import does with a row of the file.
enum class RowAction : quint8 {
    Add,       // a new product (material)
    Replace,   // replaces the catalogue's product; a material: its new price
    Skip,      // the catalogue holds it and it is left as it is
    Same,      // a material already in the price list at that price
    Duplicate, // an earlier row of the file holds it
    Error,     // cannot be imported
};

// ImportPlan is what importing one table of a file would do, worked out before anything
// is written: every data row's action and the values it is stored with (the unit price
// recomputed with the program's own cost formulas, or the file's when it agrees or the
// user takes the file's), and the report: rows with errors, duplicates inside the file,
// models and materials the catalogue holds, unit prices that disagree, and the
// materials that products name but the price list lacks.
//
// It keeps the table it reads and a few bytes a row, so that a sheet of a million rows
// is planned without a string per cell.
class ImportPlan {
public:
    // `materials`, when given, is the plan of a price list imported in the same run: its
    // materials count as in the price list for the products here. `cancel`, set from
    // another thread, stops the planning of a large table: ExchangeError(cancelledText()).
    ImportPlan(std::shared_ptr<const SourceTable> source, ColumnMapping mapping,
               ImportOptions options, const CatalogueSnapshot& catalogue,
               const ImportPlan* materials = nullptr, const std::atomic<bool>* cancel = nullptr);
    static QString cancelledText(); // 分析已取消。

    ExchangeLayout::Table table() const { return m_mapping.table(); }
    const ColumnMapping& mapping() const { return m_mapping; }
    const ImportOptions& options() const { return m_options; }
    const SourceTable& source() const { return *m_source; }

    // The data rows, in the file's order (rows with none of the mapped fields filled are
    // not data rows).
    int rowCount() const { return int(m_rows.size()); }
    qint64 fileRow(int row) const;
    RowAction action(int row) const { return m_rows[size_t(row)].action; }
    // The row as it would be stored (for rows of any action: what the file says, read).
    ProductRecord product(int row) const;
    MaterialRecord material(int row) const;
    // The row's fields as stored, in the table's field order (the preview's cells).
    QStringList storedValues(int row) const;

    struct Counts {
        qint64 add = 0;
        qint64 replace = 0;
        qint64 skip = 0;
        qint64 same = 0;
        qint64 duplicate = 0;
        qint64 error = 0;
        qint64 priceDiffers = 0;
        qint64 warnings = 0;
        qint64 toWrite() const { return add + replace; }
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    const Counts& counts() const { return m_counts; }

    // The report, row by row; at most MaxIssues are kept, issueCount() tells all.
    static constexpr int MaxIssues = 100000;
    const QList<ImportIssue>& issues() const { return m_issues; }
    qint64 issueCount() const { return m_issueCount; }
    const QList<MissingMaterial>& missingMaterials() const { return m_missing; }

    // The rows to write, in the file's order.
    const std::vector<int>& rowsToAdd() const { return m_add; }
    const std::vector<int>& rowsToReplace() const { return m_replace; }

    // The plan in one sentence, e.g. "产品：新增 120 个，替换 3 个，跳过已有 2 个；文件内重复 1 行、
    // 有错误 4 行，未导入；单价与成本公式不符 2 行（按公式重新计算）。"
    QString summary() const;

private:
    struct Row {
        int tableRow;
        RowAction action;
    };
    void planProducts(const CatalogueSnapshot& catalogue, const ImportPlan* materials);
    void planMaterials(const CatalogueSnapshot& catalogue);
    void checkCancel(int row) const;
    void note(ImportIssue::Kind kind, qint64 fileRow, const QString& field,
              const QString& subject, const QString& message);
    // The mapped fields' cells of a table row; false when none is filled.
    bool readFields(int tableRow, std::vector<SourceTable::Cell>& fields) const;
    QString unitPrice(int row) const;

    std::shared_ptr<const SourceTable> m_source;
    ColumnMapping m_mapping;
    ImportOptions m_options;
    std::vector<Row> m_rows;
    // The unit price each product row is stored with, packed.
    QByteArray m_priceBytes;
    std::vector<quint32> m_priceEnds;
    std::vector<int> m_add;
    std::vector<int> m_replace;
    Counts m_counts;
    QList<ImportIssue> m_issues;
    qint64 m_issueCount = 0;
    QList<MissingMaterial> m_missing;
    const std::atomic<bool>* m_cancel = nullptr;
};
