#pragma once

#include "core/componentkind.h"
#include "core/construction/construction.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// How the conductor's weight is taken: from the nominal section, or from the section the
// resistance limit allows (ρ20 / Rmax): a conductor that just meets the limit.
enum class ConductorMassRule { NominalSection, ResistanceSection };

struct CalculatorSettings {
    ConductorMassRule conductorMass = ConductorMassRule::NominalSection;
};

// One layer of the result. Per-core layers (conductor, insulation) appear once per group of
// equal cores, their weight counting every core of the group.
struct LayerResult {
    ComponentKind kind = ComponentKind::Conductor;
    QString name;             // "导体 3×95", "绝缘 3×95", "钢带铠装" …
    QString material;         // the price list's material
    double thickness = 0;     // mm; for the conductor its diameter; armour wire: its diameter
    bool fromRule = true;     // false when the user's override gave the thickness
    double diameter = 0;      // real diameter over the layer, mm
    std::optional<double> fictitiousDiameter; // over the layer, where the rules use it
    double weight = 0;        // kg/km
    int wires = 0;            // armour wires: how many
};

struct KindQuantity {
    double weight = 0;  // kg/km
    QString material;   // empty when the construction has no such layer
};

struct ConstructionResult {
    QList<LayerResult> layers;
    double overallDiameter = 0;
    double totalWeight = 0;
    double conductorSection = 0; // the section the conductor's weight was taken from, all cores
    std::array<KindQuantity, ComponentKindCount> kinds;

    // The cost cell of a kind: "2540.5*68(铜)"; empty when the construction lacks the layer.
    QString costFormula(ComponentKind kind, const QString& priceText) const;
    // The quantity as a cell writes it: kg/km with one decimal, "." as the point.
    static QString quantityText(double weight);
};

struct CalculationOutcome {
    std::optional<ConstructionResult> result;
    QString error; // what is missing or wrong, in Chinese
    bool ok() const { return result.has_value(); }
};

namespace ConstructionCalculator {
CalculationOutcome calculate(const Construction& construction, const ConstructionRules& rules,
                             const CalculatorSettings& settings = {});
// Rounds to 0.1 mm as the fictitious-diameter method and the thickness rules do (halves up).
double roundTenth(double value);
} // namespace ConstructionCalculator

// The result as a plain text table (the command line's output).
QString constructionTableText(const Construction& construction, const ConstructionResult& result);
