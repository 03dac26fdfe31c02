// The list of recipients quoted before ("CM.Dll"): reading, the match rule of the
// print preparation, and the rewrite that adds a new recipient.
#include "core/recipientlist.h"
#include "fulldisk.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Encodes test text to GBK bytes, the encoding the list file is stored in. The result is unwrapped
// with value(), so only text that GBK can hold may be passed here.
QByteArray gbk(const QString& text) {
    return Gbk::encode(text).value();
}

// Writes raw bytes, so a case can plant any file content, including bytes that are not valid GBK.
// QVERIFY returns only from this helper, so a failed open does not stop the calling test by
// itself.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as "<missing>" rather than as empty bytes. That way a deleted
// file never passes for an empty one in a comparison.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds an entry from the boxes in the order company, contact, phone, fax. QStringList::value
// gives an empty string past the end, so typed({"c"}) yields "c", "", "", "".
RecipientEntry typed(const QStringList& boxes) {
    return {boxes.value(0), boxes.value(1), boxes.value(2), boxes.value(3)};
}
} // namespace

class TestRecipientList : public QObject {
    Q_OBJECT
private slots:
    void entrySplitsAtBars_data();
    void entrySplitsAtBars();
    void readsWholeLines_data();
    void readsWholeLines();
    void matchRule_data();
    void matchRule();
    void newRecipientRewritesTheFile();
    void rewriteKeepsTheListsOrder_data();
    void rewriteKeepsTheListsOrder();
    void fullDiskKeepsTheList();
    void refusedTextStoresNothing_data();
    void refusedTextStoresNothing();
    void unwritableFolderIsReported();
};

// The splitting rule as these rows pin it: fields are cut at '|' and never trimmed. Missing
// trailing fields become empty, and anything past the fourth field is dropped, so "a|b|c|d|e|f"
// keeps a to d. A comma is ordinary text.
void TestRecipientList::entrySplitsAtBars_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("four") << "华东电缆|张三|021-1|021-2"
                          << QStringList{"华东电缆", "张三", "021-1", "021-2"};
    QTest::newRow("comma in company")
        << "华东,电缆|张三|1|2" << QStringList{"华东,电缆", "张三", "1", "2"};
    QTest::newRow("missing fields") << "华东电缆|张三" << QStringList{"华东电缆", "张三", "", ""};
    QTest::newRow("extra fields") << "a|b|c|d|e|f" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("untrimmed") << " a |b | c| d " << QStringList{" a ", "b ", " c", " d "};
    QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
}

void TestRecipientList::entrySplitsAtBars() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const RecipientEntry e = RecipientEntry::fromLine(line);
    QCOMPARE((QStringList{e.company, e.contact, e.phone, e.fax}), fields);
    // The round trip back to the same text is only expected for lines with exactly three bars.
    // Lines with fewer or more bars are not required to reproduce their text.
    if (line.count(QLatin1Char('|')) == 3)
        QCOMPARE(e.toLine(), line);
}

// Reading rules: a line ends only at CR LF, so a lone LF stays inside an entry. Empty lines in
// between are kept as empty entries, blanks are kept, and a last line without CR LF still counts.
// An empty file gives no entries.
void TestRecipientList::readsWholeLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("two lines") << gbk("华东电缆|张三|1|2\r\nabc|d||\r\n")
                               << QStringList{"华东电缆|张三|1|2", "abc|d||"};
    QTest::newRow("last line without CR LF")
        << gbk("a|b|c|d\r\n上海|李四||") << QStringList{"a|b|c|d", "上海|李四||"};
    QTest::newRow("lone LF stays inside the line")
        << QByteArray("a\nb|c|d|e\r\n") << QStringList{"a\nb|c|d|e"};
    QTest::newRow("empty line in between")
        << QByteArray("a|||\r\n\r\nb|||\r\n") << QStringList{"a|||", "", "b|||"};
    QTest::newRow("blanks kept") << QByteArray("  a | b |c|d  \r\n")
                                 << QStringList{"  a | b |c|d  "};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestRecipientList::readsWholeLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    TestEnv env(false);
    writeBytes(env.path("CM.Dll"), bytes);
    // The file is planted at the path the test environment gives for CM.Dll. This check ties
    // read() without an argument to that same path.
    QCOMPARE(RecipientList::defaultPath(), env.path("CM.Dll"));
    const RecipientList::ReadResult read = RecipientList::read();
    QCOMPARE(read.error, QString());
    QCOMPARE(read.entries, entries);
}

// The match rule as the rows pin it: typed boxes are trimmed, but stored fields are compared as
// stored except the fax, which is trimmed. So " 上海 " against "上海" counts as new. Letter case
// counts. All-blank boxes are never new, even against an empty list. A short stored line matches
// boxes whose missing fields are empty.
void TestRecipientList::matchRule_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("boxes"); // p4 to p7 as typed
    QTest::addColumn<bool>("isNew");
    const QStringList list{"华东电缆|张三|021-1|021-2", "Acme|Bob|1| 2 ", " 上海 |李四|3|4"};
    QTest::newRow("same") << list << QStringList{"华东电缆", "张三", "021-1", "021-2"} << false;
    QTest::newRow("boxes with blanks around")
        << list << QStringList{" 华东电缆 ", "张三 ", " 021-1", "  021-2  "} << false;
    QTest::newRow("stored fax compared trimmed")
        << list << QStringList{"Acme", "Bob", "1", "2"} << false;
    QTest::newRow("stored company compared as stored")
        << list << QStringList{"上海", "李四", "3", "4"} << true;
    QTest::newRow("letter case counts") << list << QStringList{"ACME", "Bob", "1", "2"} << true;
    QTest::newRow("other fax") << list << QStringList{"华东电缆", "张三", "021-1", "021-9"} << true;
    QTest::newRow("empty list") << QStringList{} << QStringList{"a", "", "", ""} << true;
    QTest::newRow("blank boxes") << list << QStringList{" ", "", "  ", ""} << false;
    QTest::newRow("blank boxes, empty list")
        << QStringList{} << QStringList{"", "", "", ""} << false;
    QTest::newRow("matches a short line")
        << QStringList{"宁波"} << QStringList{"宁波", "", "", ""} << false;
}

void TestRecipientList::matchRule() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, boxes);
    QFETCH(bool, isNew);
    QCOMPARE(RecipientList::isNewRecipient(entries, typed(boxes)), isNew);
}

void TestRecipientList::newRecipientRewritesTheFile() {
    TestEnv env(false);
    const QString path = env.path("CM.Dll");
    // A missing file reads as an empty list, not as an error.
    QCOMPARE(RecipientList::read().entries, QStringList{}); // absent: an empty list

    // The first recipient creates the file, untrimmed.
    auto r = RecipientList::remember({}, typed({" 华东电缆", "张三", "021-1", "021-2 "}));
    // The first remembered recipient creates the file, and its line keeps the typed blanks even
    // though matching trims them.
    QVERIFY2(r.added, qPrintable(r.error));
    QCOMPARE(readBytes(path), gbk(" 华东电缆|张三|021-1|021-2 \r\n"));

    // The list's order is the window's (sorted), not the file's; the new entry goes last.
    const QStringList shown{"Acme|Bob|1|2", " 华东电缆|张三|021-1|021-2 "};
    // The rewrite writes the shown list in the order given, appends the new entry and ends every
    // line with CR LF. A comma inside a field is written as it is.
    r = RecipientList::remember(shown, typed({"上海,电缆厂", "李四", "", ""}));
    QVERIFY(r.added);
    const QByteArray expected =
        gbk("Acme|Bob|1|2\r\n 华东电缆|张三|021-1|021-2 \r\n上海,电缆厂|李四||\r\n");
    QCOMPARE(readBytes(path), expected);
    QCOMPARE(RecipientList::read().entries.size(), 3);

    // Known or blank recipients leave the file alone.
    r = RecipientList::remember(RecipientList::read().entries,
                                typed({"上海,电缆厂", "李四", "", "  "}));
    // The fax box holds only blanks, and trimmed it equals the stored empty fax. So this recipient
    // is known: nothing is added and no error is set.
    QVERIFY(!r.added);
    QCOMPARE(r.error, QString());
    // All-blank boxes are neither stored nor reported, and the file keeps the exact bytes checked
    // before.
    r = RecipientList::remember(RecipientList::read().entries, typed({"", " ", "", ""}));
    QVERIFY(!r.added);
    QCOMPARE(readBytes(path), expected);
}

// The rewrite order the rows pin: first the shown list in its own order, then lines stored but not
// shown in their file order, then the typed entry. A typed entry already in the file is not
// written again and leaves the file unchanged. Shown lines no longer stored are written back. A
// file that does not decode as GBK is replaced by the shown list.
void TestRecipientList::rewriteKeepsTheListsOrder_data() {
    QTest::addColumn<QByteArray>("stored"); // the file before
    QTest::addColumn<QStringList>("shown"); // the window's list, in its order
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QByteArray>("written"); // the file after; empty: unchanged
    QTest::newRow("file in another order than the list")
        << gbk("乙|2||\r\n甲|1||\r\nAcme|3||\r\n") << QStringList{"Acme|3||", "乙|2||", "甲|1||"}
        << QStringList{"丙", "4"} << gbk("Acme|3||\r\n乙|2||\r\n甲|1||\r\n丙|4||\r\n");
    QTest::newRow("list in no text order")
        << gbk("a|1||\r\nb|2||\r\n") << QStringList{"b|2||", "a|1||"} << QStringList{"c"}
        << gbk("b|2||\r\na|1||\r\nc|||\r\n");
    QTest::newRow("stored meanwhile, not shown: kept after the list")
        << gbk("z|9||\r\na|1||\r\ny|8||\r\n") << QStringList{"a|1||"} << QStringList{"c"}
        << gbk("a|1||\r\nz|9||\r\ny|8||\r\nc|||\r\n");
    QTest::newRow("typed one stored meanwhile: not written twice")
        << gbk("a|1||\r\nc|||\r\n") << QStringList{"a|1||"} << QStringList{"c"} << QByteArray();
    QTest::newRow("shown but no longer stored: written as shown")
        << gbk("a|1||\r\n") << QStringList{"a|1||", "b|2||"} << QStringList{"c"}
        << gbk("a|1||\r\nb|2||\r\nc|||\r\n");
    QTest::newRow("no file") << QByteArray() << QStringList{} << QStringList{"c"}
                             << gbk("c|||\r\n");
    QTest::newRow("file not readable as GBK: the list as shown")
        << QByteArray("a|1||\r\nx\x81\r\n") << QStringList{"a|1||"} << QStringList{"c"}
        << gbk("a|1||\r\nc|||\r\n");
}

void TestRecipientList::rewriteKeepsTheListsOrder() {
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, boxes);
    QFETCH(QByteArray, written);
    TestEnv env(false);
    const QString path = env.path("CM.Dll");
    // Writing nothing for an empty stored value leaves the "no file" row with no file at all.
    if (!stored.isEmpty())
        writeBytes(path, stored);
    const auto r = RecipientList::remember(shown, typed(boxes));
    QCOMPARE(r.error, QString());
    // An empty expected value stands for "unchanged": remember must report nothing added, and the
    // bytes must equal what was planted.
    QCOMPARE(r.added, !written.isEmpty());
    QCOMPARE(readBytes(path), written.isEmpty() ? stored : written);
}

void TestRecipientList::fullDiskKeepsTheList() {
    TestEnv env(false);
    const QString path = env.path("CM.Dll");
    const QByteArray stored = gbk("华东电缆|张三|021-1|021-2\r\n");
    writeBytes(path, stored);
    // Three hundred two-byte GBK characters make the rewritten file far larger than the one
    // stored.
    const QString longName = QString(300, QChar(0x7535)); // 电
    RecipientList::RememberResult r;
    {
        FullDisk disk(256);
        QVERIFY(disk.active());
        // The call runs while the FullDisk object is alive, and the rewrite is expected to fail
        // there. Once the scope closes, the old content and the folder are checked.
        r = RecipientList::remember({"华东电缆|张三|021-1|021-2"}, typed({longName}));
    }
    QVERIFY(!r.added);
    // The error must name the file with native separators and carry the out-of-space message.
    QVERIFY2(r.error.contains(QDir::toNativeSeparators(path)) &&
                 r.error.contains(QStringLiteral("磁盘空间不足")),
             qPrintable(r.error));
    QCOMPARE(readBytes(path), stored);
    // The pattern and QDir::Hidden catch any file whose name contains CM.Dll, including hidden
    // ones. A temporary or partial copy left beside the list would make this comparison fail.
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList({"*CM.Dll*"}, QDir::Files | QDir::Hidden),
             QStringList{"CM.Dll"});
}

// Accepted are Chinese text with full-width signs and ASCII with commas. Refused are the bar,
// which would split a field, a line break, which would split a line, and the ¥ sign, the bullet
// and a character outside the BMP.
void TestRecipientList::refusedTextStoresNothing_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Chinese and full-width signs") << "华东电缆（集团），有限公司" << false;
    QTest::newRow("ASCII with comma") << "Acme, Inc." << false;
    QTest::newRow("bar") << "华东|电缆" << true;
    QTest::newRow("yen sign") << "¥电缆" << true;
    QTest::newRow("bullet") << "电缆•厂" << true;
    QTest::newRow("outside the BMP") << QString("电缆") + QString::fromUcs4(U"\U0001F600") << true;
    QTest::newRow("line break") << "华东\r\n电缆" << true;
}

void TestRecipientList::refusedTextStoresNothing() {
    QFETCH(QString, company);
    QFETCH(bool, refused);
    TestEnv env(false);
    const QString path = env.path("CM.Dll");
    writeBytes(path, "a|b|c|d\r\n");
    // fieldProblem gives empty text for an acceptable field. For refused text, remember must add
    // nothing, must set an error and must leave the file byte for byte as it was.
    QCOMPARE(RecipientList::fieldProblem(company).isEmpty(), !refused);
    const auto r = RecipientList::remember({"a|b|c|d"}, typed({company, "张三", "1", "2"}));
    QCOMPARE(r.added, !refused);
    QCOMPARE(r.error.isEmpty(), !refused);
    if (refused) {
        QCOMPARE(readBytes(path), QByteArray("a|b|c|d\r\n"));
        // Whole lines are written as they are, but not with what GBK cannot hold.
        if (!company.contains('|')) {
            // The write() check is skipped for the bar row, because whole lines may hold bars.
            // Every other refused text must also make write() return an error and leave the file
            // untouched.
            QVERIFY(!RecipientList::write({company}, path).isEmpty());
            QCOMPARE(readBytes(path), QByteArray("a|b|c|d\r\n"));
        }
    } else {
        // Accepted text is appended as the last entry, with the other boxes joined by bars.
        QCOMPARE(RecipientList::read().entries.last(), company + "|张三|1|2");
    }
}

void TestRecipientList::unwritableFolderIsReported() {
    TestEnv env(false);
    const QString path = env.path("no-such-folder/CM.Dll");
    // The explicit path points into a folder that does not exist. remember must report an error,
    // create no file there, and reading that path must give an empty list.
    const auto r = RecipientList::remember({}, typed({"华东电缆", "", "", ""}), path);
    QVERIFY(!r.added);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(RecipientList::read(path).entries.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecipientList)
#include "tst_recipientlist.moc"
