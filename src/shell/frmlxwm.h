#pragma once

#include <QDialog>

class QLabel;
class XXButton;

// frmlxwm is the contact window: a side picture, the maker's eight detail lines
// and the button "关　　闭".
class frmlxwm : public QDialog {
    Q_OBJECT

public:
    explicit frmlxwm(QWidget* parent = nullptr);

    XXButton* cmdclose() const { return m_cmdclose; }

private:
    XXButton* m_cmdclose;
};
