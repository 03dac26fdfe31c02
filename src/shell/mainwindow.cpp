/*
 * Builds the program's main window and switches between its numbered tasks. The tool bar, the
 * navigation bar and the View menu each hold one control per task, and all of them call
 * SelectTask(n), which unmarks the previous task, drops any earlier window of task n, and puts a
 * fresh TaskFactory window into the MDI area. The window filters every application event. Shows
 * and hides of modal windows run updateBlocking, which disables the bars, the MDI area and this
 * window's actions while such a window blocks it, then restores them and gives the focus back. Key
 * releases refresh the CAPS and NUM panels. Activation brings the current task's window to the
 * front. openMainWindow creates the window and shows it.
 */
#include "shell/mainwindow.h"

#include "materials/materialmenu.h"
#include "products/productmenu.h"
#include "quotation/companyinfodialog.h"
#include "quotation/quotationarchivewindow.h"
#include "quotation/quotationwindow.h"

#include "core/appfolders.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/stores.h"
#include "shell/aboutdialog.h"
#include "shell/catalogueexports.h"
#include "shell/catalogueimportdialog.h"
#include "shell/cataloguetransferdialog.h"
#include "shell/accountsettingsdialog.h"
#include "shell/contactdialog.h"
#include "shell/datamaintenance.h"
#include "shell/keylockstate.h"
#include "shell/lockwindow.h"
#include "shell/shellart.h"
#include "shell/taskfactory.h"
#include "shell/vendorinfo.h"
#include "shell/windowsettings.h"
#include "widgets/messageservice.h"
#include "widgets/printerinstalled.h"
#include "widgets/taskwindow.h"
#include "widgets/navigationbutton.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {
// Colours of the bars and their buttons.
const QColor ToolBarColour(219, 216, 209);   // 13752539
// markTask paints the chosen task's two buttons with SelectedColour. styleBarButton gives every
// bar button the two mouse colours.
const QColor SelectedColour(212, 213, 216);  // 14210516
const QColor MouseDownColour(158, 166, 188); // 12363422
const QColor MouseOnColour(182, 191, 216);   // 14204854
// Used for the bar buttons' style colours and for the navigation bar's title strip.
const QColor DarkBlue(10, 36, 106);          // 6956042
const QColor LineGrey(166, 166, 166);

// Sizes in pixels.
constexpr int ToolBarHeight = 26;
// A 104-pixel bar with 80-pixel buttons leaves (104 - 80) / 2 = 12 pixels on the left of each
// button.
constexpr int GuideWidth = 104;
constexpr int GuideTitleWidth = 99;
constexpr int GuideTitleHeight = 18;
constexpr int GuideButtonWidth = 80;
constexpr int GuideButtonHeight = 53;
// A pitch of 80 with a button height of 53 leaves a 27-pixel gap between navigation buttons.
constexpr int GuideButtonPitch = 80;
// GuideBar::paintEvent subtracts this from the bar's height to find where the grey frame ends.
constexpr int GuideFrameShorter = 27;
constexpr int StatusBarHeight = 22;

// The three caption tables are indexed by task number minus one. NavigationCaptions label the
// navigation buttons. ToolCaptions label the tool-bar buttons and also give the navigation buttons
// their accessible names. ViewCaptions label the View menu items, trailing spaces included.
const char* const NavigationCaptions[] = {"快速报价", "添加基本材料", "管理基本材料",
                                          "管理原辅材料", "记　事　本", "报价单管理"};
const char* const ToolCaptions[] = {"快速报价", "添加基本材料", "管理基本材料", "管理原辅材料",
                                    "记事本", "报价单管理"};
const char* const ViewCaptions[] = {"快速报价", "添加基本材料 ", "管理基本材料 ", "管理原辅材料",
                                    "记事本", "报价单管理"};
// Pixel widths of the tool-bar task buttons, indexed by task number minus one. The lock, security,
// about and exit buttons get their widths at their own addButton calls.
const int ToolTaskWidths[] = {73, 97, 97, 97, 57, 85}; // 1095, 1455, 1455, 1455, 855

// Sets the shared pressed, hover and dark-blue style colours. markTask later changes only the
// background.
void styleBarButton(NavigationButton* button, const QColor& background) {
    button->setBackColor(background);
    button->setMouseDownColor(MouseDownColour);
    button->setMouseOnColor(MouseOnColour);
    button->setStyleColor(DarkBlue);
    button->setStyle3DColor1(DarkBlue);
    button->setStyle3DColor2(DarkBlue);
}

// The tool bar: its background picture, and the thin separators between groups.
class ToolStrip : public QWidget {
public:
    explicit ToolStrip(QWidget* parent) : QWidget(parent) {}

protected:
    // Draws the ShellArt background at the strip's current size, then a grey line along the bottom
    // pixel row.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, ShellArt::toolBarBackground(size()));
        painter.setPen(LineGrey);
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

class Separator : public QWidget {
public:
    // Eight pixels wide and as tall as the tool bar, so a separator takes no more room than a
    // narrow gap.
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedSize(8, ToolBarHeight); }

protected:
    // Draws a two-pixel groove: a grey line just left of centre and a white one at centre, 3
    // pixels in from the top and bottom. At width 8 these fall at x = 3 and x = 4.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(LineGrey);
        painter.drawLine(width() / 2 - 1, 3, width() / 2 - 1, height() - 4);
        painter.setPen(Qt::white);
        painter.drawLine(width() / 2, 3, width() / 2, height() - 4);
    }
};

// The navigation bar: the grey frame around the task buttons, 27 pixels shorter than
// the bar.
class GuideBar : public QWidget {
public:
    explicit GuideBar(QWidget* parent) : QWidget(parent) {}

protected:
    // The frame starts 4 pixels below the 18-pixel title, at y = 22. For a 500-pixel bar,
    // frameHeight is 473 and the rectangle is 450 high. qMax stops a very short bar from giving a
    // negative height.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(LineGrey);
        const int top = GuideTitleHeight + 4;
        const int frameHeight = height() - GuideFrameShorter;
        painter.drawRect(2, top, GuideTitleWidth - 1, qMax(0, frameHeight - top - 1));
    }
};
} // namespace

// The order of building matters. The bars exist before the layouts take them. buildMenus creates
// m_guideAction and m_toolBarAction before the stored settings uncheck them. SelectTask(1) comes
// last because it needs the MDI area, the View actions, the status panels and the pop-up menus.
MainWindow::MainWindow(Stores& stores, QWidget* parent) : QMainWindow(parent), m_stores(stores) {
    setObjectName(QStringLiteral("frmmain"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(m_toolBar);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildNavigationBar();
    row->addWidget(m_navBar);
    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(QColor(128, 128, 128));
    // Stretch factor 1 gives the MDI area all the width the fixed-width navigation bar leaves.
    row->addWidget(m_mdiArea, 1);
    column->addLayout(row, 1);
    setCentralWidget(central);

    buildMenus();
    buildStatusBar();
    buildPopupMenus();

    // Loading.
    setOperationText(QStringLiteral("等待操作选择......"));
    // Index 2 is the third panel, stbar_3, which is 200 pixels wide.
    m_statusPanels[2]->setText(VendorInfo::creditLine());
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowIcon(ShellArt::programIcon());
    // A stored "n" hides the bar and clears its View check. Any other value leaves both as built.
    if (GetWindowSetting(QStringLiteral("Main"), QStringLiteral("Guide")) == QStringLiteral("n")) {
        m_guideAction->setChecked(false);
        m_navBar->setVisible(false);
    }
    if (GetWindowSetting(QStringLiteral("Main"), QStringLiteral("ToolBar")) ==
        QStringLiteral("n")) {
        m_toolBarAction->setChecked(false);
        m_toolBar->setVisible(false);
    }
    // Installed on the application object, so eventFilter sees the Show and Hide events of dialogs
    // and message boxes, which are separate top-level windows.
    qApp->installEventFilter(this);
    // Sets the CAPS and NUM panels once at start. After this, key releases and activation keep
    // them current.
    refreshKeyLockPanels();
    SelectTask(1);
}

// The qApp check covers a window destroyed after the application object is already gone.
MainWindow::~MainWindow() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void MainWindow::buildToolBar() {
    m_toolBar = new ToolStrip(this);
    m_toolBar->setObjectName(QStringLiteral("tbrtop"));
    m_toolBar->setAccessibleName(QStringLiteral("工具条"));
    m_toolBar->setFixedHeight(ToolBarHeight);
    auto* layout = new QHBoxLayout(m_toolBar);
    layout->setContentsMargins(2, 0, 2, 1);
    layout->setSpacing(0);

    // Each tool-bar button gets style 0, a 16-pixel icon, the shared bar colours and a height 3
    // pixels short of the bar (23). Its caption also becomes its accessible name.
    const auto addButton = [this, layout](const QString& name, const QString& caption,
                                          const QIcon& icon, int width) {
        auto* button = new NavigationButton(m_toolBar);
        button->setObjectName(name);
        button->setCaption(caption);
        button->setAccessibleName(caption);
        button->setStyle(0);
        button->setPicture(icon.pixmap(16, 16));
        styleBarButton(button, ToolBarColour);
        button->setFixedSize(width, ToolBarHeight - 3);
        layout->addWidget(button);
        return button;
    };
    // Captures the layout, so each call appends a fresh Separator at the current end of the row.
    const auto separator = [this, layout] { layout->addWidget(new Separator(m_toolBar)); };

    NavigationButton* lock =
        addButton(QStringLiteral("cmdlock"), QStringLiteral("系统锁定"), ShellArt::lockIcon(), 73);
    NavigationButton* security = addButton(QStringLiteral("cmdsafe"), QStringLiteral("安全设置"),
                                  ShellArt::securityIcon(), 73);
    connect(lock, &NavigationButton::Click, this, &MainWindow::lockSystem);
    connect(security, &NavigationButton::Click, this, &MainWindow::showSecuritySettings);
    // A separator goes before every task button except task 3. Tasks 2 and 3 therefore form one
    // group, and each other task stands between separators.
    for (int n = 1; n <= TaskCount; ++n) {
        if (n != 3)
            separator();
        NavigationButton* button =
            addButton(QStringLiteral("cmdtop_%1").arg(n), QString::fromUtf8(ToolCaptions[n - 1]),
                      ShellArt::taskIcon(n), ToolTaskWidths[n - 1]);
        m_toolButtons[n - 1] = button;
        // n is captured by value, so each button keeps its own task number.
        connect(button, &NavigationButton::Click, this, [this, n] { SelectTask(n); });
    }
    separator();
    // The about and exit buttons have no caption. Their tooltip and accessible name are set
    // afterwards, replacing the empty name addButton gave them.
    NavigationButton* about = addButton(QStringLiteral("cmdabout"), QString(), ShellArt::aboutIcon(), 25);
    about->setToolTip(QStringLiteral("关于.."));
    about->setAccessibleName(QStringLiteral("关于.."));
    connect(about, &NavigationButton::Click, this, &MainWindow::showAbout);
    NavigationButton* exit = addButton(QStringLiteral("cmdexit"), QString(), ShellArt::exitIcon(), 25);
    exit->setToolTip(QStringLiteral("退出.."));
    exit->setAccessibleName(QStringLiteral("退出.."));
    // Goes through QWidget::close, so closeEvent still asks before quitting.
    connect(exit, &NavigationButton::Click, this, &QWidget::close);
    // The trailing stretch keeps the buttons packed at the left edge.
    layout->addStretch(1);
}

void MainWindow::buildNavigationBar() {
    m_navBar = new GuideBar(this);
    m_navBar->setObjectName(QStringLiteral("picleft"));
    m_navBar->setAccessibleName(QStringLiteral("导航栏"));
    m_navBar->setFixedWidth(GuideWidth);

    // The title strip sits at (2, 2) and is 99 by 18 pixels. autoFillBackground makes the
    // palette's dark blue Window colour actually get painted.
    auto* title = new QWidget(m_navBar);
    title->setObjectName(QStringLiteral("picguidetitle"));
    title->setGeometry(2, 2, GuideTitleWidth, GuideTitleHeight);
    title->setAutoFillBackground(true);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::Window, DarkBlue);
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(titlePalette);
    auto* titleLabel = new QLabel(QStringLiteral("导航栏"), title);
    titleLabel->setObjectName(QStringLiteral("lblguide"));
    titleLabel->setGeometry(6, 0, 60, GuideTitleHeight);
    titleLabel->setPalette(titlePalette);

    m_guideCloseButton = new NavigationButton(title);
    m_guideCloseButton->setObjectName(QStringLiteral("cmdguideclose"));
    m_guideCloseButton->setCaption(QStringLiteral("×"));
    m_guideCloseButton->setAccessibleName(QStringLiteral("关闭导航栏"));
    m_guideCloseButton->setToolTip(QStringLiteral("关闭导航栏"));
    m_guideCloseButton->setBackColor(DarkBlue);
    m_guideCloseButton->setForeColor(Qt::white);
    m_guideCloseButton->setMouseOnColor(QColor(60, 90, 160));
    m_guideCloseButton->setMouseDownColor(QColor(5, 20, 70));
    m_guideCloseButton->setStyle3DColor1(QColor(120, 150, 210));
    m_guideCloseButton->setStyle3DColor2(QColor(5, 20, 70));
    // At x = 99 - 17 = 82 and 15 pixels wide, the close button ends at 97, 2 pixels short of the
    // strip's right edge. At 14 pixels high it leaves 2 pixels above and below.
    m_guideCloseButton->setGeometry(GuideTitleWidth - 17, 2, 15, GuideTitleHeight - 4);
    // Goes through toggleNavigationBar, so the View menu check and the stored setting follow the
    // button.
    connect(m_guideCloseButton, &NavigationButton::Click, this, &MainWindow::toggleNavigationBar);

    // Read once here. When markTask unselects a button, it reads the palette again.
    const QColor face = palette().color(QPalette::Button);
    for (int n = 1; n <= TaskCount; ++n) {
        auto* button = new NavigationButton(m_navBar);
        button->setObjectName(QStringLiteral("cmdleft_%1").arg(n));
        button->setCaption(QString::fromUtf8(NavigationCaptions[n - 1]));
        button->setAccessibleName(QString::fromUtf8(ToolCaptions[n - 1]));
        // Style 1 with a 32-pixel picture, unlike the 16-pixel style-0 buttons of the tool bar.
        button->setStyle(1);
        button->setPicture(ShellArt::taskIcon(n).pixmap(32, 32));
        styleBarButton(button, face);
        // Button n sits at x = 12, y = 18 + 12 + (n - 1) * 80. Task 1 is at y = 30 and task 6 at y
        // = 430.
        button->setGeometry((GuideWidth - GuideButtonWidth) / 2,
                            GuideTitleHeight + 12 + (n - 1) * GuideButtonPitch, GuideButtonWidth,
                            GuideButtonHeight);
        m_navButtons[n - 1] = button;
        connect(button, &NavigationButton::Click, this, [this, n] { SelectTask(n); });
    }
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    // Every item, in the bar or in one of its menus, is made here: its caption, object
    // name and icon, and its triggered signal connected to what it does.
    const auto item = [this](QWidget* where, const QString& name, const QString& caption,
                             const QIcon& icon, auto run) {
        // addAction on a QWidget works for both a QMenu and the QMenuBar. run may be a member
        // function pointer or a lambda. Passing this as the context ties the connection to the
        // window's lifetime.
        QAction* action = where->addAction(icon, caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
        return action;
    };

    QMenu* system = bar->addMenu(QStringLiteral("系统管理(&S)"));
    system->setObjectName(QStringLiteral("mnuxtgl"));
    item(system, QStringLiteral("mnusdxt"), QStringLiteral("锁定系统"), ShellArt::lockIcon(),
         &MainWindow::lockSystem);
    system->addSeparator();
    item(system, QStringLiteral("mnujbxxsz"), QStringLiteral("基本信息设置"), QIcon(), [this] {
        CompanyInfoDialog dialog(this);
        dialog.exec();
    });
    item(system, QStringLiteral("mnuaqsz"), QStringLiteral("安全设置"), ShellArt::securityIcon(),
         &MainWindow::showSecuritySettings);
    system->addSeparator();
    item(system, QStringLiteral("mnusjbf"), QStringLiteral("数据备份"), QIcon(),
         [this] { BackupDatabase(this, m_stores.engine); });
    item(system, QStringLiteral("mnusjhf"), QStringLiteral("数据恢复"), QIcon(),
         [this] { RestoreDatabase(this, m_stores.engine); });
    system->addSeparator();
    item(system, QStringLiteral("mnusjcsh"), QStringLiteral("数据初始化"), QIcon(),
         [this] { resetAllDataAsked(this, m_stores.engine); });
    // The enabled state is read from sharesSeats() once, here. Blocking leaves disabled actions
    // out of its lists, so restoring after a modal window does not re-enable this one.
    QAction* import =
        item(system, QStringLiteral("mnudrsj"), QStringLiteral("导入本机数据到服务器…"), QIcon(),
             [this] { CatalogueTransferDialog::importSeatCatalogue(this, m_stores.engine); });
    import->setEnabled(m_stores.engine.sharesSeats()); // a seat's file goes to a server only
    system->addSeparator();
    item(system, QStringLiteral("mnudrcp"), QStringLiteral("导入产品与材料…"), QIcon(),
         [this] { CatalogueImportDialog::importCatalogue(this, m_stores); });
    item(system, QStringLiteral("mnudccp"), QStringLiteral("导出产品目录…"), QIcon(), [this] {
        CatalogueExports::exportTable(this, m_stores, ExchangeLayout::Table::Products);
    });
    item(system, QStringLiteral("mnudcjg"), QStringLiteral("导出原辅材料价格表…"), QIcon(), [this] {
        CatalogueExports::exportTable(this, m_stores, ExchangeLayout::Table::Materials);
    });
    system->addSeparator();
    item(system, QStringLiteral("mnutcxt"), QStringLiteral("退出系统(&X)"), ShellArt::exitIcon(),
         &QWidget::close);

    QMenu* quoting = bar->addMenu(QStringLiteral("快速报价(&B)"));
    quoting->setObjectName(QStringLiteral("mnuksbjmenu"));
    item(quoting, QStringLiteral("mnuksbj"), QStringLiteral("快速报价"), ShellArt::taskIcon(1),
         [this] { SelectTask(1); });
    item(quoting, QStringLiteral("mnubjdgl"), QStringLiteral("报价单管理"), ShellArt::taskIcon(6),
         [this] { SelectTask(6); });

    QMenu* products = bar->addMenu(QStringLiteral("基本材料管理(&P)"));
    products->setObjectName(QStringLiteral("mnujbclgl"));
    item(products, QStringLiteral("mnutjjbcl"), QStringLiteral("添加基本材料"),
         ShellArt::taskIcon(2), [this] { SelectTask(2); });
    item(products, QStringLiteral("mnugljbcl"), QStringLiteral("管理基本材料"),
         ShellArt::taskIcon(3), [this] { SelectTask(3); });

    // Added straight to the bar with no menu, so clicking the bar entry itself opens task 4.
    item(bar, QStringLiteral("mnuyfclgl"), QStringLiteral("原辅材料管理(&U)"), QIcon(),
         [this] { SelectTask(4); });

    QMenu* view = bar->addMenu(QStringLiteral("视图(&V)"));
    view->setObjectName(QStringLiteral("mnust"));
    // ExclusiveOptional lets a click uncheck the current task's item. SelectTask ignores the
    // current task, so syncTaskChecks puts the mark back.
    auto* tasks = new QActionGroup(this);
    tasks->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int n = 1; n <= TaskCount; ++n) {
        QAction* action = item(view, QStringLiteral("stt_%1").arg(n),
                               QString::fromUtf8(ViewCaptions[n - 1]), QIcon(), [this, n] {
                                   SelectTask(n);
                                   // a click on the checked item must not take its mark away
                                   syncTaskChecks();
                               });
        action->setCheckable(true);
        tasks->addAction(action);
        m_taskActions[n - 1] = action;
    }
    view->addSeparator();
    // QAction::triggered passes the new checked state as the shown argument of applyNavigationBar.
    m_guideAction = item(view, QStringLiteral("mnudhl"), QStringLiteral("导航条"), QIcon(),
                      &MainWindow::applyNavigationBar);
    m_guideAction->setCheckable(true);
    m_guideAction->setChecked(true);
    m_toolBarAction = item(view, QStringLiteral("mnugjt"), QStringLiteral("工具条"), QIcon(),
                        &MainWindow::applyToolBar);
    m_toolBarAction->setCheckable(true);
    m_toolBarAction->setChecked(true);

    QMenu* other = bar->addMenu(QStringLiteral("其它(&O)"));
    other->setObjectName(QStringLiteral("mnuqt"));
    item(other, QStringLiteral("mnujsb"), QStringLiteral("记事本 "), ShellArt::taskIcon(5),
         [this] { SelectTask(5); });

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnubz"));
    item(help, QStringLiteral("mnusybz"), QStringLiteral("使用帮助"), ShellArt::helpIcon(),
         &MainWindow::showHelp);
    help->addSeparator();
    item(help, QStringLiteral("mnugybrj"), QStringLiteral("关于本软件"), ShellArt::aboutIcon(),
         &MainWindow::showAbout);
    item(help, QStringLiteral("mnulxwm"), QStringLiteral("联系我们"), QIcon(),
         &MainWindow::showContact);
}

// The status bar has a fixed height and five permanent panels. Panel text comes from the table
// below.
void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stbar"));
    bar->setFixedHeight(StatusBarHeight);
    bar->setSizeGripEnabled(true);
    const struct {
        const char* name;
        const char* text;
        const char* tip;
        int width;
    } panels[] = {
        {"stbar_1", "操作提示：", "操作提示：", 100}, {"stbar_2", "", "操作信息提示窗口....", 96},
        {"stbar_3", "", "软件开发商信息......", 200}, {"stbar_4", "CAPS", "大小写状态...", 60},
        {"stbar_5", "NUM", "数字键状态...", 60},
    };
    // Panel index 1 (the operation text) has a minimum width and stretch 1, so it absorbs the
    // spare width. The others are fixed. Indexes 3 and 4 (CAPS, NUM) are centred. m_statusPanels
    // is zero-based, while statusPanel() takes 1 to 5.
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(panels[i].text), bar);
        label->setObjectName(QString::fromLatin1(panels[i].name));
        // A screen reader reads the panel's text as its name (a label without an accessible
        // name of its own is named by its text) and the tooltip as its description.
        label->setToolTip(QString::fromUtf8(panels[i].tip));
        label->setAccessibleDescription(QString::fromUtf8(panels[i].tip));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        if (i == 1) {
            label->setMinimumWidth(panels[i].width);
        } else {
            label->setFixedWidth(panels[i].width);
        }
        if (i >= 3)
            label->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(label, i == 1 ? 1 : 0);
        m_statusPanels[i] = label;
    }
}

void MainWindow::buildPopupMenus() {
    // Made once. SelectTask hands the same two menus to each task window it creates, through
    // setServices.
    m_productMenu = ProductMenu::create(this);
    m_materialMenu = MaterialMenu::create(this);
}

// index is 1-based. QList::value answers nullptr for an index outside the list.
QAction* MainWindow::productMenuItem(int index) const {
    return m_productMenu->actions().value(index - 1); // separators count: they are items 3 and 6
}

QAction* MainWindow::materialMenuItem(int index) const {
    return m_materialMenu->actions().value(index - 1);
}

// A task is marked in three places: its navigation button and tool-bar button (selection drawing
// and background) and its View menu item.
void MainWindow::markTask(int n, bool selected) {
    NavigationButton* left = navigationButton(n);
    NavigationButton* top = toolBarButton(n);
    left->setIfDraw(selected);
    top->setIfDraw(selected);
    left->setBackColor(selected ? SelectedColour : palette().color(QPalette::Button));
    top->setBackColor(selected ? SelectedColour : ToolBarColour);
    taskAction(n)->setChecked(selected);
}

// Checks the current task's item and unchecks the rest. With m_currentTask at 0, all are
// unchecked.
void MainWindow::syncTaskChecks() {
    for (int n = 1; n <= TaskCount; ++n)
        taskAction(n)->setChecked(n == m_currentTask);
}

// Numbers outside 1..TaskCount and the task already shown are ignored. Windows of other tasks are
// not closed here. They stay in the MDI area behind the new one.
void MainWindow::SelectTask(int n) {
    if (n < 1 || n > TaskCount || n == m_currentTask)
        return;
    if (m_currentTask > 0)
        markTask(m_currentTask, false);

    if (QMdiSubWindow* old = m_taskWindows[n - 1]) {
        // Whatever the old window held is dropped; it hears of its closing first.
        old->close();
        delete old;
    }

    m_currentTask = n;
    markTask(n, true);
    setOperationText(navigationButton(n)->caption());

    // Created without a parent. addSubWindow below makes it the sub-window's widget.
    TaskWindow* window = TaskFactory::create(n, m_stores, nullptr);
    // Only the archive window asks for stored quotations. The Request is passed on as an int and
    // turned back in openStoredQuotation.
    if (auto* archive = qobject_cast<QuotationArchiveWindow*>(window))
        connect(archive, &QuotationArchiveWindow::quotationRequested, this,
                [this](qint64 id, QuotationArchiveWindow::Request what) {
                    openStoredQuotation(id, int(what));
                });
    window->setServices({m_productMenu, m_materialMenu, this});
    window->setIcon(QIcon(navigationButton(n)->Picture()));
    // Frameless and shown maximised, so the task fills the MDI area like a page rather than a
    // floating window.
    auto* sub = m_mdiArea->addSubWindow(window, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("task_%1").arg(n));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->icon());
    m_taskWindows[n - 1] = sub;
    sub->showMaximized();
    m_mdiArea->setActiveSubWindow(sub);
    // Moves the focus into the new window's first tab-focusable control.
    keepCurrentTaskInFront();
}

// Sequence: an optional confirmation, a fresh quotation window, openStored with the mode, then,
// for print or export, the action run on the next event-loop turn.
void MainWindow::openStoredQuotation(qint64 id, int request) {
    using Request = QuotationArchiveWindow::Request;
    const auto what = Request(request);
    // The quotation window, freshly made, shows the quotation; the archive stays open. A
    // sheet not yet stored is not dropped unasked.
    if (auto* open = qobject_cast<QuotationWindow*>(taskWindow(QuotationWindow::TaskNumber));
        open && open->hasUnsavedLines() &&
        !MessageService::ask(this, QStringLiteral("快速报价中的报价表尚未保存，打开报价单将替换它，"
                                                  "是否继续？")))
        return;
    // Setting 0 keeps SelectTask from ignoring the current task, so a new quotation window
    // replaces the old one. The archive window has its own slot and stays.
    if (m_currentTask == QuotationWindow::TaskNumber)
        m_currentTask = 0;
    SelectTask(QuotationWindow::TaskNumber);
    auto* quotation = qobject_cast<QuotationWindow*>(taskWindow(QuotationWindow::TaskNumber));
    if (!quotation)
        return;
    // Revise and Requote map to their own open modes. Print, the two exports and any other request
    // open the quotation read-only.
    const QuotationWindow::OpenMode mode = what == Request::Revise  ? QuotationWindow::OpenMode::Revise
                                           : what == Request::Requote ? QuotationWindow::OpenMode::Requote
                                                                      : QuotationWindow::OpenMode::ReadOnly;
    // Stops here if the quotation could not be opened. No print or export is queued.
    if (!quotation->openStored(id, mode))
        return;
    // The QPointer and the zero-delay timer let the action run after the window is shown. It is
    // skipped if the window is deleted first.
    QPointer<QuotationWindow> target(quotation);
    const auto later = [target](void (QuotationWindow::*run)()) {
        QTimer::singleShot(0, target, [target, run] {
            if (target)
                (target.data()->*run)();
        });
    };
    switch (what) {
    case Request::Print:
        later(&QuotationWindow::printDirect);
        break;
    case Request::ExportPdf:
        later(&QuotationWindow::exportPdf);
        break;
    case Request::ExportExcel:
        later(&QuotationWindow::exportExcel);
        break;
    // Other requests only open the quotation.
    default:
        break;
    }
}

// The following lookups take 1-based task numbers and answer nullptr outside 1..TaskCount.
QMdiSubWindow* MainWindow::taskSubWindow(int n) const {
    if (n < 1 || n > TaskCount)
        return nullptr;
    return m_taskWindows[n - 1];
}

TaskWindow* MainWindow::taskWindow(int n) const {
    QMdiSubWindow* sub = taskSubWindow(n);
    // nullptr when the task has no sub-window or its widget is not a TaskWindow.
    return sub ? qobject_cast<TaskWindow*>(sub->widget()) : nullptr;
}

NavigationButton* MainWindow::navigationButton(int n) const {
    return n >= 1 && n <= TaskCount ? m_navButtons[n - 1] : nullptr;
}

NavigationButton* MainWindow::toolBarButton(int n) const {
    return n >= 1 && n <= TaskCount ? m_toolButtons[n - 1] : nullptr;
}

QAction* MainWindow::taskAction(int n) const {
    return n >= 1 && n <= TaskCount ? m_taskActions[n - 1] : nullptr;
}

// Takes panels 1 to 5, while m_statusPanels is zero-based.
QLabel* MainWindow::statusPanel(int panel) const {
    return panel >= 1 && panel <= 5 ? m_statusPanels[panel - 1] : nullptr;
}

// Panel index 1 (stbar_2) holds the operation prompt.
QString MainWindow::operationText() const {
    return m_statusPanels[1]->text();
}

void MainWindow::setOperationText(const QString& text) {
    m_statusPanels[1]->setText(text);
}

// Forwards to the free function of the same name in the global namespace.
bool MainWindow::PrinterInstalled() const {
    return ::PrinterInstalled();
}

// Flips the View menu check first, then applies it, so the check, the bar and the setting agree.
void MainWindow::toggleNavigationBar() {
    m_guideAction->setChecked(!m_guideAction->isChecked());
    applyNavigationBar(m_guideAction->isChecked());
}

void MainWindow::toggleToolBar() {
    m_toolBarAction->setChecked(!m_toolBarAction->isChecked());
    applyToolBar(m_toolBarAction->isChecked());
}

// Stores an empty string when shown and "n" when hidden, matching the test in the constructor.
void MainWindow::applyNavigationBar(bool shown) {
    m_navBar->setVisible(shown);
    SaveWindowSetting(QStringLiteral("Main"), QStringLiteral("Guide"),
                      shown ? QString(QLatin1String("")) : QStringLiteral("n"));
}

void MainWindow::applyToolBar(bool shown) {
    m_toolBar->setVisible(shown);
    SaveWindowSetting(QStringLiteral("Main"), QStringLiteral("ToolBar"),
                      shown ? QString(QLatin1String("")) : QStringLiteral("n"));
}

// Prefers a copy next to the executable. Otherwise it answers the data-folder path without
// checking that the file is there.
QString MainWindow::helpFilePath() {
    const QString name = QStringLiteral("/Kestrova帮助.chm");
    const QString programCopy = QCoreApplication::applicationDirPath() + name;
    if (QFileInfo::exists(programCopy))
        return programCopy;
    return AppFolders::dataDir() + name;
}

void MainWindow::showHelp() {
    // A missing help file is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpFilePath()));
}

// exec() runs a modal loop. eventFilter sees the lock window's Show and disables this window until
// it closes.
void MainWindow::lockSystem() {
    LockWindow lock(m_stores, this, this);
    lock.exec();
}

void MainWindow::showSecuritySettings() {
    AccountSettingsDialog security(m_stores, this, this);
    security.exec();
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::showContact() {
    ContactDialog contact(this);
    contact.exec();
}

// A lock state the query could not read shows as a disabled panel, the same as a key that is off.
void MainWindow::refreshKeyLockPanels() {
    const KeyLockState state = KeyLockState::query();
    m_statusPanels[3]->setEnabled(state.capsLock.value_or(false));
    m_statusPanels[4]->setEnabled(state.numLock.value_or(false));
}

// A modal top-level window's Show recomputes the blockers. A Hide recomputes them without that
// window. Events are not consumed here: every event goes on to QMainWindow::eventFilter.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != this && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                updateBlocking(event->type() == QEvent::Hide ? widget : nullptr);
        }
        break;
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock)
            refreshKeyLockPanels();
        break;
    }
    // Activation is also an application event, so the key panels catch changes made while another
    // program was active.
    case QEvent::ApplicationActivate:
    case QEvent::WindowActivate:
        if (watched == this || watched == qApp)
            refreshKeyLockPanels();
        // Deferred so that it runs after the activation has been handled. It is skipped while
        // blocked, since the focus must then stay off the task windows.
        if (watched == this && !m_blocked)
            QTimer::singleShot(0, this, &MainWindow::keepCurrentTaskInFront);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Application-modal windows block this window. Window-modal ones block it when their parent widget
// lies inside this window. Hidden or non-modal windows do not block.
bool MainWindow::blocksThis(const QWidget* window) const {
    if (window == this || !window->isVisible() || !window->isModal())
        return false;
    if (window->windowModality() == Qt::ApplicationModal)
        return true;
    // Window-modal: it blocks the windows it belongs to.
    const QWidget* owner = window->parentWidget();
    return owner && owner->window() == this;
}

// leaving is the window being hidden. It is skipped even if it still counts as visible.
// UniqueConnection keeps repeated recounts from stacking destroyed() connections.
void MainWindow::updateBlocking(const QWidget* leaving) {
    QList<QWidget*> blockers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == leaving || !blocksThis(window))
            continue;
        blockers.append(window);
        // A blocking window deleted while shown sends no Hide: look again once it is gone.
        connect(window, &QObject::destroyed, this, &MainWindow::recheckBlockingLater,
                Qt::UniqueConnection);
    }
    QList<QWidget*> before;
    for (const QPointer<QWidget>& w : std::as_const(m_blockers))
        if (w)
            before.append(w);
    // Nothing changes when the live blockers are the same list as before.
    if (blockers == before && m_blocked == !blockers.isEmpty())
        return;
    // A changed set of blockers is first fully restored, without giving the focus back unless none
    // remain. It is then disabled again for the new set, so the widgets that must stay enabled are
    // worked out anew, for example for a message box opened over a task window's dialog.
    if (m_blocked)
        restoreAfterBlocked(blockers.isEmpty());
    m_blocked = !blockers.isEmpty();
    m_blockers.clear();
    for (QWidget* w : std::as_const(blockers))
        m_blockers.append(w);
    if (m_blocked)
        disableWhileBlocked(blockers);
}

// Deferred so the destroyed window is no longer among QApplication::topLevelWidgets() when the
// count is redone.
void MainWindow::recheckBlockingLater() {
    QTimer::singleShot(0, this, [this] { updateBlocking(); });
}

QList<QAction*> MainWindow::ownActions() const {
    // Every action of this window, its menus, its pop-up menus and its task windows; not
    // those of the dialogs it owns (the lock window among them), which must stay usable.
    QList<QAction*> own;
    // Walks each action's parents up to this window. The first top-level widget met that is not a
    // QMenu marks the action as a dialog's. MDI sub-windows are not top-level windows, so task
    // windows' actions count as this window's.
    for (QAction* action : findChildren<QAction*>()) {
        bool inDialog = false;
        for (QObject* o = action->parent(); o && o != this; o = o->parent()) {
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() &&
                !qobject_cast<QMenu*>(o)) {
                inDialog = true;
                break;
            }
        }
        if (!inDialog)
            own.append(action);
    }
    return own;
}

void MainWindow::disableWhileBlocked(const QList<QWidget*>& blockers) {
    // Disabled, not only hidden behind the modal window: a disabled action ignores
    // trigger() and a disabled button ignores click(), which is what the accessibility
    // tree and any other route end in. What was disabled before stays out of the lists.
    // A blocking window that belongs to a task window (a message box of the material
    // window, the product list's edit dialog) must itself stay usable: the widgets it
    // hangs from stay enabled, and everything beside them is disabled.
    // The focus leaves the parts about to be disabled for this window itself, as when the
    // window goes inactive: a field that checks what was typed when it is left does not
    // take this for the user leaving it (it sees Qt::ActiveWindowFocusReason).
    QWidget* focus = focusWidget();
    // The focus chain is recorded only when empty. A second blocker arriving before the first
    // closes keeps the first record, so the focus returns to where it was before any blocking.
    if (m_focusBeforeBlock.isEmpty())
        for (QWidget* w = focus; w && w != this; w = w->parentWidget())
            m_focusBeforeBlock.append(w);
    if (focus && focus != this)
        setFocus(Qt::ActiveWindowFocusReason);
    // keep holds the widgets a blocker hangs from, up to but not including this window. For a
    // dialog owned by a task window, this is the task window's chain through the MDI area.
    QSet<const QWidget*> keep;
    for (const QWidget* blocker : blockers)
        for (const QWidget* w = blocker->parentWidget(); w && w != this; w = w->parentWidget())
            keep.insert(w);
    for (QWidget* part : {static_cast<QWidget*>(menuBar()), m_toolBar, m_navBar,
                          static_cast<QWidget*>(m_mdiArea)})
        disableOutside(part, keep);
    m_blockedActions.clear();
    // Only enabled actions are disabled and remembered, so restoring leaves deliberately disabled
    // ones as they were.
    for (QAction* action : ownActions()) {
        if (!action->isEnabled())
            continue;
        m_blockedActions.append(action);
        action->setEnabled(false);
    }
}

// Disables `part`, or, when a blocking window hangs from it, everything inside it that
// the blocking window does not hang from.
void MainWindow::disableOutside(QWidget* part, const QSet<const QWidget*>& keep) {
    // A kept widget is not disabled itself. Its non-window children are visited instead, so only
    // the branches leading to the blocker stay enabled.
    if (keep.contains(part)) {
        for (QObject* o : part->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child && !child->isWindow())
                disableOutside(child, keep);
        }
        return;
    }
    // WA_ForceDisabled marks a widget disabled on its own account. Skipping it keeps
    // restoreAfterBlocked from enabling it.
    if (part->testAttribute(Qt::WA_ForceDisabled))
        return;
    m_blockedWidgets.append(part);
    part->setEnabled(false);
}

// QPointer lets actions and widgets deleted during the blocking be skipped.
void MainWindow::restoreAfterBlocked(bool giveFocusBack) {
    for (const QPointer<QAction>& action : std::as_const(m_blockedActions))
        if (action)
            action->setEnabled(true);
    m_blockedActions.clear();
    for (const QPointer<QWidget>& part : std::as_const(m_blockedWidgets))
        if (part)
            part->setEnabled(true);
    m_blockedWidgets.clear();
    if (giveFocusBack)
        this->giveFocusBack();
}

// The blocking took the focus from the task window: it goes back now, once, to the widget
// that had it (or, when that is gone, as an editor closed meanwhile, to the nearest widget
// around it that can take it). This happens before the code that showed the message goes
// on, so whatever that code asks for afterwards holds: nothing here acts on the focus later.
// Given back as on the window's activation (Qt::ActiveWindowFocusReason), so that no field
// takes it for the user moving between fields.
void MainWindow::giveFocusBack() {
    // The box that was active is gone. Without a window manager nothing makes this window
    // active again, and the keys would reach no window: it asks for that itself.
    const QWidget* active = QApplication::activeWindow();
    // Activates only when no visible window is active, so a window another program made active is
    // not pulled back.
    if (isVisible() && !isMinimized() && (!active || !active->isVisible()))
        activateWindow();
    // std::exchange empties the list, so the focus is given back once. The first candidate is the
    // widget that had the focus. Each later one is a parent and must itself take the focus.
    // Example: if a closed cell editor is gone, its enclosing table gets the focus.
    const QList<QPointer<QWidget>> candidates = std::exchange(m_focusBeforeBlock, {});
    for (const QPointer<QWidget>& w : candidates) {
        if (w && w->window() == this && w->isVisible() && w->isEnabled() &&
            (w == candidates.first() || w->focusPolicy() != Qt::NoFocus)) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            break;
        }
    }
    keepCurrentTaskInFront();
}

// The chosen task's window is the one in front, and the keyboard focus is not left in a
// window behind it (where a key would bring that window to the front). Whatever the task
// window itself chose stays.
void MainWindow::keepCurrentTaskInFront() {
    // Does nothing while blocked or when the current task has no window.
    QMdiSubWindow* sub = taskSubWindow(m_currentTask);
    if (m_blocked || !sub)
        return;
    if (m_mdiArea->activeSubWindow() != sub)
        m_mdiArea->setActiveSubWindow(sub);
    sub->raise();
    QWidget* focus = focusWidget();
    if (focus && focus != this && !m_mdiArea->isAncestorOf(focus))
        return; // in the main window's own bars
    if (focus && sub->isAncestorOf(focus))
        return;
    // The task window's first control that takes the focus from the keyboard.
    QWidget* task = sub->widget();
    // Follows the focus chain from the task window until it comes back around, taking the first
    // visible, enabled descendant that accepts Tab focus. If there is none, the task window itself
    // gets the focus.
    for (QWidget* w = task ? task->nextInFocusChain() : nullptr; w && w != task;
         w = w->nextInFocusChain()) {
        if (task->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
    if (task)
        task->setFocus(Qt::ActiveWindowFocusReason);
}

// While blocked, closing is refused without asking.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_blocked) {
        // The lock window, or another window that must be answered first, is open.
        event->ignore();
        return;
    }
    // The prompt replaces the operation text while the question is open. On No, the earlier text
    // is put back.
    const QString before = operationText();
    setOperationText(QStringLiteral("退出系统操作......"));
    if (!MessageService::ask(this, QStringLiteral("你是否确认要退出本系统？"),
                             QStringLiteral("提示："))) {
        event->ignore();
        setOperationText(before);
        return;
    }
    // Closes the task windows before accepting, so each hears of its closing while the main window
    // still exists.
    m_mdiArea->closeAllSubWindows();
    event->accept();
}

// WA_DeleteOnClose deletes the window once closeEvent accepts a close.
MainWindow* openMainWindow(Stores& stores) {
    auto* window = new MainWindow(stores);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Without a window manager (a bare X server) maximising does nothing: start with the
    // screen's whole work area so the window fills it either way.
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    // Sets the work-area geometry first, so the window fills the screen even where showMaximized
    // has no effect.
    window->showMaximized();
    return window;
}
