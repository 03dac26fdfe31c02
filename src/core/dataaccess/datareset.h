#pragma once

// DataReset empties the catalogue: every product, material and note goes, in one
// transaction, while the login account stays. The windows ask and keep a safety
// copy of the file before they call it.
class DataReset {
public:
    void ResetAllData();
};
