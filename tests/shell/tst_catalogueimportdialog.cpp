// Importing products and materials as the user meets it: the dialog's guessed columns,
// preview and report, the choices that change the plan, the import with its progress and
// cancel; the exports from the menu; and the command line.
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/exchange/exchangelayout.h"
#include "shell/catalogueexports.h"
#include "shell/catalogueimportcommand.h"
#include "shell/catalogueimportdialog.h"
#include "shell/mainwindow.h"
#include "shell/progresswindow.h"
#include "testenv.h"
#include "widgets/filedialogservice.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using Icon = MessageService::Icon;
using Answer = MessageService::Answer;

namespace {
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A price list and products as an office keeps them, with mistakes in it: a duplicate
// in another letter case, an empty model, a profit rate in words, a model the catalogue
// holds, a material the price list lacks, a unit price that does not agree.
QByteArray officeCsv() {
    return QStringLiteral("序号,型号,导体,绝缘,护套,利润率(%),单价(元)\r\n"
                          "1,YJV22-3*95,2.85*60.5(铜),0.6*12(交联料),0.8*9.5(PVC),15,219.98\r\n"
                          "2,yjv22-3*95,2.85*60.5(铜),,,15,\r\n"
                          "3,,1*60.5(铜),,,10,\r\n"
                          "4,VV-1*2.5,0.0225*60.5(铜),,0.05*9.5(PVC),十五,\r\n"
                          "5,VV-3*4,0.11*60.5(铜),,0.2*9.5(PVC),12,9.99\r\n"
                          "6,BV-2.5,0.0225*19.5(铝),,,8,\r\n")
        .toUtf8();
}

void seedCatalogue(Stores& stores) {
    stores.materials.addMaterial({"导体", "铜", "60.5"});
    stores.materials.addMaterial({"绝缘", "交联料", "12"});
    stores.materials.addMaterial({"护套", "PVC", "9.5"});
    ProductRecord p;
    p.modelSpec = "VV-3*4";
    p.formula(ComponentKind::Conductor) = "0.1*60.5(铜)";
    p.profitRate = "12";
    p.unitPrice = "6.78";
    stores.products.addProducts({p});
}

QStringList column(const QAbstractItemModel* model, int c) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}

// Presses 取消 in the progress window as soon as it shows.
void cancelWhenShown(QObject* context, bool* pressed) {
    auto* timer = new QTimer(context);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, context, [timer, pressed] {
        auto* window = qobject_cast<ProgressWindow*>(QApplication::activeModalWidget());
        if (!window || *pressed)
            return;
        *pressed = true;
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        timer->stop();
    });
    timer->start();
}
} // namespace

class TestCatalogueImportDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItems();
    void showsWhatTheImportWillDo();
    void choicesChangeThePlan();
    void importsWhenConfirmed();
    void cancelLeavesTheCatalogue();
    void encodingShownAndChangeable();
    void unreadableFileIsTold();
    void exportsFromTheMenu_data();
    void exportsFromTheMenu();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<TestEnv> env;
    QTemporaryDir dir;
};

void TestCatalogueImportDialog::init() {
    env = std::make_unique<TestEnv>();
    MessageService::setScripted(true);
    FileDialogService::setScripted(true);
    MessageService::takeShown();
    FileDialogService::takeRequests();
}

void TestCatalogueImportDialog::cleanup() {
    FileDialogService::setScripted(false);
    env.reset();
}

void TestCatalogueImportDialog::menuItems() {
    MainWindow w(env->stores());
    for (const auto& [name, text] : {std::pair{"mnudrcp", "导入产品与材料…"}, std::pair{"mnudccp", "导出产品目录…"},
                                     std::pair{"mnudcjg", "导出原辅材料价格表…"}}) {
        QAction* item = w.findChild<QAction*>(name);
        QVERIFY2(item, name);
        QCOMPARE(item->text(), QString::fromUtf8(text));
        QVERIFY(item->isEnabled());
    }
    // A cancelled file dialog does nothing.
    w.findChild<QAction*>("mnudrcp")->trigger();
    QCOMPARE(FileDialogService::takeRequests().size(), 1);
    QVERIFY(MessageService::takeShown().isEmpty());
}

void TestCatalogueImportDialog::showsWhatTheImportWillDo() {
    seedCatalogue(env->stores());
    const QString path = dir.filePath("office.csv");
    QVERIFY(writeBytes(path, officeCsv()));
    const auto dialog = CatalogueImportDialog::open(nullptr, env->stores(), path);
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QString("frmdrcp"));
    QCOMPARE(dialog->mapping(0).content, ColumnMapping::Content::Products);
    QCOMPARE(dialog->findChild<QComboBox*>("cboColumn_0")->currentText(), QString("B（型号）"));
    QCOMPARE(dialog->findChild<QComboBox*>("cboColumn_1")->currentText(), QString("C（导体）"));
    QCOMPARE(dialog->findChild<QComboBox*>("cboColumn_3")->currentText(), QString("（无）")); // 屏蔽
    const auto* preview = dialog->findChild<QTableView*>("tblPreview")->model();
    QCOMPARE(column(preview, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(column(preview, 1).first(), QString("YJV22-3*95"));
    QCOMPARE(column(preview, 11).first(), QString("215.31")); // 2.85*60.5+0.6*12+0.8*9.5 = 187.225, +15 %
    QCOMPARE(column(preview, 12),
             (QStringList{"新增", "重复，不导入", "错误，不导入", "错误，不导入", "跳过（已有）", "新增"}));
    const auto* report = dialog->findChild<QTableView*>("tblReport")->model();
    QCOMPARE(column(report, 2), (QStringList{"单价不符", "重复", "错误", "错误", "已有", "缺材料"}));
    QVERIFY(column(report, 5).last().contains("价格表中没有此材料"));
    QCOMPARE(dialog->findChild<QLabel*>("lblSummary")->text(),
             QString("“office”产品：新增 2 个，跳过已有 1 个；文件内重复 1 行、有错误 2 行，未导入；"
                     "单价与成本公式不符 1 行（按公式重新计算）。"));
    QVERIFY(dialog->findChild<SkinnedButton*>("cmdImport")->isEnabled());
    QCOMPARE(env->stores().products.productCount(), 1); // nothing written yet
}

void TestCatalogueImportDialog::choicesChangeThePlan() {
    seedCatalogue(env->stores());
    const QString path = dir.filePath("office.csv");
    QVERIFY(writeBytes(path, officeCsv()));
    const auto dialog = CatalogueImportDialog::open(nullptr, env->stores(), path);
    QVERIFY(dialog);
    dialog->findChild<QRadioButton*>("optReplace")->setChecked(true);
    QCOMPARE(dialog->plan(0)->counts().replace, 1);
    // The model taken from column A (the running number) instead: every row a new model.
    dialog->findChild<QComboBox*>("cboColumn_0")->setCurrentIndex(1);
    QCOMPARE(dialog->mapping(0).column(0), 0);
    QCOMPARE(dialog->plan(0)->counts().add, 5); // row 5 still has its profit rate in words
    // Nothing to import.
    dialog->findChild<QComboBox*>("cboContent")->setCurrentIndex(2);
    QCOMPARE(dialog->plan(0), nullptr);
    QVERIFY(!dialog->findChild<SkinnedButton*>("cmdImport")->isEnabled());
}

void TestCatalogueImportDialog::importsWhenConfirmed() {
    seedCatalogue(env->stores());
    const QString path = dir.filePath("office.csv");
    QVERIFY(writeBytes(path, officeCsv()));
    const auto dialog = CatalogueImportDialog::open(nullptr, env->stores(), path);
    QVERIFY(dialog);
    QVERIFY(dialog->runImport());
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("导入完成：新增产品 2 个，新增原辅材料 1 种。"));
    QCOMPARE(env->stores().products.productCount(), 3);
    QCOMPARE(env->stores().products.findProduct("yjv22-3*95")->unitPrice, QString("215.31"));
    QVERIFY(env->stores().materials.findMaterial("导体", "铝"));
}

void TestCatalogueImportDialog::cancelLeavesTheCatalogue() {
    QString csv = ExchangeLayout::headers(ExchangeLayout::Table::Products).join(",") + "\r\n";
    for (int i = 0; i < 40000; ++i)
        csv += QString("M-%1,1*2(铜),,,,,,,,10,\r\n").arg(i);
    const QString path = dir.filePath("many.csv");
    QVERIFY(writeBytes(path, csv.toUtf8()));
    const auto dialog = CatalogueImportDialog::open(nullptr, env->stores(), path);
    QVERIFY(dialog);
    bool pressed = false;
    cancelWhenShown(this, &pressed);
    QVERIFY(!dialog->runImport());
    QVERIFY(pressed);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Information);
    QCOMPARE(shown[0].text, QString("导入已取消，产品库与原辅材料价格表没有改变。"));
    QCOMPARE(env->stores().products.productCount(), 0);
    QVERIFY(env->stores().materials.allMaterials().isEmpty());
}

void TestCatalogueImportDialog::encodingShownAndChangeable() {
    QStringEncoder gbk("GBK");
    const QString path = dir.filePath("gbk.csv");
    QVERIFY(writeBytes(path, gbk.encode(QString("型号规格,导体\r\n铜芯电缆,1*2(铜)\r\n"))));
    const auto dialog = CatalogueImportDialog::open(nullptr, env->stores(), path);
    QVERIFY(dialog);
    auto* encoding = dialog->findChild<QComboBox*>("cboEncoding");
    QCOMPARE(encoding->currentText(), QString("GBK"));
    QVERIFY(dialog->findChild<QLabel*>("lblFile")->text().contains("CSV 文本（GBK）"));
    QCOMPARE(dialog->plan(0)->product(0).modelSpec, QString("铜芯电缆"));
    encoding->setCurrentIndex(0); // UTF-8
    QCOMPARE(dialog->plan(0)->action(0), RowAction::Error);
    QVERIFY(dialog->findChild<QLabel*>("lblFile")->text().contains("UTF-8"));
}

void TestCatalogueImportDialog::unreadableFileIsTold() {
    const QString path = dir.filePath("prices.xlsx");
    QVERIFY(writeBytes(path, "型号规格,导体\n"));
    QVERIFY(!CatalogueImportDialog::open(nullptr, env->stores(), path));
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Error);
    QVERIFY2(shown[0].text.contains("改了扩展名"), qPrintable(shown[0].text));
}

void TestCatalogueImportDialog::exportsFromTheMenu_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("workbook") << "目录.xlsx" << true << QByteArray("PK");
    QTest::newRow("CSV, UTF-8") << "目录.csv" << true << QByteArray("\xEF\xBB\xBF") + QString("型号规格").toUtf8();
    QTest::newRow("CSV, GBK") << "目录.csv" << false << QByteArray(QStringEncoder("GBK").encode(QString("型号规格")));
}

void TestCatalogueImportDialog::exportsFromTheMenu() {
    QFETCH(QString, name);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, start);
    seedCatalogue(env->stores());
    MainWindow w(env->stores());
    const QString path = dir.filePath(name);
    FileDialogService::queueAnswer(path);
    if (name.endsWith(".csv"))
        MessageService::queueAnswer(utf8 ? Answer::Yes : Answer::No);
    w.findChild<QAction*>("mnudccp")->trigger();
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.last().text, QString("已导出产品目录 1 行到“%1”。").arg(QDir::toNativeSeparators(path)));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith(start));
    QVERIFY(!w.isBlocked());
}

void TestCatalogueImportDialog::commandLine_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("products"); // afterwards
    QTest::addColumn<QString>("printed");
    QTest::newRow("imports, prints the report") << QStringList{} << 0 << 3 << "导入完成：新增产品 2 个，新增原辅材料 1 种。";
    QTest::newRow("only checks") << QStringList{"--check"} << 0 << 1 << "只检查，没有写入数据。";
    QTest::newRow("replaces") << QStringList{"--replace"} << 0 << 3 << "替换 1 个";
    QTest::newRow("unknown encoding") << QStringList{"--encoding=latin1"} << 2 << 1 << "编码只能是";
    QTest::newRow("an unreadable file") << QStringList{"@renamed"} << 1 << 1 << "改了扩展名";
    QTest::newRow("no file") << QStringList{"@none"} << 2 << 1 << "请在 --import-catalogue 之后";
}

void TestCatalogueImportDialog::commandLine() {
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(int, products);
    QFETCH(QString, printed);
    seedCatalogue(env->stores());
    QString path = dir.filePath("office.csv");
    QVERIFY(writeBytes(path, officeCsv()));
    if (options.value(0) == "@renamed") {
        path = dir.filePath("office.xlsx");
        QVERIFY(writeBytes(path, officeCsv()));
        options.clear();
    }
    QStringList arguments{"kestrova", "--import-catalogue"};
    if (options.value(0) == "@none")
        options.clear();
    else
        arguments << path;
    arguments << options;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const auto engine = env->anotherSeat();
    QCOMPARE(CatalogueImportCommand::run(arguments, *engine, out, err), exitCode);
    out.flush();
    err.flush();
    QVERIFY2((outText + errText).contains(printed), qPrintable(outText + errText));
    QCOMPARE(env->stores().products.productCount(), products);
    if (exitCode == 0)
        QVERIFY2(outText.contains("第 3 行 [重复] yjv22-3*95 型号规格：与第 2 行的型号“YJV22-3*95”重复"),
                 qPrintable(outText));
}

QTEST_MAIN(TestCatalogueImportDialog)
#include "tst_catalogueimportdialog.moc"
