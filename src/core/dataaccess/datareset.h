#pragma once

// DataReset empties the catalogue: every product, material and note goes, in one
// transaction, while the login account stays. The windows ask and keep a safety
// copy of the file before they call it.
class DatabaseEngine;

class DataReset {
public:
    explicit DataReset(DatabaseEngine& engine) : m_engine(engine) {}

    void ResetAllData();

private:
    DatabaseEngine& m_engine;
};
