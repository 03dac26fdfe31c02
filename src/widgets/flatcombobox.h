#pragma once

#include <QColor>
#include <QComboBox>

// FlatComboBox is the flat drop-down list of the material window ("Xcombo"): a
// one-pixel frame, the current text, and a drop button with an arrow at the right
// edge. With EnabledText True the text can be typed into the field; with it False
// a read-only label shows the chosen entry and a click anywhere on the face opens
// the list.
//
// The label is the control's own: Text reads the field while EnabledText is True
// and the label otherwise. Choosing an entry (from the open list, with the keys of
// the closed list, or by setting ListIndex) puts its text into the field and the
// label and raises Click. Entries typed into the field are never added to the list.
class FlatComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE setListIndex)
    Q_PROPERTY(bool EnabledText READ EnabledText WRITE setEnabledText)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)

public:
    // Pixel sizes of the face: the drop button area (225 twips), the part of the
    // right edge a click on the field ignores and the label leaves out (300 twips),
    // how much narrower the field is than the control (315 twips), the least width
    // (390 twips) and the arrow (105 x 60 twips).
    static constexpr int kButtonWidth = 15;
    static constexpr int kRightZone = 20;
    static constexpr int kFieldShortfall = 21;
    static constexpr int kMinWidth = 26;
    static constexpr int kArrowWidth = 7;
    static constexpr int kArrowHeight = 4;
    static const QColor kHoverFrameColor;   // RGB(10,36,106)
    static const QColor kHoverButtonColor;  // RGB(182,189,210)
    static const QColor kPressedButtonColor; // RGB(133,146,181)

    explicit FlatComboBox(QWidget* parent = nullptr);
    ~FlatComboBox() override;

    QColor ForeColor() const;
    void setForeColor(const QColor& color);
    QColor BackColor() const;
    void setBackColor(const QColor& color);

    // The selected entry, -1 for none. Setting an index outside the list is
    // ignored; setting an entry chooses it (Click is raised); -1 empties the
    // selection, the field and the label.
    int ListIndex() const { return currentIndex(); }
    void setListIndex(int index);
    bool EnabledText() const { return m_enabledText; }
    void setEnabledText(bool on);
    // The field's text while EnabledText is True, otherwise the label's. Setting
    // it sets both; an entry of exactly that text becomes the selected one,
    // otherwise nothing is selected.
    QString Text() const;
    void setText(const QString& text);

    void AddItem(const QString& item, int index = -1);
    void RemoveItem(int index);
    void Clear(); // the list, the field and the label
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }

    void SelAll();                      // selects the field's whole text
    void SetF();                        // focus into the field (the face without one)
    void SetCboWidth(int twips);        // the control's width
    void SetDropdownWidth(int pixels);  // the open list's height, counted with the face
    void SetIt() { update(); }          // redraws the flat look

    // The label's text (what the face shows with EnabledText False).
    QString labelText() const { return m_label; }
    bool isHovered() const { return m_hovered; }
    bool isButtonPressed() const { return m_buttonPressed; }
    // Where the drop button and the field lie on the face.
    QRect buttonRect() const;
    QRect fieldRect() const;

    void showPopup() override;
    QSize minimumSizeHint() const override;

signals:
    void Change();   // the text typed into the field changed (EnabledText True)
    void Click();    // an entry was chosen
    void DropDown(); // the list is about to open

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(int index);
    void setupField();
    void placeField();
    void setHovered(bool on);
    // Runs a change of the list that must not touch the selection or the texts
    // on its own (QComboBox selects or re-reads entries as rows come and go).
    template <typename F> void keepingTexts(F&& change, int keepIndex);

    bool m_enabledText = true;
    QString m_label;
    bool m_hovered = false;
    bool m_buttonPressed = false;
    bool m_pressedOnFace = false;
    int m_dropdownHeight = 0;
};
