/*
 * Builds benchmark data from a fixed seed, so the same arguments give the same catalogue. It first
 * generates a price list per component kind, then products whose component cells are quantity
 * terms naming one of those materials. Costs and unit prices are computed with the program's own
 * cost functions. StoreCopperCatalogue writes such a catalogue to a database after repointing half
 * the products at one fixed material.
 */
#include "catalogue.h"

#include "core/costformula.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/productstore.h"

#include <QRandomGenerator>
#include <QSet>

QString SqlLiteral(const QString& text) {
    return QLatin1Char('\'') + quoteLiteral(text) + QLatin1Char('\'');
}

Catalogue GenerateCatalogue(int productCount, int materialsPerKind, quint32 seed) {
    QRandomGenerator rng(seed);
    Catalogue c;
    const QStringList stems = {"铜",   "铝",   "镀锡铜", "PVC",  "XLPE",   "PE",     "钢带",
                               "钢丝", "铜带", "无纺布", "PP绳", "阻燃带", "云母带", "半导电层"};
    QList<QList<MaterialRecord>> byKind(ComponentKindCount);
    for (int k = 0; k < ComponentKindCount; ++k) {
        for (int i = 0; i < materialsPerKind; ++i) {
            MaterialRecord m;
            m.kind = componentKindName(componentKindAt(k));
            // The index suffix keeps names unique within one kind; the same name can still occur
            // under two kinds.
            m.name = stems[rng.bounded(stems.size())] + QString("-%1").arg(i);
            // bounded(5000, 90000) yields 5000 to 89999, so prices run from 5.00 to 90.00 with two
            // decimals, e.g. 12340 gives "12.34".
            m.price = QString::number(rng.bounded(5000, 90000) / 1000.0, 'f', 2);
            byKind[k] << m;
            c.materials << m;
        }
    }
    const QStringList series = {"YJV", "YJV22", "VV", "VV22", "YJLV", "KVV", "RVV", "BVR"};
    const QStringList voltages = {"0.6/1", "8.7/15", "26/35", "450/750"};
    for (int n = 0; n < productCount; ++n) {
        ProductRecord p;
        p.modelSpec = QString("%1-%2kV-%3x%4-%5")
                          .arg(series[rng.bounded(series.size())])
                          .arg(voltages[rng.bounded(voltages.size())])
                          .arg(rng.bounded(1, 6))
                          .arg(rng.bounded(1, 400))
                          .arg(n);
        for (int k = 0; k < ComponentKindCount; ++k) {
            // Roughly one component in four is left empty.
            if (rng.bounded(4) == 0)
                continue; // not every cable has every component
            const MaterialRecord& m = byKind[k][rng.bounded(byKind[k].size())];
            // Quantities run from 0.001 to 199.999, with three decimals.
            const QString quantity = QString::number(rng.bounded(1, 200000) / 1000.0, 'f', 3);
            p.formulas[k] = quantity + PickItemText(m.name, m.price);
        }
        p.profitRate = QString::number(rng.bounded(0, 40));
        const RowCost cost = SumRowCost(p.formulas);
        p.unitPrice = UnitPriceText(cost.total, p.profitRate);
        c.products << p;
    }
    return c;
}

void StoreCopperCatalogue(DatabaseEngine& engine, int count, int materialsPerKind) {
    Catalogue c = GenerateCatalogue(count, materialsPerKind);
    MaterialStore materials(engine);
    // The key of kind and name skips a material already added.
    QSet<QString> seen;
    for (const MaterialRecord& m : c.materials)
        if (!seen.contains(m.kind + m.name)) {
            seen.insert(m.kind + m.name);
            materials.addMaterial(m);
        }
    materials.addMaterial({"导体", "铜", "10"});
    for (int i = 0; i < c.products.size(); i += 2) {
        ProductRecord& p = c.products[i];
        // Every even-index product gets its first cell replaced; the quantity is 1 + (i % 97) /
        // 10.0, e.g. i = 34 gives 4.400, and the range is 1.000 to 10.600.
        p.formulas[0] = QString::number(1 + i % 97 / 10.0, 'f', 3) + PickItemText("铜", "10");
        // The unit price is recomputed so the stored price agrees with the new cell.
        p.unitPrice = UnitPriceText(SumRowCost(p.formulas).total, p.profitRate);
    }
    ProductStore(engine).addProducts(c.products);
}
