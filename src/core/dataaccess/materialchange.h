#pragma once

#include "core/dataaccess/materialstore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DatabaseEngine;

// MaterialChange carries a new name or price of one material into the price list and
// into every product that names it, as one change: the products are read, each one's
// cell and unit price recomputed (PriceChange::recompute), and the material row with
// every rewritten product is stored in one transaction. If anything fails, nothing has
// changed and DbError is thrown. A product whose values do not read as numbers keeps
// them and does not stop the others; its model is reported.
class MaterialChange {
public:
    struct Progress {
        // The status texts of the run, in order, and the progress bar's value.
        std::function<void(const QString& status)> status;
        std::function<void(int value)> value;
    };
    struct Result {
        qint64 selected = 0;     // products naming the material
        qint64 rewritten = 0;    // of them, recomputed and stored
        QStringList unreadable;  // models of the products left unchanged
        qint64 recorded = 0;     // the change's number in the history
    };

    // What a change will write, worked out without writing anything: the same reading and
    // the same arithmetic as run(), so that what it shows is what run() then stores.
    struct Mover {
        QString model;
        QString before; // unit prices as stored
        QString after;
        double difference = 0; // after - before
        double percent = 0;     // difference / before x 100 (0 when before is 0)
        friend bool operator==(const Mover&, const Mover&) = default;
    };
    // One product as the preview read it and what the change will write to it (nothing
    // when it cannot be recomputed).
    struct Planned {
        QString cell;
        QString profitRate;
        QString unitPrice;
        std::optional<ProductCellRewrite> rewrite;
    };
    struct Preview {
        qint64 selected = 0;    // products naming the material
        qint64 rewritten = 0;   // of them, those that will be recomputed
        QStringList unreadable; // models of those that cannot be
        double sumBefore = 0;   // the unit prices of those recomputed, before and after
        double sumAfter = 0;
        QList<Mover> movers;    // the ten whose unit price moves most, largest first
        // The change previewed and, by product number, what it will write: run() given
        // this preview writes these texts to every product still exactly as read, so
        // that what was shown is what is stored, and works out only the others again.
        QString kind, name, newName, newPrice;
        std::shared_ptr<const QHash<qint64, Planned>> plan;
        bool plans(const QString& kind, const QString& name, const QString& newName,
                   const QString& newPrice) const;
    };
    static constexpr int MoversShown = 10;
    // A rename onto a name the kind already has is refused as run() would refuse it
    // (DbError of kind Constraint, MaterialStore::refuseTakenName), before any product is read.
    static Preview preview(DatabaseEngine& engine, const QString& kind, const QString& name,
                           const QString& newName, const QString& newPrice);
    // The preview in words: the change, the counts, the products that cannot be
    // recomputed and the sums (the movers are shown as a table beside it).
    static QString previewText(const Preview& preview, const QString& kind, const QString& name,
                               const QString& oldPrice, const QString& newName,
                               const QString& newPrice);
    // A sum or a difference as the preview shows it: "1,234.50", "+12.00", "-3.10".
    static QString money(double value, bool sign = false);
    // The summary of products rewritten from `before` to `after` unit prices (the
    // preview's sums and movers), fed one product at a time.
    class Summary {
    public:
        void add(const QString& model, const QString& before, const QString& after);
        void finish(Preview& preview) const;

    private:
        double m_before = 0;
        double m_after = 0;
        QList<Mover> m_movers; // kept sorted, at most MoversShown
    };

    // `previewed`, when it is the preview of this very change, spares the change the
    // arithmetic (and its count of the products) for the products unchanged since.
    static Result run(DatabaseEngine& engine, const QString& kind, const QString& name,
                      const QString& newName, const QString& newPrice,
                      const Progress& progress = {}, const Preview* previewed = nullptr);

    // The message telling which products were left unchanged; empty when none was.
    static QString unreadableMessage(const QStringList& models);

private:
    static Result runOnce(DatabaseEngine& engine, const QString& kind, const QString& name,
                          const QString& newName, const QString& newPrice,
                          const Progress& progress, const Preview* previewed);
};
