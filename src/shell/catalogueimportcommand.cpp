/*
 * Runs the import from the command line: it parses the options, reads every sheet of the file,
 * guesses each sheet's columns and builds an ImportPlan for each sheet that holds products or a
 * price list. Price-list plans are built before product plans, and only the first price-list plan
 * is handed to the products. Each plan's column mapping, summary, issues and missing materials are
 * printed. Unless --check is given, one CatalogueImport writes all plans and reports its progress
 * in steps of ten percent. Argument errors return 2; a refused or failed import returns 1.
 */
#include "shell/catalogueimportcommand.h"

#include "core/dataaccess/catalogueexchange.h"
#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/exchange/exchangeerror.h"
#include "core/exchange/workbookreader.h"

#include "commandlineoption_p.h"

#include <QDir>
#include <QTextStream>

namespace CatalogueImportCommand {

QString requestedFile(const QStringList& arguments) {
    return CommandLineOption::valueOf(arguments, Option);
}

bool isRequested(int argc, char* argv[]) {
    return CommandLineOption::isGiven(argc, argv, Option);
}

namespace {
// Builds the column line of a plan's report as field=column pairs. A column below zero prints as
// （无）, and a missing header row prints as row 0.
QString mappingText(const SourceTable& table, const ColumnMapping& mapping) {
    QStringList parts;
    for (int f = 0; f < mapping.columns.size(); ++f)
        parts << ExchangeLayout::fieldName(mapping.table(), f) + QLatin1Char('=') +
                     (mapping.columns[f] < 0 ? QStringLiteral("（无）")
                                             : ColumnMapping::columnLetter(mapping.columns[f]));
    // headerRow is an index into the table's rows, and fileRow turns it into the row number in the
    // file.
    return QStringLiteral("表头在第 %1 行；").arg(mapping.headerRow < 0 ? 0 : table.fileRow(mapping.headerRow)) +
           parts.join(QStringLiteral("，"));
}
} // namespace

int run(const QStringList& arguments, DatabaseEngine& engine, QTextStream& out, QTextStream& err) {
    const QString file = requestedFile(arguments);
    if (file.isEmpty()) {
        err << QStringLiteral("请在 %1 之后给出要导入的文件（.xlsx、.xls 或 .csv）。").arg(QString::fromLatin1(Option))
            << Qt::endl;
        return 2;
    }
    ImportOptions options;
    bool check = false;
    std::optional<TextEncoding> encoding;
    // mid(1) skips the program name. Only the flags tested here change anything in this loop.
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--replace"))
            options.replaceExisting = true;
        else if (a == QLatin1String("--file-prices"))
            options.takeFilePrices = true;
        else if (a == QLatin1String("--no-new-materials"))
            options.addMissingMaterials = false;
        else if (a == QLatin1String("--check"))
            check = true;
        else if (a.startsWith(QLatin1String("--encoding="))) {
            // mid(11) drops the eleven characters of "--encoding=". Upper-casing lets "utf-8",
            // "utf8" and "gbk" match.
            const QString e = a.mid(11).toUpper();
            if (e == QLatin1String("GBK"))
                encoding = TextEncoding::Gbk;
            else if (e == QLatin1String("UTF-8") || e == QLatin1String("UTF8"))
                encoding = TextEncoding::Utf8;
            else {
                err << QStringLiteral("编码只能是 UTF-8 或 GBK：%1").arg(a) << Qt::endl;
                return 2;
            }
        }
    }
    try {
        WorkbookReader reader(file);
        reader.open();
        // The encoding is applied after open, and only when the option was given.
        if (encoding)
            reader.setEncoding(*encoding);
        out << QStringLiteral("文件：%1（%2）").arg(QDir::toNativeSeparators(file), reader.formatName())
            << Qt::endl;
        // The database must be open before the snapshot of the catalogue is taken.
        engine.ensureOpen();
        const CatalogueSnapshot catalogue = CatalogueImport::snapshot(engine);
        // Price lists first: the products see their materials.
        std::vector<std::unique_ptr<ImportPlan>> plans;
        QList<std::pair<std::shared_ptr<SourceTable>, ColumnMapping>> tables;
        for (int s = 0; s < reader.sheetNames().size(); ++s) {
            auto table = std::make_shared<SourceTable>(reader.readSheet(s));
            const ColumnMapping mapping = ColumnMapping::guess(*table);
            // A sheet whose headers match neither layout is reported and left out.
            if (mapping.content == ColumnMapping::Content::None) {
                out << QStringLiteral("工作表“%1”：没有找到产品或原辅材料价格表的表头，不导入。").arg(table->name())
                    << Qt::endl;
                continue;
            }
            tables.append({table, mapping});
        }
        // Products see only the first price-list plan. Later price-list plans are still imported
        // but are not consulted by the products.
        const ImportPlan* materials = nullptr;
        for (const auto& [table, mapping] : tables)
            if (mapping.content == ColumnMapping::Content::Materials) {
                plans.push_back(std::make_unique<ImportPlan>(table, mapping, options, catalogue));
                if (!materials)
                    materials = plans.back().get();
            }
        for (const auto& [table, mapping] : tables)
            if (mapping.content == ColumnMapping::Content::Products)
                plans.push_back(std::make_unique<ImportPlan>(table, mapping, options, catalogue, materials));
        // This happens when no sheet matched either layout, so the command returns 1 before
        // anything is written.
        if (plans.empty()) {
            err << QStringLiteral("文件中没有可导入的表格：表头应写明“型号规格”“导体”……“利润率”“单价”，"
                                  "或“类别”“分类”“单价”。没有导入任何数据。")
                << Qt::endl;
            return 1;
        }
        QList<const ImportPlan*> planList;
        for (const auto& plan : plans) {
            planList << plan.get();
            out << QStringLiteral("工作表“%1”（%2）：%3")
                       .arg(plan->source().name(), ExchangeLayout::tableName(plan->table()),
                            mappingText(plan->source(), plan->mapping()))
                << Qt::endl;
            out << plan->summary() << Qt::endl;
            for (const ImportIssue& i : plan->issues())
                out << QStringLiteral("  第 %1 行 [%2] %3%4%5")
                           .arg(i.fileRow)
                           .arg(importIssueKindName(i.kind), i.subject.isEmpty() ? QString() : i.subject + QStringLiteral(" "),
                                i.field.isEmpty() ? QString() : i.field + QStringLiteral("："), i.message)
                    << Qt::endl;
            // issues() may hold fewer entries than issueCount, so the rest are only counted.
            if (plan->issueCount() > plan->issues().size())
                out << QStringLiteral("  另有 %1 条未列出。").arg(plan->issueCount() - plan->issues().size())
                    << Qt::endl;
            // Each material that products name but the price list lacks is printed. The note that
            // it will be added appears only when --no-new-materials is absent.
            for (const MissingMaterial& m : plan->missingMaterials())
                out << QStringLiteral("  价格表中没有的材料：%1 %2，单价 %3（第 %4 行起 %5 行用到%6）%7")
                           .arg(m.material.kind, m.material.name, m.material.price)
                           .arg(m.firstRow)
                           .arg(m.rows)
                           .arg(m.pricesDiffer ? QStringLiteral("，单价不一") : QString())
                           .arg(options.addMissingMaterials ? QStringLiteral("，将加入价格表") : QString())
                    << Qt::endl;
        }
        // --check returns 0 after the report, before a CatalogueImport is made.
        if (check) {
            out << QStringLiteral("只检查，没有写入数据。") << Qt::endl;
            return 0;
        }
        CatalogueImport import(planList);
        // Plans that would write no row return 1 with nothing stored.
        if (import.rowsToWrite() == 0) {
            err << QStringLiteral("没有需要写入的行，没有导入任何数据。") << Qt::endl;
            return 1;
        }
        // Starting at -1 makes the first line wait for ten percent, since -1 / 10 is 0 in integer
        // division. For example, with 250 rows, 20 done is 8% (0 == 0, skipped), 25 done is 10%
        // (printed), and 250 done is always printed.
        int shownPercent = -1;
        const ImportResult result = import.run(engine, [&](qint64 done, qint64 total) {
            // A total of zero counts as 100% so that the division is never by zero.
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent / 10 == shownPercent / 10 && done != total)
                return;
            shownPercent = percent;
            out << QStringLiteral("已写入 %1 / %2 行（%3%）").arg(done).arg(total).arg(percent) << Qt::endl;
        });
        out << QStringLiteral("导入完成：%1。").arg(result.text()) << Qt::endl;
    } catch (const ExchangeError& e) {
        err << e.message() << QStringLiteral("没有导入任何数据。") << Qt::endl;
        return 1;
    } catch (const DbError& e) {
        // A database failure closes the engine before returning 1.
        err << e.fullText() << Qt::endl;
        engine.close();
        return 1;
    }
    engine.close();
    return 0;
}

// Binds the main run to stdout and stderr.
int run(const QStringList& arguments, DatabaseEngine& engine) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(arguments, engine, out, err);
}

} // namespace CatalogueImportCommand
