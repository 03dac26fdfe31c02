#include "fuzztargets.h"

#include "core/exchange/exchangeerror.h"
#include "core/exchange/importplan.h"
#include "core/exchange/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace FuzzTargets {

namespace {

[[noreturn]] void broken(const char* what, qint64 row = -1, qint64 column = -1) {
    std::fprintf(stderr, "fuzz target: %s (row %lld, column %lld)\n", what, (long long)row,
                 (long long)column);
    std::abort();
}

void expect(bool holds, const char* what, qint64 row = -1, qint64 column = -1) {
    if (!holds)
        broken(what, row, column);
}

// A file of the input's bytes for this process, in memory where the system has a
// folder in memory.
QString inputPath(Target target) {
    static const QString folder =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const char* extension = target == Target::Xlsx ? "xlsx" : target == Target::Xls ? "xls" : "csv";
    return QStringLiteral("%1/kestrova-fuzz-%2-%3.%4")
        .arg(folder)
        .arg(qint64(::getpid()))
        .arg(targetName(target), QLatin1String(extension));
}

void checkTable(const SourceTable& table, bool isSheet) {
    expect(table.heldBytes() <= SourceTable::MaxBytes, "table holds more than MaxBytes");
    qint64 previous = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const qint64 fileRow = table.fileRow(r);
        expect(fileRow > previous, "rows out of order", fileRow);
        expect(!isSheet || fileRow <= SourceTable::MaxRows, "row beyond a sheet", fileRow);
        previous = fileRow;
        int lastColumn = -1;
        for (const SourceTable::Cell& c : table.cells(r)) {
            expect(c.column > lastColumn, "cells out of order", fileRow, c.column);
            expect(c.column < SourceTable::MaxColumns, "column beyond a sheet", fileRow, c.column);
            expect(c.kind != SourceTable::CellKind::Empty, "an empty cell kept", fileRow, c.column);
            if (c.kind != SourceTable::CellKind::Unreadable)
                expect(c.text().size() <= SourceTable::MaxCellLength, "a cell longer than a cell holds",
                       fileRow, c.column);
            expect(table.text(r, c.column) == c.text(), "cell() differs from cells()", fileRow, c.column);
            lastColumn = c.column;
        }
    }
    for (const SourceTable::Range& m : table.merges())
        expect(m.firstRow >= 1 && m.firstRow <= m.lastRow && m.firstColumn >= 0 &&
                   m.firstColumn <= m.lastColumn,
               "a merged range the wrong way round", m.firstRow, m.firstColumn);
    // The header texts at once and one by one (the first rows, as the mapping reads them).
    for (int r = 0; r < std::min(table.rowCount(), 3); ++r) {
        const QStringList texts = table.headerTexts(r);
        expect(texts.size() == table.columnCount(), "header texts of another width", r);
        for (int c = 0; c < std::min(table.columnCount(), 64); ++c)
            expect(table.headerText(r, c) == texts[c], "header text differs when read alone", r, c);
    }
}

void plan(const std::shared_ptr<const SourceTable>& table) {
    CatalogueSnapshot catalogue;
    catalogue.addModel(QStringLiteral("YJV22-3*95"));
    catalogue.addMaterial({QStringLiteral("导体"), QStringLiteral("铜"), QStringLiteral("60.5")});
    for (const auto content : {ColumnMapping::Content::None, ColumnMapping::Content::Products,
                               ColumnMapping::Content::Materials}) {
        const ColumnMapping mapping = content == ColumnMapping::Content::None
                                          ? ColumnMapping::guess(*table)
                                          : ColumnMapping::guess(*table, content);
        for (int c = 0; c < std::min(table->columnCount(), 64); ++c)
            ColumnMapping::columnName(*table, mapping.headerRow, c);
        for (const bool replace : {false, true}) {
            ImportOptions options;
            options.replaceExisting = replace;
            options.takeFilePrices = replace;
            const ImportPlan p(table, mapping, options, catalogue);
            const ImportPlan::Counts& n = p.counts();
            expect(n.add + n.replace + n.skip + n.same + n.duplicate + n.error == p.rowCount(),
                   "the plan's counts do not add up to its rows");
            expect(qint64(p.rowsToAdd().size()) == n.add && qint64(p.rowsToReplace().size()) == n.replace,
                   "the plan's rows to write differ from its counts");
            for (int r = 0; r < std::min(p.rowCount(), 100); ++r)
                p.storedValues(r);
            p.summary();
        }
    }
}

} // namespace

std::optional<Target> targetNamed(const QString& name) {
    for (Target t : {Target::Csv, Target::Xlsx, Target::Xls, Target::Plan})
        if (targetName(t) == name)
            return t;
    return std::nullopt;
}

QString targetName(Target target) {
    switch (target) {
    case Target::Csv:
        return QStringLiteral("csv");
    case Target::Xlsx:
        return QStringLiteral("xlsx");
    case Target::Xls:
        return QStringLiteral("xls");
    case Target::Plan:
        break;
    }
    return QStringLiteral("plan");
}

void run(Target target, const uint8_t* data, size_t size) {
    const QString path = inputPath(target);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            broken("cannot write the input's file");
    }
    WorkbookReader reader(path);
    try {
        reader.open();
        const bool isSheet = reader.format() != WorkbookReader::Format::Csv;
        const int sheets = std::min<int>(int(reader.sheetNames().size()), 8);
        for (int s = 0; s < sheets; ++s) {
            auto table = std::make_shared<const SourceTable>(reader.readSheet(s));
            checkTable(*table, isSheet);
            if (target == Target::Plan)
                plan(table);
        }
        if (target == Target::Plan && reader.format() == WorkbookReader::Format::Csv) {
            reader.setEncoding(reader.encoding() == TextEncoding::Utf8 ? TextEncoding::Gbk : TextEncoding::Utf8);
            checkTable(reader.readSheet(0), false);
        }
    } catch (const ExchangeError& e) {
        expect(!e.message().isEmpty(), "a refusal without a message");
    }
    QFile::remove(path);
}

} // namespace FuzzTargets
