#pragma once

#include "core/dataaccess/materialhistory.h"

#include <QStringList>

class DatabaseEngine;

// MaterialUndo takes back one recorded change of a material's name or price: the material
// row gets its name and price from before, and every product the change repriced gets its
// cell and unit price from before, provided it still holds exactly what the change wrote.
// A product changed since (edited, repriced by another change, deleted) is left alone and
// named. Only the last change of a material can be undone (the material must still hold
// what that change wrote), and only once. The undo is one transaction and is recorded in
// the history.
class MaterialUndo {
public:
    struct Plan {
        MaterialHistoryEntry change;
        QString refusal;          // why it cannot be undone; empty when it can
        qint64 restorable = 0;    // products that will be put back
        QStringList changedSince; // models of those left alone
    };
    // What an undo of change `id` would do, read without writing.
    static Plan plan(DatabaseEngine& engine, qint64 id);

    struct Result {
        qint64 restored = 0;
        QStringList changedSince;
        qint64 recorded = 0; // the undo's number in the history
    };
    // Undoes change `id`; a refused undo throws DbError (kind Changed) with the refusal,
    // any other failure DbError too, with nothing changed.
    static Result run(DatabaseEngine& engine, qint64 id);

    // The question asked before an undo, naming the products left alone.
    static QString question(const Plan& plan);
};
