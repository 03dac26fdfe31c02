#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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
    };

    static Result run(DatabaseEngine& engine, const QString& kind, const QString& name,
                      const QString& newName, const QString& newPrice,
                      const Progress& progress = {});

    // The message telling which products were left unchanged; empty when none was.
    static QString unreadableMessage(const QStringList& models);

private:
    static Result runOnce(DatabaseEngine& engine, const QString& kind, const QString& name,
                          const QString& newName, const QString& newPrice,
                          const Progress& progress);
};
