#include "core/construction/construction.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace {

QString sectionText(double s) {
    return constructionNumberText(s);
}

// A plain decimal ("95", "2.5", ".5" refused), read without the C locale.
std::optional<double> readNumber(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^\\d{1,6}(\\.\\d{1,4})?$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto r = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (r.ec != std::errc() || r.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

struct TypeInfo {
    bool control = false;
    bool buildingWire = false;
    bool flexible = false;
    ConductorMetal metal = ConductorMetal::Copper;
    QString insulation;
    QString sheath;
    ArmourKind armour = ArmourKind::None;
    QString defaultVoltage;
};

// Reads a type code such as YJV22, YJLV, VV, KVV, BV, BVR, RVV. Empty error = read.
std::optional<TypeInfo> readType(const QString& code, QString* error) {
    QString s = code;
    TypeInfo t;
    auto take = [&s](const char* part) {
        const QString p = QString::fromLatin1(part);
        if (s.startsWith(p)) {
            s.remove(0, p.size());
            return true;
        }
        return false;
    };
    if (s.startsWith(QLatin1Char('B')) || s.startsWith(QLatin1Char('R'))) {
        // Building wire B[L]V[V][R] and cords RV[V].
        t.buildingWire = true;
        const bool cord = take("R");
        if (!cord)
            take("B");
        if (!cord && take("L"))
            t.metal = ConductorMetal::Aluminium;
        if (!take("V")) {
            *error = QStringLiteral("型号「%1」：%2 之后应是绝缘代号 V").arg(code, cord ? QStringLiteral("R") : QStringLiteral("B"));
            return std::nullopt;
        }
        t.insulation = QStringLiteral("V");
        if (take("V"))
            t.sheath = QStringLiteral("V");
        if (take("R"))
            t.flexible = true;
        if (cord)
            t.flexible = true;
        t.defaultVoltage = (cord || !t.sheath.isEmpty()) ? QStringLiteral("300/500V")
                                                         : QStringLiteral("450/750V");
    } else {
        if (s.startsWith(QLatin1Char('K')) && s.size() > 1) {
            t.control = true;
            s.remove(0, 1);
        }
        if (take("YJ"))
            t.insulation = QStringLiteral("YJ");
        else if (take("V"))
            t.insulation = QStringLiteral("V");
        else if (take("Y"))
            t.insulation = QStringLiteral("Y");
        else {
            *error = QStringLiteral("型号「%1」不是可识别的电缆型号（绝缘代号应为 YJ、V 或 Y）").arg(code);
            return std::nullopt;
        }
        if (take("L"))
            t.metal = ConductorMetal::Aluminium;
        if (take("V"))
            t.sheath = QStringLiteral("V");
        else if (take("Y"))
            t.sheath = QStringLiteral("Y");
        if (s.size() >= 2 && s[0].isDigit() && s[1].isDigit()) {
            const QChar a = s[0], b = s[1];
            if (a == QLatin1Char('2'))
                t.armour = ArmourKind::SteelTape;
            else if (a == QLatin1Char('3'))
                t.armour = ArmourKind::SteelWire;
            else {
                *error = QStringLiteral("型号「%1」的铠装代号「%2」还不能计算（可用 2 钢带、3 细钢丝）").arg(code, s.left(2));
                return std::nullopt;
            }
            if (b == QLatin1Char('2'))
                t.sheath = QStringLiteral("V");
            else if (b == QLatin1Char('3'))
                t.sheath = QStringLiteral("Y");
            else {
                *error = QStringLiteral("型号「%1」的外护层代号「%2」无法识别（可用 2 聚氯乙烯、3 聚乙烯）").arg(code, QString(b));
                return std::nullopt;
            }
            s.remove(0, 2);
        }
        if (t.sheath.isEmpty() && t.armour == ArmourKind::None && !s.isEmpty()) {
            *error = QStringLiteral("型号「%1」中的「%2」无法识别").arg(code, s);
            return std::nullopt;
        }
        t.defaultVoltage = t.control ? QStringLiteral("450/750V") : QStringLiteral("0.6/1kV");
    }
    if (!s.isEmpty()) {
        *error = QStringLiteral("型号「%1」中的「%2」无法识别").arg(code, s);
        return std::nullopt;
    }
    return t;
}

// "0.6/1kV", "0.6/1", "450/750V", "450/750" → the canonical text; empty when not a voltage.
QString readVoltage(const QString& token, QString* error) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d+(?:\\.\\d+)?)/(\\d+(?:\\.\\d+)?)\\s*(KV|V)?$"));
    const QRegularExpressionMatch m = re.match(token.toUpper());
    if (!m.hasMatch())
        return {};
    const QString u0 = m.captured(1), u = m.captured(2), unit = m.captured(3);
    const auto v0 = readNumber(u0);
    const bool volts = unit == QLatin1String("V") || (unit.isEmpty() && v0 && *v0 >= 100);
    const QString canonical = u0 + QLatin1Char('/') + u + (volts ? QStringLiteral("V") : QStringLiteral("kV"));
    static const QStringList known = {QStringLiteral("0.6/1kV"), QStringLiteral("450/750V"),
                                      QStringLiteral("300/500V")};
    if (!known.contains(canonical)) {
        *error = QStringLiteral("额定电压「%1」的结构还不能计算（可用 0.6/1kV、450/750V、300/500V）").arg(token);
        return {};
    }
    return canonical;
}

} // namespace

QString Construction::coresText() const {
    QStringList parts;
    for (const CoreGroup& g : cores)
        parts << QString::number(g.count) + QChar(0x00D7) + sectionText(g.section);
    return parts.join(QLatin1Char('+'));
}

QString Construction::text() const {
    QString out;
    if (!prefix.isEmpty())
        out = prefix + QLatin1Char('-');
    return out + typeCode + QLatin1Char('-') + voltage + QLatin1Char('-') + coresText();
}

int Construction::coreCount() const {
    int n = 0;
    for (const CoreGroup& g : cores)
        n += g.count;
    return n;
}

std::optional<QString> Construction::setThickness(ComponentKind kind, double mm) {
    const QString name = componentKindName(kind);
    if (kind == ComponentKind::Conductor)
        return QStringLiteral("导体没有厚度：导体由截面决定");
    if (!std::isfinite(mm) || mm <= 0)
        return QStringLiteral("%1厚度必须大于 0 mm").arg(name);
    if (mm > MaxThickness)
        return QStringLiteral("%1厚度 %2 mm 不合理（最大 %3 mm）")
            .arg(name, constructionNumberText(mm), constructionNumberText(MaxThickness));
    m_thickness[kind] = mm;
    return std::nullopt;
}

std::optional<QString> Construction::setMaterial(ComponentKind kind, const QString& material) {
    const QString m = material.trimmed();
    if (m.isEmpty())
        return QStringLiteral("%1的材料不能为空").arg(componentKindName(kind));
    m_material[kind] = m;
    return std::nullopt;
}

std::optional<double> Construction::thicknessOverride(ComponentKind kind) const {
    const auto it = m_thickness.find(kind);
    if (it == m_thickness.end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> Construction::materialOverride(ComponentKind kind) const {
    const auto it = m_material.find(kind);
    if (it == m_material.end())
        return std::nullopt;
    return it->second;
}

Construction::Parsed Construction::parse(const QString& input, const ConstructionRules& rules) {
    Parsed out;
    // The message is made (from the construction read so far) before it is dropped.
    // The message is made (from the construction read so far) before it is dropped.
    auto fail = [&out](const QString& message) {
        out.error = message;
        out.construction.reset();
        return out;
    };
    // Full-width forms and the trade's multiplication signs are read as their ASCII forms.
    QString text = input.normalized(QString::NormalizationForm_KC).trimmed();
    text.replace(QChar(0x00D7), QLatin1Char('x')); // ×
    text.replace(QLatin1Char('*'), QLatin1Char('x'));
    text.replace(QLatin1Char('X'), QLatin1Char('x'));
    text.replace(QChar(0x2014), QLatin1Char('-'));
    text.replace(QChar(0x2013), QLatin1Char('-'));
    if (text.isEmpty())
        return fail(QStringLiteral("没有给出结构：请写出型号、电压和芯数截面，例如 YJV22-0.6/1kV-3×95+1×50"));
    if (text.size() > 200)
        return fail(QStringLiteral("结构文字太长（%1 个字符，最多 200 个）").arg(text.size()));

    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("[\\s-]+")), Qt::SkipEmptyParts);
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
    static const QRegularExpression typeLike(QStringLiteral("^[A-Za-z]+\\d{0,2}$"));
    int at = 0;
    QStringList prefixes;
    std::optional<TypeInfo> type;
    QString typeError;
    for (; at < tokens.size(); ++at) {
        const QString token = tokens[at].toUpper();
        if (!typeLike.match(token).hasMatch()) {
            return fail(typeError.isEmpty()
                            ? QStringLiteral("「%1」处应是型号（如 YJV、VV22、BV），这不是一个电缆结构").arg(tokens[at])
                            : typeError);
        }
        QString error;
        type = readType(token, &error);
        if (type) {
            out.construction.emplace();
            out.construction->typeCode = token;
            break;
        }
        // Letters before the type are prefixes (ZR, NH, WDZ …); a last word that fails is the type.
        if (!letters.match(token).hasMatch() || at + 1 >= tokens.size())
            return fail(error);
        typeError = error;
        prefixes << token;
    }
    if (!type)
        return fail(typeError);
    Construction& c = *out.construction;
    c.prefix = prefixes.join(QLatin1Char('-'));
    c.control = type->control;
    c.buildingWire = type->buildingWire;
    c.metal = type->metal;
    c.insulationCode = type->insulation;
    c.sheathCode = type->sheath;
    c.armour = type->armour;
    c.voltage = type->defaultVoltage;
    ++at;

    QString coresToken;
    for (; at < tokens.size(); ++at) {
        const QString& token = tokens[at];
        QString error;
        const QString v = readVoltage(token, &error);
        if (!error.isEmpty()) {
            return fail(error);
        }
        if (!v.isEmpty()) {
            c.voltage = v;
            continue;
        }
        if (!coresToken.isEmpty()) {
            return fail(QStringLiteral("「%1」之后的「%2」无法识别").arg(coresToken, token));
        }
        coresToken = token;
    }
    if (coresToken.isEmpty()) {
        return fail(QStringLiteral("缺少芯数和截面（例如 3×95+1×50 或 4×25）"));
    }

    // Cores: groups "n×S" joined by "+"; a lone section is one core.
    const QStringList groups = coresToken.split(QLatin1Char('+'));
    for (int i = 0; i < groups.size(); ++i) {
        const QString g = groups[i];
        const int x = g.indexOf(QLatin1Char('x'));
        const QString countText = x < 0 ? QStringLiteral("1") : g.left(x);
        const QString sectionPart = x < 0 ? g : g.mid(x + 1);
        const auto count = readNumber(countText);
        const auto section = readNumber(sectionPart);
        if (!count || !section || std::floor(*count) != *count || (x < 0 && groups.size() > 1)) {
            return fail(QStringLiteral("芯数截面「%1」中的「%2」无法识别（应写成 芯数×截面，例如 3×95）").arg(coresToken, g));
        }
        if (*count < 1 || *count > 61) {
            return fail(QStringLiteral("「%1」的芯数 %2 不合理（1 至 61）").arg(g, countText));
        }
        c.cores.append({int(*count), *section});
    }

    // Conductor form: building wire solid up to 6 mm² (BV 2.5 → 1.78 mm, 6 → 2.76 mm in
    // dianlanshijie.com's BV table), flexible for R; power cables compacted above 10 mm².
    const double largest = c.cores.first().section;
    if (type->flexible)
        c.form = ConductorForm::Flexible;
    else if (c.buildingWire || c.control)
        c.form = largest <= 6 ? ConductorForm::Solid : ConductorForm::Stranded;
    else
        c.form = largest <= 10 ? ConductorForm::Stranded : ConductorForm::Compacted;

    const int cls = conductorClass(c.form);
    for (int i = 0; i < c.cores.size(); ++i) {
        const CoreGroup& g = c.cores[i];
        if (!rules.conductor(cls, c.metal, g.section)) {
            const QList<double> series = rules.sections(cls, c.metal);
            QStringList names;
            for (double s : series)
                names << sectionText(s);
            return fail(QStringLiteral("截面 %1 mm² 不在%2%3导体的标称截面系列中（%4）")
                            .arg(sectionText(g.section), conductorMetalName(c.metal),
                                 conductorFormName(cls == 1 ? ConductorForm::Solid : cls == 5 ? ConductorForm::Flexible : ConductorForm::Stranded),
                                 names.isEmpty() ? QStringLiteral("无") : names.join(QStringLiteral("、"))));
        }
        if (i > 0 && g.section > c.cores.first().section) {
            return fail(QStringLiteral("「%1」中第 %2 组的截面 %3 mm² 大于主线芯的 %4 mm²（中性线或地线不能大于相线）")
                            .arg(coresToken).arg(i + 1).arg(sectionText(g.section), sectionText(c.cores.first().section)));
        }
    }
    if (c.coreCount() > 61) {
        return fail(QStringLiteral("「%1」共 %2 芯，太多（最多 61 芯）").arg(coresToken).arg(c.coreCount()));
    }
    if (c.armour != ArmourKind::None && c.coreCount() == 1) {
        return fail(QStringLiteral("单芯电缆「%1」不能用钢带或钢丝铠装（交流下发热），应采用非磁性铠装").arg(input.trimmed()));
    }
    return out;
}
