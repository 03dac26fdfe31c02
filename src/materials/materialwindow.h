#pragma once

#include "core/dataaccess/stores.h"
#include "materials/materialmenu.h"
#include "widgets/taskwindow.h"

#include <QPointer>

class FlatComboBox;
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
    QString curkind() const { return m_curkind; }
    QString curname() const { return m_curname; }
    QString curprice() const { return m_curprice; }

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
    void addMaterial();    // 确认添加, Enter in txte
    void deleteAsked();    // 删除类别

    QTreeWidget* tree() const { return m_tvs; }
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
    // Tells why the price list would not take this name or price and puts the focus in
    // the field at fault; false, doing nothing, when it would take them.
    bool refuseUnfit(const QString& name, const QString& price, NumericTextBox* nameField,
                     NumericTextBox* priceField);
    bool nameIsTaken(const QString& kind, const QString& name);
    void refuseDuplicate(QLineEdit* field);
    void reportFailure(const QString& what, const std::exception& error);

    Stores& m_stores;
    State m_state = State::Browse;
    QString m_curkind;
    QString m_curname;
    QString m_curprice;

    QTreeWidget* m_tvs;
    QWidget* m_picright;
    NumericTextBox* m_txta;
    NumericTextBox* m_txtb;
    NumericTextBox* m_txtc;
    SkinnedButton* m_cmda;
    SkinnedButton* m_cmdb;
    QLabel* m_lbsa;
    SegmentedProgressBar* m_pbars;
    FlatComboBox* m_combo;
    NumericTextBox* m_txtd;
    NumericTextBox* m_txte;
    SkinnedButton* m_cmdc;
    QPointer<MaterialMenu> m_menu;
    QList<QMetaObject::Connection> m_menuConnections;
    bool m_checkingName = false;
    bool m_loadingTree = false;
    bool m_readFailed = false; // the last showsel could not read the price list
};
