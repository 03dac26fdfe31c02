// The construction calculator: layer thicknesses by the rules or the user's overrides,
// diameters, weights, the eight cost kinds, and agreement with published datasheets.
#include "core/construction/constructioncalculator.h"
#include "testenv.h"

#include <QTest>
#include <cmath>

namespace {
const ConstructionRules& rules() {
    static const ConstructionRules r = ConstructionRules::standard();
    return r;
}

Construction parsed(const QString& text) {
    const Construction::Parsed p = Construction::parse(text, rules());
    if (!p.ok())
        qFatal("%s: %s", qPrintable(text), qPrintable(p.error));
    return *p.construction;
}

ConstructionResult calculated(const Construction& c, const CalculatorSettings& settings = {}) {
    const CalculationOutcome o = ConstructionCalculator::calculate(c, rules(), settings);
    if (!o.ok())
        qFatal("%s: %s", qPrintable(c.text()), qPrintable(o.error));
    return *o.result;
}

const LayerResult* layer(const ConstructionResult& r, ComponentKind kind) {
    for (const LayerResult& l : r.layers)
        if (l.kind == kind)
            return &l;
    return nullptr;
}

double deviation(double computed, double published) {
    return (computed - published) / published * 100.0;
}
} // namespace

class TestConstructionCalculator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void datasheets_data();
    void datasheets();
    void fictitiousChainPicksThicknesses_data();
    void fictitiousChainPicksThicknesses();
    void overridesAreMarkedAndKept();
    void conductorByResistance();
    void kindsAddUpAndWriteCells();
    void refusesWhatTheRulesLack_data();
    void refusesWhatTheRulesLack();
};

void TestConstructionCalculator::initTestCase() {
    // The "_decimal_comma" variant runs every table below under de_DE.
    if (const QString why = TestEnv::applyTestLocale(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

// Published figures. The datasheets print the overall diameter in whole millimetres, so a
// figure stands for ±0.5 mm.
//   [LS-VINA] LS-VINA Cable & System, "0.6/1 (1.2) kV 3 cores copper conductor XLPE insulated
//   galvanized steel wire or double steel tape armoured cable … Cu/XLPE/FR-PVC/SWA or DSTA",
//   https://lsvinacns.vn/0-6-1-1-2-kv-3-cores-copper-conductor-xlpe-insulated-galvanized-steel-wire-or-double-steel-tape-armoured-cable-flame-retardant-according-to-iec-60332-1-cu-xlpe-fr-pvc-or-lshf-swa-or-dsta-fr-pvc-or-lshf
//   (columns UnAr = YJV, DSTA = YJV22, SWA = YJV32 with the datasheet's wire).
//   [BV] dianlanshijie.com, BV 450/750 V table (2.5 mm² 3.38 mm, 6 mm² 4.36 mm; no weight).
// The datasheet's own thicknesses are entered as overrides ("own" columns); the unarmoured
// cables' published diameters are 1.3 mm above the cores laid up with a binder, which their
// own armoured rows show to be filling over the cores (UnAr + inner sheath + armour + sheath =
// the SWA figure): that 0.65 mm is entered as the filler's thickness.
void TestConstructionCalculator::datasheets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("insulation"); // the datasheet's thicknesses, 0 = none given
    QTest::addColumn<double>("bedding");
    QTest::addColumn<double>("armour");
    QTest::addColumn<double>("sheath");
    QTest::addColumn<double>("filler");     // filling over the laid-up cores, 0 = none
    QTest::addColumn<double>("diameter");   // published, mm
    QTest::addColumn<double>("weight");     // published, kg/km, 0 = none given
    QTest::addColumn<QString>("knownMiss"); // a published figure the build does not reach, and why

    const QString swaMiss = QStringLiteral(
        "LS-VINA's SWA diameters are 1.3-2 mm above the build of their own thicknesses "
        "(their DSTA rows are not): not explained by the page");
    // [LS-VINA] rows 3×16, 3×25, 3×35: conductor 4.65/5.9/6.9 mm, insulation 0.7/0.9/0.9,
    // inner sheath 1.0, wire 1.25/1.6/1.6, tape 0.2, outer sheath 1.8.
    QTest::newRow("LS-VINA CXV 3x16") << "YJV-0.6/1kV-3×16" << 0.7 << 0.0 << 0.0 << 1.8 << 0.65 << 18.0 << 660.0 << "";
    QTest::newRow("LS-VINA CXV 3x25") << "YJV-0.6/1kV-3×25" << 0.9 << 0.0 << 0.0 << 1.8 << 0.65 << 22.0 << 1000.0 << "";
    QTest::newRow("LS-VINA CXV 3x35") << "YJV-0.6/1kV-3×35" << 0.9 << 0.0 << 0.0 << 1.8 << 0.65 << 24.0 << 1310.0 << "";
    QTest::newRow("LS-VINA DSTA 3x25") << "YJV22-0.6/1kV-3×25" << 0.9 << 1.0 << 0.2 << 1.8 << 0.0 << 24.0 << 1180.0 << "";
    QTest::newRow("LS-VINA DSTA 3x35") << "YJV22-0.6/1kV-3×35" << 0.9 << 1.0 << 0.2 << 1.8 << 0.0 << 26.0 << 1500.0 << "";
    QTest::newRow("LS-VINA SWA 3x25") << "YJV32-0.6/1kV-3×25" << 0.9 << 1.0 << 1.6 << 1.8 << 0.0 << 27.0 << 1680.0 << swaMiss;
    QTest::newRow("LS-VINA SWA 3x35") << "YJV32-0.6/1kV-3×35" << 0.9 << 1.0 << 1.6 << 1.8 << 0.0 << 30.0 << 2040.0 << swaMiss;
    // [BV] solid conductor, 0.8 mm PVC.
    QTest::newRow("BV 2.5") << "BV 2.5" << 0.8 << 0.0 << 0.0 << 0.0 << 0.0 << 3.38 << 0.0 << "";
    QTest::newRow("BV 6") << "BV 6" << 0.8 << 0.0 << 0.0 << 0.0 << 0.0 << 4.36 << 0.0 << "";
}

void TestConstructionCalculator::datasheets() {
    QFETCH(QString, text);
    QFETCH(double, insulation);
    QFETCH(double, bedding);
    QFETCH(double, armour);
    QFETCH(double, sheath);
    QFETCH(double, filler);
    QFETCH(double, diameter);
    QFETCH(double, weight);
    QFETCH(QString, knownMiss);

    // From the rules alone: within ±8 % in weight and diameter.
    const ConstructionResult byRules = calculated(parsed(text));
    const double rulesWeight = weight > 0 ? deviation(byRules.totalWeight, weight) : 0;
    const double rulesDiameter = deviation(byRules.overallDiameter, diameter);
    QVERIFY2(std::fabs(rulesWeight) <= 8.0, qPrintable(QString::number(rulesWeight) + " % weight"));
    QVERIFY2(std::fabs(rulesDiameter) <= 8.0, qPrintable(QString::number(rulesDiameter) + " % diameter"));

    // With the datasheet's own thicknesses: weight within ±5 %, diameter within ±3 %.
    Construction own = parsed(text);
    const std::pair<ComponentKind, double> given[] = {{ComponentKind::Insulation, insulation},
                                                      {ComponentKind::Bedding, bedding},
                                                      {ComponentKind::Armour, armour},
                                                      {ComponentKind::Sheath, sheath},
                                                      {ComponentKind::Filler, filler}};
    for (const auto& [kind, value] : given)
        if (value > 0)
            QVERIFY(!own.setThickness(kind, value));
    const ConstructionResult byOwn = calculated(own);
    const double ownWeight = weight > 0 ? deviation(byOwn.totalWeight, weight) : 0;
    const double ownDiameter = deviation(byOwn.overallDiameter, diameter);
    qInfo("%s: rules %.1f mm %.0f kg/km (%+.1f %%, %+.1f %%); own %.1f mm %.0f kg/km (%+.1f %%, %+.1f %%)",
          qPrintable(text), byRules.overallDiameter, byRules.totalWeight, rulesDiameter, rulesWeight,
          byOwn.overallDiameter, byOwn.totalWeight, ownDiameter, ownWeight);
    QVERIFY2(std::fabs(ownWeight) <= 5.0, qPrintable(QString::number(ownWeight) + " % weight"));
    if (!knownMiss.isEmpty())
        QEXPECT_FAIL("", qPrintable(knownMiss), Continue);
    QVERIFY2(std::fabs(ownDiameter) <= 3.0, qPrintable(QString::number(ownDiameter) + " % diameter"));
}

// The fictitious chain of IEC 60502-1 Annex A picks the coverings' thicknesses; the real
// chain, with the conductor's real diameter, gives the weights.
void TestConstructionCalculator::fictitiousChainPicksThicknesses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("laidUp");      // fictitious diameter over the laid-up cores
    QTest::addColumn<double>("underSheath"); // fictitious diameter under the sheath
    QTest::addColumn<double>("armour");      // tape or wire, 0 = none
    QTest::addColumn<double>("sheath");

    // 3×95+1×50: Dc 13.2 and 10.0, Df = 2.42·(3·13.2 + 10.0)/4 = 30.0; + 2·0.4 lapped = 30.8;
    // sheath 0.035·30.8 + 1.0 = 2.08 → 2.1.
    QTest::newRow("3+1 unarmoured") << "YJV 3×95+1×50" << 30.0 << 30.8 << 0.0 << 2.1;
    // A small cable takes the multicore minimum 1.8 mm.
    QTest::newRow("multicore minimum") << "YJV 3×25" << 16.0 << 16.8 << 0.0 << 1.8;
    // Single core: 1.4 mm minimum; 0.035·(17.5 + 3.4) + 1.0 = 1.73 → 1.7.
    QTest::newRow("single core") << "YJV 1×240" << 20.9 << 20.9 << 0.0 << 1.7;
    // Tape chosen on the diameter under the armour (≤ 30 mm: 0.2), sheath over DA + 4t.
    QTest::newRow("tape step") << "YJV22 4×50" << 24.2 << 25.8 << 0.2 << 1.9;
    // Past 40 mm the lapped covering is 0.6 mm; wire for 40–60 mm is 2.5 mm.
    // Df = 2.42·(17.5 + 3.4) = 50.6; + 1.2 = 51.8 → wire 2.5 → 56.8; 0.035·56.8 + 1.0 → 3.0.
    QTest::newRow("wire, large") << "YJV32 4×240" << 50.6 << 56.8 << 2.5 << 3.0;
}

void TestConstructionCalculator::fictitiousChainPicksThicknesses() {
    QFETCH(QString, text);
    QFETCH(double, laidUp);
    QFETCH(double, underSheath);
    QFETCH(double, armour);
    QFETCH(double, sheath);
    const ConstructionResult r = calculated(parsed(text));
    const LayerResult* filler = layer(r, ComponentKind::Filler);
    if (filler)
        QCOMPARE(*filler->fictitiousDiameter, laidUp);
    const LayerResult* s = layer(r, ComponentKind::Sheath);
    QVERIFY(s);
    QCOMPARE(s->thickness, sheath);
    QVERIFY(s->fromRule);
    QCOMPARE(ConstructionCalculator::roundTenth(*s->fictitiousDiameter - 2 * s->thickness), underSheath);
    const LayerResult* a = layer(r, ComponentKind::Armour);
    QCOMPARE(a ? a->thickness : 0.0, armour);
}

void TestConstructionCalculator::overridesAreMarkedAndKept() {
    Construction c = parsed("YJV22-0.6/1kV-4×25");
    const ConstructionResult before = calculated(c);
    QVERIFY(!c.setThickness(ComponentKind::Sheath, 2.5));
    const ConstructionResult after = calculated(c);
    const LayerResult* s = layer(after, ComponentKind::Sheath);
    QCOMPARE(s->thickness, 2.5);
    QVERIFY(!s->fromRule);
    QVERIFY(layer(after, ComponentKind::Insulation)->fromRule);
    // Only the sheath moved: everything under it stays, the diameter grows by twice the change.
    const double change = 2.5 - layer(before, ComponentKind::Sheath)->thickness;
    QVERIFY(std::fabs(after.overallDiameter - before.overallDiameter - 2 * change) < 1e-9);
    QCOMPARE(after.kinds[int(ComponentKind::Conductor)].weight, before.kinds[int(ComponentKind::Conductor)].weight);
    QVERIFY(after.kinds[int(ComponentKind::Sheath)].weight > before.kinds[int(ComponentKind::Sheath)].weight);
    // The override is kept with the construction, the text stays the trade's.
    QCOMPARE(c.thicknessOverride(ComponentKind::Sheath), 2.5);
    QCOMPARE(c.text(), QStringLiteral("YJV22-0.6/1kV-4×25"));
    // A material override changes the density used.
    QVERIFY(!c.setMaterial(ComponentKind::Filler, QStringLiteral("聚氯乙烯")));
    const ConstructionResult pvcFilled = calculated(c);
    const double ratio = pvcFilled.kinds[int(ComponentKind::Filler)].weight / after.kinds[int(ComponentKind::Filler)].weight;
    QVERIFY2(std::fabs(ratio - 1.45 / 0.55) < 1e-9, qPrintable(QString::number(ratio)));
    QCOMPARE(pvcFilled.kinds[int(ComponentKind::Filler)].material, QStringLiteral("聚氯乙烯"));
}

void TestConstructionCalculator::conductorByResistance() {
    // 95 mm² copper that just meets 0.193 Ω/km has 17.241/0.193 = 89.33 mm² of metal; the
    // neutral 50 mm² 17.241/0.387 = 44.55 mm².
    const Construction c = parsed("YJV 3×95+1×50");
    const ConstructionResult nominal = calculated(c);
    const ConstructionResult resistance = calculated(c, {ConductorMassRule::ResistanceSection});
    QVERIFY(std::fabs(nominal.conductorSection - 335.0) < 1e-9);
    const double expected = 3 * 17.241 / 0.193 + 17.241 / 0.387;
    QVERIFY2(std::fabs(resistance.conductorSection - expected) < 1e-9, qPrintable(QString::number(resistance.conductorSection)));
    const double ratio = resistance.kinds[int(ComponentKind::Conductor)].weight / nominal.kinds[int(ComponentKind::Conductor)].weight;
    QVERIFY(std::fabs(ratio - expected / 335.0) < 1e-9);
    // The geometry does not change: only the metal's weight.
    QCOMPARE(resistance.overallDiameter, nominal.overallDiameter);
    QCOMPARE(resistance.kinds[int(ComponentKind::Sheath)].weight, nominal.kinds[int(ComponentKind::Sheath)].weight);
}

void TestConstructionCalculator::kindsAddUpAndWriteCells() {
    const ConstructionResult r = calculated(parsed("YJV22-0.6/1kV-3×95+1×50"));
    double sum = 0;
    for (const KindQuantity& q : r.kinds)
        sum += q.weight;
    QVERIFY(std::fabs(sum - r.totalWeight) < 1e-6);
    // Per-core layers appear once per group of cores.
    int conductors = 0;
    for (const LayerResult& l : r.layers)
        conductors += l.kind == ComponentKind::Conductor;
    QCOMPARE(conductors, 2);
    QCOMPARE(r.kinds[int(ComponentKind::Conductor)].material, QStringLiteral("铜"));
    QCOMPARE(r.kinds[int(ComponentKind::Insulation)].material, QStringLiteral("交联聚乙烯"));
    QCOMPARE(r.kinds[int(ComponentKind::Armour)].material, QStringLiteral("钢带"));
    QVERIFY(r.kinds[int(ComponentKind::Screen)].material.isEmpty());
    // A cell the cost formulas read back: quantity with one decimal, the price, the material.
    const QString cell = r.costFormula(ComponentKind::Conductor, QStringLiteral("68"));
    QVERIFY2(cell.endsWith(QStringLiteral("*68(铜)")), qPrintable(cell));
    const QString quantity = cell.section(QLatin1Char('*'), 0, 0);
    QCOMPARE(quantity, ConstructionResult::quantityText(r.kinds[0].weight));
    QVERIFY2(!quantity.contains(QLatin1Char(',')), qPrintable(quantity)); // not the desktop's format
    QVERIFY(std::fabs(quantity.toDouble() - r.kinds[0].weight) <= 0.05 + 1e-9);
    QVERIFY(r.costFormula(ComponentKind::Screen, QStringLiteral("50")).isEmpty());
    QCOMPARE(ConstructionResult::quantityText(2540.46), QStringLiteral("2540.5"));
    QCOMPARE(ConstructionResult::quantityText(12.0), QStringLiteral("12"));
}

void TestConstructionCalculator::refusesWhatTheRulesLack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("material"); // a filler material to set, empty = none
    QTest::addColumn<QString>("says");
    QTest::newRow("no sheath rule for cords") << "RVV 3×1.5" << "" << "没有额定电压 300/500V 的护套厚度规则";
    QTest::newRow("material without density") << "YJV 4×25" << "麻绳" << "材料「麻绳」没有密度";
    QTest::newRow("aluminium flexible") << "YJLV 4×25" << "" << "";
}

void TestConstructionCalculator::refusesWhatTheRulesLack() {
    QFETCH(QString, text);
    QFETCH(QString, material);
    QFETCH(QString, says);
    Construction c = parsed(text);
    if (!material.isEmpty())
        QVERIFY(!c.setMaterial(ComponentKind::Filler, material));
    const CalculationOutcome o = ConstructionCalculator::calculate(c, rules());
    if (says.isEmpty()) {
        QVERIFY2(o.ok(), qPrintable(o.error));
        QCOMPARE(o.result->kinds[0].material, QStringLiteral("铝"));
        return;
    }
    QVERIFY(!o.ok());
    QVERIFY2(o.error.contains(says), qPrintable(o.error));
}

QTEST_GUILESS_MAIN(TestConstructionCalculator)
#include "tst_constructioncalculator.moc"
