#pragma once

#include "core/dataaccess/stores.h"
#include "core/metalcontent.h"
#include "products/productmenu.h"
#include "widgets/taskwindow.h"

#include <QDate>
#include <QPointer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class SheetGrid;
class SkinnedButton;

// ProductListWindow, "管理基本材料", is the task window that lists the stored products, one row
// per product, and narrows the list by a keyword in one column, exactly or as a part of
// the text. Its context menu is the main window's hidden menu "数据库管理" (sjkgl): edit
// the current product in the edit dialog, delete it, print preview, print, and export
// the list to an Excel workbook. Printouts carry the company name in their title, page
// numbers in the footer and the date the window was opened on every page.
//
// A right-click on the header rows opens the header menu ("mnuColumns"): a column per
// metal of the company (MetalSettings) showing each product's weight of it in kg/km
// (MetalContent), hidden until chosen there, and a filter by one metal's content (a
// range of kg/km). Shown columns are printed and exported with the list. The contents
// are worked out once per load, and only when a metal column is shown or the filter set.
class ProductListWindow : public TaskWindow {
    Q_OBJECT

public:
    static constexpr int TaskNumber = 3;

    explicit ProductListWindow(Stores& stores, QWidget* parent = nullptr);

    SheetGrid* grid() const { return m_grid; }
    QLineEdit* keywordEdit() const { return m_keywordEdit; }
    QComboBox* columnCombo() const { return m_columnCombo; }
    QRadioButton* exactOption() const { return m_exactOption; } // "精确"
    QRadioButton* partOption() const { return m_partOption; }   // "模糊"
    SkinnedButton* searchButton() const { return m_searchButton; }

    // Builds the grid's header and loads the products the search bar asks for.
    void loadlist();

    // The context menu ready to pop up for the current cell: the main window's sjkgl (or,
    // without a main window, the window's own copy of it) with "修改选定" and "删除选定"
    // enabled only on a product row; nullptr when the list holds no product.
    ProductMenu* prepareContextMenu();
    // The context menu this window acts on (handed by the main window or its own). Its
    // items run on their triggered signal, however they are invoked (mouse, keyboard,
    // screen reader), through connections that end with the window.
    ProductMenu* contextMenu();

    // The menu's items.
    void editSelected();   // "修改选定"
    void deleteSelected(); // "删除选定"
    void printPreview();   // "打印预览"
    void printDirect();    // "直接打印"
    // "导出 Excel": asks for a file name (FileDialogService) when none is given.
    void exportExcel(const QString& fileName = {});
    // The date printed on every page: the day the window was opened.
    QDate openedOn() const { return m_openedOn; }

    // --- metal content --------------------------------------------------------------------
    // The metals the header menu offers (the company's marked metals).
    QStringList availableMetals() const;
    // The metals whose column is shown, in the order of availableMetals().
    const QStringList& shownMetals() const { return m_shownMetals; }
    void setMetalColumnShown(const QString& metal, bool shown);
    // The sheet column of a shown metal; -1 when it is not shown.
    int metalColumn(const QString& metal) const;
    const MetalContentFilter& metalFilter() const { return m_metalFilter; }
    // Sets (or, with an inactive filter, ends) the filter and loads the list again.
    void setMetalFilter(const MetalContentFilter& filter);
    // The header menu ready to pop up: a checkable item per metal ("mnuMetal"), then
    // "按金属含量筛选…" ("mnuMetalFilter") and "取消金属含量筛选" ("mnuMetalFilterOff").
    QMenu* prepareHeaderMenu();
    // "按金属含量筛选…": asks for the metal and the range; false when cancelled.
    bool askMetalFilter();
    QLabel* metalFilterNotice() const { return m_filterNotice; }

    // Another seat changed the catalogue (CatalogueWatch): the notice "lblChanged" and
    // the button "cmdRefresh" offer to load the list again with the same search.
    void offerRefresh();
    bool refreshOffered() const;
    SkinnedButton* refreshButton() const { return m_refreshButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void setUpPage();
    void layoutBody();
    void openEditor(int row);
    void onRightClick(const QPoint& globalPos);
    void connectMenu(ProductMenu* menu);
    // Printer and company details present; otherwise the message is shown.
    bool readyToPrint();

    SheetGrid* m_grid;
    QFrame* m_searchFrame;
    QLineEdit* m_keywordEdit;
    QComboBox* m_columnCombo;
    QRadioButton* m_exactOption;
    QRadioButton* m_partOption;
    SkinnedButton* m_searchButton;
    QLabel* m_changedNotice;
    QLabel* m_filterNotice;
    QMenu* m_headerMenu = nullptr;
    QStringList m_shownMetals;
    MetalContentFilter m_metalFilter;
    SkinnedButton* m_refreshButton;
    QPointer<ProductMenu> m_menu;
    ProductMenu* m_localMenu = nullptr;
    Stores& m_stores;
    QDate m_openedOn;
    bool m_shownOnce = false;
};
