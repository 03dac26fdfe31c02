#include "shell/notepadwindow.h"
#include "core/dataaccess/notestore.h"
#include "testenv.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace {
struct Notepad {
    NotepadWindow window;
    QTreeWidget* lvs;
    QLineEdit* txta;
    QPlainTextEdit* txtb;
    QLineEdit* txtc;
    SkinnedButton* cmda;
    SkinnedButton* cmdb;
    SkinnedButton* cmdc;

    explicit Notepad(Stores& stores) : window(stores) {
        window.resize(1000, 640);
        window.show();
        lvs = window.findChild<QTreeWidget*>(QStringLiteral("lvs"));
        txta = window.findChild<QLineEdit*>(QStringLiteral("txta"));
        txtb = window.findChild<QPlainTextEdit*>(QStringLiteral("txtb"));
        txtc = window.findChild<QLineEdit*>(QStringLiteral("txtc"));
        cmda = window.findChild<SkinnedButton*>(QStringLiteral("cmda"));
        cmdb = window.findChild<SkinnedButton*>(QStringLiteral("cmdb"));
        cmdc = window.findChild<SkinnedButton*>(QStringLiteral("cmdc"));
    }
    void click(SkinnedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void clickRow(int row) {
        QTreeWidgetItem* item = lvs->topLevelItem(row);
        const QRect r = lvs->visualItemRect(item);
        QTest::mouseClick(lvs->viewport(), Qt::LeftButton, {}, r.center());
    }
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < 4; ++c)
            out << lvs->topLevelItem(r)->text(c);
        return out;
    }
    // Adds a note through the window as the user does.
    void addNote(const QString& subject, const QString& content) {
        click(cmda);
        txta->setText(subject);
        txtb->setPlainText(content);
        click(cmda);
    }
    void verifyBrowseMode(bool noteShown) const {
        QCOMPARE(window.mode(), NotepadWindow::Mode::Browse);
        QCOMPARE(cmda->Caption(), QStringLiteral("添　　加"));
        QCOMPARE(cmdc->Caption(), QStringLiteral("删　　除"));
        QVERIFY(!cmdb->isEnabled());
        QCOMPARE(cmdc->isEnabled(), noteShown);
        QVERIFY(txta->isReadOnly());
        QVERIFY(txtb->isReadOnly());
    }
};

const QRegularExpression
    GeneralDate(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}:\\d{2}$"));
} // namespace

// The notepad: modes, notes stored exactly as typed, limits and the list.
class TestNotepadWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { MessageService::setScripted(true); }
    void opensInBrowseMode();
    void savedNoteIsStoredAsTypedAndListedFirst();
    void blankSubjectOrContentIsRefused_data();
    void blankSubjectOrContentIsRefused();
    void discardKeepsTextsLockedAndRefillEmpties();
    void clickShowsTheClickedNoteAndDeleteRemovesOnlyIt();
    void inputLimits();
};

void TestNotepadWindow::opensInBrowseMode() {
    TestEnv env;
    Notepad pad(env.stores());
    QCOMPARE(pad.window.taskNumber(), 5);
    QCOMPARE(pad.window.caption(), QStringLiteral("记事本"));
    pad.verifyBrowseMode(false);
    QCOMPARE(pad.cmdb->Caption(), QStringLiteral("重　　填"));
    QVERIFY(!pad.txtc->isEnabled());
    QVERIFY(GeneralDate.match(pad.txtc->text()).hasMatch());
    const QStringList headers = {QStringLiteral(" 编号"), QStringLiteral("记事主题"),
                                 QStringLiteral("记事内容简述"), QStringLiteral("添加日期")};
    const int widths[] = {50, 230, 240, 100};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(pad.lvs->headerItem()->text(c), headers[c]);
        QCOMPARE(pad.lvs->columnWidth(c), widths[c]);
    }
    QCOMPARE(pad.lvs->topLevelItemCount(), 0);
}

void TestNotepadWindow::savedNoteIsStoredAsTypedAndListedFirst() {
    TestEnv env;
    Notepad pad(env.stores());
    pad.addNote(QStringLiteral("旧的记事"), QStringLiteral("先写的"));
    MessageService::takeShown();

    pad.click(pad.cmda);
    QCOMPARE(pad.window.mode(), NotepadWindow::Mode::Entry);
    QCOMPARE(pad.cmda->Caption(), QStringLiteral("保　　存"));
    QCOMPARE(pad.cmdc->Caption(), QStringLiteral("放　　弃"));
    QVERIFY(pad.cmdb->isEnabled() && pad.cmdc->isEnabled());
    QVERIFY(!pad.txta->isReadOnly() && !pad.txtb->isReadOnly());
    const QString started = pad.txtc->text();

    // Subject trimmed; content kept with its blanks, line break and apostrophes.
    const QString content =
        QStringLiteral("  O'Brien's 电缆：YJV22-3x95\n第二行，共二十五个字符以上的内容  ");
    pad.txta->setText(QStringLiteral("  客户's 报价  "));
    pad.txtb->setPlainText(content);
    pad.click(pad.cmda);

    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Information);
    QCOMPARE(shown[0].title, QStringLiteral("成功："));
    QCOMPARE(shown[0].text, QStringLiteral("记事成功！"));
    pad.verifyBrowseMode(false);
    QVERIFY(pad.txta->text().isEmpty() && pad.txtb->toPlainText().isEmpty());

    const QList<NoteRecord> notes = env.stores().notes.listNotes();
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes[0].subject, QStringLiteral("客户's 报价"));
    QCOMPARE(notes[0].content, content);
    QCOMPARE(notes[0].dateAdded, started);

    // Newest first; the summary is the first 20 characters; the date without its time.
    QCOMPARE(pad.lvs->topLevelItemCount(), 2);
    QCOMPARE(pad.row(0),
             QStringList({QString::number(notes[0].noteId), QStringLiteral("客户's 报价"),
                          QStringLiteral("  O'Brien's 电缆：YJV22"),
                          started.section(QLatin1Char(' '), 0, 0)}));
    QCOMPARE(pad.lvs->topLevelItem(0)->data(0, Qt::UserRole).toString(),
             QStringLiteral("books") + QString::number(notes[0].noteId));
    QCOMPARE(pad.row(1)[1], QStringLiteral("旧的记事"));

    // Shown again exactly as stored.
    pad.clickRow(0);
    QCOMPARE(pad.txta->text(), QStringLiteral("客户's 报价"));
    QCOMPARE(pad.txtb->toPlainText(), content);
    QCOMPARE(pad.txtc->text(), started);
    pad.verifyBrowseMode(true);
}

void TestNotepadWindow::blankSubjectOrContentIsRefused_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("content");
    QTest::newRow("both empty") << ""
                                << "";
    QTest::newRow("subject blank") << "   "
                                   << "内容";
    QTest::newRow("content blank") << "主题"
                                   << "  \n  ";
}

void TestNotepadWindow::blankSubjectOrContentIsRefused() {
    QFETCH(QString, subject);
    QFETCH(QString, content);
    TestEnv env;
    Notepad pad(env.stores());
    QVERIFY(QTest::qWaitForWindowActive(&pad.window));
    pad.click(pad.cmda);
    pad.txta->setText(subject);
    pad.txtb->setPlainText(content);
    pad.txtb->setFocus();
    pad.click(pad.cmda);

    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, MessageService::Icon::Error);
    QCOMPARE(shown[0].title, QStringLiteral("错误："));
    QCOMPARE(shown[0].text, QStringLiteral("请输入记事主题及记事内容！"));
    QCOMPARE(pad.window.mode(), NotepadWindow::Mode::Entry);
    QVERIFY(pad.txta->hasFocus());
    QCOMPARE(pad.txtb->toPlainText(), content);
    QVERIFY(env.stores().notes.listNotes().isEmpty());
}

void TestNotepadWindow::discardKeepsTextsLockedAndRefillEmpties() {
    TestEnv env;
    Notepad pad(env.stores());
    QVERIFY(QTest::qWaitForWindowActive(&pad.window));
    pad.click(pad.cmda);
    QVERIFY(pad.txta->hasFocus());
    // The apostrophe key is refused in the subject; Enter moves on to the content.
    QTest::keyClicks(pad.txta, QStringLiteral("a'b"));
    QCOMPARE(pad.txta->text(), QStringLiteral("ab"));
    QTest::keyClick(pad.txta, Qt::Key_Return);
    QTRY_VERIFY(pad.txtb->hasFocus());
    QTest::keyClicks(pad.txtb, QStringLiteral("it's"));
    QCOMPARE(pad.txtb->toPlainText(), QStringLiteral("it's"));

    pad.click(pad.cmdb); // "重　　填"
    QVERIFY(pad.txta->text().isEmpty() && pad.txtb->toPlainText().isEmpty());
    QVERIFY(pad.txta->hasFocus());
    QCOMPARE(pad.window.mode(), NotepadWindow::Mode::Entry);

    pad.txta->setText(QStringLiteral("草稿"));
    pad.txtb->setPlainText(QStringLiteral("未保存"));
    pad.click(pad.cmdc); // "放　　弃"
    pad.verifyBrowseMode(false);
    QCOMPARE(pad.txta->text(), QStringLiteral("草稿"));
    QCOMPARE(pad.txtb->toPlainText(), QStringLiteral("未保存"));
    QVERIFY(env.stores().notes.listNotes().isEmpty());
    QVERIFY(MessageService::takeShown().isEmpty());

    pad.click(pad.cmda);
    QVERIFY(pad.txta->text().isEmpty() && pad.txtb->toPlainText().isEmpty());
}

void TestNotepadWindow::clickShowsTheClickedNoteAndDeleteRemovesOnlyIt() {
    TestEnv env;
    NoteStore& store = env.stores().notes;
    store.addNote(QStringLiteral("同名"), QStringLiteral("第一条"),
                  QStringLiteral("2024/3/1 9:00:00"));
    store.addNote(QStringLiteral("其它"), QStringLiteral("第二条"),
                  QStringLiteral("2024/3/2 10:00:00"));
    store.addNote(QStringLiteral("同名"), QStringLiteral("第三条"),
                  QStringLiteral("2024/3/3 11:30:00"));
    Notepad pad(env.stores());
    QCOMPARE(pad.row(0)[3], QStringLiteral("2024/3/3"));

    // Two notes share a subject: each row shows its own note.
    pad.clickRow(2);
    QCOMPARE(pad.txtb->toPlainText(), QStringLiteral("第一条"));
    QCOMPARE(pad.txtc->text(), QStringLiteral("2024/3/1 9:00:00"));
    pad.clickRow(0);
    QCOMPARE(pad.txtb->toPlainText(), QStringLiteral("第三条"));
    pad.verifyBrowseMode(true);

    pad.click(pad.cmdc);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("成功："));
    QCOMPARE(shown[0].text, QStringLiteral("删除成功！"));
    pad.verifyBrowseMode(false);
    QVERIFY(pad.txta->text().isEmpty() && pad.txtb->toPlainText().isEmpty());
    QVERIFY(GeneralDate.match(pad.txtc->text()).hasMatch());

    const QList<NoteRecord> left = env.stores().notes.listNotes();
    QCOMPARE(left.size(), 2);
    QCOMPARE(left[0].content, QStringLiteral("第二条"));
    QCOMPARE(left[1].content, QStringLiteral("第一条"));
    QCOMPARE(pad.lvs->topLevelItemCount(), 2);

    // In entry mode a click fills the boxes, which stay editable.
    pad.click(pad.cmda);
    pad.clickRow(1);
    QCOMPARE(pad.window.mode(), NotepadWindow::Mode::Entry);
    QCOMPARE(pad.txtb->toPlainText(), QStringLiteral("第一条"));
    QVERIFY(!pad.txtb->isReadOnly());
}

void TestNotepadWindow::inputLimits() {
    TestEnv env;
    Notepad pad(env.stores());
    pad.click(pad.cmda);
    pad.txta->setFocus();
    QTest::keyClicks(pad.txta, QString(35, QLatin1Char('x')));
    QCOMPARE(pad.txta->text().size(), 30);

    // Pasted past the limit, the content stays whole (never a shorter note without a
    // word), typing stops, and saving is refused with the limit and the true length.
    pad.txtb->setFocus();
    pad.txtb->insertPlainText(QString(600, QChar(0x7535)));
    pad.txtb->insertPlainText(QString(100, QLatin1Char('y')));
    QCOMPARE(pad.txtb->toPlainText().size(), 700);
    QTest::keyClicks(pad.txtb, QStringLiteral("zz"));
    QCOMPARE(pad.txtb->toPlainText().size(), 700);
    MessageService::takeShown();
    pad.click(pad.cmda);
    const auto shown = MessageService::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, "“记事内容”最多 680 个字符，“" + QString(20, QChar(0x7535)) +
                                "……”有 700 个字符。");
    QCOMPARE(pad.window.focusWidget(), static_cast<QWidget*>(pad.txtb));
    QCOMPARE(env.stores().notes.listNotes().size(), 0);
    QCOMPARE(pad.window.mode(), NotepadWindow::Mode::Entry);

    // Mended, it is stored as it stands.
    QTextCursor cursor = pad.txtb->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 20);
    cursor.removeSelectedText();
    pad.click(pad.cmda);
    const QList<NoteRecord> notes = env.stores().notes.listNotes();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes[0].subject.size(), 30);
    QCOMPARE(notes[0].content.size(), 680);
}

QTEST_MAIN(TestNotepadWindow)
#include "tst_notepadwindow.moc"
