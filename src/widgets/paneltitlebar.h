#pragma once

#include <QWidget>

// PanelTitleBar is the title bar of a side-panel section: 18 pixels high, dark blue
// (RGB 10,36,106), with its white title at the left end and a white "∷" at the right.
class PanelTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 18;
    explicit PanelTitleBar(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    void setTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
