/*
 * A dialog that imports products and materials, made only through open(). open() reads every sheet
 * on a worker thread, together with a snapshot of the catalogue taken through a second engine
 * connection, guesses one ColumnMapping per sheet, builds the controls and plans once. m_tables,
 * m_mappings and m_plans stay index-aligned with the sheet box. Each change of content, header
 * row, column or option calls replan, which rebuilds every ImportPlan (price lists first, the
 * first feeding the products) and refreshes the preview and the report. A change of encoding reads
 * the tables again first. m_filling keeps the slots quiet while the code itself sets the controls,
 * and 导入 writes all plans through an ExchangeJob and closes the dialog on success.
 */
#include "shell/catalogueimportdialog.h"

#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/stores.h"
#include "core/exchange/exchangeerror.h"
#include "shell/progresswindow.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {
// The preview shows at most this many rows of the current plan. The report lists at most
// ReportRowsShown rows over all plans together.
constexpr int PreviewRows = 100;
constexpr int ReportRowsShown = 2000;
// Tables of more rows than this are planned beside the windows.
constexpr int PlannedInPlace = 20000;

// Runs `work` on a thread of its own while `window` shows; 取消 sets `cancel`. Answers
// the failure's message, if any.
std::optional<QString> runBeside(ProgressWindow& window, std::atomic<bool>& cancel,
                                 const std::function<void()>& work) {
    // failure is written on the worker thread and read only after wait() returns.
    std::optional<QString> failure;
    window.begin();
    window.setBusy();
    QThread* thread = QThread::create([&] {
        try {
            work();
        } catch (const ExchangeError& e) {
            failure = e.message();
        } catch (const DbError& e) {
            failure = e.fullText();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    });
    QObject::connect(thread, &QThread::finished, &window, &ProgressWindow::finish);
    // 取消 only sets the flag, so the work must poll `cancel` itself. The window stays open until
    // the thread's finished signal calls finish.
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&cancel] { cancel = true; });
    thread->start();
    window.runUntilFinished();
    // finished is emitted from the thread just before it ends, so wait() must come before the
    // delete and before failure is read.
    thread->wait();
    delete thread;
    return failure;
}

// Error, and any value not listed, falls through to the 错误 text.
QString actionText(RowAction action) {
    switch (action) {
    case RowAction::Add:
        return QStringLiteral("新增");
    case RowAction::Replace:
        return QStringLiteral("替换");
    case RowAction::Skip:
        return QStringLiteral("跳过（已有）");
    case RowAction::Same:
        return QStringLiteral("已有，价格相同");
    case RowAction::Duplicate:
        return QStringLiteral("重复，不导入");
    case RowAction::Error:
        break;
    }
    return QStringLiteral("错误，不导入");
}

// Builds one row of read-only cells for the preview and report models.
QList<QStandardItem*> itemRow(const QStringList& texts) {
    QList<QStandardItem*> items;
    for (const QString& t : texts) {
        auto* item = new QStandardItem(t);
        item->setEditable(false);
        items << item;
    }
    return items;
}
} // namespace

// Only stores the store and the reader; open() reads the file and builds the controls.
CatalogueImportDialog::CatalogueImportDialog(QWidget* parent, Stores& stores,
                                             std::unique_ptr<WorkbookReader> reader)
    : QDialog(parent), m_stores(stores), m_reader(std::move(reader)) {
    setObjectName(QStringLiteral("frmdrcp"));
    setWindowTitle(QStringLiteral("导入产品与材料"));
}

CatalogueImportDialog::~CatalogueImportDialog() = default;

// Returns null when the read failed or was cancelled; readTables has already told the user why.
std::unique_ptr<CatalogueImportDialog> CatalogueImportDialog::open(QWidget* parent, Stores& stores,
                                                                   const QString& path) {
    std::unique_ptr<CatalogueImportDialog> dialog(
        new CatalogueImportDialog(parent, stores, std::make_unique<WorkbookReader>(path)));
    if (!dialog->readTables(parent))
        return nullptr;
    dialog->buildControls();
    dialog->replan();
    return dialog;
}

void CatalogueImportDialog::importCatalogue(QWidget* parent, Stores& stores) {
    const QString path = FileDialogService::askOpen(
        parent, QStringLiteral("选择要导入的产品或原辅材料价格表"),
        QStringLiteral("表格文件 (*.xlsx *.xlsm *.xls *.csv *.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const auto dialog = open(parent, stores, path);
    if (dialog)
        dialog->exec();
}

// Reads all sheets in a ProgressWindow. On failure or cancel it returns false and leaves m_tables,
// m_mappings and m_catalogue as they were.
bool CatalogueImportDialog::readTables(QWidget* messageParent) {
    ProgressWindow window(QStringLiteral("导入产品与材料"), QStringLiteral("正在读取文件，请稍候……"),
                          messageParent);
    window.setObjectName(QStringLiteral("frmdrcpjd"));
    std::atomic<bool> cancel{false};
    std::vector<std::shared_ptr<SourceTable>> tables;
    // The first read opens the file (its format and encoding found) and reads the catalogue;
    // a read again (another encoding) reads the tables only.
    const bool first = m_tables.empty();
    ReadControl control;
    control.cancel = &cancel;
    CatalogueSnapshot catalogue;
    std::unique_ptr<DatabaseEngine> reading;
    // The snapshot is read through a connection made by another(). That connection is opened and
    // closed inside the worker, so it is used only on that thread. If another() fails, the error
    // is told before any window opens.
    try {
        if (first)
            reading = m_stores.engine.another();
    } catch (const DbError& e) {
        MessageService::error(messageParent, e.fullText(), QStringLiteral("运行错误："));
        return false;
    }
    const auto failure = runBeside(window, cancel, [&] {
        if (first)
            m_reader->open(control);
        for (int s = 0; s < m_reader->sheetNames().size(); ++s)
            tables.push_back(std::make_shared<SourceTable>(m_reader->readSheet(s, control)));
        if (first) {
            reading->open();
            catalogue = CatalogueImport::snapshot(*reading);
            reading->close();
        }
    });
    if (failure) {
        // A failure after 取消 is told as a cancelled read, not as the error.
        if (cancel)
            MessageService::inform(messageParent, QStringLiteral("读取已取消，没有导入任何数据。"),
                                   QStringLiteral("提示："));
        else
            MessageService::error(messageParent, *failure, QStringLiteral("无法导入："));
        return false;
    }
    if (first)
        m_catalogue = std::move(catalogue);
    // Read again in another encoding, the tables keep the columns found or chosen before:
    // what the new encoding cannot read shows as unreadable rows.
    const bool keep = !first && tables.size() == m_tables.size();
    m_tables = std::move(tables);
    // The mappings are guessed again on the first read, or when a new read finds a different
    // number of sheets; for example, three sheets read again as three keep every mapping.
    if (!keep) {
        m_mappings.clear();
        for (const auto& table : m_tables)
            m_mappings << ColumnMapping::guess(*table);
    }
    return true;
}

// Called once, after the first readTables. Each combo box is filled and set before the connections
// at the end, so setting it up triggers no read or replan.
void CatalogueImportDialog::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("lblFile"));
    m_fileLabel->setText(QStringLiteral("文件：%1（%2）")
                             .arg(QDir::toNativeSeparators(m_reader->path()), m_reader->formatName()));
    m_fileLabel->setWordWrap(true);
    fileRow->addWidget(m_fileLabel, 1);
    m_encodingBox = new QComboBox(this);
    m_encodingBox->setObjectName(QStringLiteral("cboEncoding"));
    m_encodingBox->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_encodingBox->addItem(QStringLiteral("GBK"), int(TextEncoding::Gbk));
    auto* encodingLabel = new QLabel(QStringLiteral("编码(&E)："), this);
    encodingLabel->setBuddy(m_encodingBox);
    // The encoding choice applies only to CSV files, so it is hidden for workbooks.
    const bool csv = m_reader->format() == WorkbookReader::Format::Csv;
    encodingLabel->setVisible(csv);
    m_encodingBox->setVisible(csv);
    m_encodingBox->setCurrentIndex(m_reader->encoding() == TextEncoding::Gbk ? 1 : 0);
    fileRow->addWidget(encodingLabel);
    fileRow->addWidget(m_encodingBox);
    layout->addLayout(fileRow);

    auto* tableRow = new QHBoxLayout;
    m_sheetBox = new QComboBox(this);
    m_sheetBox->setObjectName(QStringLiteral("cboSheet"));
    for (const auto& table : m_tables)
        m_sheetBox->addItem(QStringLiteral("%1（%2 行）").arg(table->name()).arg(table->rowCount()));
    auto* sheetLabel = new QLabel(QStringLiteral("工作表(&W)："), this);
    sheetLabel->setBuddy(m_sheetBox);
    m_contentBox = new QComboBox(this);
    m_contentBox->setObjectName(QStringLiteral("cboContent"));
    m_contentBox->addItem(ExchangeLayout::tableName(ExchangeLayout::Table::Products),
                          int(ColumnMapping::Content::Products));
    m_contentBox->addItem(ExchangeLayout::tableName(ExchangeLayout::Table::Materials),
                          int(ColumnMapping::Content::Materials));
    m_contentBox->addItem(QStringLiteral("不导入"), int(ColumnMapping::Content::None));
    auto* contentLabel = new QLabel(QStringLiteral("内容(&C)："), this);
    contentLabel->setBuddy(m_contentBox);
    m_headerSpin = new QSpinBox(this);
    m_headerSpin->setObjectName(QStringLiteral("spnHeader"));
    // A value of 0 shows as 无表头 and stands for a header row of -1.
    m_headerSpin->setRange(0, 1048576);
    m_headerSpin->setSpecialValueText(QStringLiteral("无表头"));
    auto* headerLabel = new QLabel(QStringLiteral("表头所在行(&H)："), this);
    headerLabel->setBuddy(m_headerSpin);
    tableRow->addWidget(sheetLabel);
    tableRow->addWidget(m_sheetBox, 1);
    tableRow->addWidget(contentLabel);
    tableRow->addWidget(m_contentBox);
    tableRow->addWidget(headerLabel);
    tableRow->addWidget(m_headerSpin);
    layout->addLayout(tableRow);

    auto* mappingBox = new QGroupBox(QStringLiteral("列的对应（按表头猜测，可以修改）"), this);
    mappingBox->setObjectName(QStringLiteral("grpMapping"));
    auto* grid = new QGridLayout(mappingBox);
    // Boxes are made for every product field. showTable hides those beyond the current table's
    // field count. Four fields share a grid row, so field 5 goes in row 1, with its label in
    // column 2 and its box in column 3.
    for (int f = 0; f < ExchangeLayout::ProductFieldCount; ++f) {
        auto* label = new QLabel(mappingBox);
        auto* box = new QComboBox(mappingBox);
        box->setObjectName(QStringLiteral("cboColumn_%1").arg(f));
        box->setMinimumContentsLength(8);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        label->setBuddy(box);
        grid->addWidget(label, f / 4, (f % 4) * 2);
        grid->addWidget(box, f / 4, (f % 4) * 2 + 1);
        m_columnLabels << label;
        m_columnBoxes << box;
        // f is captured by value, so each box reports its own field.
        connect(box, &QComboBox::currentIndexChanged, this, [this, f] { columnChosen(f); });
    }
    layout->addWidget(mappingBox);

    auto* previewLabel = new QLabel(QStringLiteral("预览（前 %1 行，按导入后的样子）：").arg(PreviewRows), this);
    m_previewModel = new QStandardItemModel(this);
    m_preview = new QTableView(this);
    m_preview->setObjectName(QStringLiteral("tblPreview"));
    m_preview->setModel(m_previewModel);
    m_preview->verticalHeader()->hide();
    m_preview->setAccessibleName(QStringLiteral("预览"));
    layout->addWidget(previewLabel);
    layout->addWidget(m_preview, 3);

    m_reportCount = new QLabel(this);
    m_reportCount->setObjectName(QStringLiteral("lblReport"));
    m_reportModel = new QStandardItemModel(this);
    m_report = new QTableView(this);
    m_report->setObjectName(QStringLiteral("tblReport"));
    m_report->setModel(m_reportModel);
    m_report->verticalHeader()->hide();
    m_report->setAccessibleName(QStringLiteral("检查结果"));
    layout->addWidget(m_reportCount);
    layout->addWidget(m_report, 2);

    auto* options = new QGridLayout;
    m_skipOption = new QRadioButton(QStringLiteral("跳过产品库中已有的型号和价格表中已有的材料(&K)"), this);
    m_skipOption->setObjectName(QStringLiteral("optSkip"));
    m_skipOption->setChecked(true);
    m_replaceOption = new QRadioButton(
        QStringLiteral("用文件中的行替换已有的型号，并按文件修改已有材料的单价(&R)"), this);
    m_replaceOption->setObjectName(QStringLiteral("optReplace"));
    m_filePricesBox = new QCheckBox(QStringLiteral("单价与成本公式不符时采用文件中的单价(&P)"), this);
    m_filePricesBox->setObjectName(QStringLiteral("chkFilePrices"));
    m_addMaterialsBox = new QCheckBox(this);
    m_addMaterialsBox->setObjectName(QStringLiteral("chkAddMaterials"));
    m_addMaterialsBox->setChecked(true);
    options->addWidget(m_skipOption, 0, 0);
    options->addWidget(m_replaceOption, 1, 0);
    options->addWidget(m_filePricesBox, 0, 1);
    options->addWidget(m_addMaterialsBox, 1, 1);
    layout->addLayout(options);
    // m_skipOption needs no connection of its own: the radio buttons are exclusive, so choosing it
    // also toggles m_replaceOption off.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_replaceOption),
                               static_cast<QAbstractButton*>(m_filePricesBox),
                               static_cast<QAbstractButton*>(m_addMaterialsBox)})
        connect(b, &QAbstractButton::toggled, this, [this] {
            // Skipped while showTable or showReport set controls themselves.
            if (!m_filling)
                replan();
        });

    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("lblSummary"));
    m_summaryLabel->setWordWrap(true);
    layout->addWidget(m_summaryLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_importButton = new SkinnedButton(QStringLiteral("导入"), this);
    m_importButton->setObjectName(QStringLiteral("cmdImport"));
    m_cancelButton = new SkinnedButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    m_importButton->setFixedSize(90, 26);
    m_cancelButton->setFixedSize(90, 26);
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    // The dialog closes only when the import succeeded; after a failure or a cancel it stays open.
    connect(m_importButton, &QAbstractButton::clicked, this, [this] {
        if (runImport())
            accept();
    });
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);

    connect(m_encodingBox, &QComboBox::currentIndexChanged, this, &CatalogueImportDialog::encodingChosen);
    connect(m_sheetBox, &QComboBox::currentIndexChanged, this, &CatalogueImportDialog::showTable);
    connect(m_contentBox, &QComboBox::currentIndexChanged, this, &CatalogueImportDialog::contentChosen);
    connect(m_headerSpin, &QSpinBox::valueChanged, this, &CatalogueImportDialog::headerChosen);
    resize(1100, 760);
}

ImportOptions CatalogueImportDialog::options() const {
    ImportOptions o;
    o.replaceExisting = m_replaceOption->isChecked();
    o.takeFilePrices = m_filePricesBox->isChecked();
    o.addMissingMaterials = m_addMaterialsBox->isChecked();
    return o;
}

// Rebuilds the plans with the current options. A sheet whose content is None keeps a null plan,
// and the preview and report skip null plans.
void CatalogueImportDialog::replan() {
    const ImportOptions chosen = options();
    std::vector<std::unique_ptr<ImportPlan>> plans(m_tables.size());
    std::atomic<bool> cancel{false};
    // Captures by reference and runs either in place or on the thread of runBeside.
    const auto work = [&] {
        const ImportPlan* materials = nullptr;
        for (size_t i = 0; i < m_tables.size(); ++i)
            if (m_mappings[int(i)].content == ColumnMapping::Content::Materials) {
                plans[i] = std::make_unique<ImportPlan>(m_tables[i], m_mappings[int(i)], chosen,
                                                        m_catalogue, nullptr, &cancel);
                if (!materials)
                    materials = plans[i].get();
            }
        for (size_t i = 0; i < m_tables.size(); ++i)
            if (m_mappings[int(i)].content == ColumnMapping::Content::Products)
                plans[i] = std::make_unique<ImportPlan>(m_tables[i], m_mappings[int(i)], chosen,
                                                        m_catalogue, materials, &cancel);
    };
    qint64 rows = 0;
    for (const auto& t : m_tables)
        rows += t->rowCount();
    std::optional<QString> failure;
    // Up to 20000 rows in all are planned on the window's thread with no progress window, and then
    // `cancel` can never be set.
    if (rows <= PlannedInPlace) {
        work();
    } else {
        ProgressWindow window(QStringLiteral("导入产品与材料"), QStringLiteral("正在检查文件中的数据……"), this);
        window.setObjectName(QStringLiteral("frmdrcpjd"));
        failure = runBeside(window, cancel, work);
    }
    // On failure every plan is reset to null, still one slot per sheet, and the summary shows the
    // failure. showReport keeps that text, because it then has no summaries to write.
    if (failure) {
        m_plans.clear();
        m_plans.resize(m_tables.size());
        m_summaryLabel->setText(*failure + QStringLiteral(" 请修改设置后重新检查。"));
    } else {
        m_plans = std::move(plans);
    }
    showTable();
    showReport();
}

// Shows the selected sheet's mapping and its first plan rows. index is -1 only while the sheet box
// is empty.
void CatalogueImportDialog::showTable() {
    const int index = m_sheetBox->currentIndex();
    if (index < 0)
        return;
    const SourceTable& table = *m_tables[size_t(index)];
    const ColumnMapping& mapping = m_mappings[index];
    // While m_filling is set, the changes made below do not reach contentChosen, headerChosen or
    // columnChosen.
    m_filling = true;
    m_contentBox->setCurrentIndex(m_contentBox->findData(int(mapping.content)));
    // A header row of -1 shows as 0 (无表头); otherwise the spin box holds the file row number.
    m_headerSpin->setValue(mapping.headerRow < 0 ? 0 : int(table.fileRow(mapping.headerRow)));
    m_headerSpin->setEnabled(mapping.content != ColumnMapping::Content::None);
    const int fields = mapping.content == ColumnMapping::Content::None
                           ? 0
                           : ExchangeLayout::fieldCount(mapping.table());
    QStringList columns{QStringLiteral("（无）")};
    for (int c = 0; c < table.columnCount(); ++c)
        columns << ColumnMapping::columnName(table, mapping.headerRow, c);
    for (int f = 0; f < m_columnBoxes.size(); ++f) {
        const bool shown = f < fields;
        m_columnLabels[f]->setVisible(shown);
        m_columnBoxes[f]->setVisible(shown);
        if (!shown)
            continue;
        m_columnLabels[f]->setText(ExchangeLayout::fieldName(mapping.table(), f) + QStringLiteral("："));
        m_columnBoxes[f]->setAccessibleName(ExchangeLayout::fieldName(mapping.table(), f));
        m_columnBoxes[f]->clear();
        m_columnBoxes[f]->addItems(columns);
        // Item 0 is （无）, so the box index is the column plus one; column -1 selects （无）.
        m_columnBoxes[f]->setCurrentIndex(mapping.column(f) + 1);
    }
    m_filling = false;

    m_previewModel->clear();
    const ImportPlan* plan = m_plans[size_t(index)].get();
    // A sheet not being imported, or a failed plan, leaves the preview empty.
    if (!plan)
        return;
    QStringList headers{QStringLiteral("行")};
    for (int f = 0; f < fields; ++f)
        headers << ExchangeLayout::fieldName(mapping.table(), f);
    headers << QStringLiteral("处理");
    m_previewModel->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < std::min(plan->rowCount(), PreviewRows); ++r) {
        QStringList cells{QString::number(plan->fileRow(r))};
        cells << plan->storedValues(r) << actionText(plan->action(r));
        m_previewModel->appendRow(itemRow(cells));
    }
    m_preview->resizeColumnsToContents();
}

// Fills the report from every plan, sums what will be written, and enables 导入.
void CatalogueImportDialog::showReport() {
    m_reportModel->clear();
    m_reportModel->setHorizontalHeaderLabels({QStringLiteral("工作表"), QStringLiteral("行"),
                                              QStringLiteral("类型"), QStringLiteral("型号或材料"),
                                              QStringLiteral("栏目"), QStringLiteral("说明")});
    // issues adds issueCount, which can exceed the issues actually listed. Missing materials are
    // counted even past the listing limit.
    qint64 issues = 0;
    qint64 missing = 0;
    qint64 toWrite = 0;
    QStringList summaries;
    for (const auto& plan : m_plans) {
        if (!plan)
            continue;
        summaries << QStringLiteral("“%1”").arg(plan->source().name()) + plan->summary();
        toWrite += plan->counts().toWrite();
        issues += plan->issueCount();
        for (const ImportIssue& i : plan->issues()) {
            if (m_reportModel->rowCount() >= ReportRowsShown)
                break;
            m_reportModel->appendRow(itemRow({plan->source().name(), QString::number(i.fileRow),
                                              importIssueKindName(i.kind), i.subject, i.field, i.message}));
        }
        for (const MissingMaterial& m : plan->missingMaterials()) {
            ++missing;
            if (m_reportModel->rowCount() < ReportRowsShown)
                m_reportModel->appendRow(itemRow(
                    {plan->source().name(), QString::number(m.firstRow), QStringLiteral("缺材料"),
                     m.material.kind + QLatin1Char(' ') + m.material.name, m.material.kind,
                     QStringLiteral("价格表中没有此材料；%1 行用到，单价按第一处为 %2%3")
                         .arg(m.rows)
                         .arg(m.material.price)
                         .arg(m.pricesDiffer ? QStringLiteral("（各行单价不一）") : QString())}));
        }
    }
    m_report->resizeColumnsToContents();
    // For example, 1500 issues and 600 missing materials make 2100, which is above 2000, so the
    // count adds （列出前 2000 条）.
    m_reportCount->setText(issues + missing == 0
                               ? QStringLiteral("检查结果：没有发现问题。")
                               : QStringLiteral("检查结果：%1 条%2").arg(issues + missing).arg(
                                     issues + missing > ReportRowsShown
                                         ? QStringLiteral("（列出前 %1 条）").arg(ReportRowsShown)
                                         : QString()));
    m_filling = true;
    m_addMaterialsBox->setText(QStringLiteral("把产品用到、价格表中没有的 %1 种材料加入价格表(&A)").arg(missing));
    m_filling = false;
    // The default hint is used only when the label is empty, so a failure text from replan stays.
    if (summaries.isEmpty() && m_summaryLabel->text().isEmpty())
        summaries << QStringLiteral("文件中没有找到产品或原辅材料价格表：请为工作表选择内容和列的对应。");
    if (!summaries.isEmpty())
        m_summaryLabel->setText(summaries.join(QLatin1Char('\n')));
    // Enabled when some rows will be written, or when only missing materials remain and they are
    // to be added.
    m_importButton->setEnabled(toWrite > 0 || (missing > 0 && m_addMaterialsBox->isChecked()));
}

void CatalogueImportDialog::encodingChosen() {
    if (m_filling)
        return;
    // The reader takes the new encoding before the read. readTables then re-reads only the tables,
    // because m_tables is not empty.
    m_reader->setEncoding(TextEncoding(m_encodingBox->currentData().toInt()));
    if (readTables(this)) {
        // The file label is rebuilt from formatName after the new read.
        m_fileLabel->setText(QStringLiteral("文件：%1（%2）")
                                 .arg(QDir::toNativeSeparators(m_reader->path()), m_reader->formatName()));
        replan();
    }
}

void CatalogueImportDialog::contentChosen() {
    const int index = m_sheetBox->currentIndex();
    if (m_filling || index < 0)
        return;
    // The whole mapping is guessed again for the chosen content, so any columns chosen by hand for
    // this sheet are replaced.
    m_mappings[index] = ColumnMapping::guess(
        *m_tables[size_t(index)], ColumnMapping::Content(m_contentBox->currentData().toInt()));
    replan();
}

void CatalogueImportDialog::headerChosen() {
    const int index = m_sheetBox->currentIndex();
    if (m_filling || index < 0)
        return;
    const SourceTable& table = *m_tables[size_t(index)];
    ColumnMapping& mapping = m_mappings[index];
    const int value = m_headerSpin->value();
    // The header is the last row holding cells at or above the row named.
    int row = -1;
    // This loop relies on file rows rising with r. For example, with value 5 and file rows 1, 2,
    // 4, 7, rows 0 to 2 pass, so the header becomes index 2 (file row 4). If the first row is
    // already past the value, the row stays -1 and every column is kept.
    for (int r = 0; r < table.rowCount() && table.fileRow(r) <= value; ++r)
        row = r;
    mapping.headerRow = row;
    // Its texts name the columns again; a field they do not name keeps its column.
    for (int f = 0; f < mapping.columns.size(); ++f)
        for (int c = 0; row >= 0 && c < table.columnCount(); ++c)
            if (ExchangeLayout::fieldOfHeader(mapping.table(), table.headerText(row, c)) == f) {
                mapping.columns[f] = c;
                break;
            }
    replan();
}

void CatalogueImportDialog::columnChosen(int field) {
    const int index = m_sheetBox->currentIndex();
    if (m_filling || index < 0)
        return;
    // Index 0 is （无）, so it stores -1.
    m_mappings[index].columns[field] = m_columnBoxes[field]->currentIndex() - 1;
    replan();
}

// Imports every non-null plan. On success it tells the result and returns true, so that the dialog
// is accepted.
bool CatalogueImportDialog::runImport() {
    QList<const ImportPlan*> plans;
    for (const auto& plan : m_plans)
        if (plan)
            plans << plan.get();
    CatalogueImport import(plans);
    ProgressWindow window(QStringLiteral("导入产品与材料"), QStringLiteral("正在导入，请稍候……"), this);
    window.setObjectName(QStringLiteral("frmdrcpjd"));
    ImportResult result;
    ExchangeJob job(
        m_stores.engine,
        [&](DatabaseEngine& engine, const std::function<void(qint64, qint64)>& progress) {
            result = import.run(engine, progress);
        },
        [&import] { import.cancel(); });
    window.begin();
    connect(&job, &ExchangeJob::progress, &window, [&window](qint64 done, qint64 total) {
        window.setProgress(done, total);
        if (!window.cancelWasRequested())
            window.setStatus(QStringLiteral("正在导入，已写入 %1 / %2 行……").arg(done).arg(total));
    });
    connect(&job, &ExchangeJob::finished, &window, &ProgressWindow::finish);
    connect(&window, &ProgressWindow::cancelRequested, &job, &ExchangeJob::cancel);
    job.start();
    window.runUntilFinished();
    if (job.error()) {
        // A job cut short by 取消 is told as a notice carrying the job's error text, not as a
        // failure.
        if (import.wasCancelled())
            MessageService::inform(this, *job.error(), QStringLiteral("提示："));
        else
            MessageService::error(this, *job.error(), QStringLiteral("运行错误："));
        return false;
    }
    MessageService::success(this, QStringLiteral("导入完成：%1。").arg(result.text()));
    return true;
}
