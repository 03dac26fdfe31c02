#include "core/dataaccess/materialchange.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"
#include "core/dataaccess/materialstore.h"
#include "core/pricechange.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
void say(const MaterialChange::Progress& progress, const QString& text) {
    if (progress.status)
        progress.status(text);
}
} // namespace

MaterialChange::Result MaterialChange::run(DatabaseEngine& engine, const QString& kind,
                                           const QString& name, const QString& newName,
                                           const QString& newPrice, const Progress& progress,
                                           const Preview* previewed) {
    // Another seat's change that collides with this one (two transactions waiting on
    // each other) makes the server cancel one of them; that one is run again from the
    // start, a few times, before the failure is reported. A limit that ran out (a lock
    // held by another seat, a server that did not answer) is reported at once.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return runOnce(engine, kind, name, newName, newPrice, progress, previewed);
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
                                               const Progress& progress,
                                               const Preview* previewed) {
    using namespace PriceChange;
    const QHash<qint64, Planned>* plan =
        previewed && previewed->plans(kind, name, newName, newPrice) ? previewed->plan.get()
                                                                     : nullptr;
    // Renaming the material and rewriting every product that names it are one transaction,
    // and the products are read and written in one pass: an edit made meanwhile elsewhere
    // either ends before (and is recomputed) or waits until this change is stored.
    Transaction transaction(engine);
    LongStatements longer(engine);
    MaterialStore store(engine);
    say(progress, updatingMaterialText());
    Result result;
    // The count only sizes the progress; the preview has just made it.
    result.selected = plan ? previewed->selected : store.countNaming(kind, name);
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
        if (plan) {
            const auto planned = plan->constFind(product.rowId);
            if (planned != plan->constEnd() && planned->cell == product.cell &&
                planned->profitRate == product.profitRate &&
                planned->unitPrice == product.unitPrice) {
                if (!planned->rewrite)
                    result.unreadable << product.modelSpec;
                return planned->rewrite;
            }
        }
        const auto out =
            recompute({product.cell, product.profitRate, product.unitPrice}, newName, newPrice);
        if (!out) {
            result.unreadable << product.modelSpec;
            return std::nullopt;
        }
        return ProductCellRewrite{out->cell, out->unitPrice};
    };
    result.rewritten =
        store.changeMaterial(kind, name, newName, newPrice, rewrite, &result.recorded);
    transaction.commit();
    result.selected = plan ? done : std::max<qint64>(result.selected, done);
    return result;
}

void MaterialChange::Summary::add(const QString& model, const QString& before,
                                  const QString& after) {
    const double b = PriceChange::readStoredNumber(before).value_or(0);
    const double a = PriceChange::readStoredNumber(after).value_or(0);
    m_before += b;
    m_after += a;
    const double difference = a - b;
    const auto larger = [](const Mover& x, const Mover& y) {
        return std::abs(x.difference) > std::abs(y.difference);
    };
    Mover mover{model, before, after, difference, b != 0 ? difference / b * 100 : 0};
    if (m_movers.size() == MoversShown && !larger(mover, m_movers.last()))
        return;
    // After the equal ones already kept: the first product of equal moves stays first.
    const auto at = std::upper_bound(m_movers.begin(), m_movers.end(), mover, larger);
    m_movers.insert(at, mover);
    if (m_movers.size() > MoversShown)
        m_movers.removeLast();
}

void MaterialChange::Summary::finish(Preview& preview) const {
    preview.sumBefore = m_before;
    preview.sumAfter = m_after;
    preview.movers = m_movers;
}

MaterialChange::Preview MaterialChange::preview(DatabaseEngine& engine, const QString& kind,
                                                const QString& name, const QString& newName,
                                                const QString& newPrice) {
    // A name the kind already has is refused here, before anything is shown as to come.
    MaterialStore store(engine);
    store.refuseTakenName(kind, name, newName);
    // One read of the products, in the order the change meets them; nothing is locked.
    const auto products = store.productsNaming(kind, name);
    Preview preview;
    preview.selected = products.size();
    preview.kind = kind;
    preview.name = name;
    preview.newName = newName;
    preview.newPrice = newPrice;
    auto plan = std::make_shared<QHash<qint64, Planned>>();
    plan->reserve(products.size());
    Summary summary;
    for (const ProductNamingMaterial& product : products) {
        Planned& planned = (*plan)[product.rowId];
        planned.cell = product.cell;
        planned.profitRate = product.profitRate;
        planned.unitPrice = product.unitPrice;
        const auto out = PriceChange::recompute(
            {product.cell, product.profitRate, product.unitPrice}, newName, newPrice);
        if (!out) {
            preview.unreadable << product.modelSpec;
            continue;
        }
        planned.rewrite = ProductCellRewrite{out->cell, out->unitPrice};
        ++preview.rewritten;
        summary.add(product.modelSpec, product.unitPrice, out->unitPrice);
    }
    summary.finish(preview);
    preview.plan = std::move(plan);
    return preview;
}

bool MaterialChange::Preview::plans(const QString& kind, const QString& name,
                                    const QString& newName, const QString& newPrice) const {
    return plan && this->kind == kind && this->name == name && this->newName == newName &&
           this->newPrice == newPrice;
}

QString MaterialChange::money(double value, bool sign) {
    QString text = QLocale::c().toString(std::abs(value), 'f', 2);
    // Digit grouping as the catalogue writes prices.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    for (qsizetype i = point - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(','));
    if (value < 0 && text != QLatin1String("0.00"))
        return QLatin1Char('-') + text;
    return sign ? QLatin1Char('+') + text : text;
}

QString MaterialChange::previewText(const Preview& preview, const QString& kind,
                                    const QString& name, const QString& oldPrice,
                                    const QString& newName, const QString& newPrice) {
    QString text = QStringLiteral("%1“%2”：%3 → %4").arg(kind, name, oldPrice, newPrice);
    if (newName != name)
        text += QStringLiteral("，改名为“%1”").arg(newName);
    text += QStringLiteral("\n使用该材料的产品 %1 个，将重新计算单价 %2 个，无法计算 %3 个。")
                .arg(preview.selected)
                .arg(preview.rewritten)
                .arg(preview.unreadable.size());
    if (!preview.unreadable.isEmpty()) {
        constexpr int Listed = 20;
        QString list = preview.unreadable.mid(0, Listed).join(QStringLiteral("、"));
        if (preview.unreadable.size() > Listed)
            list += QStringLiteral(" 等");
        text += QStringLiteral("\n无法计算（保持不变）：%1").arg(list);
    }
    text += QStringLiteral("\n重新计算的产品单价合计：%1 → %2（%3）")
                .arg(money(preview.sumBefore), money(preview.sumAfter),
                     money(preview.sumAfter - preview.sumBefore, true));
    return text;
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
