// The archive window "报价单管理": the newest first, searched as the user types (part of
// the recipient, the beginning of a model or number, a range of days), what a double-click
// and the context menu ask of the quotation window, deleting behind its questions, and
// on a server another seat's quotation appearing by itself.
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/quotationarchive.h"
#include "quotation/quotationarchivewindow.h"
#include "testenv.h"
#include "widgets/messageservice.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {
const QDateTime Morning(QDate(2026, 12, 16), QTime(9, 30, 0));

QuotationRecord quotation(const QString& company, const QString& model,
                          const QString& seat = SeatIdentity::id()) {
    QuotationRecord q;
    q.seat = seat;
    q.user = QStringLiteral("zhang@pc1");
    q.recipient = {company, QStringLiteral("李四"), QString(), QString()};
    q.lines.append({model, QString(), "1", "1000", "0", "1000.00", "￥1,000.00", QString()});
    q.total = QStringLiteral("1,000.00");
    return q;
}

QStringList shownNumbers(const QuotationArchiveWindow& w) {
    QStringList out;
    for (int r = 0; r < w.rowCount(); ++r)
        out << w.numberAt(r);
    return out;
}

void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    // Chinese cannot be typed with keyClicks: the text arrives as the editor gets it.
    edit->insert(text);
}
} // namespace

class TestQuotationArchiveWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    QList<QuotationRecord> m_stored;

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>();
        MessageService::setScripted(true);
        MessageService::takeShown();
        QuotationArchive& archive = m_env->stores().quotations;
        m_stored.clear();
        m_stored << archive.store(quotation("华东电力", "YJV22-3X4"), 0, Morning)
                 << archive.store(quotation("北方电网", "BV-2.5"), 0, Morning)
                 << archive.store(quotation("华东电力", "VV-1X6"), 0, Morning.addDays(3));
    }
    void cleanup() { m_env.reset(); }

    void listsNewestFirstAndSearchesAsTyped();
    void dateRange();
    void doubleClickAndMenuAskTheQuotationWindow();
    void deleteAsksFirst();
    void anotherSeatsQuotationAppears();
};

void TestQuotationArchiveWindow::listsNewestFirstAndSearchesAsTyped() {
    QuotationArchiveWindow w(m_env->stores());
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QStringLiteral("frmbjdgl"));
    QCOMPARE(w.caption(), QStringLiteral("报价单管理"));
    QCOMPARE(shownNumbers(w), (QStringList{"BJ20261219-001", "BJ20261216-002", "BJ20261216-001"}));
    QCOMPARE(w.countLabel()->text(), QStringLiteral("共 3 张报价单"));
    const QAbstractItemModel* model = w.list()->model();
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("收件单位"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("2026-12-19 09:30"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("华东电力"));
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("1"));

    typeInto(w.recipientEdit(), QStringLiteral("华东"));
    QTRY_COMPARE(shownNumbers(w), (QStringList{"BJ20261219-001", "BJ20261216-001"}));
    QCOMPARE(w.countLabel()->text(), QStringLiteral("找到 2 张报价单"));
    QTest::keyClicks(w.modelEdit(), QStringLiteral("vv"));
    QTRY_COMPARE(shownNumbers(w), QStringList{"BJ20261219-001"});
    w.recipientEdit()->clear();
    w.modelEdit()->clear();
    QTest::keyClicks(w.numberEdit(), QStringLiteral("bj20261216-00"));
    QTRY_COMPARE(shownNumbers(w), (QStringList{"BJ20261216-002", "BJ20261216-001"}));
    QTest::keyClicks(w.numberEdit(), QStringLiteral("2"));
    QTRY_COMPARE(shownNumbers(w), QStringList{"BJ20261216-002"});
}

void TestQuotationArchiveWindow::dateRange() {
    QuotationArchiveWindow w(m_env->stores());
    w.show();
    QVERIFY(!w.fromEdit()->isEnabled());
    w.fromEdit()->setDate(QDate(2026, 12, 17));
    w.toEdit()->setDate(QDate(2026, 12, 31));
    w.dateOption()->setChecked(true);
    QVERIFY(w.fromEdit()->isEnabled());
    QTRY_COMPARE(shownNumbers(w), QStringList{"BJ20261219-001"});
    w.toEdit()->setDate(QDate(2026, 12, 16));
    w.fromEdit()->setDate(QDate(2026, 12, 16));
    QTRY_COMPARE(shownNumbers(w), (QStringList{"BJ20261216-002", "BJ20261216-001"}));
    w.dateOption()->setChecked(false);
    QTRY_COMPARE(w.rowCount(), 3);
}

void TestQuotationArchiveWindow::doubleClickAndMenuAskTheQuotationWindow() {
    QuotationArchiveWindow w(m_env->stores());
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy asked(&w, &QuotationArchiveWindow::quotationRequested);
    const QRect second = w.list()->visualRect(w.list()->model()->index(1, 0));
    QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toLongLong(), m_stored[1].id);
    QCOMPARE(asked.at(0).at(1).value<QuotationArchiveWindow::Request>(),
             QuotationArchiveWindow::Request::Open);
    asked.clear();

    QVERIFY(w.selectId(m_stored[0].id));
    const QList<std::pair<const char*, QuotationArchiveWindow::Request>> items{
        {"mnuOpen", QuotationArchiveWindow::Request::Open},
        {"mnuRevise", QuotationArchiveWindow::Request::Revise},
        {"mnuRequote", QuotationArchiveWindow::Request::Requote},
        {"mnuPrint", QuotationArchiveWindow::Request::Print},
        {"mnuPdf", QuotationArchiveWindow::Request::ExportPdf},
        {"mnuExcel", QuotationArchiveWindow::Request::ExportExcel}};
    for (const auto& [name, what] : items) {
        QAction* action = w.contextMenu()->findChild<QAction*>(QLatin1String(name));
        if (!action)
            for (QAction* a : w.contextMenu()->actions())
                if (a->objectName() == QLatin1String(name))
                    action = a;
        QVERIFY2(action, name);
        action->trigger();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toLongLong(), m_stored[0].id);
        QCOMPARE(asked.at(0).at(1).value<QuotationArchiveWindow::Request>(), what);
        asked.clear();
    }
}

void TestQuotationArchiveWindow::deleteAsksFirst() {
    // One seat stored the first two, another the third.
    m_env->stores().quotations.store(quotation("别家", "X-1", QStringLiteral("other-seat")), 0,
                                     Morning.addDays(4));
    QuotationArchiveWindow w(m_env->stores());
    w.show();
    QTRY_COMPARE(w.rowCount(), 4);
    QVERIFY(w.selectId(m_stored[1].id));
    MessageService::queueAnswer(MessageService::Answer::No);
    w.deleteCurrent();
    QCOMPARE(w.rowCount(), 4);
    MessageService::queueAnswer(MessageService::Answer::Yes);
    w.deleteCurrent();
    QList<MessageService::Shown> shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(1).text.contains(m_stored[1].number), qPrintable(shown.at(1).text));
    QCOMPARE(w.rowCount(), 3);
    QVERIFY(!m_env->stores().quotations.load(m_stored[1].id));

    // Another seat's quotation: on a server a second question; the file has one seat.
    w.selectId(w.idAt(0));
    QCOMPARE(w.numberAt(0), QStringLiteral("BJ20261220-001"));
    MessageService::queueAnswer(MessageService::Answer::Yes);
    if (TestEnv::onServer()) {
        MessageService::queueAnswer(MessageService::Answer::No);
        w.deleteCurrent();
        shown = MessageService::takeShown();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(1).text.contains(QStringLiteral("其他席位")), qPrintable(shown.at(1).text));
        QCOMPARE(w.rowCount(), 3);
        MessageService::queueAnswer(MessageService::Answer::Yes);
        MessageService::queueAnswer(MessageService::Answer::Yes);
    }
    w.deleteCurrent();
    QCOMPARE(w.rowCount(), 2);
    QCOMPARE(MessageService::queuedAnswers(), 0);
}

void TestQuotationArchiveWindow::anotherSeatsQuotationAppears() {
    CatalogueWatch* watch = m_env->engine().watch();
    if (!watch)
        QSKIP("one seat on the file: no other seat's changes");
    QuotationArchiveWindow w(m_env->stores());
    w.show();
    QTRY_COMPARE(w.rowCount(), 3);
    const std::unique_ptr<DatabaseEngine> seat = m_env->anotherSeat();
    QuotationArchive(*seat).store(quotation("西部电力", "YJV-1", QStringLiteral("other-seat")), 0,
                                  Morning.addDays(5));
    QTRY_VERIFY_WITH_TIMEOUT((watch->check(), w.rowCount() == 4), 10000);
    QCOMPARE(w.numberAt(0), QStringLiteral("BJ20261221-001"));
}

QTEST_MAIN(TestQuotationArchiveWindow)
#include "tst_quotationarchivewindow.moc"
