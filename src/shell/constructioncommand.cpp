#include "shell/constructioncommand.h"

#include "core/componentkind.h"
#include "core/construction/constructioncalculator.h"
#include "core/costformula.h"

#include <QRegularExpression>

#include "commandlineoption_p.h"

#include <QTextStream>

namespace ConstructionCommand {

bool isRequested(int argc, char* argv[]) {
    return CommandLineOption::isGiven(argc, argv, Option);
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString text = CommandLineOption::valueOf(arguments, Option);
    if (text.trimmed().isEmpty()) {
        err << QStringLiteral("请在 %1 之后给出电缆结构，例如 %1 \"YJV22-0.6/1kV-3×95+1×50\"")
                   .arg(QString::fromLatin1(Option))
            << Qt::endl;
        return 2;
    }
    const ConstructionRules rules = ConstructionRules::standard();
    const Construction::Parsed parsed = Construction::parse(text, rules);
    if (!parsed.ok()) {
        err << QStringLiteral("结构「%1」无法计算：%2").arg(text, parsed.error) << Qt::endl;
        return 1;
    }
    Construction construction = *parsed.construction;
    CalculatorSettings settings;
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--by-resistance")) {
            settings.conductorMass = ConductorMassRule::ResistanceSection;
        } else if (a.startsWith(QLatin1String("--thickness="))) {
            const QString value = a.mid(12);
            const int colon = value.indexOf(QRegularExpression(QStringLiteral("[:：]")));
            const int kind = colon < 0 ? -1 : componentKindIndex(value.left(colon).trimmed());
            const std::optional<double> mm = colon < 0 ? std::nullopt : parseDecimal(value.mid(colon + 1));
            if (kind < 0 || !mm) {
                err << QStringLiteral("无法读取「%1」：应写成 --thickness=层:毫米，例如 --thickness=护套:2.5").arg(a)
                    << Qt::endl;
                return 2;
            }
            if (const auto refusal = construction.setThickness(componentKindAt(kind), *mm)) {
                err << QStringLiteral("结构「%1」无法计算：%2").arg(text, *refusal) << Qt::endl;
                return 1;
            }
        }
    }
    const CalculationOutcome outcome = ConstructionCalculator::calculate(construction, rules, settings);
    if (!outcome.ok()) {
        err << QStringLiteral("结构「%1」无法计算：%2").arg(text, outcome.error) << Qt::endl;
        return 1;
    }
    out << constructionTableText(construction, *outcome.result);
    if (settings.conductorMass == ConductorMassRule::ResistanceSection)
        out << QStringLiteral("导体重量按电阻限值的有效截面计算：共 %1 mm²\n")
                   .arg(QString::number(outcome.result->conductorSection, 'f', 2));
    out << QStringLiteral("（来源：规则 = 按标准规则得出；指定* = 按给出的厚度）") << Qt::endl;
    return 0;
}

} // namespace ConstructionCommand
