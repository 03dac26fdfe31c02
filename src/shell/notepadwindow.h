#pragma once

#include "core/dataaccess/stores.h"
#include "widgets/taskwindow.h"

#include <QFrame>

class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class SkinnedButton;

// NotePanel is the notepad's right-hand panel `picright`: a dark blue title strip
// with the white title "添加/查看 记事信息" and "∷" at its right end, above a white
// area with a grey border that holds the note's fields and buttons.
class NotePanel : public QFrame {
    Q_OBJECT
public:
    explicit NotePanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// NotepadWindow is the notepad, task 5 of the main window: the list `lvs` of every note,
// newest first, and the panel `picright` where one note is shown, new notes are
// typed and saved, and the shown note is deleted. It has two modes, told by the
// captions of `cmda` and `cmdc`: browse ("添　　加" / "删　　除") and entry
// ("保　　存" / "放　　弃"). The notes are read and written through NoteStore.
class NotepadWindow : public TaskWindow {
    Q_OBJECT

public:
    enum class Mode { Browse, Entry };

    explicit NotepadWindow(Stores& stores, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // The number of the note shown in the panel, 0 when none is.
    qint64 shownNoteId() const { return m_shownNoteId; }

    // The list's contents, newest first, read anew from the database.
    void LoadNoteList();

public slots:
    void addOrSave();       // "添　　加" / "保　　存"
    void refill();          // "重　　填"
    void deleteOrDiscard(); // "删　　除" / "放　　弃"
    void showNote(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void enterBrowseMode();
    void setBoxesLocked(bool locked);
    void stampNow();
    void layoutBody();

    NoteStore& m_store;
    Mode m_mode = Mode::Browse;
    qint64 m_shownNoteId = 0;
    bool m_loading = false;

    QTreeWidget* lvs;
    NotePanel* picright;
    QLineEdit* txta;
    QPlainTextEdit* txtb;
    QLineEdit* txtc;
    SkinnedButton* cmda;
    SkinnedButton* cmdb;
    SkinnedButton* cmdc;
};
