#include "shell/notepadwindow.h"

#include "core/fieldlength.h"
#include "widgets/wholetext.h"

#include "core/dataaccess/dberror.h"
#include "shell/fieldnavigation.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {
const QString AddCaption = QStringLiteral("添　　加");
const QString SaveCaption = QStringLiteral("保　　存");
const QString RefillCaption = QStringLiteral("重　　填");
const QString DeleteCaption = QStringLiteral("删　　除");
const QString DiscardCaption = QStringLiteral("放　　弃");

constexpr int PanelWidth = 273;
constexpr int PanelHeight = 441;
constexpr int ListLeft = 8;
constexpr int ListTop = 40 - TaskWindow::BodyTop;
constexpr int Gap = 6; // between the list and the panel, and below the list

const QColor TitleColour(10, 36, 106);
const QColor BorderColour(166, 166, 166);

void setCaption(SkinnedButton* button, const QString& caption) {
    button->setCaption(caption);
}

QFont songti(qreal points) {
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    return font;
}

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
} // namespace

NotePanel::NotePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("picright"));
    setFixedSize(PanelWidth, PanelHeight);
}

void NotePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, PanelWidth, 18), TitleColour);
    p.setPen(Qt::white);
    QFont title = font();
    title.setPointSizeF(9);
    p.setFont(title);
    p.drawText(QRect(6, 0, PanelWidth - 30, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("添加/查看 记事信息"));
    p.drawText(QRect(PanelWidth - 24, 0, 20, 18), Qt::AlignCenter, QStringLiteral("∷"));
    const QRect area(0, 21, 272, 402);
    p.fillRect(area, Qt::white);
    p.setPen(BorderColour);
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

NotepadWindow::NotepadWindow(Stores& stores, QWidget* parent)
    : TaskWindow(5, QStringLiteral("记事本"), QIcon(), parent), m_store(stores.notes) {
    setObjectName(QStringLiteral("frmjsb"));

    lvs = new QTreeWidget(body());
    lvs->setObjectName(QStringLiteral("lvs"));
    lvs->setAccessibleName(QStringLiteral("记事列表"));
    lvs->setRootIsDecorated(false);
    lvs->setUniformRowHeights(true);
    lvs->setSelectionMode(QAbstractItemView::SingleSelection);
    lvs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvs->setHeaderLabels({QStringLiteral(" 编号"), QStringLiteral("记事主题"),
                          QStringLiteral("记事内容简述"), QStringLiteral("添加日期")});
    lvs->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvs->header()->setStretchLastSection(false);
    const int widths[] = {50, 230, 240, 100};
    for (int c = 0; c < 4; ++c)
        lvs->setColumnWidth(c, widths[c]);
    connect(lvs, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showNote(item); });
    // The arrow keys show the note they move to, as a click does.
    connect(lvs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!m_loading && current && QApplication::mouseButtons() == Qt::NoButton)
            showNote(current);
    });

    picright = new NotePanel(body());

    txta = new QLineEdit(picright);
    txta->setObjectName(QStringLiteral("txta"));
    txta->setAccessibleName(QStringLiteral("记事主题"));
    txta->setGeometry(8, 32, 257, 25);
    txta->setFont(songti(12));
    limitTyping(txta, NoteStore::SubjectMaxLength); // pasted longer: refused when saved
    txta->installEventFilter(this);

    txtb = new QPlainTextEdit(picright);
    txtb->setObjectName(QStringLiteral("txtb"));
    txtb->setAccessibleName(QStringLiteral("记事内容"));
    txtb->setGeometry(8, 64, 257, 273);
    txtb->setFont(songti(12));
    txtb->setTabChangesFocus(true);
    limitTyping(txtb, NoteStore::ContentMaxLength); // pasted longer: refused when saved

    txtc = new QLineEdit(picright);
    txtc->setObjectName(QStringLiteral("txtc"));
    txtc->setAccessibleName(QStringLiteral("添加日期"));
    txtc->setGeometry(8, 344, 257, 25);
    txtc->setFont(songti(10.5));
    txtc->setReadOnly(true);
    txtc->setEnabled(false);

    auto makeButton = [this](const char* name, const QString& caption, int x) {
        auto* button = new SkinnedButton(caption, picright);
        button->setObjectName(QString::fromLatin1(name));
        button->setButtonStyle(2);
        button->setFont(songti(9));
        button->setGeometry(x, 384, 81, 33);
        return button;
    };
    cmda = makeButton("cmda", AddCaption, 8);
    cmdb = makeButton("cmdb", RefillCaption, 96);
    cmdc = makeButton("cmdc", DeleteCaption, 184);
    connect(cmda, &QAbstractButton::clicked, this, &NotepadWindow::addOrSave);
    connect(cmdb, &QAbstractButton::clicked, this, &NotepadWindow::refill);
    connect(cmdc, &QAbstractButton::clicked, this, &NotepadWindow::deleteOrDiscard);

    setTabOrder(txta, txtb);
    setTabOrder(txtb, cmda);
    setTabOrder(cmda, cmdb);
    setTabOrder(cmdb, cmdc);

    // Opening: list, date, buttons and locked boxes; a step that fails is skipped.
    LoadNoteList();
    stampNow();
    cmdc->setEnabled(false);
    cmdb->setEnabled(false);
    setBoxesLocked(true);
    layoutBody();
}

void NotepadWindow::LoadNoteList() {
    m_loading = true;
    lvs->clear();
    try {
        const QList<NoteRecord> notes = m_store.listNotes();
        QList<QTreeWidgetItem*> items;
        for (const NoteRecord& note : notes) {
            auto* item = new QTreeWidgetItem({QString::number(note.noteId), note.subject,
                                              NoteStore::contentSummary(note.content),
                                              NoteStore::listedDate(note.dateAdded)});
            item->setData(0, Qt::UserRole, NoteStore::itemKey(note.noteId));
            item->setData(0, Qt::UserRole + 1, note.noteId);
            items.append(item);
        }
        lvs->addTopLevelItems(items);
    } catch (const DbError& e) {
        MessageService::error(this, e.message());
    }
    lvs->setCurrentItem(nullptr);
    m_loading = false;
}

void NotepadWindow::showNote(QTreeWidgetItem* item) {
    if (!item)
        return;
    try {
        const auto note = m_store.findNote(item->data(0, Qt::UserRole + 1).toLongLong());
        if (!note)
            return;
        txta->setText(note->subject);
        txtb->setPlainText(note->content);
        txtc->setText(note->dateAdded);
        m_shownNoteId = note->noteId;
        cmdc->setEnabled(true);
    } catch (const DbError&) {
        // A note that cannot be read is simply not shown.
    }
}

void NotepadWindow::addOrSave() {
    if (m_mode == Mode::Browse) {
        txta->clear();
        txtb->clear();
        stampNow();
        m_shownNoteId = 0;
        setBoxesLocked(false);
        cmdb->setEnabled(true);
        cmdc->setEnabled(true);
        setCaption(cmda, SaveCaption);
        setCaption(cmdc, DiscardCaption);
        m_mode = Mode::Entry;
        txta->setFocus();
        return;
    }

    const QString subject = txta->text().trimmed();
    const QString content = txtb->toPlainText();
    if (subject.isEmpty() || content.trimmed().isEmpty()) {
        MessageService::error(this, QStringLiteral("请输入记事主题及记事内容！"));
        txta->setFocus();
        return;
    }
    // Too long a subject or content is refused as it stands, never stored shortened.
    const QString subjectTooLong =
        FieldLength::refusal(QStringLiteral("记事主题"), NoteStore::SubjectMaxLength, subject);
    const QString contentTooLong =
        FieldLength::refusal(QStringLiteral("记事内容"), NoteStore::ContentMaxLength, content);
    if (!subjectTooLong.isEmpty() || !contentTooLong.isEmpty()) {
        MessageService::error(this, subjectTooLong.isEmpty() ? contentTooLong : subjectTooLong);
        if (subjectTooLong.isEmpty())
            txtb->setFocus();
        else
            txta->setFocus();
        return;
    }
    try {
        m_store.addNote(subject, content, txtc->text());
    } catch (const DbError& e) {
        // Nothing was stored: the typed note stays in the boxes for another try.
        MessageService::error(this, e.message());
        return;
    }
    MessageService::success(this, QStringLiteral("记事成功！"));
    txta->clear();
    txtb->clear();
    stampNow();
    enterBrowseMode();
    LoadNoteList();
}

void NotepadWindow::refill() {
    txta->clear();
    txtb->clear();
    stampNow();
    txta->setFocus();
}

void NotepadWindow::deleteOrDiscard() {
    if (m_mode == Mode::Entry) {
        enterBrowseMode();
        return;
    }
    if (m_shownNoteId == 0)
        return;
    try {
        m_store.deleteNote(m_shownNoteId);
    } catch (const DbError& e) {
        MessageService::error(this, e.message());
        return;
    }
    MessageService::success(this, QStringLiteral("删除成功！"));
    cmdc->setEnabled(false);
    m_shownNoteId = 0;
    txta->clear();
    txtb->clear();
    stampNow();
    LoadNoteList();
}

void NotepadWindow::enterBrowseMode() {
    setBoxesLocked(true);
    setCaption(cmda, AddCaption);
    setCaption(cmdc, DeleteCaption);
    cmdb->setEnabled(false);
    cmdc->setEnabled(false);
    m_shownNoteId = 0;
    m_mode = Mode::Browse;
}

void NotepadWindow::setBoxesLocked(bool locked) {
    txta->setReadOnly(locked);
    txtb->setReadOnly(locked);
}

void NotepadWindow::stampNow() {
    txtc->setText(NoteStore::generalDate(QDateTime::currentDateTime()));
}

bool NotepadWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txta && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QStringLiteral("'"))
            return true;
        if (isEnter(key))
            NextFieldOnEnter(13);
    }
    return TaskWindow::eventFilter(watched, event);
}

void NotepadWindow::resizeEvent(QResizeEvent* event) {
    TaskWindow::resizeEvent(event);
    layoutBody();
}

void NotepadWindow::layoutBody() {
    // The panel keeps its size at the right; the list takes the rest, both inside the outline.
    const QRect outline = outlineRect(size()).translated(0, -BodyTop);
    const int panelLeft = qMax(ListLeft + Gap, outline.right() - 5 - PanelWidth);
    picright->move(panelLeft, ListTop);
    lvs->setGeometry(ListLeft, ListTop, qMax(0, panelLeft - Gap - ListLeft),
                     qMax(0, outline.bottom() - Gap - ListTop));
}
