#pragma once

#include "core/dataaccess/stores.h"
#include "materials/materialmenu.h"
#include "widgets/taskwindow.h"

#include <QPointer>

class FlatComboBox;
class MaterialHistoryView;
class NumericTextBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class SegmentedProgressBar;
class SkinnedButton;

// MaterialWindow is the price list of raw materials, task 4 of the main window: the tree
// `tvs` of every material under its component kind, and the panel `picright` with the
// sections "原材料修改" (change the name and price of the clicked material: a change
// is carried into every product naming it), "操作状态" (status text and progress of a
// change) and "添加新分类" (add a material). It is in the browse state or, after
// "修改类别" of its context menu `lbgl`, in the edit state.
class MaterialWindow : public TaskWindow {
    Q_OBJECT
public:
    static constexpr int TaskNumber = 4;
    enum class State { Browse, Edit };

    explicit MaterialWindow(Stores& stores, QWidget* parent = nullptr);
    ~MaterialWindow() override;

    State state() const { return m_state; }
    QString currentKind() const { return m_currentKind; }
    QString currentName() const { return m_currentName; }
    QString currentPrice() const { return m_currentPrice; }

    // Rebuilds the tree from the price list.
    void loadtree();
    // Reads one material into the change section; false when it is no longer there or
    // the price list could not be read (that is told here).
    bool showsel(const QString& kind, const QString& name);
    // The clicked material deleted alone, or with every product that names it.
    void dels();
    void delall();

    // What the window's controls and the context menu's items do.
    void clickNode(QTreeWidgetItem* item);
    void enterEdit();      // 修改类别
    void cancelEdit();     // 放弃修改
    void confirmChange();  // 确认修改
    void addMaterial();    // 确认添加, Enter in the new price
    void deleteAsked();    // 删除类别
    // 撤销此次调价 of the history's context menu: tells what the undo will do (and which
    // products changed since stay as they are), asks, and undoes change `id`.
    void undoChange(qint64 id);
    // The history of the clicked material's kind, or of every material, into a workbook
    // (asked for when fileName is empty).
    void exportHistory(bool allKinds, const QString& fileName = {});

    MaterialHistoryView* historyView() const { return m_history; }

    QTreeWidget* tree() const { return m_tree; }
    MaterialMenu* contextMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMenuItemsEnabled(bool enabled);
    void setState(State state);
    void setStatus(const QString& text);
    void setProgress(int value);
    // Tells why the price list would not take this name or price, or why the price is
    // longer than its field holds (unless it is keptPrice, the material's own), and puts
    // the focus in the field at fault; false, doing nothing, when it would take them.
    bool refuseUnfit(const QString& name, const QString& price, NumericTextBox* nameField,
                     NumericTextBox* priceField, const QString& keptPrice = QString());
    bool nameIsTaken(const QString& kind, const QString& name);
    void refuseDuplicate(QLineEdit* field);
    void reportFailure(const QString& what, const std::exception& error);
    // The clicked material's history into the table and chart (empty without one).
    void showHistory();
    // The price list as another seat left it: tree, chosen material, history.
    void refreshFromElsewhere();
    bool m_staleFromElsewhere = false;

    Stores& m_stores;
    State m_state = State::Browse;
    QString m_currentKind;
    QString m_currentName;
    QString m_currentPrice;

    QTreeWidget* m_tree;
    MaterialHistoryView* m_history;
    QWidget* m_panel;
    NumericTextBox* m_kindEdit;
    NumericTextBox* m_nameEdit;
    NumericTextBox* m_priceEdit;
    SkinnedButton* m_confirmButton;
    SkinnedButton* m_cancelButton;
    QLabel* m_statusLabel;
    SegmentedProgressBar* m_progressBar;
    FlatComboBox* m_newKindCombo;
    NumericTextBox* m_newNameEdit;
    NumericTextBox* m_newPriceEdit;
    SkinnedButton* m_addButton;
    QPointer<MaterialMenu> m_menu;
    QList<QMetaObject::Connection> m_menuConnections;
    bool m_checkingName = false;
    bool m_loadingTree = false;
    bool m_readFailed = false; // the last showsel could not read the price list
};
