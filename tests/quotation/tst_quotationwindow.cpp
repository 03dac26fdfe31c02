// The quotation window as the user drives it: lines priced from the catalogue, the
// checks on leaving a cell, Enter and the key rules on line 1 and line 32, a new sheet,
// the recipient list, and what leaves the window: PreparePrint with its messages and
// stored details, the printout and the PDF file (read back with pdftotext), and the
// Excel workbook (read back with openpyxl).
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "widgets/grid/sheetmodel.h"
#include "core/recipientlist.h"
#include "core/storedforms.h"
#include "quotation/quotationwindow.h"
#include "accessiblepress.h"
#include "sheetdriver.h"
#include "core/metalprices.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"
#include "widgets/printservice.h"
#include "widgets/skinnedbutton.h"
#include "pythonjson.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace QuoteSheet;
using Icon = MessageService::Icon;

namespace {
ProductRecord product(const QString& model, const QString& price) {
    ProductRecord p;
    p.modelSpec = model;
    p.profitRate = QStringLiteral("0");
    p.unitPrice = price;
    return p;
}

const QString NoCompanyText =
    QStringLiteral("请先在菜单“系统管理”中的“基本信息设置”界面中填写公司的相关信息！");
const QString NoPrinterText = QStringLiteral("需要安装打印模块后才能完成，请先安装打印机！");

struct Window : SheetDriver {
    QuotationWindow window;

    explicit Window(Stores& stores) : window(stores) {
        showActive(window, QSize(1100, 700));
        grid = window.grid();
        grid->setFocus();
    }
    QString total() const { return text(TotalRow, LineNoColumn); }
    void click(const char* name) {
        QTest::mouseClick(window.findChild<SkinnedButton*>(name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QLineEdit* p(int n) const { return window.field(n); }
    void setRecipient(const QString& company, const QString& contact, const QString& phone,
                      const QString& fax) {
        p(4)->setText(company);
        p(5)->setText(contact);
        p(6)->setText(phone);
        p(7)->setText(fax);
    }
    // A line typed as the user does: model, Tab (the lookup), quantity, rate.
    void enterLine(int row, const QString& model, const QString& quantity, const QString& rate) {
        go(row, ModelColumn);
        type(model);
        key(Qt::Key_Tab);
        go(row, QuantityColumn);
        type(quantity);
        go(row, ProfitColumn);
        type(rate);
        key(Qt::Key_Tab);
    }
};

QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = Gbk::decode(f.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A word of a PDF page as pdftotext -bbox places it, in points from the page's top left.
struct PdfWord {
    double left, top, right, bottom;
    QString text;
};

// The words of every page of a PDF file.
QList<QList<PdfWord>> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<QList<PdfWord>> pages;
    for (const QString& page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        QList<PdfWord> words;
        for (auto m = word.globalMatch(page); m.hasNext();) {
            const auto w = m.next();
            words << PdfWord{w.captured(1).toDouble(), w.captured(2).toDouble(),
                             w.captured(3).toDouble(), w.captured(4).toDouble(),
                             w.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))};
        }
        pages << words;
    }
    return pages;
}

QJsonObject readWorkbook(const QString& path) {
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
out = {"merged": sorted(str(r) for r in ws.merged_cells.ranges),
       "cells": {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}}
print(json.dumps(out, ensure_ascii=False))
)");
    return RunPythonJson(script, path);
}

// The company details as the details window stores them, validity 3 days, default notes.
void storeCompany() {
    CompanyInfo c;
    c.bank = QStringLiteral("工商银行杭州支行");
    c.taxNo = QStringLiteral("330100123456789");
    c.account = QStringLiteral("1202020109900012345");
    c.postCode = QStringLiteral("310000");
    c.email = QStringLiteral("sales@hzcable.cn");
    c.address = QStringLiteral("杭州市滨江区江南大道1号");
    c.validityDays = QStringLiteral("3");
    c.invoiceNotes = CompanyInfo::defaultInvoiceNotes();
    CompanyInfo::writeStored(c.toStored());
    setCompanyName(QStringLiteral("杭州华缆电缆有限公司"));
}
} // namespace

class TestQuotationWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_jobs;

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>();
        m_jobs = std::make_unique<QTemporaryDir>();
        MessageService::setScripted(true);
        MessageService::takeShown();
        FileDialogService::setScripted(true);
        FileDialogService::takeRequests();
        PrintService::setScripted(true, m_jobs->path(), true);
        PrintService::takeJobs();
        m_env->stores().products.addProducts({product(QStringLiteral("YJV22-3X4"), QStringLiteral("1000")),
                                    product(QStringLiteral("BV-2.5"), QStringLiteral("33.333")),
                                    product(QStringLiteral("VV-1X6"), QString())});
    }
    void cleanup() { m_env.reset(); }

    void opensWithTheStoredSenderAndRecipients();
    void longSenderAndRecipientTextsStayWhole();
    void linesArePricedAndTotalled_data();
    void linesArePricedAndTotalled();
    void unknownModelKeepsTheCursor_data();
    void unknownModelKeepsTheCursor();
    void keysAndEnter_data();
    void keysAndEnter();
    void typingWithoutModelEmptiesTheLine();
    void newSheetAsksOnlyWithAModel();
    void doubleClickFillsTheRecipient();
    void noPrinterStopsBeforeAnythingIsStored();
    void missingCompanyStopsAfterTheRecipient();
    void recipientMatchRule_data();
    void recipientMatchRule();
    void refusedTextsStoreNothing_data();
    void refusedTextsStoreNothing();
    void previewAndDirectPrint();
    void pdfCarriesTitleBlockFooterAndOnlyFilledLines();
    void longModelWrapsWithinItsColumn_data();
    void longModelWrapsWithinItsColumn();
    void printoutGoesOnWithOddDetails();
    void pdfCancelledStoresNothing();
    void metalPricesOnPanelAndOutputs_data();
    void metalPricesOnPanelAndOutputs();
    void excelExport();
    void excelExportFailureIsReported();
    void anotherSeatsChangeOffersToReprice();
    void outputsCheckTheCellBeingEdited_data();
    void outputsCheckTheCellBeingEdited();
    void unfitQuantityStopsEveryOutput_data();
    void unfitQuantityStopsEveryOutput();
    void accessibleTextSurvivesEnter();
    void accessibleSelectOfTheModelCellMovesThere_data();
    void accessibleSelectOfTheModelCellMovesThere();
    void saveStoresTheSheetThenRevisions();
    void emptySheetCannotBeStored();
    void printStoresFirstAndCarriesTheNumber();
    void recipientOutsideGbkIsStoredAndTheListRuleStays();
    void storedQuotationOpensReadOnlyAndIsRevised();
    void requoteMarksChangedPricesAndKeepsMissingModels();
    void requoteTellsHowFarMetalsMoved_data();
    void requoteTellsHowFarMetalsMoved();
    void historyOfTheChosenRecipient();
    void failedStoreLeavesTheSheet();
};

// A line edit cuts a longer text at 32767 characters without a word; the sender and
// recipient fields, printed and stored as given, keep a pasted text whole.
void TestQuotationWindow::longSenderAndRecipientTextsStayWhole() {
    Window w(m_env->stores());
    const QString text = QString(40000, QChar(u'电'));
    QGuiApplication::clipboard()->setText(text);
    for (int i = 1; i <= 7; ++i) {
        auto* box = w.window.findChild<QLineEdit*>(QStringLiteral("p%1").arg(i));
        QVERIFY(box);
        box->clear();
        box->paste();
        QCOMPARE(box->text().size(), text.size());
    }
}

void TestQuotationWindow::opensWithTheStoredSenderAndRecipients() {
    SenderInfo{QStringLiteral("王五"), QStringLiteral("0571-1"), QStringLiteral("0571-2")}.write();
    QVERIFY(RecipientList::write({QStringLiteral("华东电力|李四|0571-8|0571-9"),
                                  QStringLiteral("北方电网|赵六||")})
                .isEmpty());
    Window w(m_env->stores());
    QCOMPARE(w.window.objectName(), QStringLiteral("frmksbj"));
    QCOMPARE(w.window.taskNumber(), 1);
    QCOMPARE(w.window.caption(), QStringLiteral("快速报价"));
    const QList<QPair<const char*, QString>> buttons{{"cmda", "直接打印"},
                                                     {"cmdb", "打印预览"},
                                                     {"cmdc", "新建报价表"},
                                                     {"cmdd", "导出 Excel"},
                                                     {"cmde", "导出 PDF"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = w.window.findChild<SkinnedButton*>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->Caption(), caption);
    }
    QCOMPARE(w.grid->objectName(), QStringLiteral("Grida"));
    QCOMPARE(w.grid->rows(), 34);
    QCOMPARE(w.grid->cols(), 10);
    QCOMPARE(w.grid->columnWidth(0), 0);
    QCOMPARE(w.text(32, 1), QStringLiteral("32"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：0.00元"));
    QCOMPARE(w.grid->rowHeight(33), 28);
    QCOMPARE(w.grid->currentRow(), 1);
    QCOMPARE(w.grid->currentCol(), 2);

    QCOMPARE(w.p(1)->text(), QStringLiteral("王五"));
    QCOMPARE(w.p(2)->text(), QStringLiteral("0571-1"));
    QCOMPARE(w.p(3)->text(), QStringLiteral("0571-2"));
    for (int n = 4; n <= 7; ++n)
        QVERIFY(w.p(n)->text().isEmpty());
    QListWidget* list = w.window.recipientList();
    QCOMPARE(list->objectName(), QStringLiteral("List1"));
    QCOMPARE(list->count(), 2);
    // Ascending text order.
    QStringList shownOrder;
    for (int i = 0; i < list->count(); ++i)
        shownOrder << list->item(i)->text();
    QStringList sorted = shownOrder;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(shownOrder, sorted);
    QCOMPARE(w.window.countLabel()->text(), QStringLiteral("报价记录：2 条"));

    // The grid and the panel follow the window's size.
    w.window.resize(1000, 600);
    QCOMPARE(w.grid->width(), 780);
    QCOMPARE(w.grid->height(), 484);
    QCOMPARE(w.window.findChild<QWidget*>("Pright")->x(), 795);
}

void TestQuotationWindow::linesArePricedAndTotalled_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("line 1") << 1;
    QTest::newRow("line 32") << 32;
}

void TestQuotationWindow::linesArePricedAndTotalled() {
    QFETCH(int, row);
    Window w(m_env->stores());
    w.enterLine(row, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    QCOMPARE(w.shown().size(), 0);
    QCOMPARE(w.text(row, MaterialPriceColumn), QStringLiteral("1000"));
    QCOMPARE(w.text(row, FactoryPriceColumn), QStringLiteral("￥1,100.00"));
    QCOMPARE(w.text(row, LineTotalColumn), QStringLiteral("￥1,650.00"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,650.00元"));

    const int other = row == 1 ? 2 : 31;
    w.enterLine(other, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    QCOMPARE(w.text(other, FactoryPriceColumn), QStringLiteral("￥33.33"));
    QCOMPARE(w.text(other, LineTotalColumn), QStringLiteral("￥99.99"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,749.99元"));

    // An empty rate becomes "0" when the cursor leaves it.
    w.go(other, ProfitColumn);
    w.key(Qt::Key_Backspace);
    w.key(Qt::Key_Delete);
    w.grid->setCellText(other, ProfitColumn, QString());
    w.key(Qt::Key_Tab);
    QCOMPARE(w.text(other, ProfitColumn), QStringLiteral("0"));
    QCOMPARE(w.shown().size(), 0);
}

void TestQuotationWindow::unknownModelKeepsTheCursor_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    for (int row : {1, 32}) {
        QTest::addRow("unknown line %d", row) << row << QStringLiteral("NOSUCH")
                                              << unknownModelMessage();
        QTest::addRow("without price line %d", row) << row << QStringLiteral("VV-1X6")
                                                    << modelWithoutPriceMessage();
    }
}

void TestQuotationWindow::unknownModelKeepsTheCursor() {
    QFETCH(int, row);
    QFETCH(QString, model);
    Window w(m_env->stores());
    w.grid->setCellText(row, MaterialPriceColumn, QStringLiteral("77"));
    w.go(row, ModelColumn);
    w.type(model);
    w.key(Qt::Key_Tab);
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QCOMPARE(shown.at(0).title, QStringLiteral("失败："));
    QTEST(shown.at(0).text, "message");
    QCOMPARE(w.grid->currentRow(), row);
    QCOMPARE(w.grid->currentCol(), int(ModelColumn));
    QCOMPARE(w.text(row, ModelColumn), model);
    QCOMPARE(w.text(row, MaterialPriceColumn), QStringLiteral("77"));

    // A quantity is needed before the cursor leaves it on a line with a model.
    w.grid->setCellText(row, ModelColumn, QStringLiteral("BV-2.5"));
    w.go(row, QuantityColumn);
    w.key(Qt::Key_Tab);
    const QList<MessageService::Shown> again = w.shown();
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.at(0).text, QStringLiteral("请输入需求数量！"));
    QCOMPARE(again.at(0).title, QStringLiteral("错误："));
    QCOMPARE(w.grid->currentCol(), int(QuantityColumn));
}

void TestQuotationWindow::keysAndEnter_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("line 1") << 1;
    QTest::newRow("line 32") << 32;
}

void TestQuotationWindow::keysAndEnter() {
    QFETCH(int, row);
    Window w(m_env->stores());
    w.go(row, ModelColumn);
    w.type(QStringLiteral("YJV22'-3X4"));
    QCOMPARE(w.text(row, ModelColumn), QStringLiteral("YJV22-3X4"));
    // Enter leaves the model for the quantity (column 3 is the model's).
    w.key(Qt::Key_Return);
    QCOMPARE(w.grid->currentCol(), int(QuantityColumn));
    QCOMPARE(w.text(row, MaterialPriceColumn), QStringLiteral("1000"));
    w.type(QStringLiteral("1a,-.5'"));
    QCOMPARE(w.text(row, QuantityColumn), QStringLiteral("1.5"));
    // From the quantity, Enter passes over the material price to the rate.
    w.key(Qt::Key_Return);
    QCOMPARE(w.grid->currentCol(), int(ProfitColumn));
    w.type(QStringLiteral("x1y0"));
    QCOMPARE(w.text(row, ProfitColumn), QStringLiteral("10"));
    // From the rate, over the ex-factory price and the total to the remarks.
    w.key(Qt::Key_Return);
    QCOMPARE(w.grid->currentCol(), int(RemarksColumn));
    w.type(QStringLiteral("ok'"));
    QCOMPARE(w.text(row, RemarksColumn), QStringLiteral("ok"));
    QCOMPARE(w.text(row, LineTotalColumn), QStringLiteral("￥1,650.00"));
    QCOMPARE(w.shown().size(), 0);

    // From the line number, Enter goes on to the model.
    w.go(row, LineNoColumn);
    w.key(Qt::Key_Return);
    QCOMPARE(w.grid->currentCol(), int(ModelColumn));
    // From the remarks, over the next line's number to its model.
    if (row < LastLine) {
        w.go(row, RemarksColumn);
        w.key(Qt::Key_Return);
        QCOMPARE(w.grid->currentRow(), row + 1);
        QCOMPARE(w.grid->currentCol(), int(ModelColumn));
    }
}

void TestQuotationWindow::typingWithoutModelEmptiesTheLine() {
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("0.5"), QStringLiteral("0"));
    w.enterLine(32, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    QCOMPARE(w.text(1, LineTotalColumn), QStringLiteral("￥500.00"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,500.00元"));
    // Erasing the model empties the line and the total falls by 500.00.
    w.go(1, ModelColumn);
    w.key(Qt::Key_Delete);
    for (int c = ModelColumn; c <= RemarksColumn; ++c)
        QVERIFY(w.text(1, c).isEmpty());
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,000.00元"));
    // A quantity can't come before the model.
    w.go(5, QuantityColumn);
    w.type(QStringLiteral("3"));
    QVERIFY(w.text(5, QuantityColumn).isEmpty());
    QCOMPARE(w.grid->currentCol(), int(ModelColumn));
}

void TestQuotationWindow::newSheetAsksOnlyWithAModel() {
    Window w(m_env->stores());
    w.click("cmdc");
    QCOMPARE(w.shown().size(), 0);

    w.enterLine(32, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("5"));
    w.p(1)->setText(QStringLiteral("王五"));
    w.p(4)->setText(QStringLiteral("华东电力"));
    MessageService::queueAnswer(MessageService::Answer::No);
    w.click("cmdc");
    QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Question);
    QCOMPARE(shown.at(0).title, QStringLiteral("提示："));
    QCOMPARE(shown.at(0).text, QStringLiteral("是否新建当前报价单？"));
    QCOMPARE(w.text(32, ModelColumn), QStringLiteral("YJV22-3X4"));

    MessageService::queueAnswer(MessageService::Answer::Yes);
    w.click("cmdc");
    QCOMPARE(w.shown().size(), 1);
    for (int c = ModelColumn; c <= RemarksColumn; ++c)
        QVERIFY(w.text(32, c).isEmpty());
    QCOMPARE(w.text(32, LineNoColumn), QStringLiteral("32"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：0.00元"));
    QCOMPARE(w.grid->currentRow(), 1);
    QCOMPARE(w.grid->currentCol(), int(ModelColumn));
    QCOMPARE(w.p(1)->text(), QStringLiteral("王五"));
    QCOMPARE(w.p(4)->text(), QStringLiteral("华东电力"));
}

void TestQuotationWindow::doubleClickFillsTheRecipient() {
    QVERIFY(RecipientList::write({QStringLiteral("华东电力|李四|0571-8|0571-9|多余"),
                                  QStringLiteral("北方电网|赵六")})
                .isEmpty());
    Window w(m_env->stores());
    QListWidget* list = w.window.recipientList();
    w.p(7)->setText(QStringLiteral("旧"));
    list->doItemsLayout();
    QCoreApplication::processEvents();
    QCOMPARE(list->count(), 2);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QRect r = list->visualItemRect(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        if (item->text().startsWith(QStringLiteral("华东"))) {
            QCOMPARE(w.p(4)->text(), QStringLiteral("华东电力"));
            QCOMPARE(w.p(5)->text(), QStringLiteral("李四"));
            QCOMPARE(w.p(6)->text(), QStringLiteral("0571-8"));
            QCOMPARE(w.p(7)->text(), QStringLiteral("0571-9"));
        } else {
            QCOMPARE(w.p(4)->text(), QStringLiteral("北方电网"));
            QCOMPARE(w.p(5)->text(), QStringLiteral("赵六"));
            QCOMPARE(w.p(6)->text(), QString());
            QCOMPARE(w.p(7)->text(), QString());
        }
    }
}

void TestQuotationWindow::noPrinterStopsBeforeAnythingIsStored() {
    storeCompany();
    PrintService::setPrinterInstalled(false);
    Window w(m_env->stores());
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString());
    w.p(1)->setText(QStringLiteral("王五"));
    for (const char* button : {"cmda", "cmdb"}) {
        w.click(button);
        const QList<MessageService::Shown> shown = w.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, Icon::Information);
        QCOMPARE(shown.at(0).title, QStringLiteral("提示！"));
        QCOMPARE(shown.at(0).text, NoPrinterText);
        QVERIFY(!w.window.printReady());
    }
    QVERIFY(!QFile::exists(RecipientList::defaultPath()));
    QCOMPARE(SenderInfo::read().senderName, QString());
    QCOMPARE(PrintService::takeJobs().size(), 0);
}

void TestQuotationWindow::missingCompanyStopsAfterTheRecipient() {
    Window w(m_env->stores());
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QStringLiteral("0571-8"),
                   QString());
    w.p(1)->setText(QStringLiteral("王五"));
    for (int press = 0; press < 3; ++press) {
        w.click(press == 1 ? "cmdb" : "cmda");
        const QList<MessageService::Shown> shown = w.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, Icon::None);
        QCOMPARE(shown.at(0).title, MessageService::applicationTitle());
        QCOMPARE(shown.at(0).text, NoCompanyText);
        QVERIFY(!w.window.printReady());
        // The recipient is in the file once, however often the printout was tried; the
        // list shows it only after a printout that went through.
        QCOMPARE(fileLines(RecipientList::defaultPath()),
                 QStringList{QStringLiteral("华东电力|李四|0571-8|")});
        QCOMPARE(w.window.recipientList()->count(), 0);
    }
    QCOMPARE(SenderInfo::read().senderName, QString());
    QCOMPARE(PrintService::takeJobs().size(), 0);

    storeCompany();
    w.click("cmdb");
    QCOMPARE(w.shown().size(), 0);
    QVERIFY(w.window.printReady());
    QCOMPARE(w.window.recipientList()->count(), 1);
    QCOMPARE(w.window.countLabel()->text(), QStringLiteral("报价记录：1 条"));
    QCOMPARE(SenderInfo::read().senderName, QStringLiteral("王五"));
    QCOMPARE(fileLines(RecipientList::defaultPath()).size(), 1);
    QCOMPARE(PrintService::takeJobs().size(), 1);
}

void TestQuotationWindow::recipientMatchRule_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("added");
    const QStringList known{"华东电力", "李四", "0571-8", "0571-9"};
    QTest::newRow("same") << known << false;
    QTest::newRow("fax with spaces around") << QStringList{"华东电力", "李四", "0571-8", " 0571-9  "}
                                            << false;
    QTest::newRow("company with spaces around")
        << QStringList{" 华东电力 ", "李四", "0571-8", "0571-9"} << false;
    QTest::newRow("other contact") << QStringList{"华东电力", "王二", "0571-8", "0571-9"} << true;
    QTest::newRow("other case") << QStringList{"华东电力", "li", "0571-8", "0571-9"} << true;
    QTest::newRow("all blank") << QStringList{"", "  ", "", " "} << false;
    QTest::newRow("only the fax") << QStringList{"", "", "", "0571-9"} << true;
}

void TestQuotationWindow::recipientMatchRule() {
    QFETCH(QStringList, typed);
    QFETCH(bool, added);
    storeCompany();
    // The stored entry: its fax has a blank after it, as typed back then.
    QVERIFY(RecipientList::write({QStringLiteral("华东电力|李四|0571-8|0571-9 "),
                                  QStringLiteral("北方电网|赵六|010-1|010-2")})
                .isEmpty());
    Window w(m_env->stores());
    w.setRecipient(typed.at(0), typed.at(1), typed.at(2), typed.at(3));
    w.click("cmda");
    QCOMPARE(w.shown().size(), 0);
    QVERIFY(w.window.printReady());
    const QStringList lines = fileLines(RecipientList::defaultPath());
    QCOMPARE(lines.size(), added ? 3 : 2);
    if (added)
        QCOMPARE(lines.last(), typed.join(QLatin1Char('|'))); // untrimmed
    QCOMPARE(w.window.recipientList()->count(), lines.size());
    // Printing again to the same recipient adds nothing more.
    w.click("cmda");
    QCOMPARE(fileLines(RecipientList::defaultPath()).size(), lines.size());
    QCOMPARE(PrintService::takeJobs().size(), 2);
}

void TestQuotationWindow::refusedTextsStoreNothing_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("bar in the company") << 4 << QStringLiteral("华东|电力");
    QTest::newRow("not in GBK") << 5 << QStringLiteral("李四😀");
    QTest::newRow("comma in the sender") << 1 << QStringLiteral("王,五");
    QTest::newRow("comma in the sender's fax") << 3 << QStringLiteral("0571,2");
}

void TestQuotationWindow::refusedTextsStoreNothing() {
    QFETCH(int, box);
    QFETCH(QString, text);
    storeCompany();
    SenderInfo{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("2")}.write();
    Window w(m_env->stores());
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString());
    w.p(box)->setText(text);
    w.click("cmda");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QVERIFY(!shown.at(0).text.isEmpty());
    QVERIFY(!w.window.printReady());
    QCOMPARE(SenderInfo::read().senderName, QStringLiteral("甲"));
    QCOMPARE(PrintService::takeJobs().size(), 0);
    if (box >= 4)
        QVERIFY(!QFile::exists(RecipientList::defaultPath()));
}

void TestQuotationWindow::previewAndDirectPrint() {
    storeCompany();
    Window w(m_env->stores());
    w.window.setToday(QDate(2024, 3, 1));
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString());
    w.click("cmdb");
    w.click("cmda");
    QCOMPARE(w.shown().size(), 0);
    const QList<PrintService::Job> jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs.at(0).preview);
    QVERIFY(!jobs.at(1).preview);
    for (const PrintService::Job& job : jobs) {
        QCOMPARE(job.pages, 1);
        const QString text = pdfText(job.pdfPath);
        QVERIFY2(text.contains(QStringLiteral("杭州华缆电缆有限公司报价单")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("￥1,650.00")));
        QVERIFY(text.contains(QStringLiteral("第 1 页 共 1 页")));
    }
    const SheetPageSetup& ps = w.grid->pageSetup();
    QCOMPARE(ps.orientation, QPageLayout::Portrait);
    QCOMPARE(ps.title, QStringLiteral("    杭州华缆电缆有限公司报价单    "));
    QCOMPARE(ps.titleFont.family(), QStringLiteral("楷体_GB2312"));
    QCOMPARE(ps.titleFont.pointSize(), 16);
    QVERIFY(ps.titleFont.bold());
    QVERIFY(ps.titleFont.underline());
    QCOMPARE(ps.titleAlignment, Qt::AlignHCenter);
    QCOMPARE(ps.footerAlignment, Qt::AlignLeft);
    QCOMPARE(ps.titleBlocks.size(), 1);
    QVERIFY(ps.titleBlocks.at(0).everyPage);
    QCOMPARE(ps.titleBlocks.at(0).alignment, Qt::AlignLeft);
    const QList<double> margins{ps.leftMargin,   ps.rightMargin,  ps.topMargin,
                                ps.bottomMargin, ps.headerMargin, ps.footerMargin};
    QCOMPARE(margins, (QList<double>{0.5, 0.5, 4.0, 2.0, 2.5, 2.5}));
}

void TestQuotationWindow::pdfCarriesTitleBlockFooterAndOnlyFilledLines() {
    storeCompany();
    PrintService::setPrinterInstalled(false); // a PDF file needs no printer
    Window w(m_env->stores());
    w.window.setToday(QDate(2024, 3, 1));
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.enterLine(3, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QStringLiteral("0571-8"),
                   QStringLiteral("0571-9"));
    w.p(1)->setText(QStringLiteral("王五"));
    const QString pdf = m_jobs->filePath(QStringLiteral("quote.pdf"));
    FileDialogService::queueAnswer(pdf);
    w.click("cmde");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Information);
    const QList<FileDialogService::Request> requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.at(0).save);
    QCOMPARE(requests.at(0).fileName, QStringLiteral("华东电力_BJ20240301-001.pdf"));
    QCOMPARE(PrintService::takeJobs().size(), 0);

    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("杭州华缆电缆有限公司报价单")), qPrintable(text));
    const QStringList expected{
        "地    址：杭州市滨江区江南大道1号", "开 户 行：工商银行杭州支行",
        "日    期：2024/3/1",               "收件单位：华东电力",
        "发 件 人：王五",                    "传    真：0571-9",
        "邮    箱：sales@hzcable.cn",        "此报价有效期从2024/3/1至2024/3/4内有效",
        "第 1 页 共 1 页",                   "合计金额：1,749.99元",
        "￥1,650.00",                        "￥99.99",
        "YJV22-3X4",                         "BV-2.5",
        "报价单号：BJ20240301-001"};
    // pdftotext spreads the spaced labels further apart: compare without blanks.
    const auto packed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const QString& piece : expected)
        QVERIFY2(packed(text).contains(packed(piece)), qPrintable(piece + "\n" + text));
    // Only the lines with a model are printed: their numbers 1 and 3, no empty line.
    static const QRegularExpression lineNumberOnly(QStringLiteral("^\\s*(\\d+)\\s*$"),
                                                   QRegularExpression::MultilineOption);
    auto it = lineNumberOnly.globalMatch(text);
    QVERIFY2(!it.hasNext(), qPrintable(text));
    static const QRegularExpression numbered(QStringLiteral("^\\s*(\\d+)\\s+\\S+-"),
                                             QRegularExpression::MultilineOption);
    QStringList numbers;
    for (auto m = numbered.globalMatch(text); m.hasNext();)
        numbers << m.next().captured(1);
    QCOMPARE(numbers, (QStringList{"1", "3"}));
    // The recipient and the sender are stored as for a printout.
    QCOMPARE(fileLines(RecipientList::defaultPath()),
             QStringList{QStringLiteral("华东电力|李四|0571-8|0571-9")});
    QCOMPARE(SenderInfo::read().senderName, QStringLiteral("王五"));
}

void TestQuotationWindow::longModelWrapsWithinItsColumn_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("lines"); // lines of the sheet, each with the model
    // 40 characters each.
    QTest::newRow("no blanks") << "ZR-YJV22-8.7/15KV-3X300+2X150-GBT12706-A" << 1;
    QTest::newRow("Chinese and blanks") << "阻燃交联聚乙烯绝缘钢带铠装聚氯乙烯护套电力电缆 YJV22 3X300+2X95" << 1;
    QTest::newRow("every line, over pages") << "ZR-YJV22-8.7/15KV-3X300+2X150-GBT1270-%1" << LineCount;
}

// A model wider than its column goes on over more lines inside it in the PDF file (as on
// the printout): the whole model is there, nothing of it runs over the figures, which stay
// in their columns; the rows after it move down, and the pages break before the footer.
void TestQuotationWindow::longModelWrapsWithinItsColumn() {
    QFETCH(QString, model);
    QFETCH(int, lines);
    QCOMPARE(QString(model).replace(QStringLiteral("%1"), QStringLiteral("01")).size(), 40);
    storeCompany();
    PrintService::setPrinterInstalled(false);
    QStringList models;
    for (int i = 1; i <= lines; ++i) {
        models << (lines == 1 ? model : model.arg(i, 2, 10, QLatin1Char('0')));
        m_env->stores().products.addProducts({product(models.last(), QStringLiteral("1000"))});
    }
    Window w(m_env->stores());
    w.window.setToday(QDate(2024, 3, 1));
    for (int i = 0; i < lines; ++i)
        w.enterLine(i + 1, models.at(i), QStringLiteral("1.5"), QStringLiteral("10"));
    if (lines < LineCount)
        w.enterLine(lines + 1, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("2"));
    const QString pdf = m_jobs->filePath(QStringLiteral("long.pdf"));
    FileDialogService::queueAnswer(pdf);
    w.click("cmde");
    QCOMPARE(w.shown().size(), 1);

    // The columns as the sheet lays them out (widths in pixels at 96 per inch), from the
    // left margin of 0.5 cm, in points.
    const QList<int> widths{0, 30, 60, 60, 65, 110, 60, 110, 140, 100};
    const auto edge = [&](int col) {
        double x = 0.5 / 2.54 * 72;
        for (int c = 0; c < col; ++c)
            x += widths.at(c) * 0.75;
        return x;
    };
    const auto inColumn = [&](const PdfWord& word, int first, int last) {
        return word.left >= edge(first) - 0.5 && word.right <= edge(last + 1) + 0.5;
    };
    const QList<QList<PdfWord>> pages = pdfWords(pdf);
    QVERIFY(!pages.isEmpty());
    QString modelText; // the model column's words, page by page, top down
    int figures = 0;
    for (const QList<PdfWord>& words : pages) {
        // The sheet: from its header row ("序号") down to the footer ("说明").
        double sheetTop = 1e9;
        double footerTop = 1e9;
        double lastModelBottom = 0;
        for (const PdfWord& word : words) {
            if (word.text.startsWith(QStringLiteral("说")))
                footerTop = std::min(footerTop, word.top);
            if (word.text.startsWith(QStringLiteral("序")))
                sheetTop = std::min(sheetTop, word.top);
        }
        QVERIFY(footerTop < 1e9 && sheetTop < footerTop);
        QList<PdfWord> inModel;
        for (const PdfWord& word : words) {
            if (word.top < sheetTop - 1)
                continue;
            // Nothing that starts in the model's column runs out of it.
            if (word.left >= edge(ModelColumn) && word.left < edge(ModelColumn + 2) && word.top < footerTop) {
                QVERIFY2(word.right <= edge(ModelColumn + 2) + 0.5,
                         qPrintable(QStringLiteral("%1 ends at %2, its column at %3")
                                        .arg(word.text).arg(word.right).arg(edge(ModelColumn + 2))));
                inModel << word;
            }
            if (word.text == QStringLiteral("1.5") || word.text == QStringLiteral("￥1,650.00")) {
                const int col = word.text == QStringLiteral("1.5") ? QuantityColumn : LineTotalColumn;
                QVERIFY2(inColumn(word, col, col), qPrintable(word.text));
                ++figures;
            }
        }
        std::stable_sort(inModel.begin(), inModel.end(), [](const PdfWord& a, const PdfWord& b) {
            return qAbs(a.top - b.top) > 1 ? a.top < b.top : a.left < b.left;
        });
        for (const PdfWord& word : inModel) {
            modelText += word.text;
            QVERIFY2(word.bottom < footerTop, qPrintable(word.text)); // above the footer
            if (word.text != QStringLiteral("BV-2.5"))
                lastModelBottom = std::max(lastModelBottom, word.bottom);
            else // the next line below the whole long model
                QVERIFY2(word.top >= lastModelBottom, qPrintable(QString::number(word.top)));
        }
    }
    QCOMPARE(figures, 2 * lines);
    const auto packed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    // Every model whole, in order, under the column's header on every page.
    QCOMPARE(packed(modelText).count(QStringLiteral("型号规格")), pages.size());
    QCOMPARE(packed(modelText).remove(QStringLiteral("型号规格")),
             packed(models.join(QString()) + (lines < LineCount ? QStringLiteral("BV-2.5") : QString())));
    const QString text = pdfText(pdf).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(QStringLiteral("合计金额：%1元").arg(lines == 1 ? QStringLiteral("1,749.99")
                                                                       : QStringLiteral("52,800.00"))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("第%1页共%1页").arg(pages.size())), qPrintable(text));
    if (lines == LineCount)
        QVERIFY(pages.size() > 1);
}

void TestQuotationWindow::printoutGoesOnWithOddDetails() {
    // Validity that is no whole number, and an address wider than the left column.
    CompanyInfo c;
    c.address = QStringLiteral("浙江省杭州市滨江区江南大道一号华缆大厦东楼十八层销售部门市场科报价组");
    c.validityDays = QStringLiteral("三天");
    c.invoiceNotes = CompanyInfo::defaultInvoiceNotes();
    c.bank = QStringLiteral("工商银行");
    CompanyInfo::writeStored(c.toStored());
    Window w(m_env->stores());
    w.window.setToday(QDate(2024, 3, 1));
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    w.click("cmda");
    QCOMPARE(w.shown().size(), 0);
    QVERIFY(w.window.printReady());
    const QList<PrintService::Job> jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 1);
    const QString text = pdfText(jobs.at(0).pdfPath).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(QStringLiteral("开户行：工商银行")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("从2024/3/1至%DD内有效")), qPrintable(text));
}

void TestQuotationWindow::metalPricesOnPanelAndOutputs_data() {
    QTest::addColumn<QString>("output"); // cmde PDF, cmdd Excel, cmda printout
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("line"); // empty: no line
    const QString both = QStringLiteral("本报价按 铜 68,000 元/吨、铝 19,500 元/吨 核算（2024-03-01）");
    QTest::newRow("pdf") << "cmde" << MetalSettings::defaultNames() << both;
    QTest::newRow("excel") << "cmdd" << MetalSettings::defaultNames() << both;
    QTest::newRow("printout") << "cmda" << MetalSettings::defaultNames() << both;
    QTest::newRow("pdf, aluminium first")
        << "cmde" << QStringList{"铝", "铜"}
        << QStringLiteral("本报价按 铝 19,500 元/吨、铜 68,000 元/吨 核算（2024-03-01）");
    QTest::newRow("pdf, no metal marked") << "cmde" << QStringList{} << QString();
    QTest::newRow("excel, no metal marked") << "cmdd" << QStringList{} << QString();
}

void TestQuotationWindow::metalPricesOnPanelAndOutputs() {
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QFETCH(QString, line);
    storeCompany();
    MetalSettings metals = MetalSettings::read();
    metals.names = names;
    metals.write();
    m_env->stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), "68"});
    m_env->stores().materials.addMaterial({QStringLiteral("绝缘"), QStringLiteral("PVC"), "9.8"});
    Window w(m_env->stores());
    w.window.setToday(QDate(2024, 3, 1));
    // The panel lists the marked metals in the price list, per tonne.
    QStringList panel;
    for (int i = 0; i < w.window.metalList()->topLevelItemCount(); ++i)
        panel << w.window.metalList()->topLevelItem(i)->text(0) + "=" +
                     w.window.metalList()->topLevelItem(i)->text(1);
    QCOMPARE(panel, names.contains("铜") ? QStringList{"铜=68,000 元/吨"}
                                         : QStringList{"（未设置金属材料）="});
    // A metal added to the price list meanwhile is in what goes out.
    m_env->stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铝"), "19.5"});
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.p(4)->setText(QStringLiteral("华东电力"));
    const auto packed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    if (output == "cmdd") {
        const QString path = m_jobs->filePath(QStringLiteral("quote.xlsx"));
        FileDialogService::queueAnswer(path);
        w.click("cmdd");
        QCOMPARE(w.shown().size(), 1);
        const QJsonObject cells = readWorkbook(path).value("cells").toObject();
        QStringList values;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            values << it.value().toVariant().toString();
        QVERIFY2(values.contains(QStringLiteral("YJV22-3X4")), qPrintable(values.join(" | ")));
        QVERIFY2(values.count(QStringLiteral("1650")) == 2, qPrintable(values.join(" | ")));
        if (line.isEmpty())
            QVERIFY(!values.join("|").contains(QStringLiteral("本报价按")));
        else
            QVERIFY2(values.contains(line), qPrintable(values.join(" | ")));
        return;
    }
    QString pdf = m_jobs->filePath(QStringLiteral("quote.pdf"));
    if (output == "cmde") {
        FileDialogService::queueAnswer(pdf);
        w.click("cmde");
    } else {
        w.click("cmda");
        const QList<PrintService::Job> jobs = PrintService::takeJobs();
        QCOMPARE(jobs.size(), 1);
        pdf = jobs.at(0).pdfPath;
    }
    const QString text = packed(pdfText(pdf));
    QVERIFY2(text.contains(packed(QStringLiteral("此报价有效期从2024/3/1至2024/3/4内有效"))),
             qPrintable(text));
    if (line.isEmpty())
        QVERIFY2(!text.contains(QStringLiteral("本报价按")), qPrintable(text));
    else
        QVERIFY2(text.contains(packed(line)), qPrintable(text));
    QCOMPARE(w.window.metalLine(), line);
    // The stored quotation shown again read-only states the prices it was priced on, on
    // the day it was stored, whatever they are today.
    QVERIFY(w.window.storedQuotation().has_value());
    QVERIFY(m_env->stores().materials.updateMaterial(QStringLiteral("导体"), QStringLiteral("铜"),
                                                     QStringLiteral("铜"), "70"));
    w.window.setToday(QDate(2024, 3, 9));
    QVERIFY(w.window.openStored(w.window.storedQuotation()->id,
                                QuotationWindow::OpenMode::ReadOnly));
    QCOMPARE(w.window.metalLine(), line);
}

void TestQuotationWindow::requoteTellsHowFarMetalsMoved_data() {
    QTest::addColumn<bool>("pricedWithMetals");
    QTest::newRow("stored with its metal prices") << true;
    QTest::newRow("stored before they were kept") << false;
}

void TestQuotationWindow::requoteTellsHowFarMetalsMoved() {
    QFETCH(bool, pricedWithMetals);
    MaterialStore& materials = m_env->stores().materials;
    materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), "68"});
    materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铝"), "19.5"});
    qint64 id = 0;
    {
        Window w(m_env->stores());
        w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
        w.click("cmdSave");
        w.shown();
        id = w.window.storedQuotation()->id;
    }
    if (!pricedWithMetals)
        m_env->engine().execute(QStringLiteral("UPDATE 报价单 SET 金属价格 = ''"));
    // Since then copper went up and aluminium left the price list.
    QVERIFY(materials.updateMaterial(QStringLiteral("导体"), QStringLiteral("铜"),
                                     QStringLiteral("铜"), "70"));
    QCOMPARE(materials.deleteMaterial(QStringLiteral("导体"), QStringLiteral("铝")), 1);

    Window w(m_env->stores());
    QVERIFY(w.window.openStored(id, QuotationWindow::OpenMode::Requote));
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QStringList metalRows;
    QTreeWidget* marks = w.window.requoteList();
    for (int i = 0; i < marks->topLevelItemCount(); ++i)
        if (marks->topLevelItem(i)->text(0) == QStringLiteral("金"))
            metalRows << QStringList{marks->topLevelItem(i)->text(1), marks->topLevelItem(i)->text(2),
                                     marks->topLevelItem(i)->text(3)}
                             .join('/');
    if (pricedWithMetals) {
        QCOMPARE(metalRows, (QStringList{"铜/68,000/70,000", "铝/19,500/—"}));
        QVERIFY2(shown.at(0).text.contains(QStringLiteral("铜 68,000 → 70,000（+2.94%）")),
                 qPrintable(shown.at(0).text));
    } else {
        QVERIFY(metalRows.isEmpty());
        QVERIFY2(shown.at(0).text.contains(QStringLiteral("原报价单没有记录金属价格")),
                 qPrintable(shown.at(0).text));
    }
}

void TestQuotationWindow::pdfCancelledStoresNothing() {
    storeCompany();
    Window w(m_env->stores());
    w.setRecipient(QStringLiteral("华东电力"), QString(), QString(), QString());
    w.p(1)->setText(QStringLiteral("王五"));
    w.click("cmde"); // no answer queued: cancelled
    QCOMPARE(w.shown().size(), 0);
    QCOMPARE(FileDialogService::takeRequests().size(), 1);
    QVERIFY(!QFile::exists(RecipientList::defaultPath()));
    QCOMPARE(SenderInfo::read().senderName, QString());

    // A folder that can't be written: the user is told why.
    FileDialogService::queueAnswer(m_jobs->filePath(QStringLiteral("missing/dir/quote.pdf")));
    w.click("cmde");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QVERIFY2(shown.at(0).text.contains(QStringLiteral("quote.pdf")), qPrintable(shown.at(0).text));
}

void TestQuotationWindow::excelExport() {
    Window w(m_env->stores());
    // Without a model nothing happens.
    w.click("cmdd");
    QCOMPARE(w.shown().size(), 0);
    QCOMPARE(FileDialogService::takeRequests().size(), 0);

    w.window.setToday(QDate(2024, 3, 1));
    w.enterLine(2, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.p(4)->setText(QStringLiteral("华东电力"));
    // Cancelled: silent.
    w.click("cmdd");
    QCOMPARE(w.shown().size(), 0);
    const QList<FileDialogService::Request> requests = FileDialogService::takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).fileName, QStringLiteral("华东电力_BJ20240301-001.xlsx"));

    const QString path = m_jobs->filePath(QStringLiteral("quote.xlsx"));
    FileDialogService::queueAnswer(path);
    w.click("cmdd");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Information);
    QCOMPARE(shown.at(0).title, QStringLiteral("成功："));
    QCOMPARE(shown.at(0).text, QStringLiteral("当前报价表数据成功导出！"));
    const QJsonObject book = readWorkbook(path);
    const QJsonObject cells = book.value("cells").toObject();
    QStringList values;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        values << it.value().toVariant().toString();
    // The line total and the grand total are numbers (shown with their "￥" and label).
    for (const QString& v : {QStringLiteral("型 号 规 格"), QStringLiteral("YJV22-3X4"),
                             QStringLiteral("1650")})
        QVERIFY2(values.contains(v), qPrintable(v + " / " + values.join(" | ")));
    QCOMPARE(values.count(QStringLiteral("1650")), 2);
    QVERIFY(!book.value("merged").toArray().isEmpty());
    // The export stores nothing and needs no company details.
    QVERIFY(!QFile::exists(RecipientList::defaultPath()));
}

void TestQuotationWindow::excelExportFailureIsReported() {
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    FileDialogService::queueAnswer(m_jobs->filePath(QStringLiteral("missing/dir/quote.xlsx")));
    w.click("cmdd");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QVERIFY(shown.at(0).text.startsWith(QStringLiteral("导出 Excel 失败：")));
    QVERIFY(shown.at(0).text.size() > QStringLiteral("导出 Excel 失败：").size());
}

// "保存报价单" and Ctrl+S store the sheet under a number of the day; unchanged it is not
// stored again; changed, it is stored as a revision of what was stored.
void TestQuotationWindow::saveStoresTheSheetThenRevisions() {
    Window w(m_env->stores());
    w.window.setToday(QDate(2026, 12, 16));
    w.enterLine(1, QStringLiteral("yjv22-3x4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString());
    w.click("cmdSave");
    QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("报价单已保存，编号：BJ20261216-001"));
    QVERIFY(w.window.storedQuotation());
    QVERIFY(w.window.shownCaption().contains(QStringLiteral("BJ20261216-001")));
    const std::optional<QuotationRecord> stored =
        m_env->stores().quotations.load(w.window.storedQuotation()->id);
    QVERIFY(stored);
    QCOMPARE(stored->lines.size(), 1);
    QCOMPARE(stored->lines[0].storedModel, QStringLiteral("YJV22-3X4"));
    QCOMPARE(stored->lines[0].lineTotal, QStringLiteral("￥1,650.00"));
    QCOMPARE(stored->recipient.company, QStringLiteral("华东电力"));

    // Ctrl+S on an unchanged sheet stores nothing new.
    QTest::keyClick(w.grid, Qt::Key_S, Qt::ControlModifier);
    shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).text.contains(QStringLiteral("内容没有变化")), qPrintable(shown.at(0).text));
    QCOMPARE(m_env->stores().quotations.count(), 1);

    // Changed: a revision, linked to what it revises.
    w.enterLine(2, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    QTest::keyClick(w.grid, Qt::Key_S, Qt::ControlModifier);
    shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("报价单已保存为修订版：BJ20261216-001-R1"));
    QCOMPARE(w.window.storedQuotation()->revises, stored->id);
    QCOMPARE(m_env->stores().quotations.count(), 2);
    // The first stays as it was.
    QCOMPARE(m_env->stores().quotations.load(stored->id)->lines.size(), 1);
}

void TestQuotationWindow::emptySheetCannotBeStored() {
    Window w(m_env->stores());
    w.setRecipient(QStringLiteral("华东电力"), QString(), QString(), QString());
    w.click("cmdSave");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QuotationArchive::emptyMessage());
    QCOMPARE(m_env->stores().quotations.count(), 0);
}

// What reaches the customer is in the archive: a printout stores the sheet once, and
// its title block carries the number.
void TestQuotationWindow::printStoresFirstAndCarriesTheNumber() {
    storeCompany();
    Window w(m_env->stores());
    w.window.setToday(QDate(2026, 12, 16));
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString());
    w.click("cmda");
    QCOMPARE(w.shown().size(), 0);
    QCOMPARE(m_env->stores().quotations.count(), 1);
    QList<PrintService::Job> jobs = PrintService::takeJobs();
    QCOMPARE(jobs.size(), 1);
    const QString text = pdfText(jobs.at(0).pdfPath).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(QStringLiteral("报价单号：BJ20261216-001")), qPrintable(text));
    // Printed again unchanged: the same number, nothing stored again.
    w.click("cmdb");
    QCOMPARE(m_env->stores().quotations.count(), 1);
    QCOMPARE(w.window.currentNumber(), QStringLiteral("BJ20261216-001"));
    // Changed, then printed: stored as its revision.
    w.enterLine(2, QStringLiteral("BV-2.5"), QStringLiteral("1"), QStringLiteral("0"));
    QCOMPARE(w.window.currentNumber(), QString());
    w.click("cmda");
    QCOMPARE(m_env->stores().quotations.count(), 2);
    QCOMPARE(w.window.currentNumber(), QStringLiteral("BJ20261216-001-R1"));
}

// A recipient the archive can hold but GBK cannot: stored; the printout still refuses
// to remember it in the recipient list, as before.
void TestQuotationWindow::recipientOutsideGbkIsStoredAndTheListRuleStays() {
    storeCompany();
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    w.setRecipient(QStringLiteral("𠀀能源公司"), QStringLiteral("李四"), QString(), QString());
    w.click("cmdSave");
    QCOMPARE(w.shown().size(), 1);
    QCOMPARE(m_env->stores().quotations.load(w.window.storedQuotation()->id)->recipient.company,
             QStringLiteral("𠀀能源公司"));
    w.click("cmda");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QCOMPARE(PrintService::takeJobs().size(), 0);
    QVERIFY(!QFile::exists(RecipientList::defaultPath()));
    QCOMPARE(m_env->stores().quotations.count(), 1);
}

void TestQuotationWindow::storedQuotationOpensReadOnlyAndIsRevised() {
    qint64 id = 0;
    {
        Window w(m_env->stores());
        w.window.setToday(QDate(2026, 12, 16));
        w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("2"), QStringLiteral("5"));
        w.setRecipient(QStringLiteral("华东电力"), QStringLiteral("李四"), QStringLiteral("1"),
                       QStringLiteral("2"));
        w.click("cmdSave");
        w.shown();
        id = w.window.storedQuotation()->id;
    }
    Window w(m_env->stores());
    QVERIFY(w.window.openStored(id, QuotationWindow::OpenMode::ReadOnly));
    QVERIFY(w.window.isReadOnly());
    QCOMPARE(w.text(1, ModelColumn), QStringLiteral("YJV22-3X4"));
    QCOMPARE(w.text(1, QuantityColumn), QStringLiteral("2"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：2,100.00元"));
    QCOMPARE(w.p(4)->text(), QStringLiteral("华东电力"));
    QVERIFY(w.p(4)->isReadOnly());
    QVERIFY(w.window.shownCaption().contains(QStringLiteral("BJ20261216-001")));
    QVERIFY(w.window.shownCaption().contains(QStringLiteral("2026-12-16")));
    QCOMPARE(w.window.today(), QDate(2026, 12, 16));
    // Nothing can be typed into it, and saving stores nothing.
    w.go(1, QuantityColumn);
    w.type(QStringLiteral("9"));
    QCOMPARE(w.text(1, QuantityColumn), QStringLiteral("2"));
    w.click("cmdSave");
    QCOMPARE(w.shown().size(), 1);
    QCOMPARE(m_env->stores().quotations.count(), 1);

    // "修订": editable, and stored as its revision, with the prices it had: leaving a
    // model cell unchanged does not price the line again, though the catalogue changed.
    m_env->engine().execute(QStringLiteral("UPDATE 产品表 SET 单价 = '1500' WHERE 型号规格 = 'YJV22-3X4'"));
    QVERIFY(!w.window.findChild<SkinnedButton*>("cmdRevise")->isHidden());
    w.click("cmdRevise");
    QVERIFY(!w.window.isReadOnly());
    QVERIFY(!w.p(4)->isReadOnly());
    w.go(1, ModelColumn);
    w.go(1, QuantityColumn);
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("1000"));
    w.type(QStringLiteral("3"));
    w.key(Qt::Key_Tab);
    w.click("cmdSave");
    QCOMPARE(w.shown().at(0).text, QStringLiteral("报价单已保存为修订版：BJ20261216-001-R1"));
}

void TestQuotationWindow::requoteMarksChangedPricesAndKeepsMissingModels() {
    qint64 id = 0;
    {
        Window w(m_env->stores());
        w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
        w.enterLine(2, QStringLiteral("BV-2.5"), QStringLiteral("1"), QStringLiteral("0"));
        w.click("cmdSave");
        w.shown();
        id = w.window.storedQuotation()->id;
    }
    // Since then: one price went up, one model left the catalogue.
    m_env->engine().execute(QStringLiteral("UPDATE 产品表 SET 单价 = '1200' WHERE 型号规格 = 'YJV22-3X4'"));
    m_env->engine().execute(QStringLiteral("DELETE FROM 产品表 WHERE 型号规格 = 'BV-2.5'"));

    Window w(m_env->stores());
    QVERIFY(w.window.openStored(id, QuotationWindow::OpenMode::Requote));
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).text.contains(QStringLiteral("1 行价格有变动")), qPrintable(shown.at(0).text));
    QVERIFY2(shown.at(0).text.contains(QStringLiteral("BV-2.5")), qPrintable(shown.at(0).text));
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("1200"));
    QVERIFY(w.grid->sheetModel()->isBold(1, MaterialPriceColumn));
    QVERIFY(!w.grid->sheetModel()->isBold(2, MaterialPriceColumn));
    QCOMPARE(w.text(2, ModelColumn), QStringLiteral("BV-2.5"));
    QCOMPARE(w.text(2, MaterialPriceColumn), QStringLiteral("33.333"));
    QTreeWidget* marks = w.window.requoteList();
    QVERIFY(marks->isVisible());
    QCOMPARE(marks->topLevelItemCount(), 2);
    QCOMPARE(marks->topLevelItem(0)->text(1), QStringLiteral("YJV22-3X4"));
    QCOMPARE(marks->topLevelItem(0)->text(2), QStringLiteral("1000"));
    QCOMPARE(marks->topLevelItem(0)->text(3), QStringLiteral("1200"));
    QCOMPARE(marks->topLevelItem(1)->text(1), QStringLiteral("BV-2.5"));
    // A new quotation, not a revision.
    QVERIFY(!w.window.storedQuotation());
    w.click("cmdSave");
    QCOMPARE(m_env->stores().quotations.count(), 2);
    QCOMPARE(w.window.storedQuotation()->revises, 0);
    QCOMPARE(w.window.storedQuotation()->revision, 0);
}

void TestQuotationWindow::historyOfTheChosenRecipient() {
    QuotationArchive& archive = m_env->stores().quotations;
    QuotationRecord q;
    q.recipient = {QStringLiteral("华东电力"), QStringLiteral("李四"), QString(), QString()};
    q.lines.append({QStringLiteral("YJV22-3X4"), QString(), "1", "1000", "0", "1000", "￥1,000.00", QString()});
    q.total = QStringLiteral("1,000.00");
    const QuotationRecord first = archive.store(q);
    archive.store(q);
    q.recipient.company = QStringLiteral("别家");
    archive.store(q);
    Window w(m_env->stores());
    QCOMPARE(w.window.historyList()->topLevelItemCount(), 0);
    w.window.pickRecipient(QStringLiteral("华东电力|李四||"));
    QTreeWidget* history = w.window.historyList();
    QCOMPARE(history->topLevelItemCount(), 2);
    QTreeWidgetItem* oldest = history->topLevelItem(1);
    QCOMPARE(oldest->text(0), first.number);
    QCOMPARE(oldest->text(2), QStringLiteral("1,000.00"));
    // A click opens it (the sheet holds nothing unsaved: no question).
    history->scrollToItem(oldest);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {},
                      history->visualItemRect(oldest).center());
    QVERIFY(w.window.isReadOnly());
    QCOMPARE(w.window.storedQuotation()->id, first.id);
    QCOMPARE(w.text(1, ModelColumn), QStringLiteral("YJV22-3X4"));
}

// A failure while storing (here a full file) is told; the sheet stays as it was.
void TestQuotationWindow::failedStoreLeavesTheSheet() {
    if (TestEnv::onServer())
        QSKIP("a full file is the file's failure");
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.p(4)->setText(QStringLiteral("华东电力") + QString(3000, QChar(0x4e00)));
    const QString pages = m_env->engine().read("PRAGMA page_count")->text(0, 0);
    m_env->engine().read("PRAGMA max_page_count = " + pages);
    w.click("cmdSave");
    m_env->engine().read("PRAGMA max_page_count = 1000000");
    const QList<MessageService::Shown> shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QVERIFY2(shown.at(0).text.startsWith(QStringLiteral("报价单保存失败，报价表没有改变。")),
             qPrintable(shown.at(0).text));
    QVERIFY(!w.window.storedQuotation());
    QCOMPARE(w.text(1, ModelColumn), QStringLiteral("YJV22-3X4"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,650.00元"));
    QCOMPARE(m_env->stores().quotations.count(), 0);
}

QTEST_MAIN(TestQuotationWindow)
// Another seat changed prices: a sheet with lines offers to ask the catalogue again; the
// lines whose price changed are recomputed, a model gone meanwhile is named and kept.
void TestQuotationWindow::anotherSeatsChangeOffersToReprice() {
    CatalogueWatch* watch = m_env->engine().watch();
    if (!watch)
        QSKIP("the file's engine announces no changes of other seats: needs a server");
    Window w(m_env->stores());
    emit watch->changedElsewhere(QStringLiteral("产品表"));
    QVERIFY(!w.window.repriceOffered()); // nothing on the sheet to be out of date
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1.5"), QStringLiteral("10"));
    w.enterLine(2, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,749.99元"));
    ProductStore& store = m_env->stores().products;
    store.UpdateProduct(product(QStringLiteral("YJV22-3X4"), QStringLiteral("1200")),
                        QStringLiteral("YJV22-3X4"));
    store.DeleteProduct(QStringLiteral("BV-2.5"));
    emit watch->changedElsewhere(QStringLiteral("产品表"));
    QVERIFY(w.window.repriceOffered());
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("1000")); // until asked
    w.click("cmdReprice");
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("1200"));
    QCOMPARE(w.text(1, LineTotalColumn), QStringLiteral("￥1,980.00"));
    QCOMPARE(w.text(2, MaterialPriceColumn), QStringLiteral("33.333"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：2,079.99元"));
    const auto shown = w.shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("已按最新价格更新 1 行")), qPrintable(shown[0].text));
    QVERIFY(shown[0].text.contains(QStringLiteral("BV-2.5")));
    QVERIFY(!w.window.repriceOffered());
}

// A model typed over and an output started at once: the output is made from the sheet as
// leaving the cell leaves it (the new model's price, its line recomputed), or it stops
// with the check's message before anything is asked, stored or written.
void TestQuotationWindow::outputsCheckTheCellBeingEdited_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accessible"); // pressed through the accessibility interface
    QTest::addColumn<int>("col");         // the cell typed over
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: the output goes ahead
    const QList<std::pair<const char*, const char*>> outputs{
        {"print", "cmda"}, {"preview", "cmdb"}, {"excel", "cmdd"}, {"pdf", "cmde"}};
    for (const auto& [name, button] : outputs) {
        QTest::addRow("%s, other model", name)
            << button << false << int(ModelColumn) << "BV-2.5" << QString();
        QTest::addRow("%s, unknown model", name)
            << button << false << int(ModelColumn) << "KVV-NOSUCH" << unknownModelMessage();
    }
    QTest::newRow("pdf pressed, other model")
        << "cmde" << true << int(ModelColumn) << "BV-2.5" << QString();
    QTest::newRow("excel pressed, model without price")
        << "cmdd" << true << int(ModelColumn) << "VV-1X6" << modelWithoutPriceMessage();
    QTest::newRow("pdf, quantity erased")
        << "cmde" << false << int(QuantityColumn) << "" << quantityMissingMessage();
}

void TestQuotationWindow::outputsCheckTheCellBeingEdited() {
    QFETCH(QString, button);
    QFETCH(bool, accessible);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    storeCompany();
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("2"), QStringLiteral("0"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：2,000.00元"));
    w.p(4)->setText(QStringLiteral("华东电力"));
    w.go(1, col);
    if (typed.isEmpty()) {
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Backspace);
    } else {
        w.type(typed);
    }
    QVERIFY(w.grid->isEditing());
    QCOMPARE(w.text(1, col), typed);

    const QString file =
        m_jobs->filePath(button == "cmdd" ? QStringLiteral("q.xlsx") : QStringLiteral("q.pdf"));
    if (button == "cmdd" || button == "cmde")
        FileDialogService::queueAnswer(file);
    auto* b = w.window.findChild<SkinnedButton*>(button);
    if (accessible)
        QVERIFY(AccessiblePress::press(b));
    else
        w.click(qPrintable(button));
    const QList<MessageService::Shown> shown = w.shown();

    if (!message.isEmpty()) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, Icon::Error);
        QCOMPARE(shown.at(0).text, message);
        // Nothing asked, stored or made; the cursor stays for the user to mend the cell.
        QCOMPARE(FileDialogService::takeRequests().size(), 0);
        QCOMPARE(PrintService::takeJobs().size(), 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(RecipientList::defaultPath()));
        QCOMPARE(w.grid->currentRow(), 1);
        QCOMPARE(w.grid->currentCol(), col);
        QVERIFY(w.grid->hasFocus() || w.grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(w.text(1, col), typed);
        return;
    }

    // The sheet itself: BV-2.5 at its own price, 33.333 x 2.
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("33.333"));
    QCOMPARE(w.text(1, LineTotalColumn), QStringLiteral("￥66.66"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：66.66元"));
    QCOMPARE(shown.size(), button == "cmdd" || button == "cmde" ? 1 : 0); // "exported"
    if (!shown.isEmpty())
        QCOMPARE(shown.at(0).icon, Icon::Information);

    // And what left the window.
    QStringList values;
    if (button == "cmdd") {
        const QJsonObject cells = readWorkbook(file).value("cells").toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // Money as text ("￥66.66") or as a number formatted so: the same amount.
            QString v = it.value().toVariant().toString();
            v.remove(QChar(0xFFE5)).remove(QLatin1Char(','));
            values << v;
        }
    } else {
        QString pdf = file;
        if (button != "cmde") {
            const QList<PrintService::Job> jobs = PrintService::takeJobs();
            QCOMPARE(jobs.size(), 1);
            pdf = jobs.at(0).pdfPath;
        }
        QString text = pdfText(pdf);
        text.remove(QChar(0xFFE5)).remove(QLatin1Char(','));
        values = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    const auto has = [&values](const QString& v) {
        return values.contains(v) || values.contains(v + QStringLiteral(".0")) ||
               values.contains(v + QStringLiteral(".00"));
    };
    QVERIFY2(has(QStringLiteral("BV-2.5")), qPrintable(values.join(' ')));
    QVERIFY2(has(QStringLiteral("33.333")), qPrintable(values.join(' ')));
    QVERIFY2(has(QStringLiteral("66.66")), qPrintable(values.join(' ')));
    QVERIFY2(!has(QStringLiteral("YJV22-3X4")), qPrintable(values.join(' ')));
    QVERIFY2(!has(QStringLiteral("2000")) && !has(QStringLiteral("1000")),
             qPrintable(values.join(' ')));
}

// A quantity that is not a plain number without sign, however it reached the cell (pasted
// into its editor past the key filter, written through the accessibility interface, or on
// a line the cursor left long ago), stops print, preview, both exports and save before
// anything is asked, stored or made; the cursor goes to it and the text stays as given.
void TestQuotationWindow::unfitQuantityStopsEveryOutput_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    const QString notANumber = quantityNotANumberMessage();
    const QList<std::pair<const char*, const char*>> outputs{
        {"print", "cmda"}, {"preview", "cmdb"}, {"excel", "cmdd"}, {"pdf", "cmde"},
        {"save", "cmdSave"}};
    for (const auto& [name, button] : outputs) {
        QTest::addRow("%s, pasted letters", name) << button << "paste" << "12abc" << notANumber;
        QTest::addRow("%s, accessible exponent", name)
            << button << "accessible" << "1e3" << notANumber;
        QTest::addRow("%s, line left before", name) << button << "other line" << "abc" << notANumber;
    }
    QTest::newRow("excel, pasted full-width digits")
        << "cmdd" << "paste" << QString::fromUtf8("１２") << notANumber;
    QTest::newRow("excel, pasted negative") << "cmdd" << "paste" << "-5" << notANumber;
    QTest::newRow("pdf, pasted 11 digits")
        << "cmde" << "paste" << "12345678901"
        << QString::fromUtf8("“数量(公里)”最多 10 个字符，“12345678901”有 11 个字符。");
    QTest::newRow("excel, zero is taken as before") << "cmdd" << "paste" << "0" << QString();
}

void TestQuotationWindow::unfitQuantityStopsEveryOutput() {
    QFETCH(QString, button);
    QFETCH(QString, way);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    storeCompany();
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("2"), QStringLiteral("0"));
    w.enterLine(2, QStringLiteral("BV-2.5"), QStringLiteral("3"), QStringLiteral("0"));
    w.p(4)->setText(QStringLiteral("华东电力"));
    const int row = 2;
    if (way == "other line") {
        // As a sheet opened again holds it: the cursor elsewhere, never on the cell.
        w.grid->setCellText(row, QuantityColumn, quantity);
        w.go(1, RemarksColumn);
    } else {
        w.go(row, QuantityColumn);
        w.grid->editCurrentCell();
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(line);
        if (way == "paste") {
            line->selectAll();
            QApplication::clipboard()->setText(quantity);
            line->paste();
        } else {
            QAccessible::queryAccessibleInterface(line)->setText(QAccessible::Value, quantity);
        }
        QCOMPARE(line->text(), quantity);
    }
    QCOMPARE(w.text(row, QuantityColumn), quantity);
    const QString file =
        m_jobs->filePath(button == "cmdd" ? QStringLiteral("q.xlsx") : QStringLiteral("q.pdf"));
    if (button == "cmdd" || button == "cmde")
        FileDialogService::queueAnswer(file);
    w.click(qPrintable(button));
    const QList<MessageService::Shown> shown = w.shown();

    if (message.isEmpty()) { // the output goes ahead: a line total of 0.00
        QVERIFY(QFile::exists(file));
        QCOMPARE(w.text(row, LineTotalColumn), QStringLiteral("￥0.00"));
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, Icon::Error);
    QCOMPARE(shown.at(0).text, message);
    QCOMPARE(FileDialogService::takeRequests().size(), 0);
    QCOMPARE(PrintService::takeJobs().size(), 0);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(m_env->rowCount(QStringLiteral("报价单")), 0);
    QCOMPARE(w.grid->currentRow(), row);
    QCOMPARE(w.grid->currentCol(), int(QuantityColumn));
    QCOMPARE(w.text(row, QuantityColumn), quantity);
}

// Text written into a cell editor through the accessibility interface, as a screen reader
// or an automation tool does, and the editor closed with Enter: the model is looked up,
// the quantity and the rate recompute the line, the remark stays.
void TestQuotationWindow::accessibleTextSurvivesEnter() {
    Window w(m_env->stores());
    const auto write = [&w](const QString& text) {
        w.grid->editCurrentCell();
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(line);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(line);
        QVERIFY(access && access->editableTextInterface());
        access->setText(QAccessible::Value, text);
        w.key(Qt::Key_Return);
    };
    w.go(2, ModelColumn);
    write(QStringLiteral("YJV22-3X4"));
    QCOMPARE(w.text(2, ModelColumn), QStringLiteral("YJV22-3X4"));
    QCOMPARE(w.text(2, MaterialPriceColumn), QStringLiteral("1000"));
    QCOMPARE(w.grid->currentCol(), int(QuantityColumn));
    write(QStringLiteral("1.5"));
    QCOMPARE(w.text(2, QuantityColumn), QStringLiteral("1.5"));
    QCOMPARE(w.grid->currentCol(), int(ProfitColumn));
    write(QStringLiteral("10"));
    QCOMPARE(w.text(2, LineTotalColumn), QStringLiteral("￥1,650.00"));
    QCOMPARE(w.grid->currentCol(), int(RemarksColumn));
    write(QStringLiteral("现货"));
    QCOMPARE(w.text(2, RemarksColumn), QStringLiteral("现货"));
    QCOMPARE(w.grid->currentRow(), 3);
    QCOMPARE(w.total(), QStringLiteral("合计金额：1,650.00元"));
    QCOMPARE(w.shown().size(), 0);
}

// The merged model cell chosen through the accessibility interface (each half of it is a
// cell there; the right half is column 3, which is never current) while the quantity is
// being typed: the model becomes the current cell and the keys go to it.
void TestQuotationWindow::accessibleSelectOfTheModelCellMovesThere_data() {
    QTest::addColumn<int>("col");
    QTest::newRow("left half") << int(ModelColumn);
    QTest::newRow("right half") << int(ModelColumn + 1);
}

void TestQuotationWindow::accessibleSelectOfTheModelCellMovesThere() {
    QFETCH(int, col);
    Window w(m_env->stores());
    w.enterLine(1, QStringLiteral("YJV22-3X4"), QStringLiteral("1"), QStringLiteral("0"));
    w.go(1, QuantityColumn);
    w.type(QStringLiteral("2"));
    QVERIFY(w.grid->isEditing());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.grid);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(1, col);
    QVERIFY(cell && cell->actionInterface());
    const QStringList actions = cell->actionInterface()->actionNames();
    QVERIFY(!actions.isEmpty());
    cell->actionInterface()->doAction(actions.first());
    QCOMPARE(w.grid->currentRow(), 1);
    QCOMPARE(w.grid->currentCol(), int(ModelColumn));
    QCOMPARE(w.grid->selectionModel()->selectedIndexes().value(0),
             w.grid->sheetModel()->index(1, ModelColumn));
    // The quantity typed before is kept and its line recomputed.
    QCOMPARE(w.text(1, QuantityColumn), QStringLiteral("2"));
    QCOMPARE(w.total(), QStringLiteral("合计金额：2,000.00元"));
    w.type(QStringLiteral("BV-2.5"));
    QCOMPARE(w.text(1, ModelColumn), QStringLiteral("BV-2.5"));
    QCOMPARE(w.text(1, QuantityColumn), QStringLiteral("2"));
    w.key(Qt::Key_Tab);
    QCOMPARE(w.text(1, MaterialPriceColumn), QStringLiteral("33.333"));
    QCOMPARE(w.shown().size(), 0);
}

#include "tst_quotationwindow.moc"
