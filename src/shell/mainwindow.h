#pragma once

#include "widgets/statuspanel.h"

#include <QMainWindow>
#include <QSet>
#include <QPointer>
#include <array>

class QAction;
class QLabel;
class QMdiArea;
struct Stores;
class QMdiSubWindow;
class QMenu;
class TaskWindow;
class NavigationButton;

// MainWindow is the program's frame window after the login: a multi-document area
// holding the five task windows as maximised children, and four ways to reach
// them that all lead to SelectTask: the navigation bar on the left (cmdleft 1..5),
// the task buttons of the tool bar (cmdtop 1..5), the menus and the View menu's
// task items (stt 1..5). It carries the system commands (lock, security settings,
// backup, restore, reset, help, about, contact), the status bar whose panel 2 tells
// what the user is doing (StatusPanel, lent to the lock and security windows), the
// two view switches kept in the settings store through module WindowSettings, and the two
// hidden pop-up menus that the product list (sjkgl) and the material tree (lbgl)
// use as context menus. Closing it asks first, and ends the program.
class MainWindow : public QMainWindow, public StatusPanel {
    Q_OBJECT
    Q_PROPERTY(int CurrentTask READ CurrentTask)

public:
    static constexpr int TaskCount = 6;
    static constexpr int MinimumWidth = 800;
    static constexpr int MinimumHeight = 600;

    explicit MainWindow(Stores& stores, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Selects task n (1..5) and shows its window freshly made; nothing happens when
    // n is the task already selected.
    void SelectTask(int n);
    int CurrentTask() const { return m_currentTask; }

    // StatusPanel: status bar panel 2.
    QString operationText() const override;
    void setOperationText(const QString& text) override;

    bool PrinterInstalled() const;

    // True while a window that must be answered first is open over this one: the lock
    // window, a security or about dialog, a message box, a task window's modal dialog.
    // Meanwhile the menu bar, the tool bar, the navigation bar, the task windows and
    // every action of this window are disabled, so that no route (mouse, keyboard,
    // shortcut, accessibility tree, a trigger() or click() from code) reaches them;
    // when the last such window closes, exactly what was enabled before is enabled again,
    // the focus goes back once to where it was (what the task window asks for afterwards
    // holds), and the chosen task's window is the one in front.
    bool isBlocked() const { return m_blocked; }

    // The window of task n while it is open, else nullptr.
    TaskWindow* taskWindow(int n) const;
    QMdiSubWindow* taskSubWindow(int n) const;
    QMdiArea* mdiArea() const { return m_mdiArea; }

    NavigationButton* navigationButton(int n) const;
    NavigationButton* toolBarButton(int n) const;
    QAction* taskAction(int n) const;
    QAction* guideAction() const { return m_guideAction; }     // "导航条"
    QAction* toolBarAction() const { return m_toolBarAction; } // "工具条"
    QWidget* navigationBar() const { return m_navBar; }
    QWidget* toolBar() const { return m_toolBar; }
    NavigationButton* guideCloseButton() const { return m_guideCloseButton; }
    QLabel* statusPanel(int panel) const; // 1..5

    // The hidden pop-up menus "数据库管理" (items sjkgl_1 .. sjkgl_7) and "类别管理"
    // (lbgl_1, lbgl_3), and their items by number.
    QMenu* productMenu() const { return m_productMenu; }
    QMenu* materialMenu() const { return m_materialMenu; }
    QAction* productMenuItem(int index) const;
    QAction* materialMenuItem(int index) const;

    // The help file: the program's folder (or, failing that, the data folder)
    // followed by "/Kestrova帮助.chm".
    static QString helpFilePath();

public slots:
    void toggleNavigationBar();
    void toggleToolBar();
    void lockSystem();
    void showSecuritySettings();
    void showHelp();
    void showAbout();
    void showContact();
    void refreshKeyLockPanels();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Stores& m_stores;
    void buildMenus();
    void buildToolBar();
    void buildNavigationBar();
    void buildStatusBar();
    void buildPopupMenus();
    void markTask(int n, bool selected);
    void syncTaskChecks();
    void applyNavigationBar(bool shown);
    void applyToolBar(bool shown);
    bool blocksThis(const QWidget* window) const;
    void updateBlocking(const QWidget* leaving = nullptr);
    void recheckBlockingLater();
    QList<QAction*> ownActions() const;
    void disableWhileBlocked(const QList<QWidget*>& blockers);
    void disableOutside(QWidget* part, const QSet<const QWidget*>& keep);
    void restoreAfterBlocked(bool giveFocusBack = true);
    void giveFocusBack();
    void keepCurrentTaskInFront();
    // A stored quotation the archive window asks for, in the quotation window.
    void openStoredQuotation(qint64 id, int request);

    int m_currentTask = 0;
    QMdiArea* m_mdiArea = nullptr;
    QWidget* m_toolBar = nullptr;
    QWidget* m_navBar = nullptr;
    NavigationButton* m_guideCloseButton = nullptr;
    std::array<NavigationButton*, TaskCount> m_navButtons{};
    std::array<NavigationButton*, TaskCount> m_toolButtons{};
    std::array<QAction*, TaskCount> m_taskActions{};
    std::array<QPointer<QMdiSubWindow>, TaskCount> m_taskWindows{};
    QAction* m_guideAction = nullptr;
    QAction* m_toolBarAction = nullptr;
    std::array<QLabel*, 5> m_statusPanels{};
    QMenu* m_productMenu = nullptr;
    QMenu* m_materialMenu = nullptr;
    bool m_blocked = false;
    QList<QPointer<QWidget>> m_blockers;
    QList<QPointer<QWidget>> m_blockedWidgets;
    QList<QPointer<QAction>> m_blockedActions;
    // The widget that had the focus when the blocking began, then the widgets around it
    // out to this window: the first of them still able to take the focus gets it back.
    QList<QPointer<QWidget>> m_focusBeforeBlock;
};

// Opens the main window after a good login: maximised, and deleted when closed.
MainWindow* openMainWindow(Stores& stores);
