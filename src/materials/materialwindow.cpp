#include "materials/materialwindow.h"

#include "core/componentkind.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/pricechange.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/materialchange.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTreeWidget>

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

    m_tvs = new QTreeWidget(b);
    m_tvs->setObjectName(QStringLiteral("tvs"));
    m_tvs->setAccessibleName(QStringLiteral("原辅材料"));
    m_tvs->setHeaderHidden(true);
    m_tvs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tvs->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tvs->move(TreeLeft, Top - BodyTop);

    m_picright = new QWidget(b);
    m_picright->setObjectName(QStringLiteral("picright"));
    m_picright->setFixedWidth(PanelWidth);
    m_picright->move(0, Top - BodyTop);

    // Sections: title bar at y, a white box below it down to the next section.
    const auto section = [this](const QString& title, int y, int boxHeight) {
        auto* bar = new PanelTitleBar(title, m_picright);
        bar->setGeometry(0, y, PanelWidth, PanelTitleBar::Height);
        auto* box = new SectionBox(m_picright);
        box->setGeometry(0, y + PanelTitleBar::Height, PanelWidth, boxHeight);
        box->lower();
    };
    section(QStringLiteral("原材料修改"), 0, 142);
    section(QStringLiteral("操作状态"), 168, 78);
    section(QStringLiteral("添加新分类"), 264, 160);

    const auto label = [this](const QString& text, int x, int y, QWidget* buddy = nullptr) {
        auto* l = new QLabel(text, m_picright);
        l->setGeometry(x, y + 2, buddy ? FieldX - x : 70, 16);
        l->setAttribute(Qt::WA_TranslucentBackground);
        if (buddy)
            l->setBuddy(buddy);
        return l;
    };
    const auto field = [this, &label](const QString& name, const QString& caption, int y) {
        auto* f = new NumericTextBox(m_picright);
        f->setObjectName(name);
        f->setGeometry(FieldX, y, FieldWidth, FieldHeight);
        label(caption, LabelX, y, f);
        return f;
    };

    m_txta = field(QStringLiteral("txta"), QStringLiteral("所属类别:"), 32);
    m_txta->setEnabled(false);
    m_txtb = field(QStringLiteral("txtb"), QStringLiteral("分类名称:"), 64);
    m_txtc = field(QStringLiteral("txtc"), QStringLiteral("当前价格:"), 96);
    m_txtc->setIsNumber(true);
    m_txtc->setMaxLength(10);
    m_txtc->setAutoSelAll(true);
    m_cmda = makeCommandButton(QStringLiteral("cmda"), QStringLiteral("确认修改"), m_picright);
    m_cmda->setGeometry(8, 128, 73, 25);
    m_cmdb = makeCommandButton(QStringLiteral("cmdb"), QStringLiteral("放弃修改"), m_picright);
    m_cmdb->setGeometry(120, 128, 73, 25);

    label(QStringLiteral("处理进程："), LabelX, 200);
    m_lbsa = new QLabel(PriceChange::idleText(), m_picright);
    m_lbsa->setObjectName(QStringLiteral("lbsa_4"));
    m_lbsa->setAccessibleName(QStringLiteral("处理进程"));
    m_lbsa->setGeometry(72, 202, 125, 16);
    label(QStringLiteral("状态显示："), LabelX, 224);
    m_pbars = new SegmentedProgressBar(m_picright);
    m_pbars->setObjectName(QStringLiteral("pbars"));
    m_pbars->setAccessibleName(QStringLiteral("状态显示"));
    m_pbars->setGeometry(72, 224, 121, 17);
    m_pbars->setColor(QColor(49, 106, 197));

    m_combo = new FlatComboBox(m_picright);
    m_combo->setObjectName(QStringLiteral("combo"));
    m_combo->setGeometry(FieldX, 296, FieldWidth, FieldHeight);
    m_combo->setEnabledText(false);
    label(QStringLiteral("所属类别:"), LabelX, 296, m_combo);
    m_txtd = field(QStringLiteral("txtd"), QStringLiteral("分类名称:"), 325);
    m_txte = field(QStringLiteral("txte"), QStringLiteral("当前价格:"), 357);
    m_txte->setIsNumber(true);
    m_txte->setMaxLength(10);
    m_txte->setAutoSelAll(true);
    m_cmdc = makeCommandButton(QStringLiteral("cmdc"), QStringLiteral("确认添加"), m_picright);
    m_cmdc->setGeometry(64, 392, 81, 25);

    for (NumericTextBox* f : {m_txtb, m_txtd}) {
        f->setAutoSelAll(true);
        f->installEventFilter(this);
    }
    m_txte->installEventFilter(this);

    // Opening: the kinds in the combo, the first selected; the tree.
    for (ComponentKind kind : AllComponentKinds)
        m_combo->addItem(componentKindName(kind));
    m_combo->setListIndex(0);
    loadtree();
    setState(State::Browse);
    setMenuItemsEnabled(false);

    connect(m_tvs, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { clickNode(item); });
    // Moving through the tree with the keyboard chooses a node as a click does.
    connect(m_tvs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_loadingTree && item && QApplication::mouseButtons() == Qt::NoButton)
            clickNode(item);
    });
    connect(m_tvs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* menu = contextMenu())
            menu->popup(m_tvs->viewport()->mapToGlobal(pos));
    });
    connect(m_cmda, &SkinnedButton::Click, this, &MaterialWindow::confirmChange);
    connect(m_cmdb, &SkinnedButton::Click, this, &MaterialWindow::cancelEdit);
    connect(m_cmdc, &SkinnedButton::Click, this, &MaterialWindow::addMaterial);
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
    m_tvs->clear();
    auto* root = new QTreeWidgetItem(m_tvs, QStringList{QStringLiteral("原辅材料管理")});
    root->setIcon(0, treePicture(QStringLiteral("aa")));
    root->setData(0, TagRole, QStringLiteral("ClassManager"));
    MaterialStore& store = m_stores.materials;
    QList<QTreeWidgetItem*> kinds;
    bool readFailed = false;
    for (ComponentKind kind : AllComponentKinds) {
        const QString kindName = componentKindName(kind);
        auto* kindNode = new QTreeWidgetItem(QStringList{kindName});
        kindNode->setIcon(0, treePicture(QStringLiteral("bb")));
        kindNode->setData(0, KeyRole, kindName);
        kinds << kindNode;
        if (readFailed)
            continue; // told once; every kind keeps its node
        try {
            for (const MaterialRecord& m : store.materialsOfKind(kindName)) {
                auto* node = new QTreeWidgetItem(kindNode, QStringList{m.name});
                node->setIcon(0, treePicture(QStringLiteral("cc")));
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
    m_tvs->setCurrentItem(root, 0, QItemSelectionModel::NoUpdate);
}

bool MaterialWindow::showsel(const QString& kind, const QString& name) {
    m_readFailed = false;
    try {
        const auto m = m_stores.materials.findMaterial(kind, name);
        if (!m)
            return false;
        m_txta->setText(m->kind);
        m_txtb->setText(m->name);
        m_txtc->setText(m->price);
        m_curprice = m->price;
        return true;
    } catch (const DbError& e) {
        m_readFailed = true;
        reportFailure(QStringLiteral("读取原辅材料"), e);
        return false;
    }
}

void MaterialWindow::clickNode(QTreeWidgetItem* item) {
    if (!item || m_state == State::Edit)
        return;
    if (item->data(0, TagRole).toString() != MaterialTag) {
        m_txta->clear();
        m_txtb->clear();
        m_txtc->clear();
        setMenuItemsEnabled(false);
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
    m_curname = name;
    m_curkind = kind;
    setMenuItemsEnabled(true);
}

void MaterialWindow::setState(State state) {
    m_state = state;
    const bool edit = state == State::Edit;
    m_tvs->setEnabled(!edit);
    m_cmdc->setEnabled(!edit);
    m_txtb->setEnabled(edit);
    m_txtc->setEnabled(edit);
    m_cmda->setEnabled(edit);
    m_cmdb->setEnabled(edit);
}

void MaterialWindow::enterEdit() {
    if (m_curname.isEmpty())
        return;
    setState(State::Edit);
    m_txtb->setFocus();
}

void MaterialWindow::cancelEdit() {
    setState(State::Browse);
}

void MaterialWindow::setStatus(const QString& text) {
    if (m_lbsa->text() == text)
        return;
    m_lbsa->setText(text);
    m_lbsa->repaint();
}

void MaterialWindow::setProgress(int value) {
    m_pbars->setValue(value);
}

void MaterialWindow::confirmChange() {
    const QString name = m_txtb->text().trimmed();
    const QString price = m_txtc->text().trimmed();
    if (name == m_curname && price == m_curprice) {
        setState(State::Browse);
        return;
    }
    if (name.isEmpty() || price.isEmpty()) {
        MessageService::error(this, PriceChange::emptyFieldsMessage());
        return;
    }
    if (refuseUnfit(name, price, m_txtb, m_txtc))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cmda->setEnabled(false);
    m_cmdb->setEnabled(false);
    MaterialChange::Result result;
    try {
        result = MaterialChange::run(m_stores.engine, m_curkind, m_curname, name, price,
                                     {[this](const QString& s) { setStatus(s); },
                                      [this](int v) { setProgress(v); }});
    } catch (const DbError& e) {
        setProgress(0);
        setStatus(PriceChange::idleText());
        QApplication::restoreOverrideCursor();
        m_cmda->setEnabled(true);
        m_cmdb->setEnabled(true);
        MessageService::error(this, QStringLiteral("修改未能完成，价格表和产品均未更改。\n") +
                                        failureText(e));
        return;
    }
    setProgress(0);
    setStatus(PriceChange::finishedText());
    setStatus(PriceChange::idleText());
    setState(State::Browse);
    m_curprice = price;
    m_curname = name;
    loadtree();
    QApplication::restoreOverrideCursor();
    MessageService::success(this, PriceChange::doneMessage());
    if (!result.unreadable.isEmpty())
        MessageService::warn(this, MaterialChange::unreadableMessage(result.unreadable),
                             QStringLiteral("提示："));
}

bool MaterialWindow::refuseUnfit(const QString& name, const QString& price,
                                 NumericTextBox* nameField, NumericTextBox* priceField) {
    const QString why = PriceChange::materialRefusal(name, price);
    if (why.isEmpty())
        return false;
    MessageService::error(this, why);
    NumericTextBox* field = why == PriceChange::bracketInNameMessage() ? nameField : priceField;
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
    const QString name = m_txtd->text().trimmed();
    const QString price = m_txte->text().trimmed();
    if (name.isEmpty() || price.isEmpty()) {
        MessageService::error(this, QStringLiteral("请填分类名称和当前价格！"),
                              QStringLiteral("提示："));
        return;
    }
    if (refuseUnfit(name, price, m_txtd, m_txte))
        return;
    try {
        m_stores.materials.addMaterial({m_combo->Text(), name, price});
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("添加成功！"));
    m_txtd->clear();
    m_txte->clear();
    m_combo->setListIndex(0);
    loadtree();
}

void MaterialWindow::deleteAsked() {
    if (m_curname.isEmpty())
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
        m_stores.materials.deleteMaterial(m_curkind, m_curname);
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("类别删除成功！"));
    loadtree();
    setMenuItemsEnabled(false);
    m_curname.clear();
    m_curkind.clear();
}

void MaterialWindow::delall() {
    try {
        m_stores.materials.deleteMaterialWithProducts(m_curkind, m_curname);
    } catch (const DbError& e) {
        MessageService::error(this, failureText(e));
        return;
    }
    MessageService::success(this, QStringLiteral("类别及数据库同时删除成功！"));
    loadtree();
    setMenuItemsEnabled(false);
    m_curname.clear();
    m_curkind.clear();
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
        if ((watched == m_txtb || watched == m_txtd) && key->text() == QLatin1String("'"))
            return true;
        if (enter && watched == m_txtd) {
            m_txte->setFocus();
            return true;
        }
        if (enter && watched == m_txte) {
            addMaterial();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !m_checkingName &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == m_txtb && m_txtb->isEnabled()) {
            const QString n = m_txtb->text().trimmed();
            if (n != m_curname && nameIsTaken(m_txta->text(), n))
                refuseDuplicate(m_txtb);
        } else if (watched == m_txtd) {
            if (nameIsTaken(m_combo->Text(), m_txtd->text().trimmed()))
                refuseDuplicate(m_txtd);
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
    m_tvs->resize(qMax(0, w - 235), treeHeight);
    m_picright->setGeometry(qMax(0, w - 222), Top - BodyTop, PanelWidth, treeHeight + 5);
}
