#include "core/construction/constructioncalculator.h"

#include <QStringList>

#include <cmath>
#include <numbers>

namespace ConstructionCalculator {

double roundTenth(double value) {
    // The tiny bias keeps 1.45 (held as 1.4499999…) rounding up as written.
    return std::floor(value * 10.0 + 0.5 + 1e-7) / 10.0;
}

namespace {

constexpr double Pi = std::numbers::pi;

double ring(double under, double thickness) {
    return Pi * (under + thickness) * thickness; // mm² of a ring over `under`
}

// A layer of `kind` in `material`, named as its kind unless `name` is given; its
// thickness is the user's where the construction overrides it (fromRule false), else left
// for the rules.
LayerResult newLayer(const Construction& c, ComponentKind kind, const QString& material,
                     const QString& name = {}) {
    LayerResult layer;
    layer.kind = kind;
    layer.name = name.isEmpty() ? componentKindName(kind) : name;
    layer.material = material;
    if (const auto t = c.thicknessOverride(kind)) {
        layer.thickness = *t;
        layer.fromRule = false;
    }
    return layer;
}

struct Run {
    const Construction& c;
    const ConstructionRules& rules;
    QString error;

    std::optional<QString> material(ComponentKind kind, const QString& code) {
        if (auto m = c.materialOverride(kind))
            return m;
        if (auto m = rules.defaultMaterial(kind, code))
            return m;
        error = QStringLiteral("%1没有默认材料（默认材料表中没有「%2」这一行）")
                    .arg(componentKindName(kind), code);
        return std::nullopt;
    }
    std::optional<double> density(const QString& material) {
        if (auto d = rules.density(material))
            return d;
        error = QStringLiteral("材料「%1」没有密度（材料密度表中没有这一行），无法计算重量").arg(material);
        return std::nullopt;
    }
    std::optional<double> factor(const char* name) {
        if (auto f = rules.factor(name))
            return f;
        error = QStringLiteral("系数表中没有「%1」").arg(QString::fromUtf8(name));
        return std::nullopt;
    }
};

} // namespace

CalculationOutcome calculate(const Construction& c, const ConstructionRules& rules,
                             const CalculatorSettings& settings) {
    CalculationOutcome out;
    Run run{c, rules, {}};
    auto fail = [&out](const QString& message) {
        out.error = message;
        return out;
    };
#define KESTROVA_NEED(var, expr)                                                               \
    const auto var = (expr);                                                                   \
    if (!var)                                                                                  \
        return fail(run.error);

    if (c.cores.isEmpty())
        return fail(QStringLiteral("结构没有线芯"));
    ConstructionResult r;
    const int cls = conductorClass(c.form);
    const int coreCount = c.coreCount();
    const bool multicore = coreCount > 1;
    const auto form = rules.conductorForm(c.form);
    if (!form)
        return fail(QStringLiteral("导体结构表中没有「%1」").arg(conductorFormName(c.form)));
    double layIn = 1.0;
    if (multicore) {
        KESTROVA_NEED(f, run.factor(ConstructionFactor::CablingLayIn));
        layIn = *f;
    }

    KESTROVA_NEED(metalName, run.material(ComponentKind::Conductor,
                                          c.metal == ConductorMetal::Copper ? QStringLiteral("Cu") : QStringLiteral("Al")));
    KESTROVA_NEED(metalDensity, run.density(*metalName));
    KESTROVA_NEED(insulationName, run.material(ComponentKind::Insulation, c.insulationCode));
    KESTROVA_NEED(insulationDensity, run.density(*insulationName));
    double rho20 = 0;
    if (settings.conductorMass == ConductorMassRule::ResistanceSection) {
        KESTROVA_NEED(rho, run.factor(c.metal == ConductorMetal::Copper ? ConstructionFactor::ResistivityCopper
                                                                        : ConstructionFactor::ResistivityAluminium));
        rho20 = *rho;
    }

    // Per group: conductor and insulation, real and fictitious core diameters.
    double sumCore = 0, sumCoreFictitious = 0, coreArea = 0;
    QList<LayerResult> insulationLayers;
    for (const CoreGroup& g : c.cores) {
        const auto row = rules.conductor(cls, c.metal, g.section);
        if (!row)
            return fail(QStringLiteral("导体规格表中没有%1 %2 mm²（第%3种）")
                            .arg(conductorMetalName(c.metal), constructionNumberText(g.section)).arg(cls));
        const double area = settings.conductorMass == ConductorMassRule::NominalSection
                                ? g.section
                                : rho20 / row->maxResistance;
        const double d = std::sqrt(4.0 * g.section / (Pi * form->fillFactor));
        const QString groupText = QString::number(g.count) + QChar(0x00D7) + constructionNumberText(g.section);
        LayerResult conductor;
        conductor.kind = ComponentKind::Conductor;
        conductor.name = componentKindName(ComponentKind::Conductor) + QLatin1Char(' ') + groupText;
        conductor.material = *metalName;
        conductor.thickness = d;
        conductor.diameter = d;
        conductor.weight = area * *metalDensity * form->massFactor * g.count * layIn;
        r.conductorSection += area * g.count;
        const auto dL = rules.fictitiousDiameter(g.section);
        if (!dL)
            return fail(QStringLiteral("假想直径表中没有 %1 mm²").arg(constructionNumberText(g.section)));
        conductor.fictitiousDiameter = *dL;
        r.layers.append(conductor);

        LayerResult ins = newLayer(c, ComponentKind::Insulation, *insulationName,
                                   componentKindName(ComponentKind::Insulation) + QLatin1Char(' ') + groupText);
        if (ins.fromRule) {
            if (auto t = rules.insulationThickness(*insulationName, c.voltage, g.section)) {
                ins.thickness = *t;
            } else {
                return fail(QStringLiteral("绝缘厚度表中没有 %1 %2 %3 mm² 的厚度，请给出绝缘厚度")
                                .arg(*insulationName, c.voltage, constructionNumberText(g.section)));
            }
        }
        ins.diameter = d + 2 * ins.thickness;
        ins.fictitiousDiameter = roundTenth(*dL + 2 * ins.thickness);
        ins.weight = ring(d, ins.thickness) * *insulationDensity * g.count * layIn;
        insulationLayers.append(ins);
        sumCore += ins.diameter * g.count;
        sumCoreFictitious += *ins.fictitiousDiameter * g.count;
        coreArea += Pi / 4 * ins.diameter * ins.diameter * g.count;
    }
    r.layers.append(insulationLayers);

    double real = 0, fictitious = 0;
    if (!multicore) {
        real = r.layers.last().diameter;
        fictitious = *r.layers.last().fictitiousDiameter;
    } else {
        const auto k = rules.layUpFactor(coreCount);
        if (!k)
            return fail(QStringLiteral("成缆系数表中没有 %1 芯").arg(coreCount));
        const double laid = *k * sumCore / coreCount;
        fictitious = roundTenth(*k * sumCoreFictitious / coreCount);

        // Filler: the gaps inside the laid-up circle, and an extruded filler's thickness over it.
        KESTROVA_NEED(fillerName, run.material(ComponentKind::Filler, QString()));
        KESTROVA_NEED(fillerDensity, run.density(*fillerName));
        LayerResult filler = newLayer(c, ComponentKind::Filler, *fillerName);
        const double over = laid + 2 * filler.thickness; // no thickness unless given
        filler.diameter = over;
        filler.fictitiousDiameter = fictitious;
        filler.weight = (Pi / 4 * over * over - coreArea) * *fillerDensity;
        r.layers.append(filler);
        real = over;

        // Binder tape over the laid-up cores.
        KESTROVA_NEED(binderName, run.material(ComponentKind::Wrapping, QString()));
        KESTROVA_NEED(binderDensity, run.density(*binderName));
        KESTROVA_NEED(lap, run.factor(ConstructionFactor::BinderTapeLap));
        LayerResult binder = newLayer(c, ComponentKind::Wrapping, *binderName);
        if (binder.fromRule) {
            KESTROVA_NEED(tapeThickness, run.factor(ConstructionFactor::BinderTapeThickness));
            binder.thickness = *tapeThickness;
        }
        binder.weight = ring(real, binder.thickness) * *binderDensity * *lap;
        real += 2 * binder.thickness;
        binder.diameter = real;
        // The fictitious chain counts a lapped inner covering here.
        KESTROVA_NEED(small, run.factor(ConstructionFactor::LappedInnerCoveringSmall));
        KESTROVA_NEED(large, run.factor(ConstructionFactor::LappedInnerCoveringLarge));
        KESTROVA_NEED(limit, run.factor(ConstructionFactor::LappedInnerCoveringLimit));
        const double fictitiousLaid = fictitious;
        fictitious = roundTenth(fictitious + 2 * (fictitious <= *limit + 1e-9 ? *small : *large));
        binder.fictitiousDiameter = fictitious;
        r.layers.append(binder);

        // Extruded inner covering: under armour, or where the user gives its thickness.
        const auto beddingOverride = c.thicknessOverride(ComponentKind::Bedding);
        if (c.armour != ArmourKind::None || beddingOverride) {
            KESTROVA_NEED(beddingName, run.material(ComponentKind::Bedding, QString()));
            KESTROVA_NEED(beddingDensity, run.density(*beddingName));
            LayerResult bedding = newLayer(c, ComponentKind::Bedding, *beddingName);
            if (bedding.fromRule) {
                if (auto t = rules.stepThickness(StepLayer::InnerCovering, fictitiousLaid)) {
                    bedding.thickness = *t;
                } else {
                    return fail(QStringLiteral("厚度阶梯表中没有内衬的厚度"));
                }
            }
            bedding.weight = ring(real, bedding.thickness) * *beddingDensity;
            real += 2 * bedding.thickness;
            bedding.diameter = real;
            bedding.fictitiousDiameter = fictitious;
            r.layers.append(bedding);
        }
    }

    if (c.armour != ArmourKind::None) {
        const bool tape = c.armour == ArmourKind::SteelTape;
        KESTROVA_NEED(armourName, run.material(ComponentKind::Armour,
                                               tape ? QStringLiteral("tape") : QStringLiteral("wire")));
        KESTROVA_NEED(armourDensity, run.density(*armourName));
        LayerResult armour = newLayer(c, ComponentKind::Armour, *armourName,
                                      tape ? QStringLiteral("铠装（双层钢带）") : QStringLiteral("铠装（钢丝）"));
        if (armour.fromRule) {
            if (auto t = rules.stepThickness(tape ? StepLayer::ArmourTape : StepLayer::ArmourWire,
                                                    fictitious)) {
                armour.thickness = *t;
            } else {
                return fail(QStringLiteral("厚度阶梯表中没有铠装的厚度"));
            }
        }
        const double t = armour.thickness;
        if (tape) {
            KESTROVA_NEED(gap, run.factor(ConstructionFactor::ArmourTapeGap));
            // Two tapes, the second over the first, each covering 1/(1+K) of its surface.
            armour.weight = (ring(real, t) + ring(real + 2 * t, t)) * *armourDensity / (1 + *gap);
            real += 4 * t;
            fictitious = roundTenth(fictitious + 4 * t);
        } else {
            armour.wires = int(std::floor(Pi * (real + t) / t));
            armour.weight = armour.wires * Pi / 4 * t * t * *armourDensity;
            real += 2 * t;
            fictitious = roundTenth(fictitious + 2 * t);
        }
        armour.diameter = real;
        armour.fictitiousDiameter = fictitious;
        r.layers.append(armour);
    }

    if (!c.sheathCode.isEmpty()) {
        KESTROVA_NEED(sheathName, run.material(ComponentKind::Sheath, c.sheathCode));
        KESTROVA_NEED(sheathDensity, run.density(*sheathName));
        LayerResult sheath = newLayer(c, ComponentKind::Sheath, *sheathName);
        if (sheath.fromRule) {
            if (auto rule = rules.sheathRule(c.voltage)) {
                sheath.thickness = std::max(multicore ? rule->minMultiCore : rule->minSingleCore,
                                            roundTenth(rule->factor * fictitious + rule->constant));
            } else {
                return fail(QStringLiteral("护套规则表中没有额定电压 %1 的护套厚度规则，请给出护套厚度").arg(c.voltage));
            }
        }
        sheath.weight = ring(real, sheath.thickness) * *sheathDensity;
        real += 2 * sheath.thickness;
        fictitious = roundTenth(fictitious + 2 * sheath.thickness);
        sheath.diameter = real;
        sheath.fictitiousDiameter = fictitious;
        r.layers.append(sheath);
    }
#undef KESTROVA_NEED

    r.overallDiameter = real;
    for (const LayerResult& l : r.layers) {
        r.totalWeight += l.weight;
        KindQuantity& q = r.kinds[static_cast<int>(l.kind)];
        q.weight += l.weight;
        q.material = l.material;
    }
    out.result = r;
    return out;
}

} // namespace ConstructionCalculator

QString ConstructionResult::quantityText(double weight) {
    return constructionNumberText(ConstructionCalculator::roundTenth(weight), 1);
}

QString ConstructionResult::costFormula(ComponentKind kind, const QString& priceText) const {
    const KindQuantity& q = kinds[static_cast<int>(kind)];
    if (q.material.isEmpty())
        return {};
    return quantityText(q.weight) + QLatin1Char('*') + priceText + QLatin1Char('(') + q.material + QLatin1Char(')');
}

namespace {
QString pad(const QString& text, int width) {
    // Chinese characters take two columns in a terminal.
    int w = 0;
    for (const QChar ch : text)
        w += ch.unicode() >= 0x1100 ? 2 : 1;
    return text + QString(std::max(0, width - w), QLatin1Char(' '));
}
QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals); // QString::number ignores the C locale
}
} // namespace

QString constructionTableText(const Construction& c, const ConstructionResult& r) {
    QString out;
    out += QStringLiteral("结构：%1\n").arg(c.text());
    out += QStringLiteral("导体：%1，%2\n").arg(conductorMetalName(c.metal), conductorFormName(c.form));
    const int widths[] = {20, 14, 10, 8, 10, 10, 12};
    const QStringList head = {QStringLiteral("层"), QStringLiteral("材料"), QStringLiteral("厚度mm"),
                              QStringLiteral("来源"), QStringLiteral("外径mm"), QStringLiteral("假想mm"),
                              QStringLiteral("重量kg/km")};
    for (int i = 0; i < head.size(); ++i)
        out += pad(head[i], widths[i]);
    out += QLatin1Char('\n');
    for (const LayerResult& l : r.layers) {
        QString thickness;
        if (l.kind == ComponentKind::Conductor)
            thickness = QStringLiteral("（直径）");
        else if (l.kind == ComponentKind::Filler && l.fromRule)
            thickness = QStringLiteral("—");
        else
            thickness = fixed(l.thickness, 2);
        QString source = l.kind == ComponentKind::Conductor ? QStringLiteral("—")
                         : l.fromRule                       ? QStringLiteral("规则")
                                                            : QStringLiteral("指定*");
        QString name = l.name;
        if (l.wires > 0)
            name += QStringLiteral(" %1根").arg(l.wires);
        const QStringList cells = {name, l.material, thickness, source, fixed(l.diameter, 2),
                                   l.fictitiousDiameter ? fixed(*l.fictitiousDiameter, 1) : QStringLiteral("—"),
                                   fixed(l.weight, 1)};
        for (int i = 0; i < cells.size(); ++i)
            out += pad(cells[i], widths[i]);
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("外径：%1 mm\n").arg(fixed(r.overallDiameter, 1));
    out += QStringLiteral("总重量：%1 kg/km\n").arg(fixed(r.totalWeight, 1));
    out += QStringLiteral("各项用量（kg/km）：");
    QStringList kinds;
    for (ComponentKind k : AllComponentKinds) {
        const KindQuantity& q = r.kinds[static_cast<int>(k)];
        if (!q.material.isEmpty())
            kinds << QStringLiteral("%1 %2(%3)").arg(componentKindName(k), ConstructionResult::quantityText(q.weight), q.material);
    }
    out += kinds.join(QStringLiteral("，")) + QLatin1Char('\n');
    return out;
}
