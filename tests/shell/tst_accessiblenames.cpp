// Screen readers and UI automation find every field of the windows by a name: its
// buddy label's text or an accessible name of its own.
#include "materials/materialwindow.h"
#include "products/productlistwindow.h"
#include "products/producteditdialog.h"
#include "products/productentrywindow.h"
#include "quotation/companyinfodialog.h"
#include "quotation/quotationwindow.h"
#include "shell/accountsettingsdialog.h"
#include "shell/loginwindow.h"
#include "shell/notepadwindow.h"
#include "shell/lockwindow.h"
#include "shell/mainwindow.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/statuspanel.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace {
// Holds the operation text in a plain field, so setOperationText followed by operationText returns
// exactly the string that was set.
struct Panel : StatusPanel {
    QString text;
    QString operationText() const override { return text; }
    void setOperationText(const QString& t) override { text = t; }
};

// The fields of a window that carry no name a screen reader could read.
QStringList unnamedFields(QWidget* window) {
    // Only labels with a buddy and visible text count, so a label holding nothing but spaces names
    // nothing.
    QSet<const QWidget*> labelled;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && !label->text().trimmed().isEmpty())
            labelled.insert(label->buddy());
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // These are the widget kinds a user types into or picks from; buttons and labels are never
        // reported.
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QAbstractItemView*>(w);
        if (!field)
            continue;
        bool part = false; // the parts of a combo box or of a view are named through it
        // The walk stops at the window, so only containers inside this window can mark a field as
        // a part.
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            part = part || qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractItemView*>(up);
        if (part)
            continue;
        // A field passes if it has either a non-blank accessible name of its own or a labelling
        // buddy; the class name is added so a field with an empty objectName still shows up as,
        // for example, " (QLineEdit)".
        if (w->accessibleName().trimmed().isEmpty() && !labelled.contains(w))
            unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
    }
    return unnamed;
}
} // namespace

class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void everyFieldHasAName_data();
    void everyFieldHasAName();
    void statusPanelsReadTheirText();
};

using Factory = std::function<QWidget*(Stores&, StatusPanel*)>;
Q_DECLARE_METATYPE(Factory)

void TestAccessibleNames::everyFieldHasAName_data() {
    // Each row builds one window from the test's stores and panel; windows that take no
    // StatusPanel ignore the second argument.
    QTest::addColumn<Factory>("make");
    QTest::newRow("login") << Factory([](Stores& s, StatusPanel*) { return new LoginWindow(s); });
    QTest::newRow("lock") << Factory([](Stores& s, StatusPanel* p) { return new LockWindow(s, p); });
    QTest::newRow("security") << Factory([](Stores& s, StatusPanel* p) {
        return new AccountSettingsDialog(s, p);
    });
    QTest::newRow("notepad") << Factory([](Stores& s, StatusPanel*) { return new NotepadWindow(s); });
    QTest::newRow("entry sheet") << Factory([](Stores& s, StatusPanel*) { return new ProductEntryWindow(s); });
    QTest::newRow("product list") << Factory([](Stores& s, StatusPanel*) { return new ProductListWindow(s); });
    QTest::newRow("materials") << Factory([](Stores& s, StatusPanel*) { return new MaterialWindow(s); });
    QTest::newRow("quotation") << Factory([](Stores& s, StatusPanel*) { return new QuotationWindow(s); });
    QTest::newRow("company details") << Factory([](Stores&, StatusPanel*) { return new CompanyInfoDialog; });
    QTest::newRow("edit dialog") << Factory([](Stores& s, StatusPanel*) {
        // This dialog is built from a row of eleven values; the test only needs its widgets to
        // exist.
        return new ProductEditDialog(s, {"YJV", "", "", "", "", "", "", "", "", "0", "1.00"});
    });
}

void TestAccessibleNames::everyFieldHasAName() {
    QFETCH(Factory, make);
    TestEnv env;
    // Scripted mode is switched on before any window is built, so messages raised during
    // construction take the scripted path.
    MessageService::setScripted(true);
    Panel panel;
    // Declared after env and panel, the window is destroyed before them, while the panel it may
    // point to is still alive.
    std::unique_ptr<QWidget> window(make(env.stores(), &panel));
    window->show();
    const QStringList unnamed = unnamedFields(window.get());
    // On failure the message lists every unnamed field, joined by commas.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

// A screen reader hears what a status bar panel shows ("快速报价", "CAPS"), and its tooltip
// as the description; the operation panel's name follows its text.
void TestAccessibleNames::statusPanelsReadTheirText() {
    TestEnv env;
    MessageService::setScripted(true);
    MainWindow w(env.stores());
    w.show();
    // A missing interface yields a marker string, so the comparison fails with a readable value
    // instead of dereferencing null.
    const auto heard = [&w](int panel, QAccessible::Text what) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.statusPanel(panel));
        return iface ? iface->text(what) : QStringLiteral("(no interface)");
    };
    // Panels 1 through 5 must each have text, and a screen reader must hear that text as the name
    // and the tooltip as the description.
    for (int panel = 1; panel <= 5; ++panel) {
        QLabel* label = w.statusPanel(panel);
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(heard(panel, QAccessible::Name), label->text());
        QCOMPARE(heard(panel, QAccessible::Description), label->toolTip());
    }
    QCOMPARE(heard(2, QAccessible::Name), QStringLiteral("快速报价"));
    QCOMPARE(heard(4, QAccessible::Description), QStringLiteral("大小写状态..."));
    // Changing the operation text must change what panel 2 announces, which shows the name is read
    // live rather than fixed at construction.
    w.setOperationText(QStringLiteral("退出系统操作......"));
    QCOMPARE(heard(2, QAccessible::Name), QStringLiteral("退出系统操作......"));
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
