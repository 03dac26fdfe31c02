#pragma once

#include "core/componentkind.h"
#include "core/construction/constructionrules.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>

// One group of equal cores: "3×95" is three cores of 95 mm².
struct CoreGroup {
    int count = 0;
    double section = 0;
    bool operator==(const CoreGroup&) const = default;
};

enum class ArmourKind { None, SteelTape, SteelWire };

// A cable's construction: what its type designation, rated voltage and cores say, and the
// user's overrides of rule-derived thicknesses and of layer materials. Built by
// Construction::parse from the trade's text ("ZR-YJV22-0.6/1kV-3×95+1×50") or field by field.
class Construction {
public:
    QString prefix;      // "ZR", "WDZ", "NH-ZC" … kept as written, without the last "-"
    QString typeCode;    // "YJV22"
    bool control = false;         // K…: control cable
    bool buildingWire = false;    // B…, R…: building wire and cords
    ConductorMetal metal = ConductorMetal::Copper;
    ConductorForm form = ConductorForm::Compacted;
    QString insulationCode;       // "YJ", "V", "Y"
    QString sheathCode;           // "V", "Y", empty = no sheath
    ArmourKind armour = ArmourKind::None;
    QString voltage;              // "0.6/1kV", "450/750V", "300/500V"
    QList<CoreGroup> cores;

    // The trade's text of the whole construction: "ZR-YJV22-0.6/1kV-3×95+1×50".
    QString text() const;
    QString coresText() const;
    int coreCount() const;
    bool multicore() const { return coreCount() > 1; }

    // Overrides of rule-derived values. A thickness must be > 0 and at most
    // MaxThickness mm; a material is a name of the price list. Nothing changes on refusal;
    // the message says why.
    static constexpr double MaxThickness = 30.0;
    std::optional<QString> setThickness(ComponentKind kind, double millimetres);
    std::optional<QString> setMaterial(ComponentKind kind, const QString& material);
    void clearThickness(ComponentKind kind) { m_thickness.erase(kind); }
    std::optional<double> thicknessOverride(ComponentKind kind) const;
    std::optional<QString> materialOverride(ComponentKind kind) const;
    const std::map<ComponentKind, double>& thicknessOverrides() const { return m_thickness; }
    const std::map<ComponentKind, QString>& materialOverrides() const { return m_material; }

    struct Parsed;
    // Reads the trade's text; on refusal the message says what is wrong and where.
    static Parsed parse(const QString& text, const ConstructionRules& rules);

private:
    std::map<ComponentKind, double> m_thickness;
    std::map<ComponentKind, QString> m_material;
};

struct Construction::Parsed {
    std::optional<Construction> construction;
    QString error;
    bool ok() const { return construction.has_value(); }
};
