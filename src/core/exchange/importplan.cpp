#include "core/exchange/importplan.h"

#include "core/componentkind.h"
#include "core/costformula.h"
#include "core/exchange/exchangeerror.h"
#include "core/pricechange.h"
#include "core/sheets/productsheetrules.h"

#include <QSet>
#include <cmath>

using namespace ExchangeLayout;

// --- ColumnMapping ---------------------------------------------------------------------

namespace {
constexpr int HeaderSearchRows = 20;

struct HeaderMatch {
    int row = -1;
    QList<int> columns;
    int named = 0;
};

// The fields the header texts of one row name, first column first.
HeaderMatch matchRow(const SourceTable& table, int row, Table content) {
    HeaderMatch m;
    m.row = row;
    m.columns = QList<int>(fieldCount(content), -1);
    const QStringList texts = table.headerTexts(row); // the row read once, not per column
    for (int c = 0; c < texts.size(); ++c) {
        if (texts[c].isEmpty())
            continue;
        const int field = fieldOfHeader(content, texts[c]);
        if (field >= 0 && m.columns[field] < 0) {
            m.columns[field] = c;
            ++m.named;
        }
    }
    return m;
}

bool usable(const HeaderMatch& m, Table content) {
    if (content == Table::Products)
        return m.columns[ModelField] >= 0 && m.named >= 2;
    return m.columns[KindField] >= 0 && m.columns[NameField] >= 0;
}

HeaderMatch bestHeader(const SourceTable& table, Table content) {
    HeaderMatch best;
    const int rows = std::min(table.rowCount(), HeaderSearchRows);
    for (int r = 0; r < rows; ++r) {
        HeaderMatch m = matchRow(table, r, content);
        if (usable(m, content) && m.named > best.named)
            best = m;
    }
    return best;
}
} // namespace

ColumnMapping ColumnMapping::guess(const SourceTable& table) {
    const HeaderMatch products = bestHeader(table, Table::Products);
    const HeaderMatch materials = bestHeader(table, Table::Materials);
    ColumnMapping m;
    if (products.row >= 0 && products.named >= materials.named) {
        m.content = Content::Products;
        m.headerRow = products.row;
        m.columns = products.columns;
    } else if (materials.row >= 0) {
        m.content = Content::Materials;
        m.headerRow = materials.row;
        m.columns = materials.columns;
    }
    return m;
}

ColumnMapping ColumnMapping::guess(const SourceTable& table, Content content) {
    ColumnMapping m;
    m.content = content;
    if (content == Content::None)
        return m;
    const HeaderMatch found = bestHeader(table, m.table());
    if (found.row >= 0) {
        m.headerRow = found.row;
        m.columns = found.columns;
        return m;
    }
    // No header: the columns in the export's order.
    for (int f = 0; f < fieldCount(m.table()); ++f)
        m.columns << f;
    return m;
}

QString ColumnMapping::columnLetter(int column) {
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString ColumnMapping::columnName(const SourceTable& table, int headerRow, int column) {
    const QString letter = columnLetter(column);
    if (headerRow < 0 || headerRow >= table.rowCount())
        return letter;
    const QString header = table.headerText(headerRow, column).simplified();
    return header.isEmpty() ? letter : letter + QStringLiteral("（") + header + QStringLiteral("）");
}

// --- CatalogueSnapshot -----------------------------------------------------------------

QString CatalogueSnapshot::modelKey(QStringView model) {
    QString key = model.trimmed().toString();
    for (QChar& c : key)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return key;
}

void CatalogueSnapshot::addModel(const QString& model) {
    m_models.insert(modelKey(model), model);
}

namespace {
QString materialKey(const QString& kind, const QString& name) {
    return kind + QLatin1Char('\n') + name;
}
} // namespace

void CatalogueSnapshot::addMaterial(const MaterialRecord& material) {
    m_materials.insert(materialKey(material.kind, material.name), material);
}

const MaterialRecord* CatalogueSnapshot::material(const QString& kind, const QString& name) const {
    const auto it = m_materials.constFind(materialKey(kind, name));
    return it == m_materials.cend() ? nullptr : &it.value();
}

// --- ImportPlan ------------------------------------------------------------------------

namespace {
// A text of the file as the report quotes it: whole up to 200 characters; a longer one
// (a cell may hold 32,767) by its start and its length, so that a report of many rows
// of long cells does not hold each of them again ("YJV…（共 30000 个字符）").
QString reportText(const QString& text) {
    constexpr qsizetype Whole = 200;
    if (text.size() <= Whole)
        return text;
    return text.left(Whole / 2) + QStringLiteral("…（共 %1 个字符）").arg(text.size());
}
} // namespace

QString importIssueKindName(ImportIssue::Kind kind) {
    switch (kind) {
    case ImportIssue::Kind::Error:
        return QStringLiteral("错误");
    case ImportIssue::Kind::Duplicate:
        return QStringLiteral("重复");
    case ImportIssue::Kind::Existing:
        return QStringLiteral("已有");
    case ImportIssue::Kind::PriceDiffers:
        return QStringLiteral("单价不符");
    case ImportIssue::Kind::Warning:
        break;
    }
    return QStringLiteral("提示");
}

ImportPlan::ImportPlan(std::shared_ptr<const SourceTable> source, ColumnMapping mapping,
                       ImportOptions options, const CatalogueSnapshot& catalogue,
                       const ImportPlan* materials, const std::atomic<bool>* cancel)
    : m_source(std::move(source)), m_mapping(std::move(mapping)), m_options(options),
      m_cancel(cancel) {
    if (m_mapping.content == ColumnMapping::Content::None)
        return;
    while (m_mapping.columns.size() < fieldCount(table()))
        m_mapping.columns << -1;
    if (table() == Table::Products)
        planProducts(catalogue, materials);
    else
        planMaterials(catalogue);
}

QString ImportPlan::cancelledText() {
    return QStringLiteral("分析已取消。");
}

void ImportPlan::checkCancel(int row) const {
    if ((row & 0xFFF) == 0 && m_cancel && m_cancel->load(std::memory_order_relaxed))
        throw ExchangeError(cancelledText());
}

qint64 ImportPlan::fileRow(int row) const {
    return m_source->fileRow(m_rows[size_t(row)].tableRow);
}

void ImportPlan::note(ImportIssue::Kind kind, qint64 fileRow, const QString& field,
                      const QString& subject, const QString& message) {
    ++m_issueCount;
    if (m_issues.size() < MaxIssues)
        m_issues.append({kind, fileRow, field, reportText(subject), message});
}

bool ImportPlan::readFields(int tableRow, std::vector<SourceTable::Cell>& fields) const {
    const int count = fieldCount(table());
    fields.assign(size_t(count), SourceTable::Cell{});
    bool any = false;
    for (const SourceTable::Cell& cell : m_source->cells(tableRow)) {
        for (int f = 0; f < count; ++f) {
            if (m_mapping.columns[f] != cell.column)
                continue;
            fields[size_t(f)] = cell;
            if (cell.kind == SourceTable::CellKind::Unreadable ||
                !QStringView(cell.text()).trimmed().isEmpty())
                any = true;
        }
    }
    return any;
}

namespace {
QString trimmedText(const SourceTable::Cell& cell) {
    return cell.kind == SourceTable::CellKind::Empty ? QString() : cell.text().trimmed();
}

// A unit price as a file gives it: a number, with digit grouping, "￥" or "元" allowed.
std::optional<double> readFilePrice(QString text) {
    text = text.trimmed();
    if (text.startsWith(QChar(0xFFE5)) || text.startsWith(QChar(0x00A5)))
        text = text.mid(1).trimmed();
    if (text.endsWith(QChar(0x5143)))
        text.chop(1);
    return PriceChange::readStoredNumber(text);
}

qint64 cents(double value) {
    return std::llround(value * 100.0);
}
} // namespace

void ImportPlan::planProducts(const CatalogueSnapshot& catalogue, const ImportPlan* materials) {
    // The materials the price list will hold: the catalogue's and the file's price list.
    QSet<QString> fileMaterials;
    if (materials)
        for (int r = 0; r < materials->rowCount(); ++r)
            if (materials->action(r) != RowAction::Error &&
                materials->action(r) != RowAction::Duplicate) {
                const MaterialRecord m = materials->material(r);
                fileMaterials.insert(m.kind + QLatin1Char('\n') + m.name);
            }
    QHash<QString, int> missingIndex;

    // Models seen, by a 64-bit hash of their key, to the first plan row holding each.
    QMultiHash<size_t, int> seen;
    seen.reserve(qMax(16, m_source->rowCount() - m_mapping.headerRow));

    std::vector<SourceTable::Cell> fields;
    const QString modelName = fieldName(Table::Products, ModelField);
    const QString profitName = fieldName(Table::Products, ProfitField);
    const QString priceName = fieldName(Table::Products, UnitPriceField);
    for (int t = m_mapping.headerRow + 1; t < m_source->rowCount(); ++t) {
        checkCancel(t);
        if (!readFields(t, fields))
            continue;
        const qint64 line = m_source->fileRow(t);
        const int row = int(m_rows.size());
        m_rows.push_back({t, RowAction::Error});
        auto price = [&](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            m_priceBytes.append(utf8);
            m_priceEnds.push_back(quint32(m_priceBytes.size()));
        };
        const ProductRecord p = product(row);
        const QString& model = p.modelSpec;
        bool failed = false;
        for (int f = 0; f < ProductFieldCount; ++f) {
            if (fields[size_t(f)].kind != SourceTable::CellKind::Unreadable)
                continue;
            note(ImportIssue::Kind::Error, line, fieldName(Table::Products, f), model,
                 QStringLiteral("无法读取（%1）").arg(reportText(fields[size_t(f)].text())));
            failed = true;
        }
        if (!failed && model.isEmpty()) {
            note(ImportIssue::Kind::Error, line, modelName, model, QStringLiteral("型号规格为空"));
            failed = true;
        }
        if (!failed && !profitRateIsNumber(p.profitRate)) {
            note(ImportIssue::Kind::Error, line, profitName, model,
                 QStringLiteral("利润率“%1”不是数字（不带正负号、单位）").arg(reportText(p.profitRate)));
            failed = true;
        } else if (!failed && !ProfitRateFits(p.profitRate)) {
            note(ImportIssue::Kind::Error, line, profitName, model,
                 QStringLiteral("利润率“%1”小数点前超过 3 位").arg(reportText(p.profitRate)));
            failed = true;
        }
        if (failed) {
            price({});
            ++m_counts.error;
            continue;
        }
        // Inside the file: the first row of a model wins.
        const QString key = CatalogueSnapshot::modelKey(model);
        const size_t hash = qHash(key, size_t(0x6b657374726f7661ULL));
        int earlier = -1;
        for (auto it = seen.constFind(hash); it != seen.cend() && it.key() == hash; ++it)
            if (CatalogueSnapshot::modelKey(product(it.value()).modelSpec) == key)
                earlier = it.value();
        if (earlier >= 0) {
            m_rows.back().action = RowAction::Duplicate;
            note(ImportIssue::Kind::Duplicate, line, modelName, model,
                 QStringLiteral("与第 %1 行的型号“%2”重复（不分大小写），未导入")
                     .arg(fileRow(earlier))
                     .arg(reportText(product(earlier).modelSpec)));
            ++m_counts.duplicate;
            price({});
            continue;
        }
        seen.insert(hash, row);
        const QString stored = catalogue.storedModel(model);
        RowAction action = RowAction::Add;
        if (!stored.isEmpty()) {
            action = m_options.replaceExisting ? RowAction::Replace : RowAction::Skip;
            note(ImportIssue::Kind::Existing, line, modelName, model,
                 m_options.replaceExisting
                     ? QStringLiteral("产品库中已有型号“%1”，将被替换").arg(reportText(stored))
                     : QStringLiteral("产品库中已有型号“%1”，跳过").arg(reportText(stored)));
        }
        m_rows.back().action = action;
        if (action == RowAction::Skip) {
            ++m_counts.skip;
            price({});
            continue;
        }
        (action == RowAction::Add ? m_add : m_replace).push_back(row);
        ++(action == RowAction::Add ? m_counts.add : m_counts.replace);

        // The cost cells: terms counted in the price; the materials they name.
        for (int k = 0; k < ComponentKindCount; ++k) {
            const QString& cell = p.formulas[size_t(k)];
            if (cell.isEmpty())
                continue;
            const QString kind = componentKindName(componentKindAt(k));
            const auto parts = splitCostTerm(cell);
            const auto term = ParseCostTerm(cell);
            if (!term || !parts) {
                note(ImportIssue::Kind::Warning, line, kind, model,
                     QStringLiteral("“%1”不是“数量*单价(材料)”的形式，不计入单价").arg(reportText(cell)));
                ++m_counts.warnings;
                continue;
            }
            const QString name = term->label;
            if (name.isEmpty() || name == kind || catalogue.material(kind, name) ||
                fileMaterials.contains(kind + QLatin1Char('\n') + name))
                continue;
            const QString priceText = parts->price.trimmed().toString();
            const QString mkey = kind + QLatin1Char('\n') + name;
            const auto found = missingIndex.constFind(mkey);
            if (found == missingIndex.cend()) {
                if (!PriceChange::materialRefusal(name, priceText).isEmpty())
                    continue; // a price the list cannot take: not offered
                missingIndex.insert(mkey, int(m_missing.size()));
                m_missing.append({{kind, name, priceText}, line, 1, false});
            } else {
                MissingMaterial& m = m_missing[found.value()];
                ++m.rows;
                if (parseDecimal(m.material.price) != parseDecimal(priceText))
                    m.pricesDiffer = true;
            }
        }

        // The unit price: the formulas', or the file's where it agrees (or is taken).
        const auto computed = ProductTable::recomputedPrice(p.formulas, p.profitRate);
        const QString fileText = trimmedText(fields[UnitPriceField]);
        const auto fileValue = fileText.isEmpty() ? std::nullopt : readFilePrice(fileText);
        if (!fileText.isEmpty() && !fileValue) {
            note(ImportIssue::Kind::Warning, line, priceName, model,
                 computed ? QStringLiteral("单价“%1”不是数字，按成本公式计算为 %2").arg(reportText(fileText), *computed)
                          : QStringLiteral("单价“%1”不是数字，没有导入单价").arg(reportText(fileText)));
            ++m_counts.warnings;
        }
        if (!computed) {
            // No cell is a cost term: nothing to compute, the file's price stands.
            price(fileValue ? FormatMoney(*fileValue) : QString());
            continue;
        }
        if (fileValue && cents(*fileValue) != cents(PriceChange::readStoredNumber(*computed).value_or(0))) {
            ++m_counts.priceDiffers;
            note(ImportIssue::Kind::PriceDiffers, line, priceName, model,
                 m_options.takeFilePrices
                     ? QStringLiteral("文件中的单价 %1 与成本公式计算的 %2 不符，采用文件中的单价")
                           .arg(FormatMoney(*fileValue), *computed)
                     : QStringLiteral("文件中的单价 %1 与成本公式计算的 %2 不符，按公式计算")
                           .arg(FormatMoney(*fileValue), *computed));
            price(m_options.takeFilePrices ? FormatMoney(*fileValue) : *computed);
            continue;
        }
        price(*computed);
    }
}

void ImportPlan::planMaterials(const CatalogueSnapshot& catalogue) {
    QHash<QString, int> seen;
    std::vector<SourceTable::Cell> fields;
    const QString kindName = fieldName(Table::Materials, KindField);
    const QString nameName = fieldName(Table::Materials, NameField);
    const QString priceName = fieldName(Table::Materials, PriceField);
    for (int t = m_mapping.headerRow + 1; t < m_source->rowCount(); ++t) {
        if (!readFields(t, fields))
            continue;
        const qint64 line = m_source->fileRow(t);
        const int row = int(m_rows.size());
        m_rows.push_back({t, RowAction::Error});
        const MaterialRecord m = material(row);
        const QString subject = (m.kind + QLatin1Char(' ') + m.name).trimmed();
        QString field, why;
        for (int f = 0; f < MaterialFieldCount && why.isEmpty(); ++f)
            if (fields[size_t(f)].kind == SourceTable::CellKind::Unreadable) {
                field = fieldName(Table::Materials, f);
                why = QStringLiteral("无法读取（%1）").arg(reportText(fields[size_t(f)].text()));
            }
        if (why.isEmpty() && componentKindIndex(m.kind) < 0) {
            field = kindName;
            why = m.kind.isEmpty()
                      ? QStringLiteral("类别为空")
                      : QStringLiteral("类别“%1”不是导体、绝缘、屏蔽、绕包、填充、内衬、铠装、护套之一")
                            .arg(reportText(m.kind));
        }
        if (why.isEmpty() && m.name.isEmpty()) {
            field = nameName;
            why = QStringLiteral("分类名称为空");
        }
        if (why.isEmpty()) {
            why = PriceChange::materialRefusal(m.name, m.price);
            field = why == PriceChange::bracketInNameMessage() ? nameName : priceName;
        }
        if (!why.isEmpty()) {
            note(ImportIssue::Kind::Error, line, field, subject, why);
            ++m_counts.error;
            continue;
        }
        const QString key = m.kind + QLatin1Char('\n') + m.name;
        if (const auto it = seen.constFind(key); it != seen.cend()) {
            m_rows.back().action = RowAction::Duplicate;
            note(ImportIssue::Kind::Duplicate, line, nameName, subject,
                 QStringLiteral("与第 %1 行的材料重复，未导入").arg(fileRow(it.value())));
            ++m_counts.duplicate;
            continue;
        }
        seen.insert(key, row);
        const MaterialRecord* stored = catalogue.material(m.kind, m.name);
        RowAction action = RowAction::Add;
        if (stored) {
            const auto before = PriceChange::readMaterialPrice(stored->price);
            if (stored->price == m.price ||
                (before && before == PriceChange::readMaterialPrice(m.price))) {
                action = RowAction::Same;
            } else {
                action = m_options.replaceExisting ? RowAction::Replace : RowAction::Skip;
                note(ImportIssue::Kind::Existing, line, priceName, subject,
                     m_options.replaceExisting
                         ? QStringLiteral("价格表中已有此材料，单价 %1 将改为 %2，并计入用到它的产品")
                               .arg(reportText(stored->price), reportText(m.price))
                         : QStringLiteral("价格表中已有此材料，单价 %1（文件中为 %2），跳过")
                               .arg(reportText(stored->price), reportText(m.price)));
            }
        }
        m_rows.back().action = action;
        switch (action) {
        case RowAction::Add:
            m_add.push_back(row);
            ++m_counts.add;
            break;
        case RowAction::Replace:
            m_replace.push_back(row);
            ++m_counts.replace;
            break;
        case RowAction::Same:
            ++m_counts.same;
            break;
        default:
            ++m_counts.skip;
            break;
        }
    }
}

ProductRecord ImportPlan::product(int row) const {
    ProductRecord p;
    if (table() != Table::Products)
        return p;
    const int t = m_rows[size_t(row)].tableRow;
    for (const SourceTable::Cell& cell : m_source->cells(t)) {
        for (int f = 0; f < ProductFieldCount; ++f) {
            if (m_mapping.columns[f] != cell.column)
                continue;
            const QString text = trimmedText(cell);
            if (f == ModelField)
                p.modelSpec = text;
            else if (f == ProfitField)
                p.profitRate = text;
            else if (f == UnitPriceField)
                p.unitPrice = text;
            else
                p.formulas[size_t(f - FirstKindField)] = text;
        }
    }
    if (size_t(row) < m_priceEnds.size())
        p.unitPrice = unitPrice(row);
    return p;
}

QString ImportPlan::unitPrice(int row) const {
    const quint32 begin = row == 0 ? 0 : m_priceEnds[size_t(row) - 1];
    return QString::fromUtf8(m_priceBytes.constData() + begin,
                             qsizetype(m_priceEnds[size_t(row)] - begin));
}

MaterialRecord ImportPlan::material(int row) const {
    MaterialRecord m;
    if (table() != Table::Materials)
        return m;
    const int t = m_rows[size_t(row)].tableRow;
    for (const SourceTable::Cell& cell : m_source->cells(t)) {
        if (cell.column == m_mapping.columns[KindField])
            m.kind = trimmedText(cell);
        if (cell.column == m_mapping.columns[NameField])
            m.name = trimmedText(cell);
        if (cell.column == m_mapping.columns[PriceField])
            m.price = trimmedText(cell);
    }
    return m;
}

QStringList ImportPlan::storedValues(int row) const {
    if (table() == Table::Materials) {
        const MaterialRecord m = material(row);
        return {m.kind, m.name, m.price};
    }
    return product(row).columnValues();
}

QString ImportPlan::summary() const {
    const Counts& c = m_counts;
    QStringList parts;
    QString text;
    if (table() == Table::Products) {
        text = QStringLiteral("产品：新增 %1 个").arg(c.add);
        if (c.replace)
            text += QStringLiteral("，替换 %1 个").arg(c.replace);
        if (c.skip)
            text += QStringLiteral("，跳过已有 %1 个").arg(c.skip);
    } else {
        text = QStringLiteral("原辅材料：新增 %1 种").arg(c.add);
        if (c.replace)
            text += QStringLiteral("，改价 %1 种").arg(c.replace);
        if (c.same)
            text += QStringLiteral("，价格相同 %1 种").arg(c.same);
        if (c.skip)
            text += QStringLiteral("，跳过已有 %1 种").arg(c.skip);
    }
    if (c.duplicate || c.error) {
        QStringList left;
        if (c.duplicate)
            left << QStringLiteral("文件内重复 %1 行").arg(c.duplicate);
        if (c.error)
            left << QStringLiteral("有错误 %1 行").arg(c.error);
        text += QStringLiteral("；") + left.join(QStringLiteral("、")) + QStringLiteral("，未导入");
    }
    if (c.priceDiffers)
        text += QStringLiteral("；单价与成本公式不符 %1 行（%2）")
                    .arg(c.priceDiffers)
                    .arg(m_options.takeFilePrices ? QStringLiteral("采用文件中的单价")
                                                  : QStringLiteral("按公式重新计算"));
    if (c.warnings)
        text += QStringLiteral("；提示 %1 条").arg(c.warnings);
    return text + QStringLiteral("。");
}
