#include "materials/materialwindow.h"

#include "core/componentkind.h"
#include "core/fieldlength.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/pricechange.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialhistory.h"
#include "core/dataaccess/materialundo.h"
#include "materials/materialhistoryexport.h"
#include "materials/materialhistoryview.h"
#include "materials/pricechangepreviewdialog.h"
#include "widgets/filedialogservice.h"
#include "materials/materialmenu.h"
#include "widgets/flatcombobox.h"
#include "widgets/messageservice.h"
#include "widgets/numerictextbox.h"
#include "widgets/paneltitlebar.h"
#include "widgets/segmentedprogressbar.h"
#include "widgets/skinnedbutton.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int TreeLeft = 8;
constexpr int Top = 40; // window pixels
constexpr int PanelWidth = 201;
constexpr int LabelX = 8;
constexpr int FieldX = 64;
constexpr int FieldWidth = 129;
constexpr int FieldHeight = 20;

// Roles of the tree's items.
constexpr int KeyRole = Qt::UserRole;      // kind, or kind + material name
constexpr int TagRole = Qt::UserRole + 1;  // "ClassManager", "SFile" or nothing
const QString MaterialTag = QStringLiteral("SFile");

// The tree's pictures "aa" (root), "bb" (kind) and "cc" (material), drawn here.
QIcon treePicture(const QString& key) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("aa")) { // a cabinet of drawers
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(214, 170, 90));
        p.drawRect(2, 1, 12, 14);
        p.drawLine(2, 6, 14, 6);
        p.drawLine(2, 10, 14, 10);
    } else if (key == QLatin1String("bb")) { // a folder
        p.setPen(QColor(150, 110, 10));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 2);
    } else { // a reel of cable
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(200, 120, 60));
        p.drawEllipse(2, 2, 12, 12);
        p.setBrush(Qt::white);
        p.drawEllipse(6, 6, 4, 4);
    }
    return QIcon(pm);
}

// A refusal (a duplicate name, a price that is not a number) in the program's own
// words; any other failure with the database's text below it.
QString failureText(const DbError& e) {
    return e.kind() == DbError::Kind::Constraint ? e.message() : e.fullText();
}

// A change of a material that did not happen, and why.
QString notChangedText(const DbError& e) {
    return QStringLiteral("修改未能完成，价格表和产品均未更改。\n") + failureText(e);
}

// A white box with a grey border, below a section title bar.
class SectionBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(166, 166, 166));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};
} // namespace

MaterialWindow::MaterialWindow(Stores& stores, QWidget* parent)
    : TaskWindow(TaskNumber, QStringLiteral("管理原辅材料"), QIcon(), parent), m_stores(stores) {
    setObjectName(QStringLiteral("frmglyfcl"));
    QWidget* b = body();

    m_tree = new QTreeWidget(b);
    m_tree->setObjectName(QStringLiteral("tvs"));
    m_tree->setAccessibleName(QStringLiteral("原辅材料"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->move(TreeLeft, Top - BodyTop);

    m_history = new MaterialHistoryView(b);
    connect(m_history, &MaterialHistoryView::undoRequested, this, &MaterialWindow::undoChange);
    connect(m_history, &MaterialHistoryView::exportRequested, this,
            [this](bool allKinds) { exportHistory(allKinds); });
    // Another seat's change of the price list (with its history): the tree, the chosen
    // material and its history are read again, after an edit under way has ended.
    if (CatalogueWatch* watch = m_stores.engine.watch())
        connect(watch, &CatalogueWatch::changedElsewhere, this, [this](const QString& table) {
            if (table == QStringLiteral("产品表"))
                return;
            if (m_state == State::Edit)
                m_staleFromElsewhere = true;
            else
                refreshFromElsewhere();
        });

    m_panel = new QWidget(b);
    m_panel->setObjectName(QStringLiteral("picright"));
    m_panel->setFixedWidth(PanelWidth);
    m_panel->move(0, Top - BodyTop);

    // Sections: title bar at y, a white box below it down to the next section.
    const auto section = [this](const QString& title, int y, int boxHeight) {
        auto* bar = new PanelTitleBar(title, m_panel);
        bar->setGeometry(0, y, PanelWidth, PanelTitleBar::Height);
        auto* box = new SectionBox(m_panel);
        box->setGeometry(0, y + PanelTitleBar::Height, PanelWidth, boxHeight);
        box->lower();
    };
    section(QStringLiteral("原材料修改"), 0, 142);
    section(QStringLiteral("操作状态"), 168, 78);
    section(QStringLiteral("添加新分类"), 264, 160);

    const auto label = [this](const QString& text, int x, int y, QWidget* buddy = nullptr) {
        auto* l = new QLabel(text, m_panel);
        l->setGeometry(x, y + 2, buddy ? FieldX - x : 70, 16);
        l->setAttribute(Qt::WA_TranslucentBackground);
        if (buddy)
            l->setBuddy(buddy);
        return l;
    };
    const auto field = [this, &label](const QString& name, const QString& caption, int y) {
        auto* f = new NumericTextBox(m_panel);
        f->setObjectName(name);
        f->setGeometry(FieldX, y, FieldWidth, FieldHeight);
        label(caption, LabelX, y, f);
        return f;
    };

    m_kindEdit = field(QStringLiteral("txta"), QStringLiteral("所属类别:"), 32);
    m_kindEdit->setEnabled(false);
    m_nameEdit = field(QStringLiteral("txtb"), QStringLiteral("分类名称:"), 64);
    m_priceEdit = field(QStringLiteral("txtc"), QStringLiteral("当前价格:"), 96);
    m_priceEdit->setIsNumber(true);
    m_priceEdit->setMaxLength(FieldLength::MaterialPrice);
    m_priceEdit->setAutoSelAll(true);
    m_confirmButton = makeCommandButton(QStringLiteral("cmda"), QStringLiteral("确认修改"), m_panel);
    m_confirmButton->setGeometry(8, 128, 73, 25);
    m_cancelButton = makeCommandButton(QStringLiteral("cmdb"), QStringLiteral("放弃修改"), m_panel);
    m_cancelButton->setGeometry(120, 128, 73, 25);

    label(QStringLiteral("处理进程："), LabelX, 200);
    m_statusLabel = new QLabel(PriceChange::idleText(), m_panel);
    m_statusLabel->setObjectName(QStringLiteral("lbsa_4"));
    m_statusLabel->setAccessibleName(QStringLiteral("处理进程"));
    m_statusLabel->setGeometry(72, 202, 125, 16);
    label(QStringLiteral("状态显示："), LabelX, 224);
    m_progressBar = new SegmentedProgressBar(m_panel);
    m_progressBar->setObjectName(QStringLiteral("pbars"));
    m_progressBar->setAccessibleName(QStringLiteral("状态显示"));
    m_progressBar->setGeometry(72, 224, 121, 17);
    m_progressBar->setColor(QColor(49, 106, 197));

    m_newKindCombo = new FlatComboBox(m_panel);
    m_newKindCombo->setObjectName(QStringLiteral("combo"));
    m_newKindCombo->setGeometry(FieldX, 296, FieldWidth, FieldHeight);
    m_newKindCombo->setEnabledText(false);
    label(QStringLiteral("所属类别:"), LabelX, 296, m_newKindCombo);
    m_newNameEdit = field(QStringLiteral("txtd"), QStringLiteral("分类名称:"), 325);
    m_newPriceEdit = field(QStringLiteral("txte"), QStringLiteral("当前价格:"), 357);
    m_newPriceEdit->setIsNumber(true);
    m_newPriceEdit->setMaxLength(FieldLength::MaterialPrice);
    m_newPriceEdit->setAutoSelAll(true);
    m_addButton = makeCommandButton(QStringLiteral("cmdc"), QStringLiteral("确认添加"), m_panel);
    m_addButton->setGeometry(64, 392, 81, 25);

    for (NumericTextBox* f : {m_nameEdit, m_newNameEdit}) {
        f->setAutoSelAll(true);
        f->installEventFilter(this);
    }
    m_newPriceEdit->installEventFilter(this);

    // Opening: the kinds in the combo, the first selected; the tree.
    for (ComponentKind kind : AllComponentKinds)
        m_newKindCombo->addItem(componentKindName(kind));
    m_newKindCombo->setListIndex(0);
    loadtree();
    setState(State::Browse);
    setMenuItemsEnabled(false);

    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { clickNode(item); });
    // Moving through the tree with the keyboard chooses a node as a click does.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_loadingTree && item && QApplication::mouseButtons() == Qt::NoButton)
            clickNode(item);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* menu = contextMenu())
            menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_confirmButton, &SkinnedButton::Click, this, &MaterialWindow::confirmChange);
    connect(m_cancelButton, &SkinnedButton::Click, this, &MaterialWindow::cancelEdit);
    connect(m_addButton, &SkinnedButton::Click, this, &MaterialWindow::addMaterial);
}

MaterialWindow::~MaterialWindow() {
    for (const auto& c : std::as_const(m_menuConnections))
        disconnect(c);
    setMenuItemsEnabled(false);
}

MaterialMenu* MaterialWindow::contextMenu() {
    if (m_menu)
        return m_menu;
    m_menu = qobject_cast<MaterialMenu*>(services().materialMenu);
    if (!m_menu)
        m_menu = MaterialMenu::create(this);
    m_menuConnections << connect(m_menu->editAction(), &QAction::triggered, this,
                                 &MaterialWindow::enterEdit);
    m_menuConnections << connect(m_menu->deleteAction(), &QAction::triggered, this,
                                 &MaterialWindow::deleteAsked);
    return m_menu;
}

void MaterialWindow::setMenuItemsEnabled(bool enabled) {
    if (!m_menu && !services().materialMenu && !enabled)
        return;
    MaterialMenu* menu = contextMenu();
    menu->editAction()->setEnabled(enabled);
    menu->deleteAction()->setEnabled(enabled);
}

void MaterialWindow::loadtree() {
    const QScopedValueRollback loading(m_loadingTree, true);
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, QStringList{QStringLiteral("原辅材料管理")});
    root->setIcon(0, treePicture(QStringLiteral("aa")));
    root->setData(0, TagRole, QStringLiteral("ClassManager"));
    MaterialStore& store = m_stores.materials;
    // Drawn once for the whole tree: thousands of materials share one picture.
    const QIcon kindPicture = treePicture(QStringLiteral("bb"));
    const QIcon materialPicture = treePicture(QStringLiteral("cc"));
    QList<QTreeWidgetItem*> kinds;
    bool readFailed = false;
    for (ComponentKind kind : AllComponentKinds) {
        const QString kindName = componentKindName(kind);
        auto* kindNode = new QTreeWidgetItem(QStringList{kindName});
        kindNode->setIcon(0, kindPicture);
        kindNode->setData(0, KeyRole, kindName);
        kinds << kindNode;
        if (readFailed)
            continue; // told once; every kind keeps its node
        try {
            for (const MaterialRecord& m : store.materialsOfKind(kindName)) {
                auto* node = new QTreeWidgetItem(kindNode, QStringList{m.name});
                node->setIcon(0, materialPicture);
                node->setData(0, KeyRole, kindName + m.name);
                node->setData(0, TagRole, MaterialTag);
            }
        } catch (const DbError& e) {
            reportFailure(QStringLiteral("读取原辅材料"), e);
            readFailed = true;
        }
    }
    // The kind nodes in the Chinese collation's order; materials keep their read order.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::stable_sort(kinds.begin(), kinds.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return collator.compare(a->text(0), b->text(0)) < 0;
    });
    root->addChildren(kinds);
    root->setExpanded(true);
    // A tree without a current node makes its first node current when it takes the focus
    // again (the window activated after a message), which would count as choosing it.
    // The root is current from the start, without being selected.
    m_tree->setCurrentItem(root, 0, QItemSelectionModel::NoUpdate);
}

bool MaterialWindow::showsel(const QString& kind, const QString& name) {
    m_readFailed = false;
    try {
        const auto m = m_stores.materials.findMaterial(kind, name);
        if (!m)
            return false;
        m_kindEdit->setText(m->kind);
        m_nameEdit->setText(m->name);
        m_priceEdit->setText(m->price);
        m_currentPrice = m->price;
        return true;
    } catch (const DbError& e) {
        m_readFailed = true;
        reportFailure(QStringLiteral("读取原辅材料"), e);
        return false;
    }
}

void MaterialWindow::refreshFromElsewhere() {
    m_staleFromElsewhere = false;
    loadtree();
    if (!m_currentName.isEmpty()) {
        if (showsel(m_currentKind, m_currentName)) {
            // The chosen material stays chosen in the new tree.
            const QString key = m_currentKind + m_currentName;
            for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
                if ((*it)->data(0, TagRole).toString() == MaterialTag &&
                    (*it)->data(0, KeyRole).toString() == key) {
                    m_tree->setCurrentItem(*it);
                    break;
                }
        } else if (!m_readFailed) {
            // Deleted or renamed there.
            m_nameEdit->clear();
            m_priceEdit->clear();
            m_currentName.clear();
            setMenuItemsEnabled(false);
        }
    }
    showHistory();
}

void MaterialWindow::clickNode(QTreeWidgetItem* item) {
    if (!item || m_state == State::Edit)
        return;
    if (item->data(0, TagRole).toString() != MaterialTag) {
        m_kindEdit->clear();
        m_nameEdit->clear();
        m_priceEdit->clear();
        m_currentName.clear();
        m_currentKind = item->data(0, KeyRole).toString();
        setMenuItemsEnabled(false);
        showHistory();
        return;
    }
    const QString name = item->text(0);
    const QString kind = item->parent() ? item->parent()->text(0) : QString();
    if (!showsel(kind, name)) {
        // Not found (deleted meanwhile) rather than not read, which showsel has told.
        if (!m_readFailed) {
            MessageService::error(this,
                                  QStringLiteral("该材料已不存在，可能已被删除，列表已刷新！"));
            loadtree();
        }
        setMenuItemsEnabled(false);
        return;
    }
    m_currentName = name;
    m_currentKind = kind;
    setMenuItemsEnabled(true);
    showHistory();
}

void MaterialWindow::showHistory() {
    if (m_currentName.isEmpty()) {
        m_history->clear();
        return;
    }
    try {
        m_history->setHistory(MaterialHistory(m_stores.engine).historyOf(m_currentKind, m_currentName));
    } catch (const DbError& e) {
        m_history->clear();
        reportFailure(QStringLiteral("读取调价历史"), e);
    }
}

void MaterialWindow::undoChange(qint64 id) {
    MaterialUndo::Plan plan;
    try {
        plan = MaterialUndo::plan(m_stores.engine, id);
    } catch (const DbError& e) {
        reportFailure(QStringLiteral("读取调价历史"), e);
        return;
    }
    if (!plan.refusal.isEmpty()) {
        MessageService::error(this, plan.refusal);
        return;
    }
    if (!MessageService::ask(this, MaterialUndo::question(plan), QStringLiteral("撤销调价")))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MaterialUndo::Result result;
    try {
        result = MaterialUndo::run(m_stores.engine, id);
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        MessageService::error(this, QStringLiteral("撤销未能完成，价格表和产品均未更改。\n") +
                                        failureText(e));
        return;
    }
    m_currentName = plan.change.oldName;
    m_currentKind = plan.change.kind;
    loadtree();
    showsel(m_currentKind, m_currentName);
    showHistory();
    QApplication::restoreOverrideCursor();
    QString text = QStringLiteral("撤销完成：“%1”恢复为 %2，%3 个产品已恢复原单价。")
                       .arg(plan.change.oldName, plan.change.oldPrice)
                       .arg(result.restored);
    if (!result.changedSince.isEmpty())
        text += QStringLiteral("\n") + QStringLiteral("以下 %1 个产品在调价之后已被修改，未作更改：%2")
                                            .arg(result.changedSince.size())
                                            .arg(result.changedSince.mid(0, 20).join(QStringLiteral("、")) +
                                                 (result.changedSince.size() > 20 ? QStringLiteral(" 等") : QString()));
    MessageService::success(this, text);
}

void MaterialWindow::exportHistory(bool allKinds, const QString& fileName) {
    if (!allKinds && m_currentKind.isEmpty()) {
        MessageService::error(this, QStringLiteral("请先选择一个类别或材料。"));
        return;
    }
    const QString title = allKinds ? QStringLiteral("全部原辅材料调价历史")
                                   : QStringLiteral("%1 调价历史").arg(m_currentKind);
    QString path = fileName;
    if (path.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        path = FileDialogService::askSave(this, QStringLiteral("导出 Excel"),
                                          QDir(folder).filePath(title + QStringLiteral(".xlsx")),
                                          QStringLiteral("Excel 工作簿 (*.xlsx)"));
        if (path.isEmpty())
            return;
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
    }
    QList<MaterialHistoryEntry> entries;
    try {
        entries = MaterialHistory(m_stores.engine).allChanges(allKinds ? QString() : m_currentKind);
    } catch (const DbError& e) {
        reportFailure(QStringLiteral("读取调价历史"), e);
        return;
    }
    QString error;
    if (MaterialHistoryExport::write(entries, title, path, &error))
        MessageService::success(this, QStringLiteral("调价历史导出成功！"));
    else
        MessageService::error(this, QStringLiteral("导出失败：") + error);
}

void MaterialWindow::setState(State state) {
    m_state = state;
    const bool edit = state == State::Edit;
    m_tree->setEnabled(!edit);
    m_addButton->setEnabled(!edit);
    m_nameEdit->setEnabled(edit);
    m_priceEdit->setEnabled(edit);
    m_confirmButton->setEnabled(edit);
    m_cancelButton->setEnabled(edit);
    // What another seat changed during the edit, once it is over.
    if (!edit && m_staleFromElsewhere)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_state == State::Browse && m_staleFromElsewhere)
                    refreshFromElsewhere();
            },
            Qt::QueuedConnection);
}

void MaterialWindow::enterEdit() {
    if (m_currentName.isEmpty())
        return;
    setState(State::Edit);
    m_nameEdit->setFocus();
}

void MaterialWindow::cancelEdit() {
    setState(State::Browse);
}

void MaterialWindow::setStatus(const QString& text) {
    if (m_statusLabel->text() == text)
        return;
    m_statusLabel->setText(text);
    m_statusLabel->repaint();
}

void MaterialWindow::setProgress(int value) {
    m_progressBar->setValue(value);
}

void MaterialWindow::confirmChange() {
    const QString name = m_nameEdit->text().trimmed();
    const QString price = m_priceEdit->text().trimmed();
    if (name == m_currentName && price == m_currentPrice) {
        setState(State::Browse);
        return;
    }
    if (name.isEmpty() || price.isEmpty()) {
        MessageService::error(this, PriceChange::emptyFieldsMessage());
        return;
    }
    if (refuseUnfit(name, price, m_nameEdit, m_priceEdit, m_currentPrice))
        return;
    // What the change will do, shown before anything is written; 返回 goes back to the edit.
    MaterialChange::Preview preview;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            preview = MaterialChange::preview(m_stores.engine, m_currentKind, m_currentName, name,
                                              price);
        } catch (const DbError& e) {
            QApplication::restoreOverrideCursor();
            // A change the store would refuse (a name the kind already has) is refused
            // now, in the words of that refusal, not after its preview.
            if (e.kind() == DbError::Kind::Constraint)
                MessageService::error(this, notChangedText(e));
            else
                reportFailure(QStringLiteral("计算调价预览"), e);
            return;
        }
        QApplication::restoreOverrideCursor();
        const QString text = MaterialChange::previewText(preview, m_currentKind, m_currentName,
                                                         m_currentPrice, name, price);
        if (!PriceChangePreviewDialog::confirm(this, preview, text))
            return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_confirmButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    MaterialChange::Result result;
    try {
        result = MaterialChange::run(m_stores.engine, m_currentKind, m_currentName, name, price,
                                     {[this](const QString& s) { setStatus(s); },
                                      [this](int v) { setProgress(v); }},
                                     &preview);
    } catch (const DbError& e) {
        setProgress(0);
        setStatus(PriceChange::idleText());
        QApplication::restoreOverrideCursor();
        m_confirmButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        MessageService::error(this, notChangedText(e));
        return;
    }
    setProgress(0);
    setStatus(PriceChange::finishedText());
    setStatus(PriceChange::idleText());
    setState(State::Browse);
    m_currentPrice = price;
    m_currentName = name;
    loadtree();
    showHistory();
    QApplication::restoreOverrideCursor();
    MessageService::success(this, PriceChange::doneMessage());
    if (!result.unreadable.isEmpty())
        MessageService::warn(this, MaterialChange::unreadableMessage(result.unreadable),
                             QStringLiteral("提示："));
}

bool MaterialWindow::refuseUnfit(const QString& name, const QString& price,
                                 NumericTextBox* nameField, NumericTextBox* priceField,
                                 const QString& keptPrice) {
    // A price longer than its field holds is refused whole, never taken shortened. A price
    // the material already has (an import may have brought a longer one) is not new.
    QString why;
    if (price != keptPrice)
        why = FieldLength::refusal(QStringLiteral("当前价格"), FieldLength::MaterialPrice, price);
    NumericTextBox* field = priceField;
    if (why.isEmpty()) {
        why = PriceChange::materialRefusal(name, price);
        if (why.isEmpty())
            return false;
        if (why == PriceChange::bracketInNameMessage())
            field = nameField;
    }
    MessageService::error(this, why);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return true;
}

bool MaterialWindow::nameIsTaken(const QString& kind, const QString& name) {
    try {
        return m_stores.materials.findMaterial(kind, name).has_value();
    } catch (const DbError& e) {
        reportFailure(QStringLiteral("检查分类名称"), e);
        return false;
    }
}

void MaterialWindow::refuseDuplicate(QLineEdit* field) {
    m_checkingName = true;
    MessageService::error(this, QStringLiteral("此类别下的同名分类已经存在！"));
    // After the field's own focus-out handling, which drops its selection.
    QMetaObject::invokeMethod(
        this,
        [this, field = QPointer<QLineEdit>(field)] {
            if (field) {
                field->setFocus();
                field->selectAll();
            }
            m_checkingName = false;
        },
        Qt::QueuedConnection);
}

void MaterialWindow::addMaterial() {
    const QString name = m_newNameEdit->text().trimmed();
    const QString price = m_newPriceEdit->text().trimmed();
    if (name.isEmpty() || price.isEmpty()) {
        MessageService::error(this, QStringLiteral("请填分类名称和当前价格！"),
                              QStringLiteral("提示："));
        return;
    }
    if (refuseUnfit(name, price, m_newNameEdit, m_newPriceEdit))
        return;
    try {
        m_stores.materials.addMaterial({m_newKindCombo->Text(), name, price});
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("添加成功！"));
    m_newNameEdit->clear();
    m_newPriceEdit->clear();
    m_newKindCombo->setListIndex(0);
    loadtree();
    showHistory();
}

void MaterialWindow::deleteAsked() {
    if (m_currentName.isEmpty())
        return;
    if (!MessageService::ask(this, QStringLiteral("确定是否删除当前类别？")))
        return;
    if (MessageService::ask(this,
                            QStringLiteral("删除类别同时是否删除数据库同类别产品，删除后将无法恢复！")))
        delall();
    else
        dels();
}

void MaterialWindow::dels() {
    try {
        m_stores.materials.deleteMaterial(m_currentKind, m_currentName);
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("类别删除成功！"));
    loadtree();
    setMenuItemsEnabled(false);
    m_currentName.clear();
    m_currentKind.clear();
    m_history->clear();
}

void MaterialWindow::delall() {
    try {
        m_stores.materials.deleteMaterialWithProducts(m_currentKind, m_currentName);
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("类别及数据库同时删除成功！"));
    loadtree();
    setMenuItemsEnabled(false);
    m_currentName.clear();
    m_currentKind.clear();
    m_history->clear();
}

void MaterialWindow::reportFailure(const QString& what, const std::exception& error) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    MessageService::error(this, what + QStringLiteral("失败：") +
                                    (db ? db->fullText() : QString::fromUtf8(error.what())));
}

bool MaterialWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if ((watched == m_nameEdit || watched == m_newNameEdit) && key->text() == QLatin1String("'"))
            return true;
        if (enter && watched == m_newNameEdit) {
            m_newPriceEdit->setFocus();
            return true;
        }
        if (enter && watched == m_newPriceEdit) {
            addMaterial();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !m_checkingName &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == m_nameEdit && m_nameEdit->isEnabled()) {
            const QString n = m_nameEdit->text().trimmed();
            if (n != m_currentName && nameIsTaken(m_kindEdit->text(), n))
                refuseDuplicate(m_nameEdit);
        } else if (watched == m_newNameEdit) {
            if (nameIsTaken(m_newKindCombo->Text(), m_newNameEdit->text().trimmed()))
                refuseDuplicate(m_newNameEdit);
        }
    }
    return TaskWindow::eventFilter(watched, event);
}

void MaterialWindow::showEvent(QShowEvent* event) {
    TaskWindow::showEvent(event);
    // The menu handed by the main window is known by now: its items act from the start,
    // whichever route invokes them.
    contextMenu();
}

void MaterialWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int treeHeight = qMax(0, h - 85);
    // The tree above, the clicked material's history below it.
    const int listHeight = treeHeight * 2 / 5;
    m_tree->resize(qMax(0, w - 235), listHeight);
    m_history->setGeometry(TreeLeft, Top - BodyTop + listHeight + 6, qMax(0, w - 235),
                           qMax(0, treeHeight - listHeight - 6));
    m_panel->setGeometry(qMax(0, w - 222), Top - BodyTop, PanelWidth, treeHeight + 5);
}
