// The notepad's table: notes newest first, found and deleted by number, texts exact.
#include "core/dataaccess/notestore.h"
#include "testenv.h"

#include <QTest>

class TestNoteStore : public QObject {
    Q_OBJECT
private slots:
    void notesRoundTrip();
    void textRules_data();
    void textRules();
};

void TestNoteStore::notesRoundTrip() {
    TestEnv env;
    NoteStore& store = env.stores().notes;
    QVERIFY(store.listNotes().isEmpty());
    const QString content = "铜价'上调'\r\n第二行; drop table 记事本; --";
    store.addNote("主题'1", content, "2024/3/5 9:07:02");
    store.addNote("主题2", "", "2024/3/6 10:00:00");
    const auto notes = store.listNotes();
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes[0].subject, QString("主题2")); // newest first
    QCOMPARE(notes[1].subject, QString("主题'1"));
    QCOMPARE(notes[1].content, content);
    const auto found = store.findNote(notes[1].noteId);
    QVERIFY(found);
    QCOMPARE(found->dateAdded, QString("2024/3/5 9:07:02"));
    QCOMPARE(store.deleteNote(notes[1].noteId), 1);
    QCOMPARE(store.deleteNote(notes[1].noteId), 0);
    QVERIFY(!store.findNote(notes[1].noteId));
    QCOMPARE(store.listNotes().size(), 1);
}

void TestNoteStore::textRules_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("summary");
    QTest::newRow("short") << "短"
                           << "短";
    QTest::newRow("line breaks as blanks") << "a\r\nb\nc\rd"
                                           << "a b c d";
    QTest::newRow("twenty characters") << QString(25, QChar(0x94dc)) << QString(20, QChar(0x94dc));
}

void TestNoteStore::textRules() {
    QFETCH(QString, content);
    QFETCH(QString, summary);
    QCOMPARE(NoteStore::contentSummary(content), summary);
    QCOMPARE(NoteStore::listedDate("2024/3/5 9:07:02"), QString("2024/3/5"));
    QCOMPARE(NoteStore::itemKey(42), QString("books42"));
    QCOMPARE(NoteStore::generalDate(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))),
             QString("2024/3/5 9:07:02"));
}

QTEST_GUILESS_MAIN(TestNoteStore)
#include "tst_notestore.moc"
