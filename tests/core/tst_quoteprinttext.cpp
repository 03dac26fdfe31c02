// The texts of the quotation printout: widths, the title block, page title and footer.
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
    void widthAndFill_data();
    void widthAndFill();
    void titleBlock();
    void rightColumnStartsAfter77Columns_data();
    void rightColumnStartsAfter77Columns();
    void pageTitle();
    void footerWithDefaultNotes();
    void placeholders_data();
    void placeholders();
};

void TestQuotePrintText::widthAndFill_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("ASCII") << "021-5555" << 8;
    QTest::newRow("four Chinese characters") << "华东电缆" << 8;
    QTest::newRow("full-width signs") << "（，：）" << 8;
    QTest::newRow("mixed") << "A区3号楼" << 8;
    QTest::newRow("outside GBK counts wide") << "¥5" << 3;
    QTest::newRow("exactly 65") << QString(65, 'x') << 65;
    QTest::newRow("wider than 65") << QString(33, QChar(0x7535)) << 66;
}

void TestQuotePrintText::widthAndFill() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(GbkWidth(text), width);
    QCOMPARE(Fill(text), QString(qMax(0, 65 - width), ' '));
}

void TestQuotePrintText::titleBlock() {
    const RecipientEntry to{"华东电缆", " 张三", "021-1", "021-2"};
    const SenderInfo from{"李四", "0574-1", "0574-2"};
    const QString date = ShortDate(FirstOfMarch);
    const auto fill = [](int width) { return QString(65 - width, ' '); };
    // clang-format off
    const QString expected =
        "  地    址：上海市东方路1号" + fill(15) + "开 户 行：工行城东支行\r\n\r\n"
        "  邮    编：200000" + fill(6) + "税    号：310101\r\n\r\n"
        "  日    期：" + date + fill(date.size()) + "帐    号：6222 0000\r\n"
        "  " + QString(122, '-') + "\n"
        "  收件单位：华东电缆" + fill(8) + "发 件 人：李四\r\n\r\n"
        "  收 件 人： 张三" + fill(5) + "电    话：0574-1\r\n\r\n"
        "  电    话：021-1" + fill(5) + "传    真：0574-2\r\n\r\n"
        "  传    真：021-2" + fill(5) + "邮    箱：sales@hd.cn";
    // clang-format on
    QCOMPARE(TitleBlock(company(), to, from, FirstOfMarch), expected);
}

void TestQuotePrintText::rightColumnStartsAfter77Columns_data() {
    QTest::addColumn<QString>("recipientCompany");
    QTest::addColumn<bool>("fits");
    QTest::newRow("four Chinese characters") << "华东电缆" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("65 wide") << QString(32, QChar(0x7535)) + "x" << true;
    QTest::newRow("wider than 65") << QString(40, QChar(0x7535)) << false;
}

void TestQuotePrintText::rightColumnStartsAfter77Columns() {
    QFETCH(QString, recipientCompany);
    QFETCH(bool, fits);
    const QString block = TitleBlock(company(), {recipientCompany, "张三", "1", "2"},
                                     {"李四", "5", "6"}, FirstOfMarch);
    const QStringList lines = block.split('\n');
    QCOMPARE(lines.size(), 13); // seven lines, five empty ones, the rule
    const QStringList rightLabels{"开 户 行：", "税    号：", "帐    号：", "发 件 人：",
                                  "电    话：", "传    真：", "邮    箱："};
    int labelled = 0;
    for (QString line : lines) {
        line.remove('\r');
        for (const QString& label : rightLabels) {
            const qsizetype at = line.indexOf(label, 12);
            if (at < 0)
                continue;
            ++labelled;
            const bool recipientLine = line.startsWith("  收件单位：");
            if (fits || !recipientLine)
                QCOMPARE(GbkWidth(line.left(at)), 77);
            else // no room for a fill: the right part follows the value directly
                QCOMPARE(line.left(at), "  收件单位：" + recipientCompany);
        }
    }
    QCOMPARE(labelled, 7);
}

void TestQuotePrintText::pageTitle() {
    QCOMPARE(PageTitle("华东电缆厂"), QString("    华东电缆厂报价单    "));
    QCOMPARE(PageTitle(""), QString("    报价单    "));
}

void TestQuotePrintText::footerWithDefaultNotes() {
    const QString first = ShortDate(FirstOfMarch);
    const QString fourth = ShortDate(QDate(2024, 3, 4));
    QCOMPARE(first, QString("2024/3/1"));
    QCOMPARE(fourth, QString("2024/3/4"));
    QCOMPARE(Footer(DefaultNotes, "3", FirstOfMarch),
             "  说明：1、如总价与单价不符时，请以单价为准，此报价为含税价，\r\n\r\n"
             "        2、此报价有效期从" +
                 first + "至" + fourth +
                 "内有效，报价有效期满后，价格须经我公司经营计划部重新确认。\r\n\r\n" +
                 QString(55, ' ') + " 第 &P 页 共 &N 页");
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
    expected.replace('T', ShortDate(FirstOfMarch)).replace('E', ShortDate(due));
    QCOMPARE(ReplaceDatePlaceholders(notes, days, FirstOfMarch), expected);
}

QTEST_GUILESS_MAIN(TestQuotePrintText)
#include "tst_quoteprinttext.moc"
