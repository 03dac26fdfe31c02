#pragma once

#include <QString>
#include <array>

// ComponentKind names the eight parts of a cable whose material cost makes up a
// product's price. The order is fixed: it is the order of the product table's
// cost columns, of the sheet columns, of the edit dialog's rows and of the
// material tree's branches. The Chinese name is both the stored value and the
// column name; the spaced caption is what the edit dialog shows in its rows.
enum class ComponentKind {
    Conductor,
    Insulation,
    Screen,
    Wrapping,
    Filler,
    Bedding,
    Armour,
    Sheath,
};

inline constexpr int ComponentKindCount = 8;

inline constexpr std::array<ComponentKind, ComponentKindCount> AllComponentKinds = {
    ComponentKind::Conductor, ComponentKind::Insulation, ComponentKind::Screen,
    ComponentKind::Wrapping,  ComponentKind::Filler,     ComponentKind::Bedding,
    ComponentKind::Armour,    ComponentKind::Sheath,
};

// The stored and shown name, e.g. "导体".
QString componentKindName(ComponentKind kind);
// The edit dialog's row caption: the two characters with seven blanks between them.
QString componentKindCaption(ComponentKind kind);
// The kind whose stored name is `name`, or -1 when no kind has it.
int componentKindIndex(const QString& name);
inline ComponentKind componentKindAt(int index) {
    return static_cast<ComponentKind>(index);
}
