#pragma once

#include <QDialog>

class QLabel;
class SkinnedButton;

// ContactDialog is the contact window: a side picture, the maker's eight detail lines
// and the button "关　　闭".
class ContactDialog : public QDialog {
    Q_OBJECT

public:
    explicit ContactDialog(QWidget* parent = nullptr);

    SkinnedButton* closeButton() const { return m_closeButton; }

private:
    SkinnedButton* m_closeButton;
};
