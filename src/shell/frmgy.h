#pragma once

#include <QDialog>

// frmgy is the about window: the splash picture in a borderless window centred on
// the screen; a click anywhere on it (or Escape) closes it.
class frmgy : public QDialog {
    Q_OBJECT

public:
    explicit frmgy(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
