// The quotation archive on either engine: numbers of the day and revisions, what is stored
// and read back (the recipient in any script, the catalogue's spelling of a model), every
// kind of search, a customer's history, deleting, two seats storing at once, a failure
// that leaves nothing behind, the reset, and the schema: an older database upgraded with
// its data, a newer one refused unchanged.
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/datareset.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"
#include "testenv.h"

#include <QDir>
#include <QTest>
#include <atomic>
#include <thread>

namespace {
// Every store in these tests is stamped with this moment or a shift of it, and the number takes
// its date: the first new quotation of an empty archive on the 16th comes back as BJ20261216-001.
const QDateTime Morning(QDate(2026, 12, 16), QTime(9, 30, 0));

// Builds a sheet with one line per model, all lines priced alike, with a fixed user, seat and
// sender; an empty model list gives a sheet with no lines, which emptySheetIsRefused relies on.
QuotationRecord quotation(const QString& company, const QStringList& models,
                          const QString& contact = QStringLiteral("李四")) {
    QuotationRecord q;
    q.user = QStringLiteral("zhang@pc1");
    q.seat = QStringLiteral("seat-1");
    q.sender = {QStringLiteral("王五"), QStringLiteral("0571-1"), QStringLiteral("0571-2")};
    q.recipient = {company, contact, QStringLiteral("010-8"), QStringLiteral("010-9")};
    q.validityDays = QStringLiteral("3");
    // Each remark carries a single quote, and storedAndReadBack expects it back unchanged.
    for (const QString& model : models)
        q.lines.append({model, QString(), QStringLiteral("1.5"), QStringLiteral("1000"),
                        QStringLiteral("10"), QStringLiteral("1100.00"), QStringLiteral("1650.00"),
                        QStringLiteral("备注'1")});
    // The total is text with a thousands separator, not a number, and goes into the record as
    // such.
    q.total = QStringLiteral("1,650.00");
    return q;
}

// A minimal catalogue entry: the model, a zero profit rate and a price. It is enough for a line's
// storedModel or a price lookup to find it.
ProductRecord product(const QString& model, const QString& price) {
    ProductRecord p;
    p.modelSpec = model;
    p.profitRate = QStringLiteral("0");
    p.unitPrice = price;
    return p;
}

// Collects the number column row by row in the order the archive returned them, so a comparison
// with an expected list also checks the order, newest first.
QStringList numbers(const std::shared_ptr<PackedTable>& rows) {
    QStringList out;
    for (int r = 0; r < rows->rowCount(); ++r)
        out << rows->text(r, QuotationArchive::NumberColumn);
    return out;
}
} // namespace

// Each slot except search_data, which only lists rows, builds its own TestEnv, so no test sees
// another's quotations or day counters.
class TestQuotationArchive : public QObject {
    Q_OBJECT
private slots:
    void storedAndReadBack();
    void numbersOfTheDayAndRevisions();
    void emptySheetIsRefused();
    // Each row feeds search(); the five filter columns go into QuotationSearch in this order.
    void search_data();
    void search();
    void historyAndDelete();
    void twoSeatsNeverShareANumber();
    void failureStoresNothing();
    void resetKeepsOrDropsTheArchive();
    void olderDatabaseIsUpgraded();
    void archiveWithoutMetalPricesIsUpgraded();
    void newerDatabaseIsRefusedUnchanged();
};

void TestQuotationArchive::storedAndReadBack() {
    TestEnv env;
    // The catalogue knows YJV22-3X4, so the line typed as yjv22-3x4 can be given the catalogue's
    // spelling, while GONE-1 gets none.
    env.stores().products.addProducts({product(QStringLiteral("YJV22-3X4"), QStringLiteral("1000"))});
    QuotationArchive& archive = env.stores().quotations;
    // A recipient GBK cannot hold (a rare ideograph, the euro sign): the archive is UTF-8.
    QuotationRecord sheet = quotation(QStringLiteral("𠀀能源€公司"),
                                      {QStringLiteral("yjv22-3x4"), QStringLiteral("GONE-1")});
    // The second metal's name holds both quote characters and the amounts are comma-grouped; the
    // read-back must equal these field for field.
    sheet.metals = {{QStringLiteral("铜"), QStringLiteral("导体"), QStringLiteral("68.05"),
                     QStringLiteral("68,050")},
                    {QStringLiteral("铝\"'"), QStringLiteral("铠装"), QStringLiteral("19.5"),
                     QStringLiteral("19,500")}};
    sheet.metalUnit = QStringLiteral("元/吨");
    // A revises id of 0 stores a new quotation, not a revision: the time given becomes storedAt
    // and the number's date, and baseNumber is the number itself.
    const QuotationRecord stored = archive.store(sheet, 0, Morning);
    QVERIFY(stored.id > 0);
    QCOMPARE(stored.number, QStringLiteral("BJ20261216-001"));
    QCOMPARE(stored.baseNumber, stored.number);
    QCOMPARE(stored.storedAt, Morning);

    const std::optional<QuotationRecord> back = archive.load(stored.id);
    QVERIFY(back);
    QCOMPARE(back->number, stored.number);
    QCOMPARE(back->recipient.company, QStringLiteral("𠀀能源€公司"));
    QCOMPARE(back->user, QStringLiteral("zhang@pc1"));
    QCOMPARE(back->seat, QStringLiteral("seat-1"));
    QCOMPARE(back->storedAt, Morning);
    QCOMPARE(back->revises, 0);
    // Apart from what store adds (id, number, time), the record read back has the content of the
    // sheet that was passed in.
    QVERIFY(back->sameContent(sheet));
    QCOMPARE(back->lines.size(), 2);
    // The model as typed and as the catalogue spells it; one it does not know has none.
    QCOMPARE(back->lines[0].model, QStringLiteral("yjv22-3x4"));
    QCOMPARE(back->lines[0].storedModel, QStringLiteral("YJV22-3X4"));
    QCOMPARE(back->lines[1].storedModel, QString());
    QCOMPARE(back->lines[0].remarks, QStringLiteral("备注'1"));
    // The metal prices it was priced on, exactly.
    QCOMPARE(back->metals, sheet.metals);
    QCOMPARE(back->metalUnit, QStringLiteral("元/吨"));
    // An id with no quotation behind it loads as an empty optional rather than throwing.
    QVERIFY(!archive.load(stored.id + 100));
}

// Day numbers count per date of the time given; revisions take the base number plus -R and a
// count, not a day number.
void TestQuotationArchive::numbersOfTheDayAndRevisions() {
    TestEnv env;
    QuotationArchive& archive = env.stores().quotations;
    const QStringList one{QStringLiteral("A-1")};
    // First of the 16th: -001. A minute later the same day gives -002, and the 17th starts again
    // at -001.
    const QuotationRecord first = archive.store(quotation("甲", one), 0, Morning);
    QCOMPARE(archive.store(quotation("乙", one), 0, Morning.addSecs(60)).number,
             QStringLiteral("BJ20261216-002"));
    QCOMPARE(archive.store(quotation("乙", one), 0, Morning.addDays(1)).number,
             QStringLiteral("BJ20261217-001"));

    // Stored two days later, on the 18th, yet the revision keeps the 16th's number with -R1 and
    // records what it revises.
    const QuotationRecord r1 = archive.store(quotation("甲", {QStringLiteral("A-2")}), first.id,
                                             Morning.addDays(2));
    QCOMPARE(r1.number, QStringLiteral("BJ20261216-001-R1"));
    QCOMPARE(r1.baseNumber, first.number);
    QCOMPARE(r1.revises, first.id);
    // A revision of a revision counts on under the first number; the day's count goes on.
    const QuotationRecord r2 = archive.store(quotation("甲", one), r1.id, Morning);
    QCOMPARE(r2.number, QStringLiteral("BJ20261216-001-R2"));
    QCOMPARE(archive.load(r2.id)->revises, r1.id);
    // The 16th has given -001 and -002; the revisions took no day number, so the next new
    // quotation is -003.
    QCOMPARE(archive.store(quotation("丙", one), 0, Morning).number,
             QStringLiteral("BJ20261216-003"));
    // The first stays as it was stored.
    QCOMPARE(archive.load(first.id)->lines[0].model, QStringLiteral("A-1"));

    // A revision of a quotation deleted meanwhile: refused, nothing stored.
    QVERIFY(archive.remove(r2.id));
    // Counted before, so that the refused store can be shown to have added no row.
    const qint64 before = archive.count();
    QVERIFY_THROWS_EXCEPTION(DbError, archive.store(quotation("甲", one), r2.id, Morning));
    QCOMPARE(archive.count(), before);
}

// A sheet with no lines throws a DbError whose message equals emptyMessage(), and the archive
// stays empty.
void TestQuotationArchive::emptySheetIsRefused() {
    TestEnv env;
    try {
        env.stores().quotations.store(quotation("甲", {}), 0, Morning);
        QFAIL("stored without lines");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QuotationArchive::emptyMessage());
    }
    QCOMPARE(env.stores().quotations.count(), 0);
}

void TestQuotationArchive::search_data() {
    // A null QString or null QDate in a row means that filter is not applied.
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected"); // newest first
    const QDate none;
    const QString all;
    // Stored: -001 华东电力 (YJV22-3X4, BV-2.5) on the 16th, -002 Abc电缆厂 (VV-1X6) on
    // the 16th, -001 of the 17th 华东电网 (yjv-1, "50%_off") and its revision -R1.
    QTest::newRow("everything") << all << all << all << none << none
                                << QStringList{"BJ20261217-001-R1", "BJ20261217-001",
                                               "BJ20261216-002", "BJ20261216-001"};
    // The company matches on any part: 华东 finds 华东电力 and both 华东电网 rows, the revision included.
    QTest::newRow("part of the company") << "华东" << all << all << none << none
                                         << QStringList{"BJ20261217-001-R1", "BJ20261217-001",
                                                        "BJ20261216-001"};
    // Latin letters of the company match in any case: aBC finds Abc电缆厂.
    QTest::newRow("company in another case") << "aBC" << all << all << none << none
                                             << QStringList{"BJ20261216-002"};
    QTest::newRow("company's end") << "电缆厂" << all << all << none << none
                                   << QStringList{"BJ20261216-002"};
    // A % is matched as itself, and no company holds one, so nothing is found.
    QTest::newRow("a wildcard is a character") << "%" << all << all << none << none
                                               << QStringList{};
    // A model matches only at the start of a line's model, in any case: yjv finds YJV22-3X4 and
    // yjv-1.
    QTest::newRow("model beginning, any case") << all << "yjv" << all << none << none
                                               << QStringList{"BJ20261217-001-R1", "BJ20261217-001",
                                                              "BJ20261216-001"};
    // Any line of a quotation counts: BV-2.5 is the second line of -001.
    QTest::newRow("model of a later line") << all << "bv-2" << all << none << none
                                           << QStringList{"BJ20261216-001"};
    // 3X4 sits inside YJV22-3X4, not at its start, so it does not match.
    QTest::newRow("model's middle finds nothing") << all << "3X4" << all << none << none
                                                  << QStringList{};
    // % and _ are taken literally and match the start of 50%_off, which is on the 17th's quotation
    // and its revision.
    QTest::newRow("model with wildcards") << all << "50%_" << all << none << none
                                          << QStringList{"BJ20261217-001-R1", "BJ20261217-001"};
    // Numbers also match from their start in any case: bj20261216 finds both numbers of the 16th.
    QTest::newRow("number of a day") << all << all << "bj20261216" << none << none
                                     << QStringList{"BJ20261216-002", "BJ20261216-001"};
    // A revision's number begins with its base number, so searching a base finds the revisions
    // too.
    QTest::newRow("number with its revisions") << all << all << "BJ20261217-001" << none << none
                                               << QStringList{"BJ20261217-001-R1", "BJ20261217-001"};
    // Both bounds are inclusive dates of storedAt: from the 16th to the 16th is that whole day.
    QTest::newRow("one day") << all << all << all << QDate(2026, 12, 16) << QDate(2026, 12, 16)
                             << QStringList{"BJ20261216-002", "BJ20261216-001"};
    // With only a lower bound the range is open at the top.
    QTest::newRow("from a day on") << all << all << all << QDate(2026, 12, 17) << none
                                   << QStringList{"BJ20261217-001-R1", "BJ20261217-001"};
    // Filters combine: only -001 is a 华东 company with a yjv model on the 16th.
    QTest::newRow("combined") << "华东" << "yjv" << all << QDate(2026, 12, 16)
                              << QDate(2026, 12, 16) << QStringList{"BJ20261216-001"};
}

void TestQuotationArchive::search() {
    QFETCH(QString, recipient);
    QFETCH(QString, model);
    QFETCH(QString, number);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);
    TestEnv env;
    QuotationArchive& archive = env.stores().quotations;
    // Four quotations per row: -001 and -002 on the 16th, -001 on the 17th and its revision -R1 on
    // the same day.
    archive.store(quotation("华东电力", {"YJV22-3X4", "BV-2.5"}), 0, Morning);
    archive.store(quotation("Abc电缆厂", {"VV-1X6"}), 0, Morning);
    const QuotationRecord q = archive.store(quotation("华东电网", {"yjv-1", "50%_off"}), 0,
                                            Morning.addDays(1));
    archive.store(quotation("华东电网", {"yjv-1", "50%_off"}), q.id, Morning.addDays(1));

    // Braced initialisation fills the five filters in order and leaves limit at its default.
    QuotationSearch search{recipient, model, number, from, to};
    QCOMPARE(numbers(archive.search(search)), expected);
    // The limit keeps the newest.
    search.limit = 1;
    // With limit 1 only the first, newest row remains; for an empty expectation mid(0, 1) is empty
    // too.
    QCOMPARE(numbers(archive.search(search)), expected.mid(0, 1));
}

void TestQuotationArchive::historyAndDelete() {
    TestEnv env;
    QuotationArchive& archive = env.stores().quotations;
    const QuotationRecord a = archive.store(quotation("华东电力", {"A-1"}), 0, Morning);
    // Another company takes -002 on the same day, so c, stored next, is -003.
    archive.store(quotation("别家", {"A-1"}), 0, Morning);
    // Typed with a trailing space; the history asked for below has a leading one and still finds
    // both.
    const QuotationRecord c = archive.store(quotation("华东电力 ", {"A-2"}), 0, Morning);
    // The same company however it was typed around it; the newest first.
    QCOMPARE(numbers(archive.customerHistory(QStringLiteral(" 华东电力"))),
             (QStringList{c.number, a.number}));
    // History matches the whole company, not a part: 华东 finds nothing.
    QCOMPARE(archive.customerHistory(QStringLiteral("华东"))->rowCount(), 0);
    // The second argument caps the rows and keeps the newest.
    QCOMPARE(numbers(archive.customerHistory(QStringLiteral("华东电力"), 1)), QStringList{c.number});

    // remove reports true when it deleted and false when there was nothing left to delete.
    QVERIFY(archive.remove(c.id));
    QVERIFY(!archive.remove(c.id));
    QVERIFY(!archive.load(c.id));
    QCOMPARE(numbers(archive.customerHistory(QStringLiteral("华东电力"))), QStringList{a.number});
    // Only the model filter is given, the rest default; the line of the deleted c is gone with it.
    QCOMPARE(archive.search({QString(), QStringLiteral("A-2")})->rowCount(), 0);
    // A number once given is not given again.
    QCOMPARE(archive.store(quotation("华东电力", {"A-1"}), 0, Morning).number,
             QStringLiteral("BJ20261216-004"));
}

// Two connections each store fifteen quotations on the same day at once; together they must hold
// 001 to 030 with no gap and no repeat.
void TestQuotationArchive::twoSeatsNeverShareANumber() {
    TestEnv env;
    constexpr int PerSeat = 15;
    // Each seat is its own DatabaseEngine, and each thread builds its archive on one of them.
    std::unique_ptr<DatabaseEngine> seats[2] = {env.anotherSeat(), env.anotherSeat()};
    QStringList stored[2];
    QString failures[2];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s) {
        threads.emplace_back([&, s] {
            QuotationArchive archive(*seats[s]);
            // Both threads count in and spin until the other has, so that their stores run at the
            // same time.
            ++ready;
            while (ready < 2) {
            }
            // An exception leaving a std::thread's function ends the program, so failures are kept
            // as text and checked after the join.
            try {
                for (int i = 0; i < PerSeat; ++i)
                    stored[s] << archive.store(quotation(QStringLiteral("座%1").arg(s),
                                                         {QStringLiteral("M-%1").arg(i)}),
                                               0, Morning)
                                     .number;
            } catch (const DbError& e) {
                failures[s] = e.fullText();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
    QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
    // Sorted together, the thirty numbers must equal QuotationNumber::first for 1 to 30 on the
    // 16th.
    QStringList all = stored[0] + stored[1];
    all.sort();
    QStringList expected;
    for (int i = 1; i <= 2 * PerSeat; ++i)
        expected << QuotationNumber::first(Morning.date(), i);
    QCOMPARE(all, expected);
    // Thirty rows were written, none lost or merged.
    QCOMPARE(env.stores().quotations.count(), 2 * PerSeat);
}

void TestQuotationArchive::failureStoresNothing() {
    // On a server there is no file limit to reach, so the test only runs on the file engine.
    if (TestEnv::onServer())
        QSKIP("the full file is the file's own failure; the server's lost connection is "
              "materials_tst_serverloss's kind of test");
    TestEnv env;
    QuotationArchive& archive = env.stores().quotations;
    archive.store(quotation("甲", {"A-1"}), 0, Morning);
    // The file may not grow: the next quotation does not fit.
    const QString pages = env.engine().read("PRAGMA page_count")->text(0, 0);
    env.engine().read("PRAGMA max_page_count = " + pages);
    QStringList many;
    // Thirty-two models of over two hundred characters each need pages the file can no longer get.
    for (int i = 0; i < 32; ++i)
        many << QStringLiteral("MODEL-%1-").arg(i) + QString(200, QLatin1Char('x'));
    try {
        archive.store(quotation("乙", many), 0, Morning);
        QFAIL("stored beyond the file's limit");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::DiskFull);
    }
    // Still one quotation and one row in 报价明细, the single line of the first: the failed store left
    // none of its rows.
    QCOMPARE(archive.count(), 1);
    QCOMPARE(env.rowCount(QStringLiteral("报价明细")), 1);
    // The limit is lifted so that the next store can grow the file again.
    env.engine().read("PRAGMA max_page_count = 1000000");
    // The number that failed is given to the next one: nothing of it was kept.
    QCOMPARE(archive.store(quotation("乙", {"A-1"}), 0, Morning).number,
             QStringLiteral("BJ20261216-002"));
}

// ResetAllData(true) empties the catalogue but keeps the archive; ResetAllData(false) also empties
// the archive's tables.
void TestQuotationArchive::resetKeepsOrDropsTheArchive() {
    TestEnv env;
    env.stores().products.addProducts({product(QStringLiteral("A-1"), QStringLiteral("1"))});
    QuotationArchive& archive = env.stores().quotations;
    archive.store(quotation("甲", {"A-1"}), 0, Morning);
    DataReset(env.engine()).ResetAllData(true);
    QCOMPARE(env.rowCount(QStringLiteral("产品表")), 0);
    QCOMPARE(archive.count(), 1);
    DataReset(env.engine()).ResetAllData(false);
    QCOMPARE(archive.count(), 0);
    QCOMPARE(env.rowCount(QStringLiteral("报价明细")), 0);
    QCOMPARE(env.rowCount(QStringLiteral("报价客户")), 0);
    // Numbers given before the reset are not given again.
    QCOMPARE(archive.store(quotation("甲", {"A-1"}), 0, Morning).number,
             QStringLiteral("BJ20261216-002"));
}

void TestQuotationArchive::olderDatabaseIsUpgraded() {
    TestEnv env;
    DatabaseEngine& engine = env.engine();
    // A product stored before the downgrade must still be there after the upgrade.
    env.stores().products.addProducts({product(QStringLiteral("A-1"), QStringLiteral("7"))});
    // The database as the version before the archive left it.
    for (const char* table : {"报价明细", "报价单", "报价客户", "报价单号计数"})
        engine.execute(QStringLiteral("DROP TABLE %1").arg(QString::fromUtf8(table)));
    // The version lives in the table 数据库版本 on a server and in user_version for a file; lowering it
    // makes the next open upgrade.
    if (TestEnv::onServer())
        engine.execute(QStringLiteral("UPDATE 数据库版本 SET 版本 = 2"));
    else
        engine.execute(QStringLiteral("PRAGMA user_version = 1"));
    // A file of version 1 is still recognised as the program's database.
    if (!TestEnv::onServer())
        QVERIFY(DatabaseEngine::isProgramDatabase(engine.target()));

    // Reopening runs the upgrade, bringing the version up to the engine's schema version.
    env.reopenDatabase();
    if (TestEnv::onServer()) {
        QCOMPARE(engine.read("SELECT 版本 FROM 数据库版本")->text(0, 0),
                 QString::number(DatabaseEngine::ServerSchemaVersion));
        // A server upgrade leaves no copy behind.
        QVERIFY(engine.upgradeCopy().isEmpty());
    } else {
        QCOMPARE(engine.read("PRAGMA user_version")->text(0, 0),
                 QString::number(DatabaseEngine::FileSchemaVersion));
        // The copy made before: the file as it was, of the older version.
        const QString copy = engine.upgradeCopy();
        // The copy sits beside the database and its name carries the version it was taken from.
        QVERIFY2(QFileInfo(copy).dir() == QFileInfo(engine.target()).dir(), qPrintable(copy));
        QVERIFY2(copy.contains(QStringLiteral("before-upgrade-v1")), qPrintable(copy));
        auto old = DatabaseEngine::forFileToRead(copy);
        old->open();
        // The copy keeps version 1 and has no 报价单, so it was made before any table was added.
        QCOMPARE(old->read("PRAGMA user_version")->text(0, 0), QStringLiteral("1"));
        QCOMPARE(old->read("SELECT count(*) FROM sqlite_master WHERE name = '报价单'")->text(0, 0),
                 QStringLiteral("0"));
        // Opened again: no second copy.
        env.reopenDatabase();
        // The second open found nothing to upgrade and made no copy.
        QVERIFY(engine.upgradeCopy().isEmpty());
    }
    // The product survived, and the rebuilt archive numbers from -001 again.
    QCOMPARE(env.stores().products.LookupPrice(QStringLiteral("A-1")), std::optional<QString>("7"));
    QCOMPARE(env.stores().quotations.store(quotation("甲", {"A-1"}), 0, Morning).number,
             QStringLiteral("BJ20261216-001"));
}

// An archive from before the metal prices were kept: its quotations stay and read with
// none; new ones keep theirs.
void TestQuotationArchive::archiveWithoutMetalPricesIsUpgraded() {
    TestEnv env;
    DatabaseEngine& engine = env.engine();
    QuotationArchive& archive = env.stores().quotations;
    // Stored under the current schema first, then the metal tables and column are removed and the
    // version lowered, so the quotation's rows must live through the upgrade.
    const qint64 old = archive.store(quotation("甲", {"A-1"}), 0, Morning).id;
    for (const char* table : {"调价明细", "调价记录"})
        engine.execute(QStringLiteral("DROP TABLE %1").arg(QString::fromUtf8(table)));
    engine.execute(QStringLiteral("ALTER TABLE 报价单 DROP COLUMN 金属价格"));
    if (TestEnv::onServer())
        engine.execute(QStringLiteral("UPDATE 数据库版本 SET 版本 = 3"));
    else
        engine.execute(QStringLiteral("PRAGMA user_version = 2"));
    // Reopening runs the upgrade that restores what was dropped.
    env.reopenDatabase();
    const auto back = archive.load(old);
    QVERIFY(back);
    QCOMPARE(back->lines.size(), 1);
    // The old quotation reads back with no metals and no unit.
    QVERIFY(back->metals.isEmpty());
    QVERIFY(back->metalUnit.isEmpty());
    QuotationRecord sheet = quotation("乙", {"A-1"});
    sheet.metals = {{QStringLiteral("铜"), QStringLiteral("导体"), QStringLiteral("68"),
                     QStringLiteral("68,000")}};
    sheet.metalUnit = QStringLiteral("元/吨");
    // A quotation stored after the upgrade keeps its metals.
    QCOMPARE(archive.load(archive.store(sheet, 0, Morning).id)->metals, sheet.metals);
}

void TestQuotationArchive::newerDatabaseIsRefusedUnchanged() {
    TestEnv env;
    DatabaseEngine& engine = env.engine();
    env.stores().quotations.store(quotation("甲", {"A-1"}), 0, Morning);
    // Version 99 is above either schema version this program knows.
    if (TestEnv::onServer())
        engine.execute(QStringLiteral("UPDATE 数据库版本 SET 版本 = 99"));
    else
        engine.execute(QStringLiteral("PRAGMA user_version = 99"));
    engine.close();
    try {
        // Opening refuses with a DbError carrying this fixed message.
        engine.open();
        QFAIL("a newer database was opened");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("此数据文件由较新版本的程序建立，本程序无法使用。"));
    }
    // The refused open left no transaction open.
    QVERIFY(!engine.isOpen() || engine.transactionDepth() == 0);
    // Nothing changed: read it as it is.
    if (TestEnv::onServer()) {
        // On a server a second engine for the same target is refused as well.
        auto admin = DatabaseEngine::forServer(engine.target());
        QVERIFY_THROWS_EXCEPTION(DbError, admin->open());
    } else {
        // A read-only engine shows the file as it was: version 99, the one quotation, and no
        // longer recognised as the program's database.
        auto file = DatabaseEngine::forFileToRead(engine.target());
        file->open();
        QCOMPARE(file->read("PRAGMA user_version")->text(0, 0), QStringLiteral("99"));
        QCOMPARE(file->read("SELECT count(*) FROM 报价单")->text(0, 0), QStringLiteral("1"));
        QVERIFY(!DatabaseEngine::isProgramDatabase(engine.target()));
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestQuotationArchive)
#include "tst_quotationarchive.moc"
