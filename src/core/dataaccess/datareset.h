#pragma once

// DataReset empties the catalogue: every product, material and note goes, with the price
// history of those materials, in one
// transaction, while the login account and the construction rules stay; the stored quotations stay too unless
// asked otherwise (their running numbers are kept either way, so that a number once
// given is never given again). The windows ask and keep a safety copy of the file
// before they call it.
class DatabaseEngine;

class DataReset {
public:
    explicit DataReset(DatabaseEngine& engine) : m_engine(engine) {}

    void ResetAllData(bool keepQuotations = true);

private:
    DatabaseEngine& m_engine;
};
