// The texts of the quotation printout: the title block, page title and footer.
#include "core/quoteprinttext.h"

#include <QTest>

using namespace QuotePrintText;

namespace {
const QDate FirstOfMarch(2024, 3, 1);

const QString DefaultNotes = QStringLiteral(
    "说明：1、如总价与单价不符时，请以单价为准，此报价为含税价，\r\n\r\n"
    "        2、此报价有效期从%D至%DD内有效，报价有效期满后，价格须经我公司经营计划部重新确认。");

CompanyInfo company() {
    CompanyInfo c;
    c.bank = "工行城东支行";
    c.taxNo = "310101";
    c.account = "6222 0000";
    c.postCode = "200000";
    c.email = "sales@hd.cn";
    c.address = "上海市东方路1号";
    c.validityDays = "3";
    c.invoiceNotes = DefaultNotes;
    return c;
}
} // namespace

class TestQuotePrintText : public QObject {
    Q_OBJECT
private slots:
    void titleBlock();
    void everyLineHoldsFourFields_data();
    void everyLineHoldsFourFields();
    void pageTitle();
    void footerWithDefaultNotes();
    void footerNotesKeepTheirColumn_data();
    void footerNotesKeepTheirColumn();
    void footerCarriesTheMetalLine_data();
    void footerCarriesTheMetalLine();
    void placeholders_data();
    void placeholders();
};

void TestQuotePrintText::titleBlock() {
    const RecipientEntry to{"华东电缆", " 张三", "021-1", "021-2"};
    const SenderInfo from{"李四", "0574-1", "0574-2"};
    const QString date = shortDate(FirstOfMarch);
    // clang-format off
    const QString expected =
        "地    址：\t上海市东方路1号\t开 户 行：\t工行城东支行\r\n"
        "邮    编：\t200000\t税    号：\t310101\r\n"
        "日    期：\t" + date + "\t帐    号：\t6222 0000\r\n" +
        ruleLine() + "\r\n"
        "收件单位：\t华东电缆\t发 件 人：\t李四\r\n"
        "收 件 人：\t 张三\t电    话：\t0574-1\r\n"
        "电    话：\t021-1\t传    真：\t0574-2\r\n"
        "传    真：\t021-2\t邮    箱：\tsales@hd.cn";
    // clang-format on
    QCOMPARE(QuotePrintText::titleBlock(company(), to, from, FirstOfMarch), expected);
    // A stored quotation's number comes first, on a line of its own.
    QCOMPARE(QuotePrintText::titleBlock(company(), to, from, FirstOfMarch, "BJ20240301-002-R1"),
             "报价单号：\tBJ20240301-002-R1\t\t\r\n" + expected);
    QVERIFY(!ruleLine().isEmpty());
    QCOMPARE(ruleLine().count('-'), ruleLine().size());
}

void TestQuotePrintText::everyLineHoldsFourFields_data() {
    QTest::addColumn<QString>("recipientCompany");
    QTest::newRow("four Chinese characters") << "华东电缆";
    QTest::newRow("empty") << "";
    QTest::newRow("long") << QString(40, QChar(0x7535));
    QTest::newRow("with a tab") << "华东\t电缆";
    QTest::newRow("blanks kept") << "  华东  ";
}

void TestQuotePrintText::everyLineHoldsFourFields() {
    QFETCH(QString, recipientCompany);
    const QString block = QuotePrintText::titleBlock(company(), {recipientCompany, "张三", "1", "2"},
                                     {"李四", "5", "6"}, FirstOfMarch);
    const QStringList lines = block.split("\r\n");
    QCOMPARE(lines.size(), 8); // seven lines and the rule
    QCOMPARE(lines.at(3), ruleLine());
    const QStringList rightLabels{"开 户 行：", "税    号：", "帐    号：", "发 件 人：",
                                  "电    话：", "传    真：", "邮    箱："};
    for (int i = 0, right = 0; i < lines.size(); ++i) {
        if (i == 3)
            continue;
        const QStringList fields = lines.at(i).split('\t');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(2), rightLabels.at(right++));
    }
    QString shown = recipientCompany;
    QCOMPARE(lines.at(4).split('\t').at(1), shown.replace('\t', ' '));
}

void TestQuotePrintText::pageTitle() {
    QCOMPARE(QuotePrintText::pageTitle("华东电缆厂"), QString("    华东电缆厂报价单    "));
    QCOMPARE(QuotePrintText::pageTitle(""), QString("    报价单    "));
}

void TestQuotePrintText::footerWithDefaultNotes() {
    const QString first = shortDate(FirstOfMarch);
    const QString fourth = shortDate(QDate(2024, 3, 4));
    QCOMPARE(first, QString("2024/3/1"));
    QCOMPARE(fourth, QString("2024/3/4"));
    QCOMPARE(footer(DefaultNotes, "3", FirstOfMarch),
             "说明：\t1、如总价与单价不符时，请以单价为准，此报价为含税价，\r\n\r\n"
             "\t2、此报价有效期从" +
                 first + "至" + fourth +
                 "内有效，报价有效期满后，价格须经我公司经营计划部重新确认。\r\n\r\n"
                 "\t\t第 &P 页 共 &N 页");
}

void TestQuotePrintText::footerNotesKeepTheirColumn_data() {
    // Every notes line goes to the text column, however it was indented; only the first
    // line's label stands before it.
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("lines");
    QTest::newRow("third line without blanks")
        << "说明：1、甲\r\n        2、乙\r\n3、丙" << "说明：\t1、甲\r\n\t2、乙\r\n\t3、丙";
    QTest::newRow("LF and ideographic blanks")
        << "注：一\n　　二\n" << "注：\t一\r\n\t二\r\n";
    QTest::newRow("no label") << "含税价\r\n  运费另计" << "\t含税价\r\n\t运费另计";
    QTest::newRow("colon far into the line")
        << "本报价单所列价格均为含税价：是" << "\t本报价单所列价格均为含税价：是";
    QTest::newRow("colon on a later line only") << "甲\r\n乙：丙" << "\t甲\r\n\t乙：丙";
    QTest::newRow("a tab inside") << "说明：甲\t乙" << "说明：\t甲 乙";
    QTest::newRow("empty") << "" << "";
}

void TestQuotePrintText::footerNotesKeepTheirColumn() {
    QFETCH(QString, notes);
    QFETCH(QString, lines);
    QCOMPARE(footer(notes, "3", FirstOfMarch), lines + "\r\n\r\n\t\t第 &P 页 共 &N 页");
}

void TestQuotePrintText::footerCarriesTheMetalLine_data() {
    // The metal prices' line is the notes' last line, in the text column, right after the
    // last line with text.
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("metalLine");
    QTest::addColumn<QString>("lines");
    const QString metal = QStringLiteral("本报价按 铜 68,000 元/吨 核算（2024-03-01）");
    QTest::newRow("after the notes") << "说明：1、甲\r\n  2、乙" << metal
                                     << "说明：\t1、甲\r\n\t2、乙\r\n\t" + metal;
    QTest::newRow("notes' trailing blank lines dropped")
        << "注：一\n\n\n" << metal << "注：\t一\r\n\t" + metal;
    QTest::newRow("no notes") << "" << metal << "\t" + metal;
    QTest::newRow("a tab in the line becomes a blank")
        << "注：一" << "铜\t68" << "注：\t一\r\n\t铜 68";
    QTest::newRow("no metal line: the notes as before") << "注：一\n" << "" << "注：\t一\r\n";
}

void TestQuotePrintText::footerCarriesTheMetalLine() {
    QFETCH(QString, notes);
    QFETCH(QString, metalLine);
    QFETCH(QString, lines);
    QCOMPARE(footer(notes, "3", FirstOfMarch, metalLine),
             lines + "\r\n\r\n\t\t第 &P 页 共 &N 页");
}

void TestQuotePrintText::placeholders_data() {
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("expected"); // T for today, E for the end date
    QTest::newRow("both") << "从%D至%DD"
                          << "3"
                          << "从T至E";
    QTest::newRow("long before short") << "%DD%D"
                                       << "3"
                                       << "ET";
    QTest::newRow("short then long") << "%D%DD"
                                     << "3"
                                     << "TE";
    QTest::newRow("three D") << "%DDD"
                             << "3"
                             << "ED";
    QTest::newRow("doubled percent") << "%%DD"
                                     << "3"
                                     << "%E";
    QTest::newRow("lower case is text") << "%d %dd"
                                        << "3"
                                        << "%d %dd";
    QTest::newRow("blanks around the days") << "%DD"
                                            << " 3 "
                                            << "E";
    QTest::newRow("days not a number") << "从%D至%DD"
                                       << "三"
                                       << "从T至%DD";
    QTest::newRow("days with a fraction") << "%DD %D"
                                          << "3.5"
                                          << "%DD T";
    QTest::newRow("days empty") << "%DD%DD"
                                << ""
                                << "%DD%DD";
    QTest::newRow("no placeholder") << "含税价"
                                    << "x"
                                    << "含税价";
}

void TestQuotePrintText::placeholders() {
    QFETCH(QString, notes);
    QFETCH(QString, days);
    QFETCH(QString, expected);
    const QDate due = FirstOfMarch.addDays(3);
    expected.replace('T', shortDate(FirstOfMarch)).replace('E', shortDate(due));
    QCOMPARE(replaceDatePlaceholders(notes, days, FirstOfMarch), expected);
}

QTEST_GUILESS_MAIN(TestQuotePrintText)
#include "tst_quoteprinttext.moc"
