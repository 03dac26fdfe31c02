// The length limit of a field: a text that does not fit is refused with a message that
// names the field, its limit and the text's true length; never shortened.
#include "core/fieldlength.h"

#include <QTest>

class TestFieldLength : public QObject {
    Q_OBJECT
private slots:
    void refusal_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits exactly") << "当前价格" << 10 << "1234567.89" << "";
        QTest::newRow("empty") << "邮编" << 6 << "" << "";
        QTest::newRow("one over")
            << "当前价格" << 10 << "12.3456789012"
            << "“当前价格”最多 10 个字符，“12.3456789012”有 13 个字符。";
        QTest::newRow("pasted digits")
            << "当前价格" << 10 << "100000000000000000000"
            << "“当前价格”最多 10 个字符，“100000000000000000000”有 21 个字符。";
        QTest::newRow("postcode") << "邮编" << 6 << "1234567890"
                                  << "“邮编”最多 6 个字符，“1234567890”有 10 个字符。";
        // Chinese characters count one each, as do characters of two UTF-16 units.
        QTest::newRow("chinese fits") << "记事主题" << 3 << "一二三" << "";
        QTest::newRow("surrogate pairs fit")
            << "记事主题" << 3 << QString::fromUtf8("𠀀𠀁𠀂") << "";
        QTest::newRow("surrogate pairs over")
            << "记事主题" << 2 << QString::fromUtf8("𠀀𠀁𠀂")
            << QString::fromUtf8("“记事主题”最多 2 个字符，“𠀀𠀁𠀂”有 3 个字符。");
        // Placeholders in the text stay as typed.
        QTest::newRow("percent signs")
            << "邮编" << 2 << "%1%2%3" << "“邮编”最多 2 个字符，“%1%2%3”有 6 个字符。";
        // A long text is quoted by its start; the count is the whole text's.
        QTest::newRow("long text quoted by its start")
            << "地址" << 30 << QString(50000, QLatin1Char('a'))
            << "“地址”最多 30 个字符，“" + QString(20, QLatin1Char('a')) + "……”有 50000 个字符。";
        QTest::newRow("start keeps a pair whole")
            << "地址" << 5 << QString(19, QLatin1Char('a')) + QString::fromUtf8("𠀀").repeated(30)
            << "“地址”最多 5 个字符，“" + QString(19, QLatin1Char('a')) + QString::fromUtf8("𠀀") +
                   "……”有 49 个字符。";
    }
    void refusal() {
        QFETCH(QString, field);
        QFETCH(int, limit);
        QFETCH(QString, text);
        QTEST(FieldLength::refusal(field, limit, text), "message");
    }

    // A password's message never shows the password.
    void secretRefusal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << "abcdefghij" << "";
        QTest::newRow("too long") << "abcdefghijkl" << "“密码”最多 10 个字符，输入的有 12 个字符。";
    }
    void secretRefusal() {
        QFETCH(QString, text);
        const QString message = FieldLength::secretRefusal(QStringLiteral("密码"), 10, text);
        QTEST(message, "message");
        QVERIFY(!message.contains(text));
    }
};

QTEST_APPLESS_MAIN(TestFieldLength)
#include "tst_fieldlength.moc"
