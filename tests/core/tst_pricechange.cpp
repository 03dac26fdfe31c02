// The arithmetic of a material price change, checked against worked examples and
// against the steps of the rule computed here one by one (the money format is the
// program's one FormatMoney, tested on its own).
#include "core/pricechange.h"

#include "core/costformula.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace PriceChange;


class TestPriceChange : public QObject {
    Q_OBJECT
private slots:
    void recompute_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newPrice");
        QTest::addColumn<QString>("cellAfter");
        QTest::addColumn<QString>("unitAfter");
        QTest::newRow("worked example") << "2*10(铜)" << "20" << "60.00" << "铜" << "12"
                                        << "2*12(铜)" << "64.80";
        QTest::newRow("name only") << "2*10(铜)" << "20" << "60" << "紫铜" << "10"
                                   << "2*10(紫铜)" << "60.00";
        QTest::newRow("empty rate: factor 1") << "2*10(铜)" << "" << "50.00" << "铜" << "12"
                                              << "2*12(铜)" << "54.00";
        QTest::newRow("grouped unit price") << "100*10(铜)" << "0" << "1,234.50" << "铜" << "11"
                                            << "100*11(铜)" << "1,334.50";
        QTest::newRow("quantity kept as it stood") << "0.50*68.5(铝)" << "10" << "37.68"
                                                   << "铝" << "70" << "0.50*70(铝)" << "38.51";
        QTest::newRow("price falls") << "3*19.8(PVC)" << "" << "59.40" << "PVC" << "18"
                                     << "3*18(PVC)" << "54.00";
        // Cells the sheets could not read had no share in the unit price; rewritten, they
        // are one term, and the whole new cost is added.
        QTest::newRow("name with brackets, renamed") << "0.5*12(铜(软))" << "20" << "60.00"
                                                     << "软铜" << "12" << "0.5*12(软铜)"
                                                     << "67.20";
        QTest::newRow("three factors") << "1*2*3(铜)" << "" << "10.00" << "铜" << "4"
                                       << "1*4(铜)" << "14.00";
    }
    void recompute() {
        QFETCH(QString, cell);
        QFETCH(QString, rate);
        QFETCH(QString, unit);
        QFETCH(QString, newName);
        QFETCH(QString, newPrice);
        const auto r = PriceChange::recompute({cell, rate, unit}, newName, newPrice);
        QVERIFY(r);
        QTEST(r->cell, "cellAfter");
        QTEST(r->unitPrice, "unitAfter");
    }

    void unreadableProductsKeepTheirValues_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("unit");
        QTest::newRow("quantity") << "a*10(铜)" << "" << "10.00";
        QTest::newRow("old price") << "2*x(铜)" << "" << "10.00";
        QTest::newRow("no star") << "2(铜)" << "" << "10.00";
        QTest::newRow("unit price") << "2*10(铜)" << "" << "abc";
        QTest::newRow("empty unit price") << "2*10(铜)" << "" << "";
        QTest::newRow("profit rate") << "2*10(铜)" << "1..2" << "10.00";
    }
    void unreadableProductsKeepTheirValues() {
        QFETCH(QString, cell);
        QFETCH(QString, rate);
        QFETCH(QString, unit);
        QVERIFY(!PriceChange::recompute({cell, rate, unit}, QStringLiteral("铜"), QStringLiteral("12")));
    }

    void cellNamesMaterial_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("names");
        QTest::newRow("exact") << "2*10(铜)" << "铜" << true;
        QTest::newRow("longer name ending alike") << "2*10(镀锡铜)" << "铜" << false;
        QTest::newRow("longer name starting alike") << "2*10(铜带)" << "铜" << false;
        QTest::newRow("text after the bracket") << "2*10(铜) " << "铜" << false;
        QTest::newRow("no bracket") << "2*10铜" << "铜" << false;
        QTest::newRow("placeholder cell") << "1*1(导体)" << "导体" << true;
        QTest::newRow("case matters") << "2*10(pvc)" << "PVC" << false;
    }
    void cellNamesMaterial() {
        QFETCH(QString, cell);
        QFETCH(QString, name);
        QTEST(PriceChange::cellNamesMaterial(cell, name), "names");
    }

    // What the price list takes as a material's name and price: a price is a plain
    // decimal, a name never holds the brackets that end a cell's term.
    void materialRefusal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("refusal");
        const QString price = priceNotANumberMessage();
        const QString bracket = bracketInNameMessage();
        QTest::newRow("integer") << "铜" << "68000" << "";
        QTest::newRow("two decimals") << "铜" << "12.50" << "";
        QTest::newRow("more decimals") << "铜" << "0.125" << "";
        QTest::newRow("leading point") << "铜" << ".5" << "";
        QTest::newRow("trailing point") << "铜" << "12." << "";
        QTest::newRow("zero") << "铜" << "0" << "";
        QTest::newRow("full-width brackets") << "铜（软）" << "1" << "";
        QTest::newRow("unit pasted") << "铜" << "15元" << price;
        QTest::newRow("lone point") << "铜" << "." << price;
        QTest::newRow("lone minus") << "铜" << "-" << price;
        QTest::newRow("negative") << "铜" << "-5" << price;
        QTest::newRow("plus sign") << "铜" << "+5" << price;
        QTest::newRow("empty") << "铜" << "" << price;
        QTest::newRow("blank inside") << "铜" << "1 2" << price;
        QTest::newRow("blank around") << "铜" << " 12" << price;
        QTest::newRow("digit grouping") << "铜" << "1,200" << price;
        QTest::newRow("two points") << "铜" << "1.2.3" << price;
        QTest::newRow("exponent") << "铜" << "1e3" << price;
        QTest::newRow("full-width digits") << "铜" << "１２" << price;
        QTest::newRow("beyond single precision") << "铜" << QString(40, QLatin1Char('9')) << price;
        QTest::newRow("opening bracket") << "铜(软" << "1" << bracket;
        QTest::newRow("closing bracket") << "软)铜" << "1" << bracket;
        QTest::newRow("both brackets") << "铜(软)" << "1" << bracket;
        QTest::newRow("bracket and bad price: the name first") << "铜(软)" << "x" << bracket;
    }
    void materialRefusal() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QTEST(PriceChange::materialRefusal(name, price), "refusal");
    }

    void progressRoundsHalvesToEven() {
        QList<int> eight;
        for (int i = 1; i <= 8; ++i)
            eight << progressValue(i, 8);
        QCOMPARE(eight, (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
        QCOMPARE(progressValue(1, 3), 33);
        QCOMPARE(progressValue(2, 3), 67);
        QCOMPARE(progressValue(50000, 100000), 50);
        QCOMPARE(progressValue(40000, 40000), 100); // beyond 32,767 products
        QCOMPARE(progressValue(0, 0), 0);
        QCOMPARE(toUpdateText(12), QStringLiteral("需要更新12条数据"));
    }

    // Thousands of generated products against the rules computed here step by step.
    void generatedCatalogueMatchesIndependentComputation() {
        QRandomGenerator rng(20261216);
        for (int i = 0; i < 5000; ++i) {
            const double q = rng.bounded(1, 20000) / 1000.0;  // 0.001 .. 20
            const double p = rng.bounded(1, 100000) / 100.0;  // 0.01 .. 1000
            const double newP = rng.bounded(1, 100000) / 100.0;
            const int rate = rng.bounded(0, 60);
            const double otherCost = rng.bounded(0, 1000000) / 100.0;
            const QString qText = QString::number(q, 'f', 3);
            const QString pText = QString::number(p, 'f', 2);
            const QString newPText = QString::number(newP, 'f', 2);
            const float total = float(double(float(otherCost)) + q * p);
            const float unitStored = float((1.0 + rate / 100.0) * double(total));
            const QString unitText = FormatMoney(unitStored);
            const QString rateText = rate == 0 && i % 2 ? QString() : QString::number(rate);

            // The rules, step by step.
            const double u = QString(unitText).remove(QLatin1Char(',')).toDouble();
            const double r = rateText.isEmpty() ? 0.0 : rateText.toDouble();
            const float oldCost = float(qText.toDouble() * pText.toDouble());
            const float rest = float(u - double(oldCost) * (1 + r / 100));
            const double newCost = qText.toDouble() * newPText.toDouble();
            const float newUnit = float(double(rest) + newCost * (1 + r / 100));

            const auto got = PriceChange::recompute(
                {qText + QLatin1Char('*') + pText + QStringLiteral("(铜)"), rateText, unitText},
                QStringLiteral("铜"), newPText);
            QVERIFY(got);
            QCOMPARE(got->cell, qText + QLatin1Char('*') + newPText + QStringLiteral("(铜)"));
            QCOMPARE(got->unitPrice, FormatMoney(newUnit));
        }
    }
};

QTEST_GUILESS_MAIN(TestPriceChange)
#include "tst_pricechange.moc"
