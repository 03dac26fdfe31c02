#include "core/dataaccess/materialchange.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/pricechange.h"

#include <QElapsedTimer>
#include <algorithm>
#include <optional>

namespace {
void say(const MaterialChange::Progress& progress, const QString& text) {
    if (progress.status)
        progress.status(text);
}
} // namespace

MaterialChange::Result MaterialChange::run(DatabaseEngine& engine, const QString& kind,
                                           const QString& name, const QString& newName,
                                           const QString& newPrice, const Progress& progress) {
    // Another seat's change that collides with this one (two transactions waiting on
    // each other) makes the server cancel one of them; that one is run again from the
    // start, a few times, before the failure is reported. A limit that ran out (a lock
    // held by another seat, a server that did not answer) is reported at once.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return runOnce(engine, kind, name, newName, newPrice, progress);
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Busy || attempt == Attempts ||
                engine.transactionDepth() > 0)
                throw;
        }
    }
}

namespace {
constexpr qint64 ProgressStepMs = 40;
} // namespace

MaterialChange::Result MaterialChange::runOnce(DatabaseEngine& engine, const QString& kind,
                                               const QString& name, const QString& newName,
                                               const QString& newPrice,
                                               const Progress& progress) {
    using namespace PriceChange;
    // Renaming the material and rewriting every product that names it are one transaction,
    // and the products are read and written in one pass: an edit made meanwhile elsewhere
    // either ends before (and is recomputed) or waits until this change is stored.
    Transaction transaction(engine);
    LongStatements longer(engine);
    MaterialStore store(engine);
    say(progress, updatingMaterialText());
    Result result;
    result.selected = store.countNaming(kind, name);
    say(progress, materialUpdatedText());
    say(progress, updatingProductsText());
    if (progress.value)
        progress.value(0);
    say(progress, toUpdateText(result.selected));
    qint64 done = 0;
    int shown = -1;
    // The bar moves at most every few hundredths of a second and at its end: a repaint for
    // every percent would cost more than the work it shows.
    QElapsedTimer sinceShown;
    const auto rewrite = [&](const ProductNamingMaterial& product)
        -> std::optional<ProductCellRewrite> {
        ++done;
        const qint64 total = std::max<qint64>(result.selected, done);
        const int value = progressValue(done, total);
        if (value != shown && progress.value &&
            (shown < 0 || done == total || sinceShown.elapsed() >= ProgressStepMs)) {
            progress.value(value);
            shown = value;
            sinceShown.start();
        }
        if (done == 1)
            say(progress, updatingText());
        const auto out =
            recompute({product.cell, product.profitRate, product.unitPrice}, newName, newPrice);
        if (!out) {
            result.unreadable << product.modelSpec;
            return std::nullopt;
        }
        return ProductCellRewrite{out->cell, out->unitPrice};
    };
    result.rewritten = store.changeMaterial(kind, name, newName, newPrice, rewrite);
    transaction.commit();
    result.selected = std::max<qint64>(result.selected, done);
    return result;
}

QString MaterialChange::unreadableMessage(const QStringList& models) {
    if (models.isEmpty())
        return {};
    constexpr int Listed = 20;
    QString list = models.mid(0, Listed).join(QStringLiteral("、"));
    if (models.size() > Listed)
        list += QStringLiteral(" 等");
    return QStringLiteral("以下 %1 个产品的材料数据或单价无法读取，未作更改：\n%2")
        .arg(models.size())
        .arg(list);
}
