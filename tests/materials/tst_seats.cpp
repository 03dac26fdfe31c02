// Two or three seats working on one catalogue at the same moment: each seat is a thread
// with a connection of its own (on the file, or on the server when the tests run
// against one), and a barrier starts their work together.
#include "core/dataaccess/cataloguewatch.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialchange.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"
#include "core/records.h"
#include "core/dataaccess/stores.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <barrier>
#include <functional>
#include <optional>
#include <thread>

namespace {
// What one seat's work ended in: nothing (stored) or the error it reported.
struct Outcome {
    bool ok = false;
    DbError::Kind kind = DbError::Kind::Other;
    QString message;
};

// Runs each job on a seat of its own (a thread with its own connection to the database of
// `database` and stores on it), all started at the same moment. `prepare` runs on the
// seat before the barrier (a seat reads what it will change before the others start),
// `job` after it.
struct Seat {
    std::function<void(Stores&)> prepare;
    std::function<void(Stores&)> job;
};

QList<Outcome> together(DatabaseEngine& database, const QList<Seat>& seats) {
    std::barrier start(seats.size());
    QList<Outcome> outcomes(seats.size());
    std::vector<std::thread> threads;
    for (int i = 0; i < seats.size(); ++i) {
        threads.emplace_back([&, i] {
            Outcome& out = outcomes[i];
            bool waited = false;
            try {
                const auto engine = database.another();
                engine->open();
                Stores stores(*engine);
                if (seats[i].prepare)
                    seats[i].prepare(stores);
                start.arrive_and_wait();
                waited = true;
                seats[i].job(stores);
                out.ok = true;
            } catch (const DbError& e) {
                out.kind = e.kind();
                out.message = e.fullText();
            }
            if (!waited)
                start.arrive_and_drop();
        });
    }
    for (auto& t : threads)
        t.join();
    return outcomes;
}

ProductRecord cable(const QString& model, int copperPrice, int sheathQuantity) {
    ProductRecord p;
    p.modelSpec = model;
    p.formula(ComponentKind::Conductor) = QStringLiteral("1*%1(铜)").arg(copperPrice);
    p.formula(ComponentKind::Sheath) = QStringLiteral("%1*10(PVC)").arg(sheathQuantity);
    p.profitRate = QStringLiteral("0");
    p.unitPrice = QString::number(copperPrice + sheathQuantity * 10) + QStringLiteral(".00");
    return p;
}

// The copper price and the sheath quantity a product's cells name.
std::pair<int, int> cellsOf(const ProductRecord& p) {
    static const QRegularExpression copper(QStringLiteral("^1\\*(\\d+)\\(铜\\)$"));
    static const QRegularExpression sheath(QStringLiteral("^(\\d+)\\*10\\(PVC\\)$"));
    const auto c = copper.match(p.formula(ComponentKind::Conductor));
    const auto s = sheath.match(p.formula(ComponentKind::Sheath));
    return {c.hasMatch() ? c.captured(1).toInt() : -1, s.hasMatch() ? s.captured(1).toInt() : -1};
}

QString describe(const Outcome& o) {
    return o.ok ? QStringLiteral("stored") : o.message;
}
} // namespace

class TestSeats : public QObject {
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void twoSeatsSaveTheSameNewModel();
    void priceChangeWhileOthersEditAndAdd();
    void otherSeatsChangesAreAnnounced();
    void idleSeatReconnectsAfterItsConnectionIsEnded();

private:
    std::unique_ptr<TestEnv> m_env;
};

// One seat saves a model, the other a sheet of two products with the same model in
// another letter case: one of them is stored, the other is told the model is taken,
// and its sheet is stored not at all.
void TestSeats::twoSeatsSaveTheSameNewModel() {
    constexpr int Rounds = 20;
    int firstWon = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString model = QStringLiteral("YJV22-%1").arg(round);
        const QString other = QStringLiteral("OTHER-%1").arg(round);
        const auto outcomes = together(m_env->engine(), {
            {{}, [&](Stores& a) { a.products.addProducts({cable(model, 60, 1)}); }},
            {{}, [&](Stores& b) {
                 b.products.addProducts({cable(other, 60, 1), cable(model.toLower(), 60, 2)});
             }},
        });
        QVERIFY2(outcomes[0].ok != outcomes[1].ok,
                 qPrintable(describe(outcomes[0]) + " / " + describe(outcomes[1])));
        const Outcome& lost = outcomes[0].ok ? outcomes[1] : outcomes[0];
        QCOMPARE(lost.kind, DbError::Kind::Constraint);
        // Told as the sheets tell a taken model, not as a general refusal.
        QVERIFY2(lost.message.startsWith(QStringLiteral("数据库中已存在此型号规格产品！")),
                 qPrintable(lost.message));
        ProductStore& store = m_env->stores().products;
        const auto stored = store.findProduct(model);
        QVERIFY(stored);
        QCOMPARE(stored->modelSpec, outcomes[0].ok ? model : model.toLower());
        QCOMPARE(store.IsNewModel(other), outcomes[0].ok);
        firstWon += outcomes[0].ok ? 1 : 0;
    }
    QCOMPARE(m_env->stores().products.productCount(), Rounds + (Rounds - firstWon));
}

// A price change of copper on one seat while a second seat edits a product naming
// copper (read before the change started) and a third saves new products naming it.
// Every seat ends whole: no product has a copper cell from one and a unit price from
// another, the price change reaches every product it read, and the edit is either
// stored over the changed product or refused as changed meanwhile, never lost unseen.
void TestSeats::priceChangeWhileOthersEditAndAdd() {
    constexpr int Products = 600;
    constexpr int Rounds = 12;
    m_env->stores().materials.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("60")});
    QList<ProductRecord> catalogue;
    for (int i = 0; i < Products; ++i)
        catalogue << cable(QStringLiteral("C-%1").arg(i), 60, 1 + i % 3);
    m_env->stores().products.addProducts(catalogue);

    int copper = 60;
    int edits = 0;
    int refused = 0;
    for (int round = 1; round <= Rounds; ++round) {
        const QString edited = QStringLiteral("C-%1").arg((round * 97) % Products);
        const int newSheath = 10 + round;
        const int newCopper = 60 + round;
        QStringList loaded;
        QStringList changed;
        const QString added = QStringLiteral("NEW-%1").arg(round);
        const int pricedWith = copper;
        MaterialChange::Result change;
        const auto outcomes = together(m_env->engine(), {
            {[&](Stores& editor) {
                 const auto p = editor.products.findProduct(edited);
                 loaded = productValuesArray(*p);
                 changed = productValuesArray(cable(edited, cellsOf(*p).first, newSheath));
             },
             [&](Stores& editor) {
                 if (!editor.products.UpdateProduct(changed, loaded))
                     throw DbError(DbError::Kind::Other, QStringLiteral("gone"));
             }},
            {{},
             [&](Stores& changer) {
                 change = MaterialChange::run(changer.engine, QStringLiteral("导体"),
                                              QStringLiteral("铜"), QStringLiteral("铜"),
                                              QString::number(newCopper));
             }},
            {{}, [&](Stores& adder) { adder.products.addProducts({cable(added, pricedWith, 2)}); }},
        });
        QVERIFY2(outcomes[1].ok, qPrintable(describe(outcomes[1])));
        QVERIFY2(outcomes[2].ok, qPrintable(describe(outcomes[2])));
        QVERIFY2(outcomes[0].ok || outcomes[0].kind == DbError::Kind::Changed,
                 qPrintable(describe(outcomes[0])));
        QVERIFY(change.unreadable.isEmpty());
        copper = newCopper;
        edits += outcomes[0].ok ? 1 : 0;
        refused += outcomes[0].ok ? 0 : 1;

        const auto all = m_env->stores().products.searchProducts({});
        QCOMPARE(int(all->rowCount()), Products + round);
        for (int row = 0; row < all->rowCount(); ++row) {
            QStringList values;
            for (int col = 1; col <= 11; ++col)
                values << all->text(row, col);
            const ProductRecord p = ProductRecord::fromColumnValues(values);
            const auto [cellCopper, sheath] = cellsOf(p);
            QVERIFY2(cellCopper > 0 && sheath > 0, qPrintable(values.join('|')));
            // Whole: the unit price is the one of its own cells.
            QCOMPARE(p.unitPrice, QString::number(cellCopper + sheath * 10) + QStringLiteral(".00"));
            // Products saved by the third seat keep the price they were priced with
            // when their sheet was stored after the change had read its products.
            if (!p.modelSpec.startsWith(QStringLiteral("NEW-")))
                QCOMPARE(cellCopper, copper);
            if (p.modelSpec == edited)
                QCOMPARE(sheath == newSheath, outcomes[0].ok);
        }
    }
    QCOMPARE(m_env->stores().materials.findMaterial(QStringLiteral("导体"), QStringLiteral("铜"))->price,
             QString::number(copper));
    qInfo("edits stored: %d, refused as changed meanwhile: %d", edits, refused);
}

// A seat is told when another seat changes the products or the price list, not when it
// changes them itself; a reopened connection keeps listening.
void TestSeats::otherSeatsChangesAreAnnounced() {
    if (!TestEnv::onServer())
        QSKIP("the file has one seat");
    QVERIFY(m_env->engine().watch());
    QSignalSpy spy(m_env->engine().watch(), &CatalogueWatch::changedElsewhere);
    auto tablesAnnounced = [&](int count) {
        QStringList tables;
        while (spy.size() < count && spy.wait(10000)) {
        }
        for (const auto& args : spy)
            tables << args.at(0).toString();
        spy.clear();
        return tables;
    };
    m_env->stores().products.AddProduct(cable(QStringLiteral("MINE"), 60, 1)); // this seat's own
    // A lookup read through a prepared statement must not leave the connection busy, or
    // what arrives next waits there unseen.
    QCOMPARE(m_env->stores().products.LookupPrice(QStringLiteral("MINE")).value_or(QString()),
             QStringLiteral("70.00"));
    together(m_env->engine(), {{{}, [](Stores& other) {
                                    other.materials.addMaterial({QStringLiteral("导体"),
                                                                 QStringLiteral("铝"),
                                                                 QStringLiteral("20")});
                                }}});
    QCOMPARE(tablesAnnounced(1), QStringList{QStringLiteral("类别表")});

    m_env->reopenDatabase();
    together(m_env->engine(), {{{}, [](Stores& other) {
                                    other.products.addProducts(
                                        {cable(QStringLiteral("THEIRS"), 60, 1),
                                         cable(QStringLiteral("THEIRS-2"), 60, 1)});
                                }}});
    QCOMPARE(tablesAnnounced(1), QStringList{QStringLiteral("产品表")});
}

// A seat nobody works on loses its connection (the server restarted, an administrator
// ended it) and the server refuses new connections for a while: the seat connects again
// by itself once it can, says that changes may have been missed meanwhile, and hears the
// other seats' changes again, all without anything done on it.
void TestSeats::idleSeatReconnectsAfterItsConnectionIsEnded() {
    if (!TestEnv::onServer())
        QSKIP("the file has one seat");
    QVERIFY(m_env->engine().watch());
    QSignalSpy spy(m_env->engine().watch(), &CatalogueWatch::changedElsewhere);
    const auto who = m_env->engine().read(QStringLiteral("SELECT current_database(), pg_backend_pid()"));
    const QString name = who->text(0, 0);
    const qint64 pid = who->text(0, 1).toLongLong();

    QVERIFY(TestEnv::runAsServerAdmin(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS false").arg(name)));
    QVERIFY(TestEnv::runAsServerAdmin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_env->engine().isOpen(), 10000);
    QTest::qWait(4000); // the first attempts to connect again are refused
    QVERIFY(TestEnv::runAsServerAdmin(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS true").arg(name)));

    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 40000);
    QCOMPARE(spy.takeFirst().at(0).toString(), QString()); // changes may have been missed
    QVERIFY(m_env->engine().isOpen());

    together(m_env->engine(), {{{}, [](Stores& other) {
                                    other.products.addProducts({cable(QStringLiteral("AFTER"), 60, 1)});
                                }}});
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 10000);
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("产品表"));
}

QTEST_GUILESS_MAIN(TestSeats)
#include "tst_seats.moc"
