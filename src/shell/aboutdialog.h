#pragma once

#include <QDialog>

// AboutDialog is the about window: the splash picture in a borderless window centred on
// the screen; a click anywhere on it (or Escape) closes it.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
