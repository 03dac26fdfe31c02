#pragma once

#include <QStringList>

class QTextStream;

// The command line's construction calculator, without windows and without the database:
//
//     kestrova --construction "YJV22-0.6/1kV-3×95+1×50" [--thickness=护套:2.5 …] [--by-resistance]
//
// (also --construction=TEXT). Prints every layer (material, thickness with its source: the
// rules or the given value, real and fictitious diameter over it, kg/km), the overall
// diameter, the total weight and the quantity of each cost kind. --thickness=层:毫米 gives a
// layer's thickness (绝缘, 填充, 绕包, 内衬, 铠装, 护套); --by-resistance takes the conductor's
// weight from the section the resistance limit allows instead of the nominal section.
//
// Exit code: 0 when the table was printed, 1 when the construction is refused (the message on
// stderr), 2 when no construction is given or an option cannot be read.
namespace ConstructionCommand {

inline constexpr const char* Option = "--construction";

bool isRequested(int argc, char* argv[]);
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace ConstructionCommand
