#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SkinnedButton;

// CompanyInfoDialog is the company details window "单位相关信息" (objectName "frmgs"),
// opened modally by the menu item "基本信息设置". It shows the stored company details
// in the boxes fieldBox(0) to fieldBox(7) (objectNames "TC_0".."TC_7": bank, tax number, account,
// post code, e-mail, address, days a quotation holds, invoice notes) and the company
// name that heads the printouts. "确  定" (XXButton1) stores them and closes the
// window, "取  消" (XXButton2) closes it without storing anything. A "," would split
// the stored value, so the window refuses it in the eight boxes: typed, it is not
// taken; pasted, it is caught when Enter leaves the box or at "确  定". The box keeps
// the focus and an error message tells why. The post code and the days hold at most
// six characters: a longer text stays whole in its box and is refused the same way.
class CompanyInfoDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int DialogWidth = 345;
    // One row taller for the company name, and the frame of the metals below.
    static constexpr int DialogHeight = 406 + 82;

    explicit CompanyInfoDialog(QWidget* parent = nullptr);

    // The box of field i (0..7) of CompanyInfo; fieldBox(7) is the notes editor.
    QWidget* fieldBox(int index) const;
    QLineEdit* metalNamesBox() const { return m_metalNamesEdit; }
    QLineEdit* metalFactorBox() const { return m_metalFactorEdit; }
    QLineEdit* metalUnitBox() const { return m_metalUnitEdit; }

    // "铜、铝" from a list of names, and back (also "," "，" and blanks between names).
    static QString joinMetalNames(const QStringList& names);
    static QStringList splitMetalNames(const QString& text);

public slots:
    void storeAndClose();       // "确  定": store and close
    void closeWithoutStoring(); // "取  消": close without storing

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    QString boxText(int index) const;
    int boxIndex(const QObject* widget) const;
    // Why box `index` can't store `text`, or an empty text.
    static QString textProblem(int index, const QString& text);
    // Shows why the text can't be stored and puts the focus back in the box; false
    // when the text may be stored.
    bool refuseText(int index, const QString& text);

    QLineEdit* m_nameEdit;
    QLineEdit* m_metalNamesEdit;
    QLineEdit* m_metalFactorEdit;
    QLineEdit* m_metalUnitEdit;
    QLineEdit* m_boxes[7];
    QPlainTextEdit* m_notesEdit;
    QString m_loadedNotes; // as stored, so unedited notes are stored back unchanged
    SkinnedButton* m_okButton;
    SkinnedButton* m_cancelButton;
};
