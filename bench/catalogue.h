#pragma once

#include "core/records.h"

#include <QList>

class DatabaseEngine;

// A made-up but realistic catalogue for benchmarks: a price list of a few hundred
// materials under the eight kinds, and products whose component cells are terms
// built from that list the way the entry sheet builds them.
struct Catalogue {
    QList<MaterialRecord> materials;
    QList<ProductRecord> products;
};

Catalogue GenerateCatalogue(int productCount, int materialsPerKind = 40, quint32 seed = 20261216);

// Stores a generated catalogue of `count` products in the engine's database, with every
// other product naming the material 铜 (price 10) under 导体: the price change's case.
void StoreCopperCatalogue(DatabaseEngine& engine, int count, int materialsPerKind = 40);

// An SQL literal of a text: between apostrophes, apostrophes doubled.
QString SqlLiteral(const QString& text);
