#pragma once

#include <QString>

// StatusPanel is the main window's operation text (status bar panel 2) as the
// dialogs that borrow it see it: they keep the text they found and put it back
// when they close.
class StatusPanel {
public:
    virtual ~StatusPanel() = default;
    virtual QString operationText() const = 0;
    virtual void setOperationText(const QString& text) = 0;
};
