#include "core/construction/constructionrules.h"

#include <charconv>
#include <cmath>

int conductorClass(ConductorForm form) {
    switch (form) {
    case ConductorForm::Solid: return 1;
    case ConductorForm::Stranded:
    case ConductorForm::Compacted: return 2;
    case ConductorForm::Flexible: return 5;
    }
    return 2;
}

QString conductorFormName(ConductorForm form) {
    switch (form) {
    case ConductorForm::Solid: return QStringLiteral("实心（第1种）");
    case ConductorForm::Stranded: return QStringLiteral("绞合（第2种）");
    case ConductorForm::Compacted: return QStringLiteral("紧压绞合（第2种）");
    case ConductorForm::Flexible: return QStringLiteral("软导体（第5种）");
    }
    return {};
}

QString conductorMetalName(ConductorMetal metal) {
    return metal == ConductorMetal::Copper ? QStringLiteral("铜") : QStringLiteral("铝");
}

QString constructionNumberText(double value, int maxDecimals) {
    // Fixed decimals, then trailing zeros dropped: to_chars does not follow the C locale.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 maxDecimals);
    QString text = QString::fromLatin1(buffer, r.ptr - buffer);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

namespace {
bool same(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

struct Class2Seed {
    double section;
    int wires;      // circular, non-compacted, Cu and Al alike
    double rCopper; // plain copper
    double rAluminium; // 0 = no aluminium conductor of this size
};
} // namespace

ConstructionRules ConstructionRules::standard() {
    ConstructionRules r;
    using M = ConductorMetal;

    // IEC 60228 / GB/T 3956 class 2, minimum wires and maximum resistance at 20 °C (Ω/km).
    // 1.5–240 wires and resistances to 185: kabelmetal-indonesia.com table of conductor data
    // (technical-information/type-designation); 240–630 resistances: mycableengineering.com
    // knowledge-base "iec-60228-dc-resistance". Wire counts 300–630 are the usual 61/61/61/91
    // (not confirmed by a page yet). 0.5–1 mm²: the standard's values as commonly printed
    // (not confirmed by a page yet).
    const Class2Seed class2[] = {
        {0.5, 7, 36.0, 0},    {0.75, 7, 24.5, 0},   {1, 7, 18.1, 0},
        {1.5, 7, 12.1, 0},    {2.5, 7, 7.41, 0},    {4, 7, 4.61, 0},
        {6, 7, 3.08, 0},      {10, 7, 1.83, 3.08},  {16, 7, 1.15, 1.91},
        {25, 7, 0.727, 1.20}, {35, 7, 0.524, 0.868}, {50, 19, 0.387, 0.641},
        {70, 19, 0.268, 0.443}, {95, 19, 0.193, 0.320}, {120, 37, 0.153, 0.253},
        {150, 37, 0.124, 0.206}, {185, 37, 0.0991, 0.164}, {240, 37, 0.0754, 0.125},
        {300, 61, 0.0601, 0.100}, {400, 61, 0.0470, 0.0778}, {500, 61, 0.0366, 0.0605},
        {630, 91, 0.0283, 0.0469},
    };
    for (const Class2Seed& s : class2) {
        r.conductors.append({2, M::Copper, s.section, s.wires, s.rCopper});
        if (s.rAluminium > 0)
            r.conductors.append({2, M::Aluminium, s.section, s.wires, s.rAluminium});
    }
    // Class 1 (solid), Table A.1 of the kabelmetal-indonesia.com page: Cu plain / Al.
    // 0.5–1 mm²: as class 2 (not confirmed by a page yet).
    const double class1[][3] = {
        {0.5, 36.0, 0},    {0.75, 24.5, 0},   {1, 18.1, 0},      {1.5, 12.1, 0},
        {2.5, 7.41, 0},    {4, 4.61, 0},      {6, 3.08, 0},      {10, 1.83, 3.08},
        {16, 1.15, 1.91},  {25, 0.727, 1.20}, {35, 0.524, 0.868}, {50, 0.387, 0.641},
        {70, 0.268, 0.443}, {95, 0.193, 0.320}, {120, 0.153, 0.253}, {150, 0.124, 0.206},
        {185, 0.101, 0.164}, {240, 0.0775, 0.125}, {300, 0.0620, 0.100}, {400, 0.0465, 0.0778},
    };
    for (const auto& s : class1) {
        r.conductors.append({1, M::Copper, s[0], 1, s[1]});
        if (s[2] > 0)
            r.conductors.append({1, M::Aluminium, s[0], 1, s[2]});
    }
    // Class 5 (flexible) plain copper: IEC 60228 Table 3 as commonly printed (not confirmed
    // by a page yet; the wire counts are not set by the standard, only the wire diameter).
    const double class5[][2] = {
        {0.5, 39.0},  {0.75, 26.0}, {1, 19.5},    {1.5, 13.3},  {2.5, 7.98}, {4, 4.95},
        {6, 3.30},    {10, 1.91},   {16, 1.21},   {25, 0.780},  {35, 0.554}, {50, 0.386},
        {70, 0.272},  {95, 0.206},  {120, 0.161}, {150, 0.129}, {185, 0.106}, {240, 0.0801},
    };
    for (const auto& s : class5)
        r.conductors.append({5, M::Copper, s[0], 0, s[1]});

    // Fill factor (metal / circumscribed circle) and mass factor of the wires' lay.
    // Solid: a full circle. Stranded: 7 round wires fill 7/9 = 0.78 of their circle (tnlab.org
    // "iec-60228-cable-conductors": class 2 0.75–0.85; LS-VINA's 10 mm² non-compacted 4.05 mm
    // gives 0.78). Compacted: LS-VINA 0.6/1 kV 3-core datasheet (lsvinacns.vn): 16/25/35 mm² in
    // 4.65/5.9/6.9 mm = 0.94/0.91/0.94 of the circle. Flexible: tnlab.org 0.65–0.78.
    // Mass factors: tnlab.org stranding factor, class 2 1.02–1.04, class 5 1.05–1.08 (lower ends).
    r.conductorForms = {
        {ConductorForm::Solid, 1.0, 1.0},
        {ConductorForm::Stranded, 0.78, 1.02},
        {ConductorForm::Compacted, 0.93, 1.02},
        {ConductorForm::Flexible, 0.72, 1.05},
    };

    // IEC 60502-1 Annex A, Table A.1 (wiki.openelectrical.org "Dimensions of protective
    // coverings"): every entry is √(4S/π) rounded to 0.1; 0.5–1 mm² by the same rule.
    const double fictitious[][2] = {
        {0.5, 0.8},   {0.75, 1.0},  {1, 1.1},     {1.5, 1.4},   {2.5, 1.8},   {4, 2.3},
        {6, 2.8},     {10, 3.6},    {16, 4.5},    {25, 5.6},    {35, 6.7},    {50, 8.0},
        {70, 9.4},    {95, 11.0},   {120, 12.4},  {150, 13.8},  {185, 15.3},  {240, 17.5},
        {300, 19.5},  {400, 22.6},  {500, 25.2},  {630, 28.3},  {800, 31.9},  {1000, 35.7},
    };
    for (const auto& f : fictitious)
        r.fictitiousDiameters.append({f[0], f[1]});

    const QString xlpe = QStringLiteral("交联聚乙烯");
    const QString pvc = QStringLiteral("聚氯乙烯");
    const QString lv = QStringLiteral("0.6/1kV");
    const QString v750 = QStringLiteral("450/750V");
    const QString v500 = QStringLiteral("300/500V");
    // XLPE, 0.6/1 kV, IEC 60502-1 / GB/T 12706.1: rwox.com.cn/dianlidianlan/6646.html (YJLV
    // table) and LS-VINA datasheets (0.7/0.9/1.0/1.1 for 1.5–95 mm²).
    const double xlpeLv[][2] = {
        {1.5, 0.7}, {2.5, 0.7}, {4, 0.7},   {6, 0.7},   {10, 0.7},  {16, 0.7},  {25, 0.9},
        {35, 0.9},  {50, 1.0},  {70, 1.1},  {95, 1.1},  {120, 1.2}, {150, 1.4}, {185, 1.6},
        {240, 1.7}, {300, 1.8}, {400, 2.0}, {500, 2.2}, {630, 2.4},
    };
    for (const auto& t : xlpeLv)
        r.insulation.append({xlpe, lv, t[0], t[1]});
    // PVC/A, 0.6/1 kV, IEC 60502-1: the standard's table as commonly printed (not confirmed by
    // a page yet).
    const double pvcLv[][2] = {
        {1.5, 0.8}, {2.5, 0.8}, {4, 1.0},   {6, 1.0},   {10, 1.0},  {16, 1.0},  {25, 1.2},
        {35, 1.2},  {50, 1.4},  {70, 1.4},  {95, 1.6},  {120, 1.6}, {150, 1.8}, {185, 2.0},
        {240, 2.2}, {300, 2.4}, {400, 2.6}, {500, 2.8}, {630, 2.8},
    };
    for (const auto& t : pvcLv)
        r.insulation.append({pvc, lv, t[0], t[1]});
    // PVC, 450/750 V (BV and control cables, GB/T 5023.3 / GB/T 9330): 2.5 and 6 mm² 0.8 mm
    // from dianlanshijie.com's BV table; the other rows as commonly printed (not confirmed).
    const double pvc750[][2] = {
        {0.5, 0.6}, {0.75, 0.6}, {1, 0.6},   {1.5, 0.7}, {2.5, 0.8}, {4, 0.8},   {6, 0.8},
        {10, 1.0},  {16, 1.0},   {25, 1.2},  {35, 1.2},  {50, 1.4},  {70, 1.4},  {95, 1.6},
        {120, 1.6}, {150, 1.8},  {185, 2.0}, {240, 2.2},
    };
    for (const auto& t : pvc750)
        r.insulation.append({pvc, v750, t[0], t[1]});
    // PVC, 300/500 V cords (GB/T 5023.5 / IEC 60227-5): as commonly printed (not confirmed).
    const double pvc500[][2] = {{0.5, 0.6}, {0.75, 0.6}, {1, 0.6}, {1.5, 0.7}, {2.5, 0.8},
                                {4, 0.8},   {6, 0.8}};
    for (const auto& t : pvc500)
        r.insulation.append({pvc, v500, t[0], t[1]});

    // IEC 60502-1 Table A.2 (wiki.openelectrical.org, as above): 2–5 cores. 6 cores and more:
    // 7 and 19 are the geometric 1+6 and 1+6+12 layers; the others as commonly printed (not
    // confirmed by a page yet).
    const double layUp[][2] = {{1, 1.0},   {2, 2.0},   {3, 2.16},  {4, 2.42},  {5, 2.70},
                               {6, 3.00},  {7, 3.00},  {8, 3.45},  {9, 3.80},  {10, 4.00},
                               {12, 4.16}, {14, 4.41}, {16, 4.70}, {19, 5.00}, {24, 6.00},
                               {37, 7.00}};
    for (const auto& l : layUp)
        r.layUp.append({int(l[0]), l[1]});

    // Thickness steps keyed on the fictitious diameter under the layer. Extruded inner
    // covering and armour: consistent with LS-VINA's 0.6/1 kV datasheets (inner 1.0 mm up to
    // 4×50, 1.2 for 4×70; wire 0.9–1.6 for 4×6…4×70; tape 0.2 up to DA 28.9 mm) and with a
    // published design sheet (DA 51.1 → 2.5 mm wire, scribd "The-Pistol-1810"); the steps as
    // the standard's tables are commonly printed.
    using S = StepLayer;
    r.steps = {
        {S::InnerCovering, 25, 1.0}, {S::InnerCovering, 35, 1.2}, {S::InnerCovering, 45, 1.4},
        {S::InnerCovering, 60, 1.6}, {S::InnerCovering, 80, 1.8}, {S::InnerCovering, 0, 2.0},
        {S::ArmourTape, 30, 0.2},    {S::ArmourTape, 70, 0.5},    {S::ArmourTape, 0, 0.8},
        {S::ArmourWire, 10, 0.8},    {S::ArmourWire, 15, 1.25},   {S::ArmourWire, 25, 1.6},
        {S::ArmourWire, 35, 2.0},    {S::ArmourWire, 60, 2.5},    {S::ArmourWire, 0, 3.15},
    };

    // Oversheath t = 0.035·D + 1.0, ≥ 1.4 mm single-core, ≥ 1.8 mm multicore: lnfcg.cn
    // news-jc.asp?nid=56; matches LS-VINA's rows. Building wire and cords have their own
    // tables (GB/T 5023), not seeded: their sheath is refused until given.
    r.sheaths = {{lv, 0.035, 1.0, 1.4, 1.8}};

    // Densities, g/cm³: xmdlhuishou34.enuob2b.com/product/13249.html (list of 比重): copper
    // 8.89, aluminium 2.70, steel 7.80, PVC 1.45, LDPE 0.92, PP rope 0.55 and cotton tape 0.55
    // (both apparent). XLPE 0.92: LDPE base (not confirmed by a page yet). Non-woven binder
    // tape: the cotton tape's apparent density (assumption).
    r.materials = {
        {QStringLiteral("铜"), 8.89},         {QStringLiteral("铝"), 2.70},
        {xlpe, 0.92},                         {pvc, 1.45},
        {QStringLiteral("聚乙烯"), 0.92},     {QStringLiteral("钢带"), 7.80},
        {QStringLiteral("镀锌钢丝"), 7.80},   {QStringLiteral("铜带"), 8.89},
        {QStringLiteral("聚丙烯填充绳"), 0.55}, {QStringLiteral("无纺布"), 0.55},
    };

    using K = ComponentKind;
    r.defaults = {
        {K::Conductor, QStringLiteral("Cu"), QStringLiteral("铜")},
        {K::Conductor, QStringLiteral("Al"), QStringLiteral("铝")},
        {K::Insulation, QStringLiteral("YJ"), xlpe},
        {K::Insulation, QStringLiteral("V"), pvc},
        {K::Insulation, QStringLiteral("Y"), QStringLiteral("聚乙烯")},
        {K::Screen, QString(), QStringLiteral("铜带")},
        {K::Wrapping, QString(), QStringLiteral("无纺布")},
        {K::Filler, QString(), QStringLiteral("聚丙烯填充绳")},
        {K::Bedding, QString(), pvc},
        {K::Armour, QStringLiteral("tape"), QStringLiteral("钢带")},
        {K::Armour, QStringLiteral("wire"), QStringLiteral("镀锌钢丝")},
        {K::Sheath, QStringLiteral("V"), pvc},
        {K::Sheath, QStringLiteral("Y"), QStringLiteral("聚乙烯")},
    };

    using namespace ConstructionFactor;
    r.factors = {
        // The quota method's lay-in factor of per-core components (m.itenqi.cn
        // NewsView.Asp?ID=189) gives no figure; 1.01 is an assumption.
        {QString::fromUtf8(CablingLayIn), 1.01},
        // Non-woven binder over the laid-up cores, 0.2 mm: armoured-cable.net/knowledge/313.html.
        {QString::fromUtf8(BinderTapeThickness), 0.2},
        // A quarter lap: mass × 1.25 (xmdlhuishou34.enuob2b.com, Z = 1.25 for 1/4 lap).
        {QString::fromUtf8(BinderTapeLap), 1.25},
        // Annex A's lapped inner covering for the fictitious chain: GB/T 12706.1 cl. 7.1.4 and
        // a published design sheet (49.9 → 0.6 → 51.1).
        {QString::fromUtf8(LappedInnerCoveringSmall), 0.4},
        {QString::fromUtf8(LappedInnerCoveringLarge), 0.6},
        {QString::fromUtf8(LappedInnerCoveringLimit), 40},
        // Gap rate of the double steel tape, W /(1 + K) (lnfcg.cn nid=56); 0.25 is an assumption.
        {QString::fromUtf8(ArmourTapeGap), 0.25},
        // tnlab.org "iec-60228-cable-conductors": ρ20 of copper and aluminium.
        {QString::fromUtf8(ResistivityCopper), 17.241},
        {QString::fromUtf8(ResistivityAluminium), 28.264},
    };
    return r;
}

std::optional<ConductorRow> ConstructionRules::conductor(int cls, ConductorMetal metal,
                                                         double section) const {
    for (const ConductorRow& c : conductors)
        if (c.conductorClass == cls && c.metal == metal && same(c.section, section))
            return c;
    return std::nullopt;
}

std::optional<ConductorFormRow> ConstructionRules::conductorForm(ConductorForm form) const {
    for (const ConductorFormRow& f : conductorForms)
        if (f.form == form)
            return f;
    return std::nullopt;
}

std::optional<double> ConstructionRules::fictitiousDiameter(double section) const {
    for (const FictitiousDiameterRow& f : fictitiousDiameters)
        if (same(f.section, section))
            return f.diameter;
    return std::nullopt;
}

std::optional<double> ConstructionRules::insulationThickness(const QString& material,
                                                             const QString& voltage,
                                                             double section) const {
    for (const InsulationRow& i : insulation)
        if (i.material == material && i.voltage == voltage && same(i.section, section))
            return i.thickness;
    return std::nullopt;
}

std::optional<double> ConstructionRules::layUpFactor(int cores) const {
    for (const LayUpRow& l : layUp)
        if (l.cores == cores)
            return l.factor;
    return std::nullopt;
}

std::optional<double> ConstructionRules::stepThickness(StepLayer layer, double diameter) const {
    // The smallest limit at or above the diameter; a row without a limit takes the rest.
    std::optional<double> best, open;
    double bestLimit = 0;
    for (const StepRow& s : steps) {
        if (s.layer != layer)
            continue;
        if (s.upTo <= 0)
            open = s.thickness;
        else if (diameter <= s.upTo + 1e-9 && (!best || s.upTo < bestLimit)) {
            best = s.thickness;
            bestLimit = s.upTo;
        }
    }
    return best ? best : open;
}

std::optional<SheathRuleRow> ConstructionRules::sheathRule(const QString& voltage) const {
    for (const SheathRuleRow& s : sheaths)
        if (s.voltage == voltage)
            return s;
    return std::nullopt;
}

std::optional<double> ConstructionRules::density(const QString& material) const {
    for (const MaterialRow& m : materials)
        if (m.name == material)
            return m.density;
    return std::nullopt;
}

std::optional<QString> ConstructionRules::defaultMaterial(ComponentKind kind,
                                                          const QString& code) const {
    for (const DefaultMaterialRow& d : defaults)
        if (d.kind == kind && d.code == code)
            return d.material;
    for (const DefaultMaterialRow& d : defaults)
        if (d.kind == kind && d.code.isEmpty())
            return d.material;
    return std::nullopt;
}

std::optional<double> ConstructionRules::factor(const char* name) const {
    const QString n = QString::fromUtf8(name);
    for (const FactorRow& f : factors)
        if (f.name == n)
            return f.value;
    return std::nullopt;
}

QList<double> ConstructionRules::sections(int cls, ConductorMetal metal) const {
    QList<double> out;
    for (const ConductorRow& c : conductors)
        if (c.conductorClass == cls && c.metal == metal)
            out.append(c.section);
    std::sort(out.begin(), out.end());
    return out;
}
