// The material price list window: its tree, add, delete and the price change carried
// into the products, through the window as the user drives it.
#include "core/dataaccess/dbconnection.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/pricechange.h"
#include "core/dataaccess/materialhistory.h"
#include "materials/materialhistoryview.h"
#include "materials/materialwindow.h"
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/materialchange.h"
#include "testenv.h"
#include "widgets/flatcombobox.h"
#include "widgets/messageservice.h"
#include "widgets/numerictextbox.h"
#include "widgets/segmentedprogressbar.h"

#include <QAccessible>
#include <QDateEdit>
#include <QPushButton>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QLineSeries>
#include <QTableView>
#include <QtTest>
#include <QProcess>

namespace {
ProductRecord product(const QString& model, int kindIndex, const QString& cell,
                      const QString& rate, const QString& unit) {
    ProductRecord p;
    p.modelSpec = model;
    p.formulas[kindIndex] = cell;
    p.profitRate = rate;
    p.unitPrice = unit;
    return p;
}

QStringList childTexts(QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

QTreeWidgetItem* kindNode(MaterialWindow& w, const QString& kind) {
    QTreeWidgetItem* root = w.tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == kind)
            return root->child(i);
    return nullptr;
}

QTreeWidgetItem* materialNode(MaterialWindow& w, const QString& kind, const QString& name) {
    QTreeWidgetItem* k = kindNode(w, kind);
    for (int i = 0; k && i < k->childCount(); ++i)
        if (k->child(i)->text(0) == name)
            return k->child(i);
    return nullptr;
}

QString field(DatabaseEngine& engine, const QString& model, const QString& column) {
    DbConnection db(engine);
    RecordSet rs = db.Execute(
        QStringLiteral("select %1 from 产品表 where 型号规格 = ?").arg(column), {model});
    return rs.eof() ? QStringLiteral("<missing>") : rs.field(0);
}

template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Puts text into a field the way a user may: typed over its whole text, pasted over it,
// or set as the field's value through the accessibility interface (a screen reader or
// a test tool).
void putText(QLineEdit* field, const QString& way, const QString& text) {
    if (way == QLatin1String("type")) {
        field->selectAll();
        QTest::keyClicks(field, text);
    } else if (way == QLatin1String("paste")) {
        field->selectAll();
        QApplication::clipboard()->setText(text);
        field->paste();
    } else {
        QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, text);
    }
    QCOMPARE(field->text(), text);
}

} // namespace

class TestMaterialWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> env;

    // 铜 under 导体 (10) with products naming it, 镀锡铜 under 导体, 铜 under 护套.
    void fill() {
        MaterialStore& m = env->stores().materials;
        m.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("10")});
        m.addMaterial({QStringLiteral("导体"), QStringLiteral("镀锡铜"), QStringLiteral("15")});
        m.addMaterial({QStringLiteral("护套"), QStringLiteral("铜"), QStringLiteral("7")});
        m.addMaterial({QStringLiteral("导体"), QStringLiteral("铝"), QStringLiteral("5")});
        env->stores().products.addProducts({
            product(QStringLiteral("A"), 0, QStringLiteral("2*10(铜)"), QStringLiteral("20"),
                    QStringLiteral("60.00")),
            product(QStringLiteral("B"), 0, QStringLiteral("2*15(镀锡铜)"), QStringLiteral("20"),
                    QStringLiteral("36.00")),
            product(QStringLiteral("C"), 7, QStringLiteral("2*7(铜)"), QString(),
                    QStringLiteral("14.00")),
            product(QStringLiteral("D"), 0, QStringLiteral("1*10(铜)"), QString(),
                    QStringLiteral("1,010.00")),
        });
    }

    void clickMaterial(MaterialWindow& w, const QString& kind, const QString& name) {
        QTreeWidgetItem* node = materialNode(w, kind, name);
        QVERIFY(node);
        w.clickNode(node);
    }

private slots:
    void init() {
        env = std::make_unique<TestEnv>();
        MessageService::setScripted(true);
        fill();
    }
    void cleanup() {
        MessageService::takeShown();
        env.reset();
    }

    void treeShowsKindsAndMaterialsInReadOrder() {
        MaterialWindow w(env->stores());
        QTreeWidgetItem* root = w.tree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("原辅材料管理"));
        QCOMPARE(root->childCount(), 8);
        QVERIFY(root->isExpanded());
        QCOMPARE(childTexts(kindNode(w, QStringLiteral("导体"))),
                 QStringList({"铜", "镀锡铜", "铝"}));
        QCOMPARE(kindNode(w, QStringLiteral("屏蔽"))->childCount(), 0);
        QVERIFY(!kindNode(w, QStringLiteral("导体"))->isExpanded());
        // One name under two kinds: two nodes with their own keys.
        QVERIFY(materialNode(w, QStringLiteral("导体"), QStringLiteral("铜")) !=
                materialNode(w, QStringLiteral("护套"), QStringLiteral("铜")));
    }

    void clickFillsTheChangeSectionAndEnablesTheMenu() {
        MaterialWindow w(env->stores());
        QMenu* menu = w.contextMenu();
        QAction* edit = menu->findChild<QAction*>(QStringLiteral("lbgl_1"));
        QAction* remove = menu->findChild<QAction*>(QStringLiteral("lbgl_3"));
        QVERIFY(!edit->isEnabled() && !remove->isEnabled());
        clickMaterial(w, QStringLiteral("护套"), QStringLiteral("铜"));
        QCOMPARE(child<NumericTextBox>(w, "txta")->text(), QStringLiteral("护套"));
        QCOMPARE(child<NumericTextBox>(w, "txtb")->text(), QStringLiteral("铜"));
        QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("7"));
        QVERIFY(edit->isEnabled() && remove->isEnabled());
        // A kind node empties the fields and disables both items.
        w.clickNode(kindNode(w, QStringLiteral("导体")));
        QVERIFY(child<NumericTextBox>(w, "txtb")->text().isEmpty());
        QVERIFY(!edit->isEnabled() && !remove->isEnabled());
        // Moving onto a material with the keyboard chooses it as a click does.
        w.tree()->setCurrentItem(materialNode(w, QStringLiteral("导体"), QStringLiteral("铝")));
        QCOMPARE(child<NumericTextBox>(w, "txtb")->text(), QStringLiteral("铝"));
        QCOMPARE(w.currentName(), QStringLiteral("铝"));
        QVERIFY(edit->isEnabled());
    }

    // The items act when triggered as a screen reader does, not only from exec().
    void menuItemsActWhenTriggered() {
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.contextMenu()->findChild<QAction*>(QStringLiteral("lbgl_1"))->trigger();
        QCOMPARE(w.state(), MaterialWindow::State::Edit);
        QVERIFY(!w.tree()->isEnabled());
        QVERIFY(child<NumericTextBox>(w, "txtb")->isEnabled());
    }

    void priceChangeRewritesTheNamingProductsOnly() {
        MaterialWindow w(env->stores());
        auto* bar = child<SegmentedProgressBar>(w, "pbars");
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();

        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*12(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("64.80"));
        QCOMPARE(field(env->engine(), QStringLiteral("D"), QStringLiteral("导体")), QStringLiteral("1*12(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("D"), QStringLiteral("单价")), QStringLiteral("1,012.00"));
        // 镀锡铜 and 铜 under 护套 are other materials.
        QCOMPARE(field(env->engine(), QStringLiteral("B"), QStringLiteral("导体")), QStringLiteral("2*15(镀锡铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("B"), QStringLiteral("单价")), QStringLiteral("36.00"));
        QCOMPARE(field(env->engine(), QStringLiteral("C"), QStringLiteral("护套")), QStringLiteral("2*7(铜)"));
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("护套"), QStringLiteral("铜"))->price,
                 QStringLiteral("7"));

        QCOMPARE(values.last(), 0);
        QVERIFY(values.contains(50) && values.contains(100));
        QCOMPARE(child<QLabel>(w, "lbsa_4")->text(), QStringLiteral("等待处理项目"));
        QCOMPARE(w.state(), MaterialWindow::State::Browse);
        QCOMPARE(w.currentPrice(), QStringLiteral("12"));
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("类别及数据库更新完成！"));

        // A second run, a rename this time, from the same window.
        w.enterEdit();
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("紫铜"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*12(紫铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("64.80"));
        QCOMPARE(w.currentName(), QStringLiteral("紫铜"));
        QVERIFY(materialNode(w, QStringLiteral("导体"), QStringLiteral("紫铜")));
    }

    void unchangedOrEmptyFields() {
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        w.confirmChange(); // nothing changed: back to browsing, no message
        QCOMPARE(w.state(), MaterialWindow::State::Browse);
        QVERIFY(MessageService::takeShown().isEmpty());
        w.enterEdit();
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("  "));
        w.confirmChange();
        QCOMPARE(w.state(), MaterialWindow::State::Edit);
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("请输入分类名称及当前价格！"));
    }

    // A failure half-way leaves the price list and every product as they were.
    void failureChangesNothing() {
        if (TestEnv::onServer()) {
            DbConnection(env->engine()).Execute(QStringLiteral(
                "CREATE FUNCTION fail_d() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF OLD.型号规格 = 'D' THEN RAISE EXCEPTION 'could not extend file'; END IF; "
                "RETURN NEW; END $$"));
            DbConnection(env->engine()).Execute(QStringLiteral(
                "CREATE TRIGGER fail_d BEFORE UPDATE ON 产品表 FOR EACH ROW "
                "EXECUTE FUNCTION fail_d()"));
        } else {
            DbConnection(env->engine()).Execute(QStringLiteral(
                "create trigger fail_d before update on 产品表 when old.型号规格 = 'D' begin "
                "select raise(abort, 'database or disk is full'); end"));
        }
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        QCOMPARE(MessageService::lastShown().icon, MessageService::Icon::Error);
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
                 QStringLiteral("10"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*10(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("60.00"));
        // Still usable: the user can give up.
        QCOMPARE(w.state(), MaterialWindow::State::Edit);
        w.cancelEdit();
        QVERIFY(w.tree()->isEnabled());
    }

    void renameOntoAnExistingNameIsRefused() {
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("铝"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        QCOMPARE(MessageService::lastShown().icon, MessageService::Icon::Error);
        QVERIFY(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜")));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*10(铜)"));
    }

    void unreadableProductsAreToldAndKept() {
        env->stores().products.AddProduct(product(QStringLiteral("BAD"), 0, QStringLiteral("x*10(铜)"),
                                          QString(), QStringLiteral("3.00")));
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        const auto shown = MessageService::takeShown();
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown.at(shown.size() - 2).text, QStringLiteral("类别及数据库更新完成！"));
        QVERIFY(shown.last().text.contains(QStringLiteral("BAD")));
        QCOMPARE(field(env->engine(), QStringLiteral("BAD"), QStringLiteral("导体")), QStringLiteral("x*10(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("64.80"));
    }

    void addChecksAndStores() {
        MaterialWindow w(env->stores());
        auto* name = child<NumericTextBox>(w, "txtd");
        auto* price = child<NumericTextBox>(w, "txte");
        w.addMaterial();
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("请填分类名称和当前价格！"));
        child<FlatComboBox>(w, "combo")->setListIndex(2);
        name->setText(QStringLiteral(" 铜带 "));
        price->setText(QStringLiteral("20.5"));
        w.addMaterial();
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("添加成功！"));
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("屏蔽"), QStringLiteral("铜带"))->price,
                 QStringLiteral("20.5"));
        QVERIFY(materialNode(w, QStringLiteral("屏蔽"), QStringLiteral("铜带")));
        QCOMPARE(child<FlatComboBox>(w, "combo")->ListIndex(), 0);
        // A name its kind already has, past the check: refused by the price list.
        name->setText(QStringLiteral("铜"));
        price->setText(QStringLiteral("1"));
        w.addMaterial();
        QCOMPARE(MessageService::lastShown().icon, MessageService::Icon::Error);
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
                 QStringLiteral("10"));
    }

    // A price that does not read as a number or is longer than its field, or a name with
    // "(" or ")" (a cell naming it would not read as one term), is refused however it
    // reached the field, before anything changes: a rename with a bad price leaves the
    // material under its old name and the products naming it.
    void unfitNameOrPriceIsRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        const QString price = PriceChange::priceNotANumberMessage();
        const QString bracket = PriceChange::bracketInNameMessage();
        for (const char* section : {"change", "add"}) {
            const auto row = [&](const char* what, const char* target,
                                 const char* way) -> QTestData& {
                return QTest::addRow("%s, %s", section, what) << section << target << way;
            };
            row("typed lone point", "price", "type") << "." << price;
            row("pasted unit", "price", "paste") << "15元" << price;
            row("pasted minus", "price", "paste") << "-" << price;
            row("price set through accessibility", "price", "accessible") << "15元" << price;
            row("typed brackets", "name", "type") << "Cu(soft)" << bracket;
            row("pasted brackets", "name", "paste") << "铜(软)" << bracket;
            row("name set through accessibility", "name", "accessible") << "铜(软)" << bracket;
            // Longer than the price field's ten characters: refused whole, never taken
            // as the first ten ("1000000000", "12.3456789").
            const QString tooLong21 =
                QStringLiteral("“当前价格”最多 10 个字符，“100000000000000000000”有 21 个字符。");
            row("pasted 21 digits", "price", "paste") << "100000000000000000000" << tooLong21;
            row("pasted 13 characters", "price", "paste")
                << "12.3456789012"
                << QStringLiteral("“当前价格”最多 10 个字符，“12.3456789012”有 13 个字符。");
            row("long price set through accessibility", "price", "accessible")
                << "100000000000000000000" << tooLong21;
        }
    }
    void unfitNameOrPriceIsRefused() {
        QFETCH(QString, section);
        QFETCH(QString, target);
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        MaterialWindow w(env->stores());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const bool change = section == QLatin1String("change");
        auto* name = child<NumericTextBox>(w, change ? "txtb" : "txtd");
        auto* price = child<NumericTextBox>(w, change ? "txtc" : "txte");
        if (change) {
            clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
            w.enterEdit();
        }
        name->setText(QStringLiteral("紫铜"));
        price->setText(QStringLiteral("12"));
        NumericTextBox* faulty = target == QLatin1String("name") ? name : price;
        putText(faulty, way, text);
        MessageService::takeShown();
        if (change)
            w.confirmChange();
        else
            w.addMaterial();

        const auto shown = MessageService::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, MessageService::Icon::Error);
        QCOMPARE(shown.at(0).text, refusal);
        QTRY_VERIFY(faulty->hasFocus());
        QCOMPARE(faulty->selectedText(), text);
        QCOMPARE(w.state(), change ? MaterialWindow::State::Edit : MaterialWindow::State::Browse);
        QStringList prices;
        for (const MaterialRecord& m : env->stores().materials.materialsOfKind(QStringLiteral("导体")))
            prices << m.name + QLatin1Char('=') + m.price;
        QCOMPARE(prices, QStringList({"铜=10", "镀锡铜=15", "铝=5"}));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*10(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("60.00"));
    }

    // A material stored before names were checked shows in the tree and the change
    // section; changed, it has to leave its brackets behind, and the products naming it
    // are priced as the sheets read them.
    void storedNameWithBracketsStillLoads() {
        DbConnection(env->engine()).Execute(
            QStringLiteral("insert into 类别表 (类别, 分类, 单价) values (?, ?, ?)"),
            {QStringLiteral("导体"), QStringLiteral("铜(软)"), QStringLiteral("9")});
        // The sheets could not read its cell: 100.00 is the other components' cost.
        env->stores().products.AddProduct(product(QStringLiteral("SOFT"), 0,
                                          QStringLiteral("0.5*9(铜(软))"), QString(),
                                          QStringLiteral("100.00")));
        MaterialWindow w(env->stores());
        QVERIFY(materialNode(w, QStringLiteral("导体"), QStringLiteral("铜(软)")));
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜(软)"));
        QCOMPARE(child<NumericTextBox>(w, "txtb")->text(), QStringLiteral("铜(软)"));
        QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("9"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("11"));
        w.confirmChange();
        QCOMPARE(MessageService::lastShown().text, PriceChange::bracketInNameMessage());
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("软铜"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("类别及数据库更新完成！"));
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("软铜"))->price,
                 QStringLiteral("11"));
        // Now a readable term, its whole cost is in the unit price.
        QCOMPARE(field(env->engine(), QStringLiteral("SOFT"), QStringLiteral("导体")),
                 QStringLiteral("0.5*11(软铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("SOFT"), QStringLiteral("单价")), QStringLiteral("105.50"));
    }

    // A duplicate that got past the name check is told in the program's words, not with
    // the database's text; a rename onto a name the kind has is refused before the
    // preview of the change is shown, and the edit goes on.
    void duplicateRefusedInTheProgramsWords() {
        MaterialWindow w(env->stores());
        child<NumericTextBox>(w, "txtd")->setText(QStringLiteral("铜"));
        child<NumericTextBox>(w, "txte")->setText(QStringLiteral("1"));
        w.addMaterial();
        QCOMPARE(MessageService::lastShown().text,
                 QStringLiteral("类别“导体”下已有名为“铜”的材料。"));

        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("铝"));
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::takeShown();
        // Were the preview shown, this would go on to the change.
        MessageService::queueAnswer(MessageService::Answer::Yes);
        w.confirmChange();
        const auto shown = MessageService::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, MessageService::Icon::Error);
        QCOMPARE(shown[0].text, QStringLiteral("修改未能完成，价格表和产品均未更改。\n"
                                               "类别“导体”下已有名为“铝”的材料。"));
        QCOMPARE(MessageService::queuedAnswers(), 1); // no preview asked
        QCOMPARE(w.state(), MaterialWindow::State::Edit);
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
                 QStringLiteral("10"));
        QCOMPARE(w.historyView()->rowCount(), 1);

        // A free name then goes through the preview and is stored.
        child<NumericTextBox>(w, "txtb")->setText(QStringLiteral("紫铜"));
        w.confirmChange();
        QCOMPARE(MessageService::takeShown().first().title, QStringLiteral("调价预览"));
        QCOMPARE(w.state(), MaterialWindow::State::Browse);
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("紫铜"))->price,
                 QStringLiteral("12"));
    }

    void deleteAloneOrWithProducts() {
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        MessageService::queueAnswer(MessageService::Answer::Yes);
        MessageService::queueAnswer(MessageService::Answer::Yes);
        w.deleteAsked();
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("类别及数据库同时删除成功！"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("型号规格")), QStringLiteral("<missing>"));
        QCOMPARE(field(env->engine(), QStringLiteral("B"), QStringLiteral("型号规格")), QStringLiteral("B"));
        QCOMPARE(field(env->engine(), QStringLiteral("C"), QStringLiteral("型号规格")), QStringLiteral("C"));
        QVERIFY(w.currentName().isEmpty());
        QVERIFY(!w.contextMenu()->findChild<QAction*>(QStringLiteral("lbgl_3"))->isEnabled());

        clickMaterial(w, QStringLiteral("护套"), QStringLiteral("铜"));
        MessageService::queueAnswer(MessageService::Answer::Yes);
        MessageService::queueAnswer(MessageService::Answer::No);
        w.deleteAsked();
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("类别删除成功！"));
        QVERIFY(!env->stores().materials.findMaterial(QStringLiteral("护套"), QStringLiteral("铜")));
        QCOMPARE(field(env->engine(), QStringLiteral("C"), QStringLiteral("护套")), QStringLiteral("2*7(铜)"));
    }

    // The tree coming back into focus after a rebuild (a message box closed, the window
    // activated again) chooses no node: a delete keeps the change section's texts, a
    // change keeps the changed material for the menu.
    void treeRefocusedAfterRebuildChoosesNothing() {
        MaterialWindow w(env->stores());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTreeWidget* tree = w.tree();
        QTreeWidgetItem* node = materialNode(w, QStringLiteral("导体"), QStringLiteral("铜"));
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(node).center());
        QCOMPARE(w.currentName(), QStringLiteral("铜"));
        QAction* edit = w.contextMenu()->findChild<QAction*>(QStringLiteral("lbgl_1"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::queueAnswer(MessageService::Answer::Yes); // the preview
        w.confirmChange();
        child<NumericTextBox>(w, "txtd")->setFocus(Qt::OtherFocusReason);
        tree->setFocus(Qt::ActiveWindowFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(edit->isEnabled());
        QCOMPARE(child<NumericTextBox>(w, "txtb")->text(), QStringLiteral("铜"));
        QVERIFY(!kindNode(w, QStringLiteral("导体"))->isExpanded());

        MessageService::queueAnswer(MessageService::Answer::Yes);
        MessageService::queueAnswer(MessageService::Answer::No);
        w.deleteAsked();
        child<NumericTextBox>(w, "txtd")->setFocus(Qt::OtherFocusReason);
        tree->setFocus(Qt::ActiveWindowFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(child<NumericTextBox>(w, "txta")->text(), QStringLiteral("导体"));
        QCOMPARE(child<NumericTextBox>(w, "txtb")->text(), QStringLiteral("铜"));
        QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("12"));
    }

    void clickedMaterialDeletedMeanwhile() {
        MaterialWindow w(env->stores());
        env->stores().materials.deleteMaterial(QStringLiteral("导体"), QStringLiteral("铝"));
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铝"));
        QCOMPARE(MessageService::lastShown().icon, MessageService::Icon::Error);
        QVERIFY(!materialNode(w, QStringLiteral("导体"), QStringLiteral("铝")));
        QVERIFY(w.tree()->isEnabled());
    }

    // The price list can't be read when a node is clicked: that is said once, and the
    // material is not taken for deleted.
    void clickWhileThePriceListCannotBeRead() {
        MaterialWindow w(env->stores());
        DbConnection(env->engine()).Execute(QStringLiteral("alter table 类别表 rename to 类别表_old"));
        MessageService::takeShown();
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铝"));
        const auto shown = MessageService::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, MessageService::Icon::Error);
        QVERIFY2(shown.at(0).text.startsWith(QStringLiteral("读取原辅材料失败：")),
                 qPrintable(shown.at(0).text));
        QVERIFY(materialNode(w, QStringLiteral("导体"), QStringLiteral("铝")));
        QVERIFY(w.currentName().isEmpty());
        QVERIFY(!w.contextMenu()->findChild<QAction*>(QStringLiteral("lbgl_1"))->isEnabled());
        QVERIFY(w.tree()->isEnabled());

        // Rebuilding the tree then: told once, every kind still has its node.
        w.loadtree();
        QCOMPARE(MessageService::takeShown().size(), 1);
        QCOMPARE(w.tree()->topLevelItem(0)->childCount(), 8);
    }

    void duplicateNameRefusedOnLeavingTheField() {
        MaterialWindow w(env->stores());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* name = child<NumericTextBox>(w, "txtd");
        name->setFocus();
        name->setText(QStringLiteral("铝"));
        child<NumericTextBox>(w, "txte")->setFocus(Qt::TabFocusReason);
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("此类别下的同名分类已经存在！"));
        QTRY_VERIFY(name->hasFocus());
        QCOMPARE(name->selectedText(), QStringLiteral("铝"));
    }
    // 确认修改 first shows what the change will do; going back writes nothing.
    void previewBeforeTheChange_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("go back") << false;
        QTest::newRow("go on") << true;
    }
    void previewBeforeTheChange() {
        QFETCH(bool, goOn);
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::takeShown();
        MessageService::queueAnswer(goOn ? MessageService::Answer::Yes : MessageService::Answer::No);
        w.confirmChange();
        const auto shown = MessageService::takeShown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().title, QStringLiteral("调价预览"));
        QVERIFY2(shown.first().text.contains(QStringLiteral("使用该材料的产品 2 个，将重新计算单价 2 个，无法计算 0 个")),
                 qPrintable(shown.first().text));
        // A 60.00 -> 64.80, D 1,010.00 -> 1,012.00.
        QVERIFY2(shown.first().text.contains(QStringLiteral("1,070.00 → 1,076.80（+6.80）")),
                 qPrintable(shown.first().text));
        QCOMPARE(w.state(), goOn ? MaterialWindow::State::Browse : MaterialWindow::State::Edit);
        QCOMPARE(env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
                 goOn ? QStringLiteral("12") : QStringLiteral("10"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")),
                 goOn ? QStringLiteral("64.80") : QStringLiteral("60.00"));
        QCOMPARE(w.historyView()->rowCount(), goOn ? 2 : 1);
    }

    // The clicked material's history, newest first, and its undo from the history's menu:
    // a product edited since is named and left as it is.
    // Another seat changes the price of the material shown: the window shows the new price
    // and the change in the history at once, or, during an edit here, once it is over.
    void anotherSeatsChangeIsShown_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("browsing") << false;
        QTest::newRow("editing") << true;
    }
    void anotherSeatsChangeIsShown() {
        QFETCH(bool, editing);
        CatalogueWatch* watch = env->engine().watch();
        if (!watch)
            QSKIP("the file has one seat: no other seat's changes to hear");
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        QCOMPARE(w.historyView()->rowCount(), 1);
        if (editing) {
            w.enterEdit();
            child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("11"));
        }
        {
            const auto other = env->anotherSeat();
            MaterialChange::run(*other, QStringLiteral("导体"), QStringLiteral("铜"),
                                QStringLiteral("铜"), QStringLiteral("13"));
        }
        QSignalSpy heard(watch, &CatalogueWatch::changedElsewhere);
        QVERIFY(heard.wait(10000));
        QCoreApplication::processEvents();
        if (editing) {
            // The edit goes on undisturbed.
            QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("11"));
            QCOMPARE(w.historyView()->rowCount(), 1);
            w.cancelEdit();
            QCoreApplication::processEvents();
        }
        QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("13"));
        QCOMPARE(w.historyView()->rowCount(), 2);
        QCOMPARE(w.historyView()->textAt(0, 5), QStringLiteral("13"));
        QCOMPARE(w.tree()->currentItem()->text(0), QStringLiteral("铜"));
    }

    // The chart's date range by keyboard: the two date fields zoom, follow a zoom made
    // otherwise, and 全部 shows every change again.
    void chartZoomsToTheDatesTyped() {
        for (const char* day : {"2024-01-10", "2024-03-05", "2024-06-20", "2024-09-01"})
            env->engine().execute(
                QStringLiteral("INSERT INTO 调价记录 (时间, 用户, 操作, 类别, 原名称, 新名称, 原单价, "
                               "新单价, 产品数) VALUES (?, 'u', '调价', '导体', '铜', '铜', '9', '11', 0)"),
                {QString::fromLatin1(day) + QStringLiteral(" 09:00:00")});
        MaterialWindow w(env->stores());
        w.resize(1200, 800);
        w.show();
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        MaterialHistoryView* view = w.historyView();
        view->showChart();
        auto* from = view->findChild<QDateEdit*>(QStringLiteral("dtpFrom"));
        auto* to = view->findChild<QDateEdit*>(QStringLiteral("dtpTo"));
        QVERIFY(from && to);
        QCOMPARE(from->date(), QDate(2024, 1, 10));
        QCOMPARE(to->date(), QDate::currentDate()); // the 添加 of today is the last change
        from->setDate(QDate(2024, 3, 1));
        to->setDate(QDate(2024, 7, 1));
        QCOMPARE(view->shownFrom(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        QCOMPARE(view->shownTo(), QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59)));
        view->zoomToRange(QDateTime(QDate(2024, 2, 2), QTime(8, 0)),
                          QDateTime(QDate(2024, 4, 4), QTime(8, 0)));
        QCOMPARE(from->date(), QDate(2024, 2, 2));
        QCOMPARE(to->date(), QDate(2024, 4, 4));
        view->findChild<QPushButton*>(QStringLiteral("cmdAllDates"))->click();
        QCOMPARE(view->shownFrom().date(), QDate(2024, 1, 10));
        QCOMPARE(from->date(), QDate(2024, 1, 10));
    }

    // A click into a part of a date field (year, month, day) and digits typed then
    // replace that part, as after Tab, and the chart follows.
    void dateFieldTakesDigitsAfterAClick_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("part"); // where the part starts in "yyyy-MM-dd"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("从, year") << "dtpFrom" << 0 << "2023" << QDate(2023, 1, 10);
        QTest::newRow("从, month") << "dtpFrom" << 5 << "03" << QDate(2024, 3, 10);
        QTest::newRow("从, day") << "dtpFrom" << 8 << "25" << QDate(2024, 1, 25);
        QTest::newRow("到, month") << "dtpTo" << 5 << "6" << QDate(2024, 6, 1);
        QTest::newRow("到, day") << "dtpTo" << 8 << "15" << QDate(2024, 9, 15);
    }
    void dateFieldTakesDigitsAfterAClick() {
        QFETCH(QString, field);
        QFETCH(int, part);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        MaterialWindow w(env->stores());
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        MaterialHistoryView* view = w.historyView();
        view->showChart();
        auto* from = view->findChild<QDateEdit*>(QStringLiteral("dtpFrom"));
        auto* to = view->findChild<QDateEdit*>(QStringLiteral("dtpTo"));
        from->setDate(QDate(2024, 1, 10));
        to->setDate(QDate(2024, 9, 1));
        auto* edit = view->findChild<QDateEdit*>(field);
        auto* text = edit->findChild<QLineEdit*>();
        QVERIFY(text);
        QCOMPARE(text->text(), edit->date().toString(QStringLiteral("yyyy-MM-dd")));
        // Where the part's first digit ends.
        text->setCursorPosition(part + 1);
        const QPoint inPart = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        text->setCursorPosition(0);
        w.tree()->setFocus();
        QVERIFY(!edit->hasFocus());
        QTest::mouseClick(text, Qt::LeftButton, {}, inPart);
        QVERIFY(edit->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(edit->date(), date);
        QCOMPARE(field == QLatin1String("dtpFrom") ? view->shownFrom().date() : view->shownTo().date(),
                 date);
    }

    void historyShownAndUndone() {
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        MaterialHistoryView* table = w.historyView();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->textAt(0, 1), QStringLiteral("添加"));
        w.enterEdit();
        child<NumericTextBox>(w, "txtc")->setText(QStringLiteral("12"));
        MessageService::queueAnswer(MessageService::Answer::Yes);
        w.confirmChange();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->textAt(0, 1), QStringLiteral("调价"));
        QCOMPARE(table->textAt(0, 4), QStringLiteral("10"));
        QCOMPARE(table->textAt(0, 5), QStringLiteral("12"));
        QCOMPARE(table->textAt(0, 6), QStringLiteral("2"));
        QCOMPARE(w.historyView()->series()->count(), 2);
        QCOMPARE(w.historyView()->series()->at(1).y(), 12.0);

        auto d = *env->stores().products.findProduct(QStringLiteral("D"));
        d.unitPrice = QStringLiteral("999.00");
        QVERIFY(env->stores().products.UpdateProduct(d, QStringLiteral("D")));
        MessageService::takeShown();
        MessageService::queueAnswer(MessageService::Answer::Yes);
        w.undoChange(w.historyView()->changeAt(0));
        const auto shown = MessageService::takeShown();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0].text.contains(QStringLiteral("将保持不变：\nD")));
        QCOMPARE(shown[1].icon, MessageService::Icon::Information);
        QVERIFY(shown[1].text.contains(QStringLiteral("未作更改：D")));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("导体")), QStringLiteral("2*10(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("A"), QStringLiteral("单价")), QStringLiteral("60.00"));
        QCOMPARE(field(env->engine(), QStringLiteral("D"), QStringLiteral("导体")), QStringLiteral("1*12(铜)"));
        QCOMPARE(field(env->engine(), QStringLiteral("D"), QStringLiteral("单价")), QStringLiteral("999.00"));
        QCOMPARE(child<NumericTextBox>(w, "txtc")->text(), QStringLiteral("10"));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->textAt(0, 1), QStringLiteral("撤销"));
        // Undone once only.
        w.undoChange(w.historyView()->changeAt(1));
        QCOMPARE(MessageService::lastShown().icon, MessageService::Icon::Error);
    }

    void historyExportedToExcel_data() {
        QTest::addColumn<bool>("allKinds");
        QTest::newRow("the kind") << false;
        QTest::newRow("every kind") << true;
    }
    void historyExportedToExcel() {
        QFETCH(bool, allKinds);
        MaterialWindow w(env->stores());
        clickMaterial(w, QStringLiteral("导体"), QStringLiteral("铜"));
        const QString path = env->path(QStringLiteral("历史.xlsx"));
        w.exportHistory(allKinds, path);
        QCOMPARE(MessageService::lastShown().text, QStringLiteral("调价历史导出成功！"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(2), QByteArray("PK"));
        // Only the workbook itself in the folder: nothing left beside it.
        QCOMPARE(QDir(env->dataDir()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files).size(), 1);
        // Read back: one row per change of the kind (three adds under 导体), or of all four.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                     "print(ws.max_row - 3); print(ws.cell(4, 5).value)"),
                      path});
        QVERIFY(python.waitForFinished(30000));
        if (python.exitCode() != 0)
            QSKIP("python3-openpyxl is not installed");
        const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
        QCOMPARE(out.value(0), allKinds ? QStringLiteral("4") : QStringLiteral("3"));
        QCOMPARE(out.value(1), QStringLiteral("铜"));
    }
    // The chart draws, of many points, per slice the first, lowest, highest and last: the
    // line keeps its peaks; of few points, all of them.
    void chartKeepsThePeaksOfManyPoints_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slices");
        QTest::newRow("few") << 30 << 10;
        QTest::newRow("many") << 5000 << 100;
    }
    void chartKeepsThePeaksOfManyPoints() {
        QFETCH(int, count);
        QFETCH(int, slices);
        QList<QPointF> points;
        for (int i = 0; i < count; ++i)
            points << QPointF(i, (i * 7919) % 101);
        points[count / 2].setY(1000); // a peak
        points[count / 3].setY(-1000);
        const auto drawn = MaterialHistoryView::drawnPoints(points, 0, count - 1, slices);
        QVERIFY(drawn.size() <= std::max<qsizetype>(count, slices * 4 + 2));
        QVERIFY(drawn.contains(points[count / 2]));
        QVERIFY(drawn.contains(points[count / 3]));
        QCOMPARE(drawn.first(), points.first());
        QCOMPARE(drawn.last(), points.last());
        for (int i = 1; i < drawn.size(); ++i)
            QVERIFY(drawn[i - 1].x() < drawn[i].x());
        // A zoom: only that range, with one point beyond each edge.
        const auto zoomed = MaterialHistoryView::drawnPoints(points, 10.5, 20.5, slices);
        QCOMPARE(zoomed.first(), points[10]);
        QCOMPARE(zoomed.last(), points[21]);
    }
};



QTEST_MAIN(TestMaterialWindow)
#include "tst_materialwindow.moc"
