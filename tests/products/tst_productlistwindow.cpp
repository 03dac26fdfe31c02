// The product list: loading, the search bar, the context menu and its actions
// (edit, delete, printing checks, the printout and the exported workbook).

#include "accessiblepress.h"
#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/dbconnection.h"
#include "core/metalcontent.h"
#include "core/exchange/exchangelayout.h"
#include "core/exchange/workbookreader.h"
#include "core/metalprices.h"
#include "core/storedforms.h"
#include "fulldisk.h"
#include "productfixture.h"
#include "products/productlistwindow.h"
#include "products/producteditdialog.h"
#include "products/productmenu.h"
#include "testenv.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/printservice.h"
#include "widgets/skinnedbutton.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
struct List {
    ProductListWindow window;
    SheetGrid* grid;

    explicit List(Stores& stores) : window(stores) {
        window.resize(1200, 700);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        grid = window.grid();
    }
    QStringList models() const {
        QStringList out;
        for (int r = 2; r < grid->rows(); ++r)
            out << grid->cellText(r, 1);
        return out;
    }
    void search(const QString& keyword, const QString& entry, bool exact) {
        window.keywordEdit()->setText(keyword);
        window.columnCombo()->setCurrentText(entry);
        (exact ? window.exactOption() : window.partOption())->setChecked(true);
        QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    }
    QList<MessageService::Shown> shown() {
        QCoreApplication::processEvents();
        return MessageService::takeShown();
    }
};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()) +
           QString::fromUtf8(p.readAllStandardError());
}
} // namespace

class TestProductListWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

    QTemporaryDir m_jobs; // the scripted printer's PDF files

private slots:

    void initTestCase() { m_env = std::make_unique<TestEnv>(); }
    void init() {
        MessageService::setScripted(true);
        PrintService::setScripted(true, m_jobs.path(), true);
        FileDialogService::setScripted(true);
        FileDialogService::takeRequests();
        DbConnection db(m_env->engine());
        fixture::stopFailing(m_env->engine(), QStringLiteral("delete"));
        db.Execute(QStringLiteral("delete from 产品表"));
        fixture::store(m_env->stores().products, fixture::catalogue());
        CompanyInfo::writeStored(QString());
        setCompanyName(QString());
    }
    void cleanupTestCase() { m_env.reset(); }

    void listsEveryProductUnderItsHeader();
    void metalColumnsComeFromTheHeaderMenu();
    void metalContentFilter_data();
    void metalContentFilter();
    void searchBarDrivesTheList();
    void keywordBoxHint();
    void columnListSurvivesResizing();
    void contextMenuFollowsTheList();
    void deleteAsksAndRemovesFromListAndCatalogue();
    void failedDeleteKeepsTheRow();
    void deleteOfAProductChangedOrGoneMeanwhile_data();
    void deleteOfAProductChangedOrGoneMeanwhile();
    void doubleClickEditsTheRowInPlace();
    void printingNeedsAPrinterAndCompanyDetails();
    void previewAndDirectPrintGoThroughThePrintService();
    void printoutCarriesTitleDateAndPageNumbers();
    void exportWritesTheWorkbook();
    void exportAsksForTheFileName();
    void menuItemsActWhenTriggered();
    void menuItemsActOnceAfterTheWindowIsCreatedAgain();
    void eachMenuItemPressedThroughAccessibilityDoesItsOwnJob_data();
    void eachMenuItemPressedThroughAccessibilityDoesItsOwnJob();
    void moreThan32767Products();
    void anotherSeatsChangeOffersARefresh();
    void importElsewhereOffersARefresh();
};

void TestProductListWindow::listsEveryProductUnderItsHeader() {
    List l(m_env->stores());
    QCOMPARE(l.window.caption(), QStringLiteral("管理基本材料"));
    QCOMPARE(l.grid->cols(), 12);
    QCOMPARE(l.grid->fixedRows(), 2);
    QCOMPARE(l.grid->cellText(0, 1), QStringLiteral("型号规格"));
    QCOMPARE(l.grid->cellText(0, 2), QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    QCOMPARE(l.grid->cellText(1, 3), QStringLiteral("绝缘"));
    QCOMPARE(l.grid->cellText(0, 11), QStringLiteral("单价(元)"));
    QCOMPARE(l.grid->columnWidth(2), 100);
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "VV-1X2.5", "1234"}));
    const ProductRecord first = fixture::catalogue().first();
    for (int c = 1; c <= 11; ++c)
        QCOMPARE(l.grid->cellText(2, c), first.columnValues().at(c - 1));
    QCOMPARE(l.grid->sheetModel()->displayText(4, 0), QStringLiteral("3"));
    QVERIFY(l.window.findChild<QRadioButton*>("optsa_0")->isChecked());
    QVERIFY(l.window.findChild<QRadioButton*>("optsa_1"));
    QCOMPARE(l.window.keywordEdit()->text(), QStringLiteral("请输入关键字"));
}

void TestProductListWindow::searchBarDrivesTheList() {
    List l(m_env->stores());
    l.search(QStringLiteral("铜"), QStringLiteral("导体"), false);
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "VV-1X2.5"}));
    l.search(QStringLiteral("1'2[3［4"), QStringLiteral("搜索类别"), true);
    QCOMPARE(l.models(), QStringList{"1234"});
    l.search(QStringLiteral("nothing"), QStringLiteral("护套"), true);
    QCOMPARE(l.grid->rows(), 2); // only the header
    QCOMPARE(l.window.prepareContextMenu(), nullptr);
    l.search(QStringLiteral("   "), QStringLiteral("护套"), true);
    QCOMPARE(l.models().size(), 3);
}

void TestProductListWindow::keywordBoxHint() {
    List l(m_env->stores());
    QLineEdit* box = l.window.keywordEdit();
    box->setFocus();
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, QStringLiteral("a'b"));
    QCOMPARE(box->text(), QStringLiteral("ab"));
    l.grid->setFocus();
    QCOMPARE(box->text(), QStringLiteral("ab"));
    box->setFocus(); // a keyword typed before goes too
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, QStringLiteral("  "));
    l.grid->setFocus();
    QCOMPARE(box->text(), QStringLiteral("请输入关键字"));
}

void TestProductListWindow::columnListSurvivesResizing() {
    List l(m_env->stores());
    QComboBox* box = l.window.columnCombo();
    QCOMPARE(box->count(), 12);
    QCOMPARE(box->itemText(0), QStringLiteral("搜索类别"));
    QCOMPARE(box->itemText(11), QStringLiteral("单价"));
    QVERIFY(!box->isEditable());
    box->setCurrentIndex(4);
    for (int w : {900, 1300, 1000}) {
        l.window.resize(w, 600);
        QCoreApplication::processEvents();
        QCOMPARE(l.grid->width(), l.window.body()->width() - 16);
    }
    QCOMPARE(box->count(), 12);
    QCOMPARE(box->currentText(), QStringLiteral("屏蔽"));
}

void TestProductListWindow::contextMenuFollowsTheList() {
    List l(m_env->stores());
    QMenu* menu = l.window.prepareContextMenu();
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("数据库管理"));
    QStringList names;
    for (QAction* a : menu->actions())
        names << a->objectName();
    QCOMPARE(names, (QStringList{"sjkgl_1", "sjkgl_2", "sjkgl_3", "sjkgl_4", "sjkgl_5", "sjkgl_6",
                                 "sjkgl_7"}));
    const auto item = [menu](const char* name) { return menu->findChild<QAction*>(name); };
    QCOMPARE(item("sjkgl_7")->text(), QStringLiteral("导出 Excel"));
    // No product row is current: edit and delete are off, the rest on.
    l.grid->selectionModel()->clearCurrentIndex();
    QVERIFY(l.window.prepareContextMenu());
    QCOMPARE(l.grid->currentRow(), -1);
    QVERIFY(!item("sjkgl_1")->isEnabled());
    QVERIFY(!item("sjkgl_2")->isEnabled());
    QVERIFY(item("sjkgl_4")->isEnabled());
    l.grid->setCurrentCell(3, 1);
    l.window.prepareContextMenu();
    QVERIFY(item("sjkgl_1")->isEnabled());
    QVERIFY(item("sjkgl_2")->isEnabled());
}

void TestProductListWindow::deleteAsksAndRemovesFromListAndCatalogue() {
    List l(m_env->stores());
    l.grid->setCurrentCell(3, 4);
    MessageService::queueAnswer(MessageService::Answer::No);
    l.window.deleteSelected();
    QCOMPARE(l.models().size(), 3);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    l.window.deleteSelected();
    const auto shown = l.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, shown[0].text); // asked again, and answered Yes
    QCOMPARE(shown[0].text,
             QStringLiteral(
                 "是否删除当前选定的内容，删除时同时删除数据库，删除后将无法恢复，是否删除？"));
    QCOMPARE(shown[0].title, QStringLiteral("提示："));
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "1234"}));
    QCOMPARE(fixture::storedModels(m_env->engine()), (QStringList{"YJV22-3X4", "1234"}));
}

void TestProductListWindow::failedDeleteKeepsTheRow() {
    List l(m_env->stores());
    fixture::failOn(m_env->engine(), QStringLiteral("delete"));
    l.grid->setCurrentCell(2, 1);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    l.window.deleteSelected();
    const auto shown = l.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, MessageService::Icon::Question);
    QCOMPARE(shown[1].icon, MessageService::Icon::Error);
    QCOMPARE(l.models().size(), 3);
    QCOMPARE(fixture::storedModels(m_env->engine()).size(), 3);
}

// The list was read before another seat (or a price change) changed or deleted the
// product: a delete does not go by the model alone.
void TestProductListWindow::deleteOfAProductChangedOrGoneMeanwhile_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("changed") << "changed" << "已被修改"
                             << QStringList{"YJV22-3X4", "VV-1X2.5", "1234"}
                             << QStringList{"YJV22-3X4", "VV-1X2.5", "1234"};
    QTest::newRow("deleted") << "deleted" << "已不在数据库中"
                             << QStringList{"YJV22-3X4", "1234"} << QStringList{"YJV22-3X4", "1234"};
    QTest::newRow("renamed") << "renamed" << "已不在数据库中"
                             << QStringList{"YJV22-3X4", "1234"}
                             << QStringList{"YJV22-3X4", "VV-1X4", "1234"};
}

void TestProductListWindow::deleteOfAProductChangedOrGoneMeanwhile() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, stored);
    List l(m_env->stores());
    const auto seat = m_env->anotherSeat();
    ProductStore elsewhere(*seat);
    const ProductRecord vv = fixture::catalogue().at(1);
    if (meanwhile == "changed") {
        ProductRecord repriced = vv;
        repriced.formulas[0] = QStringLiteral("0.3*16(镀锡铜)");
        repriced.unitPrice = QStringLiteral("7.67");
        elsewhere.UpdateProduct(repriced, vv.modelSpec);
    } else if (meanwhile == "deleted") {
        elsewhere.DeleteProduct(vv.modelSpec);
    } else {
        ProductRecord renamed = vv;
        renamed.modelSpec = QStringLiteral("VV-1X4");
        elsewhere.UpdateProduct(renamed, vv.modelSpec);
    }
    l.grid->setCurrentCell(3, 1);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    l.window.deleteSelected();
    const auto shown = l.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, MessageService::Icon::Error);
    QVERIFY2(shown[1].text.contains(message), qPrintable(shown[1].text));
    QCOMPARE(l.models(), listed);
    QCOMPARE(fixture::storedModels(m_env->engine()), stored);
    QVERIFY(l.window.refreshOffered());
}

void TestProductListWindow::doubleClickEditsTheRowInPlace() {
    List l(m_env->stores());
    bool edited = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<ProductEditDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        edited = dialog->grid()->cellText(1, 1) == QStringLiteral("VV-1X2.5");
        dialog->grid()->setCellTextAsUser(10, 1, QStringLiteral("20"));
        dialog->confirm();
    });
    poll.start(10);
    const QRect cell = l.grid->visualRect(l.grid->sheetModel()->index(3, 2));
    QTest::mouseClick(l.grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(l.grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(edited);
    QCOMPARE(l.grid->cellText(3, 10), QStringLiteral("20"));
    QCOMPARE(l.grid->cellText(3, 11), QStringLiteral("8.88"));
    QCOMPARE(m_env->stores().products.findProduct(QStringLiteral("VV-1X2.5"))->unitPrice,
             QStringLiteral("8.88"));
}

void TestProductListWindow::printingNeedsAPrinterAndCompanyDetails() {
    List l(m_env->stores());
    PrintService::setPrinterInstalled(false);
    l.window.printPreview();
    auto shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("需要安装打印模块后才能完成，请先安装打印机！"));
    QCOMPARE(shown[0].title, QStringLiteral("提示！"));
    QCOMPARE(shown[0].icon, MessageService::Icon::Information);

    // A printer but no company details: the message, and neither preview nor printout.
    PrintService::setPrinterInstalled(true);
    l.window.printDirect();
    l.window.printPreview();
    QVERIFY(PrintService::takeJobs().isEmpty());
    shown = l.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text,
             QStringLiteral("请先在菜单“系统管理”中的“基本信息设置”界面中填写公司的相关信息！"));
    QCOMPARE(shown[0].icon, MessageService::Icon::None);
    QCOMPARE(shown[0].title, MessageService::applicationTitle());
}

void TestProductListWindow::previewAndDirectPrintGoThroughThePrintService() {
    CompanyInfo::writeStored(QStringLiteral("华东线缆,上海,021-1234"));
    List l(m_env->stores());
    l.window.printPreview();
    l.window.printDirect();
    const QList<PrintService::Job> jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs[0].preview);
    QVERIFY(!jobs[1].preview);
    for (const PrintService::Job& job : jobs) {
        QCOMPARE(job.pages, 1);
        QVERIFY(QFileInfo(job.pdfPath).size() > 0);
    }
    QVERIFY(l.shown().isEmpty());
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        const QString text = run("pdftotext", {"-layout", jobs[1].pdfPath, "-"});
        QVERIFY2(text.contains(QStringLiteral("VV-1X2.5")), qPrintable(text.left(400)));
    }
}

void TestProductListWindow::printoutCarriesTitleDateAndPageNumbers() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QList<ProductRecord> many;
    for (int i = 0; i < 80; ++i)
        many << fixture::product(QStringLiteral("ZR-YJV-%1").arg(i, 3, 10, QLatin1Char('0')),
                                 {"0.5*12(镀锡铜)"}, "10", "6.60");
    fixture::store(m_env->stores().products, many);
    setCompanyName(QStringLiteral("华东线缆"));
    List l(m_env->stores());
    const SheetPageSetup& setup = l.grid->pageSetup();
    QCOMPARE(setup.title, QStringLiteral("    华东线缆产品列表    "));
    QCOMPARE(setup.orientation, QPageLayout::Landscape);
    QVERIFY(setup.titleFont.bold() && setup.titleFont.underline());
    QCOMPARE(setup.titleFont.pointSizeF(), 16.0);
    QCOMPARE(setup.leftMargin, 0.2);
    QCOMPARE(setup.bottomMargin, 1.0);
    QCOMPARE(setup.footerMargin, 0.6);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    QVERIFY(l.grid->printToPdf(pdf));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    const QString date = QLocale(QLocale::Chinese, QLocale::China)
                             .toString(l.window.openedOn(), QLocale::ShortFormat);
    QVERIFY2(text.contains(QStringLiteral("华东线缆产品列表")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("ZR-YJV-079")));
    QVERIFY(text.contains(QStringLiteral("镀锡铜")));
    QVERIFY(text.contains(QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)")));
    const int pages = text.count(QLatin1Char('\f'));
    QVERIFY(pages >= 2);
    // (pdftotext gives the ideographic spaces back as plain blanks.)
    for (int page = 1; page <= pages; ++page)
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("第 %1 页\\s+共 %2 页").arg(page).arg(pages))));
    QCOMPARE(text.count(date), pages);
}

void TestProductListWindow::metalColumnsComeFromTheHeaderMenu() {
    MetalSettings metals = MetalSettings::read();
    metals.names = {QStringLiteral("铜"), QStringLiteral("铜带"), QStringLiteral("铝")};
    metals.write();
    List l(m_env->stores());
    // Hidden at first: the list's own twelve columns.
    QCOMPARE(l.grid->cols(), 12);
    QVERIFY(l.window.shownMetals().isEmpty());
    QMenu* menu = l.window.prepareHeaderMenu();
    QVERIFY(menu);
    QList<QAction*> items;
    for (QAction* a : menu->actions())
        if (a->objectName() == QStringLiteral("mnuMetal"))
            items << a;
    QCOMPARE(items.size(), 3);
    // Chosen in the order of the settings, whatever the order of choosing.
    items.at(1)->trigger(); // 铜带
    items.at(0)->trigger(); // 铜
    QCOMPARE(l.window.shownMetals(), (QStringList{"铜", "铜带"}));
    QCOMPARE(l.grid->cols(), 14);
    QCOMPARE(l.window.metalColumn("铜"), 12);
    QCOMPARE(l.grid->cellText(0, 12), QStringLiteral("铜(kg/km)"));
    QCOMPARE(l.grid->cellText(0, 13), QStringLiteral("铜带(kg/km)"));
    QStringList content;
    for (int r = 2; r < l.grid->rows(); ++r)
        content << l.grid->cellText(r, 1) + ":" + l.grid->cellText(r, 12) + "/" +
                       l.grid->cellText(r, 13);
    // 镀锡铜 is not 铜; a product naming neither shows nothing.
    QCOMPARE(content, (QStringList{"YJV22-3X4:0.5/", "VV-1X2.5:/0.1", "1234:/"}));
    // The workbook carries the shown columns, the contents as numbers.
    if (QFile::exists("/usr/bin/python3") &&
        !run("/usr/bin/python3", {"-c", "import openpyxl"}).contains("Error")) {
        QTemporaryDir dir;
        const QString path = dir.filePath("metals.xlsx");
        l.window.exportExcel(path);
        QCOMPARE(l.shown().size(), 1);
        const QString script = QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
            "for row in ws.iter_rows():\n"
            "    print('|'.join('' if c.value is None else str(c.value) for c in row[-2:]))\n");
        const QString rows = run("/usr/bin/python3", {"-c", script, path});
        QVERIFY2(rows.contains(QStringLiteral("铜(kg/km)|铜带(kg/km)")), qPrintable(rows));
        QVERIFY2(rows.contains(QStringLiteral("\n0.5|\n")), qPrintable(rows));
        QVERIFY2(rows.contains(QStringLiteral("\n|0.1\n")), qPrintable(rows));
    }
    // The choice stays with a new search.
    l.search(QStringLiteral("YJV22-3X4"), QStringLiteral("型号规格"), true);
    QCOMPARE(l.models(), QStringList{"YJV22-3X4"});
    QCOMPARE(l.grid->cellText(2, 12), QStringLiteral("0.5"));
    // Hidden again from the menu.
    menu = l.window.prepareHeaderMenu();
    for (QAction* a : menu->actions())
        if (a->objectName() == QStringLiteral("mnuMetal") && a->data().toString() == "铜")
            a->trigger();
    QCOMPARE(l.window.shownMetals(), QStringList{"铜带"});
    QCOMPARE(l.grid->cols(), 13);
    QCOMPARE(l.grid->cellText(0, 12), QStringLiteral("铜带(kg/km)"));
}

void TestProductListWindow::metalContentFilter_data() {
    QTest::addColumn<QString>("metal");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("columnShown");
    QTest::addColumn<QStringList>("models");
    QTest::newRow("copper from 0.5, column hidden") << "铜" << "0.5" << "" << false
                                                    << QStringList{"YJV22-3X4"};
    QTest::newRow("copper from 0.5, column shown") << "铜" << "0.5" << "" << true
                                                   << QStringList{"YJV22-3X4"};
    QTest::newRow("no copper: up to 0") << "铜" << "" << "0" << true
                                        << QStringList{"VV-1X2.5", "1234"};
    QTest::newRow("copper tape within 0.05-0.1") << "铜带" << "0.05" << "0.1" << false
                                                 << QStringList{"VV-1X2.5"};
    QTest::newRow("range nothing falls in") << "铜" << "0.6" << "10" << true << QStringList{};
}

void TestProductListWindow::metalContentFilter() {
    QFETCH(QString, metal);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(bool, columnShown);
    QFETCH(QStringList, models);
    MetalSettings metals = MetalSettings::read();
    metals.names = {QStringLiteral("铜"), QStringLiteral("铜带")};
    metals.write();
    List l(m_env->stores());
    if (columnShown)
        l.window.setMetalColumnShown(metal, true);
    MetalContentFilter f;
    f.metal = metal;
    if (!low.isEmpty())
        f.low = ExactDecimal::parse(low);
    if (!high.isEmpty())
        f.high = ExactDecimal::parse(high);
    l.window.setMetalFilter(f);
    QCOMPARE(l.models(), models);
    QVERIFY(!l.window.metalFilterNotice()->isHidden());
    QVERIFY(l.window.metalFilterNotice()->text().contains(metal));
    // It narrows every search, and ends from the menu.
    l.search(QStringLiteral("YJV"), QStringLiteral("型号规格"), false);
    QStringList narrowed;
    for (const QString& m : models)
        if (m.contains("YJV"))
            narrowed << m;
    QCOMPARE(l.models(), narrowed);
    QMenu* menu = l.window.prepareHeaderMenu();
    QAction* off = menu->findChild<QAction*>(QStringLiteral("mnuMetalFilterOff"));
    if (!off)
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("mnuMetalFilterOff"))
                off = a;
    QVERIFY(off && off->isEnabled());
    off->trigger();
    QCOMPARE(l.models(), QStringList{"YJV22-3X4"}); // the search stays
    QVERIFY(!l.window.metalFilter().active());
    QVERIFY(l.window.metalFilterNotice()->isHidden());
}

void TestProductListWindow::exportWritesTheWorkbook() {
    if (!QFile::exists("/usr/bin/python3") ||
        run("/usr/bin/python3", {"-c", "import openpyxl"}).contains("Error"))
        QSKIP("openpyxl is not installed");
    List l(m_env->stores());
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    l.window.exportExcel(path);
    auto shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("当前数据导出成功！"));
    QCOMPARE(shown[0].title, QStringLiteral("成功："));
    const QString script =
        QStringLiteral("import openpyxl,sys\n"
                       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                       "def shown(c):\n"
                       "    if isinstance(c.value, (int, float)):\n"
                       "        return '#%g@%s' % (c.value, c.number_format)\n"
                       "    return '' if c.value is None else str(c.value)\n"
                       "for row in ws.iter_rows():\n"
                       "    print('|'.join(shown(c) for c in row))\n");
    const QString rows = run("/usr/bin/python3", {"-c", script, path});
    QVERIFY2(rows.contains(QStringLiteral("型号规格")), qPrintable(rows));
    // Profit rates and prices are numbers shown as on screen ("#" value "@" format);
    // models and cost formulas stay texts, a model of digits too.
    for (const QString& row :
         {QStringLiteral("YJV22-3X4|0.5*12(铜)|0.2*8(PVC)||0.1*3(无纺布)|||0.4*6(钢带)|"
                         "0.3*9(PVC护套料)|#10@General|#6.6@0.00"),
          QStringLiteral("VV-1X2.5|0.3*15(镀锡铜)||0.1*20(铜带)||0.2*2(PP绳)|0.1*5(内衬料)|||#5@General|#7.35@0.00"),
          QStringLiteral("1234|||||||||#0@General|#0@0.00")})
        QVERIFY2(rows.split(QLatin1Char('\n')).contains(row), qPrintable(row + "\n" + rows));

    // A file that cannot be written is an error, never a success.
    l.window.exportExcel(dir.filePath("no/such/folder/list.xlsx"));
    shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);

    // On a full disk the earlier workbook stays as it was, and the message says why.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    {
        FullDisk disk(2048);
        QVERIFY(disk.active());
        l.window.exportExcel(path);
    }
    shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QVERIFY2(shown[0].text.contains(QStringLiteral("list.xlsx")) &&
                 shown[0].text.contains(QStringLiteral("磁盘空间不足")),
             qPrintable(shown[0].text));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xlsx"});
}

void TestProductListWindow::exportAsksForTheFileName() {
    List l(m_env->stores());
    QTemporaryDir dir;
    // Chosen without the suffix: the workbook gets it.
    FileDialogService::queueAnswer(dir.filePath(QStringLiteral("产品")));
    l.window.exportExcel();
    const auto requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests[0].save);
    QCOMPARE(requests[0].title, QStringLiteral("导出 Excel"));
    QVERIFY(requests[0].fileName.endsWith(QStringLiteral("产品列表.xlsx")));
    QVERIFY(requests[0].filter.contains(QStringLiteral("*.xlsx")));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("产品.xlsx"))).size() > 0);
    auto shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("当前数据导出成功！"));

    // Cancelled: nothing written, nothing shown.
    l.window.exportExcel();
    QCOMPARE(FileDialogService::takeRequests().size(), 1);
    QVERIFY(l.shown().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A folder that does not exist: an error, never the success.
    FileDialogService::queueAnswer(dir.filePath(QStringLiteral("no/such/folder/x.xlsx")));
    l.window.exportExcel();
    shown = l.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
}

void TestProductListWindow::menuItemsActWhenTriggered() {
    // As a screen reader presses an item: its triggered signal, no QMenu::exec().
    CompanyInfo::writeStored(QStringLiteral("华东线缆,上海,021-1234"));
    List l(m_env->stores());
    QMenu* menu = l.window.contextMenu();
    const auto item = [menu](const char* name) { return menu->findChild<QAction*>(name); };
    QTemporaryDir dir;
    FileDialogService::queueAnswer(dir.filePath(QStringLiteral("list.xlsx")));
    item("sjkgl_7")->trigger();
    QCOMPARE(FileDialogService::takeRequests().size(), 1);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("list.xlsx"))));
    QCOMPARE(l.shown().size(), 1);

    item("sjkgl_4")->trigger();
    item("sjkgl_5")->trigger();
    const auto jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs[0].preview && !jobs[1].preview);

    l.grid->setCurrentCell(3, 1);
    l.window.prepareContextMenu();
    MessageService::queueAnswer(MessageService::Answer::Yes);
    item("sjkgl_2")->trigger();
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "1234"}));
    QVERIFY(!menu->isVisible());
}

void TestProductListWindow::menuItemsActOnceAfterTheWindowIsCreatedAgain() {
    // The main window's menu outlives the list windows it is handed to.
    QWidget owner;
    QMenu* shared = ProductMenu::create(&owner);
    QAction* exportItem = shared->findChild<QAction*>("sjkgl_7");
    QTemporaryDir dir;
    for (int round = 0; round < 2; ++round) {
        auto list = std::make_unique<ProductListWindow>(m_env->stores());
        list->setServices({shared, nullptr, nullptr});
        list->resize(1000, 600);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QCOMPARE(list->contextMenu(), shared);
        FileDialogService::queueAnswer(dir.filePath(QStringLiteral("a.xlsx")));
        FileDialogService::queueAnswer(dir.filePath(QStringLiteral("b.xlsx")));
        exportItem->trigger();
        // One export, one file name asked; the second answer is still queued.
        QCOMPARE(FileDialogService::takeRequests().size(), 1);
        QCOMPARE(MessageService::takeShown().size(), 1);
        FileDialogService::setScripted(true); // drops the answer left over
    }
    // No window left: the item does nothing.
    exportItem->trigger();
    QVERIFY(FileDialogService::takeRequests().isEmpty());
}

void TestProductListWindow::eachMenuItemPressedThroughAccessibilityDoesItsOwnJob_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("done");
    QTest::newRow("修改选定") << "sjkgl_1" << QStringList{"edit dialog"};
    QTest::newRow("删除选定") << "sjkgl_2" << QStringList{"asked"};
    QTest::newRow("打印预览") << "sjkgl_4" << QStringList{"preview"};
    QTest::newRow("直接打印") << "sjkgl_5" << QStringList{"printed"};
    QTest::newRow("导出 Excel") << "sjkgl_7" << QStringList{"file asked"};
}

// A screen reader presses an item of the open menu: the item's own job runs, nothing
// else, and the menu closes (pressed so, QMenu::exec() would not return by itself).
void TestProductListWindow::eachMenuItemPressedThroughAccessibilityDoesItsOwnJob() {
    QFETCH(QString, item);
    QFETCH(QStringList, done);
    CompanyInfo::writeStored(QStringLiteral("华东线缆,上海,021-1234"));
    List l(m_env->stores());
    l.grid->setCurrentCell(3, 1);
    ProductMenu* menu = l.window.prepareContextMenu();
    QVERIFY(menu);
    menu->popup(l.window.mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));

    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* dialog = qobject_cast<ProductEditDialog*>(QApplication::activeModalWidget())) {
            seen << QStringLiteral("edit dialog");
            dialog->reject();
        }
    });
    poll.start(10);
    MessageService::queueAnswer(MessageService::Answer::No); // the delete's question
    QVERIFY(AccessiblePress::pressMenuItem(menu->findChild<QAction*>(item)));
    poll.stop();

    for (const MessageService::Shown& shown : MessageService::takeShown())
        if (shown.icon == MessageService::Icon::Question)
            seen << QStringLiteral("asked");
    for (const PrintService::Job& job : PrintService::takeJobs())
        seen << (job.preview ? QStringLiteral("preview") : QStringLiteral("printed"));
    if (!FileDialogService::takeRequests().isEmpty())
        seen << QStringLiteral("file asked");
    QCOMPARE(seen, done);
    QVERIFY(!menu->isVisible());
    QCOMPARE(l.models().size(), 3);    // nothing deleted: the question was answered No
    MessageService::setScripted(true); // drops the answer left over
}

void TestProductListWindow::moreThan32767Products() {
    QList<ProductRecord> many;
    for (int i = 0; i < 33000; ++i)
        many << fixture::product(QStringLiteral("M-%1").arg(i), {"1*2(铜)"}, "0", "2.00");
    fixture::store(m_env->stores().products, many);
    List l(m_env->stores());
    QCOMPARE(l.grid->dataRowCount(), 33003);
    QCOMPARE(l.grid->cellText(33004, 1), QStringLiteral("M-32999"));
}

QTEST_MAIN(TestProductListWindow)
// Another seat changed the catalogue: the list says so and, on the button, loads again
// with the same search; loading by any route takes the notice away.
void TestProductListWindow::anotherSeatsChangeOffersARefresh() {
    CatalogueWatch* watch = m_env->engine().watch();
    if (!watch)
        QSKIP("the file's engine announces no changes of other seats: needs a server");
    List l(m_env->stores());
    l.search(QStringLiteral("YJV"), QStringLiteral("型号规格"), false);
    QCOMPARE(l.models(), QStringList{"YJV22-3X4"});
    QVERIFY(!l.window.refreshOffered());
    fixture::store(m_env->stores().products, {fixture::product(QStringLiteral("YJV32-3X4"), {"1*2(铜)"}, "0", "2.00")});
    emit watch->changedElsewhere(QStringLiteral("产品表"));
    QVERIFY(l.window.refreshOffered());
    QVERIFY(l.window.findChild<QLabel*>("lblChanged")->isVisible());
    QCOMPARE(l.models(), QStringList{"YJV22-3X4"}); // nothing moves under the user
    QTest::mouseClick(l.window.refreshButton(), Qt::LeftButton);
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "YJV32-3X4"}));
    QVERIFY(!l.window.refreshOffered());
    QVERIFY(!l.window.findChild<QLabel*>("lblChanged")->isVisible());
    emit watch->changedElsewhere(QStringLiteral("类别表"));
    l.search(QStringLiteral("   "), QStringLiteral("护套"), true);
    QVERIFY(!l.window.refreshOffered());
    QVERIFY(l.shown().isEmpty());
}

// An import through another connection (on the file: `kestrova --import-catalogue` run
// while the list is open; on a server: another seat's import) offers the refresh by
// itself, within the engine's watch's look.
void TestProductListWindow::importElsewhereOffersARefresh() {
    CatalogueWatch* watch = m_env->engine().watch();
    QVERIFY(watch);
    watch->check(); // what earlier tests wrote elsewhere is heard before the list opens
    List l(m_env->stores());
    const QStringList before{"YJV22-3X4", "VV-1X2.5", "1234"};
    QCOMPARE(l.models(), before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("价格表.csv"));
    {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write((ExchangeLayout::headers(ExchangeLayout::Table::Products).join(',') +
                   QStringLiteral("\r\nIMPORTED-1,1*2(铜)\r\n"))
                      .toUtf8());
    }
    {
        const auto seat = m_env->anotherSeat();
        WorkbookReader reader(path);
        reader.open();
        auto table = std::make_shared<SourceTable>(reader.readSheet(0));
        ImportPlan plan(table, ColumnMapping::guess(*table), {}, CatalogueImport::snapshot(*seat));
        QCOMPARE(CatalogueImport({&plan}).run(*seat).productsAdded, 1);
    }
    QVERIFY(!l.window.refreshOffered());
    QTRY_VERIFY_WITH_TIMEOUT(l.window.refreshOffered(), 4000);
    QVERIFY(l.window.findChild<QLabel*>("lblChanged")->isVisible());
    QCOMPARE(l.models(), before); // nothing moves under the user
    QTest::mouseClick(l.window.refreshButton(), Qt::LeftButton);
    QCOMPARE(l.models(), (QStringList{"YJV22-3X4", "VV-1X2.5", "1234", "IMPORTED-1"}));
    QVERIFY(!l.window.refreshOffered());
}

#include "tst_productlistwindow.moc"
