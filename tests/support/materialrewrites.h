#pragma once

#include "core/dataaccess/materialstore.h"

#include <QMap>

// A price change's rewrite that gives the products named in `rewrites` (by model) their
// new cell and unit price, and leaves every other product naming the material as it is.
inline MaterialStore::ProductRewrite rewriteByModel(
    const QMap<QString, ProductCellRewrite>& rewrites) {
    return [rewrites](const ProductNamingMaterial& p) -> std::optional<ProductCellRewrite> {
        const auto it = rewrites.find(p.modelSpec);
        if (it == rewrites.end())
            return std::nullopt;
        return *it;
    };
}
