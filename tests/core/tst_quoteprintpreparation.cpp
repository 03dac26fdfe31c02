// The rules ahead of a quotation printout: what refuses it, with which message, what is
// stored on the way, and the page texts of a sheet that goes ahead.
#include "core/quoteprintpreparation.h"
#include "core/quoteprinttext.h"
#include "testenv.h"

#include <QTest>

namespace {
const QDate FirstOfMarch(2024, 3, 1);
const QString Company = QStringLiteral("工行城东支行,310101,6222 0000,200000,sales@hd.cn,"
                                       "上海市东方路1号,3,说明：此报价自%D起%DD前有效。");
} // namespace

class TestQuotePrintPreparation : public QObject {
    Q_OBJECT
private slots:
    void prepare_data();
    void prepare();
};

void TestQuotePrintPreparation::prepare_data() {
    QTest::addColumn<bool>("printerMissing");
    QTest::addColumn<QString>("recipient"); // as a list line: company|contact|phone|fax
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("storedCompany"); // empty: never entered
    // The refusal; no message: the printout goes ahead.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    // What is stored on the way: the recipient in the list file, the sender.
    QTest::addColumn<bool>("recipientRemembered");
    QTest::addColumn<bool>("senderStored");

    const QString recipient = QStringLiteral("华东电缆|张三|021-1|021-2");
    const auto none = int(QuotePrintRefusal::Icon::None);
    const auto error = int(QuotePrintRefusal::Icon::Error);
    const auto information = int(QuotePrintRefusal::Icon::Information);

    QTest::newRow("a normal sheet") << false << recipient << "李四" << Company << QString()
                                    << QString() << none << true << true;
    QTest::newRow("no printer") << true << recipient << "李四" << Company
                                << QuotePrintPreparation::noPrinterMessage() << "提示！"
                                << information << false << false;
    // The recipient is remembered before the company details are asked for.
    QTest::newRow("no company details")
        << false << recipient << "李四" << QString() << QuotePrintPreparation::noCompanyMessage()
        << QString() << none << true << false;
    QTest::newRow("sender with the separator")
        << false << recipient << "李,四" << Company << "不能输入英文逗号“,”，请改用中文逗号“，”！"
        << "错误：" << error << true << false;
    QTest::newRow("recipient that cannot be remembered")
        << false << QStringLiteral("华东电缆|张\n三|021-1|021-2") << "李四" << Company
        << "收件信息中不能含有换行！"
        << "错误：" << error << false << false;
}

void TestQuotePrintPreparation::prepare() {
    QFETCH(bool, printerMissing);
    QFETCH(QString, recipient);
    QFETCH(QString, senderName);
    QFETCH(QString, storedCompany);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(bool, recipientRemembered);
    QFETCH(bool, senderStored);

    TestEnv env(false);
    const QString shown = QStringLiteral("华北电力|李五|010-1|010-2");
    QVERIFY(RecipientList::write({shown}).isEmpty());

    QuotePrintInput input;
    input.printerMissing = printerMissing;
    input.shownRecipients = {shown};
    input.recipient = RecipientEntry::fromLine(recipient);
    input.sender = {senderName, QStringLiteral("0574-1"), QStringLiteral("0574-2")};
    if (!storedCompany.isEmpty())
        input.storedCompany = storedCompany;
    input.companyName = QStringLiteral("华东线缆");
    input.today = FirstOfMarch;
    input.metalLine = QStringLiteral("本报价按 铜 68,000 元/吨 核算（2024-03-01）");

    const QuotePrintOutcome outcome = QuotePrintPreparation().prepare(input);

    QCOMPARE(outcome.ready(), message.isEmpty());
    if (!outcome.ready()) {
        QCOMPARE(outcome.refusal->message, message);
        QCOMPARE(outcome.refusal->title, title);
        QCOMPARE(int(outcome.refusal->icon), icon);
    } else {
        const CompanyInfo company = CompanyInfo::fromStored(storedCompany);
        QCOMPARE(outcome.page.title, QuotePrintText::pageTitle(input.companyName));
        QCOMPARE(outcome.page.detailsBlock,
                 QuotePrintText::titleBlock(company, input.recipient, input.sender, FirstOfMarch));
        QCOMPARE(outcome.page.footer,
                 QuotePrintText::footer(company.invoiceNotes, company.validityDays, FirstOfMarch,
                                        input.metalLine));
        QCOMPARE(outcome.page.metalLine, input.metalLine);
        QVERIFY(outcome.page.footer.contains(QuotePrintText::shortDate(FirstOfMarch.addDays(3))));
    }

    const RecipientList::ReadResult stored = RecipientList::read();
    QVERIFY(stored.error.isEmpty());
    const QStringList expected =
        recipientRemembered ? QStringList{shown, recipient} : QStringList{shown};
    QCOMPARE(stored.entries, expected);
    QCOMPARE(SenderInfo::read().senderName, senderStored ? senderName : QString());
}

QTEST_GUILESS_MAIN(TestQuotePrintPreparation)
#include "tst_quoteprintpreparation.moc"
