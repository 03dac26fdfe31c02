#pragma once

#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/constructionrulestore.h"
#include "core/dataaccess/materialstore.h"
#include "core/dataaccess/notestore.h"
#include "core/dataaccess/productstore.h"
#include "core/dataaccess/quotationarchive.h"

class DatabaseEngine;

// Stores is what a window works with: the stores of one database, all made on its engine.
// main() makes one on the engine it opened and the task factory hands it to every window;
// a test makes its own on its own database.
struct Stores {
    explicit Stores(DatabaseEngine& databaseEngine)
        : engine(databaseEngine), products(databaseEngine), materials(databaseEngine),
          accounts(databaseEngine), notes(databaseEngine), quotations(databaseEngine),
          constructionRules(databaseEngine) {}
    Stores(const Stores&) = delete;
    Stores& operator=(const Stores&) = delete;

    DatabaseEngine& engine;
    ProductStore products;
    MaterialStore materials;
    AccountStore accounts;
    NoteStore notes;
    QuotationArchive quotations;
    ConstructionRuleStore constructionRules;
};
