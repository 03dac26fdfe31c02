#pragma once

#include "core/componentkind.h"

#include <QList>
#include <QString>
#include <optional>

// The rules a cable's construction is computed by, held as plain tables of rows: conductors,
// insulation thicknesses, the coverings' thickness steps, the sheath rule, densities, lay-up
// factors and each layer's default material. ConstructionRules::standard() holds the values
// seeded from the trade's standards (IEC 60228 / GB/T 3956, IEC 60502-1 / GB/T 12706.1) and
// manufacturers' figures; each seeded row names its source beside it.
//
// Every table maps 1:1 to a database table that a company can edit (the names in brackets are
// the intended table and column names):
//   conductors          [导体规格表 (结构, 金属, 标称截面, 最少根数, 最大电阻)]
//   conductorForms      [导体结构表 (结构, 填充系数, 质量系数)]
//   fictitiousDiameters [假想直径表 (标称截面, 假想直径)]
//   insulation          [绝缘厚度表 (材料, 额定电压, 标称截面, 厚度)]
//   layUp               [成缆系数表 (芯数, 系数)]
//   steps               [厚度阶梯表 (层, 假想直径上限, 厚度)]  — inner covering, armour tape,
//                        armour wire: the thickness for a fictitious diameter up to the limit
//   sheaths             [护套规则表 (额定电压, 系数, 常数, 单芯最小, 多芯最小)]
//   materials           [材料密度表 (材料, 密度)]
//   defaults            [默认材料表 (层, 代号, 材料)]
//   factors             [系数表 (名称, 数值)]
// A missing row is never guessed: the calculator refuses and names the row it lacks.

enum class ConductorMetal { Copper, Aluminium };
// Solid (class 1), stranded round (class 2), compacted stranded (class 2), flexible (class 5).
enum class ConductorForm { Solid, Stranded, Compacted, Flexible };
// The IEC 60228 class of a form: 1, 2 or 5.
int conductorClass(ConductorForm form);
QString conductorFormName(ConductorForm form);
QString conductorMetalName(ConductorMetal metal);

struct ConductorRow {
    int conductorClass = 2; // 1, 2 or 5
    ConductorMetal metal = ConductorMetal::Copper;
    double section = 0;       // nominal, mm²
    int minWires = 0;         // 0 where the standard sets none (solid) or the row is unknown
    double maxResistance = 0; // Ω/km at 20 °C
};

struct ConductorFormRow {
    ConductorForm form = ConductorForm::Stranded;
    double fillFactor = 1;  // metal area / circumscribed circle: gives the real diameter
    double massFactor = 1;  // lengthening of the wires by their lay
};

struct FictitiousDiameterRow {
    double section = 0;
    double diameter = 0; // mm
};

struct InsulationRow {
    QString material; // the material's name, e.g. 交联聚乙烯
    QString voltage;  // canonical voltage text, e.g. "0.6/1kV"
    double section = 0;
    double thickness = 0; // nominal, mm
};

struct LayUpRow {
    int cores = 0;
    double factor = 1; // laid-up diameter / core diameter
};

enum class StepLayer { InnerCovering, ArmourTape, ArmourWire };
struct StepRow {
    StepLayer layer = StepLayer::InnerCovering;
    double upTo = 0;      // fictitious diameter under the layer, mm, inclusive; 0 = any larger
    double thickness = 0; // mm (tape: each of two tapes; wire: wire diameter)
};

struct SheathRuleRow {
    QString voltage;
    double factor = 0;   // t = factor × D + constant, D = fictitious diameter under the sheath
    double constant = 0;
    double minSingleCore = 0;
    double minMultiCore = 0;
};

struct MaterialRow {
    QString name;      // as in the price list, e.g. 交联聚乙烯
    double density = 0; // g/cm³ (apparent density for ropes and tapes)
};

// The default material of one layer. `code` narrows it: the insulation or sheath letter of
// the type designation ("YJ", "V", "Y"), the metal ("Cu", "Al"), the armour ("tape",
// "wire"); empty = any.
struct DefaultMaterialRow {
    ComponentKind kind = ComponentKind::Conductor;
    QString code;
    QString material;
};

struct FactorRow {
    QString name;
    double value = 0;
};

// Names of the factors table's rows.
namespace ConstructionFactor {
inline constexpr const char* CablingLayIn = "成缆绞入系数";         // per-core layers of multicore cables
inline constexpr const char* BinderTapeThickness = "绕包带厚度";    // mm
inline constexpr const char* BinderTapeLap = "绕包搭盖系数";        // mass factor of the lapped binder
inline constexpr const char* LappedInnerCoveringSmall = "假想内衬厚度小";  // mm, Df ≤ limit
inline constexpr const char* LappedInnerCoveringLarge = "假想内衬厚度大";  // mm, Df > limit
inline constexpr const char* LappedInnerCoveringLimit = "假想内衬界限";    // mm
inline constexpr const char* ArmourTapeGap = "钢带间隙率";
inline constexpr const char* ResistivityCopper = "铜电阻率";        // Ω·mm²/km at 20 °C
inline constexpr const char* ResistivityAluminium = "铝电阻率";
} // namespace ConstructionFactor

class ConstructionRules {
public:
    QList<ConductorRow> conductors;
    QList<ConductorFormRow> conductorForms;
    QList<FictitiousDiameterRow> fictitiousDiameters;
    QList<InsulationRow> insulation;
    QList<LayUpRow> layUp;
    QList<StepRow> steps;
    QList<SheathRuleRow> sheaths;
    QList<MaterialRow> materials;
    QList<DefaultMaterialRow> defaults;
    QList<FactorRow> factors;

    // The seeded tables.
    static ConstructionRules standard();

    // Look-ups: nothing when the table lacks the row.
    std::optional<ConductorRow> conductor(int conductorClass, ConductorMetal metal, double section) const;
    std::optional<ConductorFormRow> conductorForm(ConductorForm form) const;
    std::optional<double> fictitiousDiameter(double section) const;
    std::optional<double> insulationThickness(const QString& material, const QString& voltage,
                                              double section) const;
    std::optional<double> layUpFactor(int cores) const;
    std::optional<double> stepThickness(StepLayer layer, double diameter) const;
    std::optional<SheathRuleRow> sheathRule(const QString& voltage) const;
    std::optional<double> density(const QString& material) const;
    std::optional<QString> defaultMaterial(ComponentKind kind, const QString& code) const;
    std::optional<double> factor(const char* name) const;
    // The nominal sections of a class and metal, ascending (for messages and families).
    QList<double> sections(int conductorClass, ConductorMetal metal) const;
};

// A number as the tables and messages write it: shortest form, "." as the point, no grouping.
QString constructionNumberText(double value, int maxDecimals = 4);
