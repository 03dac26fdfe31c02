// The stored forms of the company and sender details.
#include "core/storedforms.h"
#include "testenv.h"

#include "core/appfolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestStoredForms : public QObject {
    Q_OBJECT
private slots:
    void companyRoundTrip();
    void handWrittenSettingsRead();
    void companySplitsAtCommas();
    void notesSurviveTheSettingsFile_data();
    void notesSurviveTheSettingsFile();
    void commaIsRefused_data();
    void commaIsRefused();
    void senderFields_data();
    void senderFields();
};

void TestStoredForms::companyRoundTrip() {
    TestEnv env(false);
    QVERIFY(!CompanyInfo::readStored().has_value());
    CompanyInfo c;
    c.validityDays = "3";
    c.invoiceNotes = CompanyInfo::defaultInvoiceNotes();
    QCOMPARE(c.toStored(), ",,,,,,3," + CompanyInfo::defaultInvoiceNotes());
    CompanyInfo::writeStored(c.toStored());
    QCOMPARE(*CompanyInfo::readStored(), c.toStored());
    QCOMPARE(
        CompanyInfo::fromStored(*CompanyInfo::readStored()).invoiceNotes,
        QString(
            "说明：1、如总价与单价不符时，请以单价为准，此报价为含税价，\r\n\r\n"
            "        "
            "2、此报价有效期从%D至%DD内有效，报价有效期满后，价格须经我公司经营计划部重新确认。"));
    QCOMPARE(companyName(), QString());
    setCompanyName("华东电缆有限公司");
    QCOMPARE(companyName(), QString("华东电缆有限公司"));
}

void TestStoredForms::handWrittenSettingsRead() {
    TestEnv env(false);
    QFile ini(env.settingsDir() + "/kestrova.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[companymsg]\ncmsg=bank,tax,acc,200000,a@b.c,addr,3,notes\n"
              "[LXMSG]\nCLX=Zhang,021-1,021-2\n");
    ini.close();
    QCOMPARE(CompanyInfo::fromStored(CompanyInfo::readStored().value_or("")).postCode,
             QString("200000"));
    QCOMPARE(SenderInfo::read().senderFax, QString("021-2"));
}

void TestStoredForms::companySplitsAtCommas() {
    const CompanyInfo c =
        CompanyInfo::fromStored("工行，城东支行,123,456,200000,a@b.c,上海,7,notes,extra");
    QCOMPARE(c.bank, QString("工行，城东支行"));
    QCOMPARE(c.validityDays, QString("7"));
    QCOMPARE(c.invoiceNotes, QString("notes"));
    QCOMPARE(CompanyInfo::fromStored("").bank, QString());
}

void TestStoredForms::notesSurviveTheSettingsFile_data() {
    QTest::addColumn<QString>("notes");
    QTest::newRow("default") << CompanyInfo::defaultInvoiceNotes();
    QTest::newRow("CR LF and lone breaks") << QString("一\r\n\r\n二\n三\r四\r\n");
    QTest::newRow("blanks around") << QString("  说明  \r\n  ");
    QTest::newRow("INI syntax") << QString("a=b; c\\d \"e\" [f] #g %D %DD");
    QTest::newRow("tabs and full-width comma") << QString("\t甲，乙\t");
}

// The details are written to the settings file and read back from a copy of it in
// another folder, so nothing can come from a cache.
void TestStoredForms::notesSurviveTheSettingsFile() {
    QFETCH(QString, notes);
    TestEnv env(false);
    CompanyInfo c;
    c.bank = " 工行 ";
    c.validityDays = "3";
    c.invoiceNotes = notes;
    CompanyInfo::writeStored(c.toStored());
    setCompanyName("华东电缆, 有限公司");

    QTemporaryDir other;
    QVERIFY(QFile::copy(env.settingsDir() + "/kestrova.ini", other.path() + "/kestrova.ini"));
    AppFolders::setSettingsDir(other.path());
    const std::optional<QString> stored = CompanyInfo::readStored();
    QVERIFY(stored.has_value());
    QCOMPARE(stored->toUtf8(), c.toStored().toUtf8());
    const CompanyInfo back = CompanyInfo::fromStored(*stored);
    QCOMPARE(back.invoiceNotes.toUtf8(), notes.toUtf8());
    QCOMPARE(back.fields(), c.fields());
    QCOMPARE(companyName(), QString("华东电缆, 有限公司"));
    AppFolders::setSettingsDir(env.settingsDir());
}

void TestStoredForms::commaIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("comma") << "工行,城东支行" << true;
    QTest::newRow("trailing comma") << "3," << true;
    QTest::newRow("full-width comma") << "工行，城东支行" << false;
    QTest::newRow("other signs") << "a;b|c.d、e" << false;
    QTest::newRow("empty") << "" << false;
}

void TestStoredForms::commaIsRefused() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QCOMPARE(!storedFieldProblem(text).isEmpty(), refused);
    // What the check lets through keeps its place in the stored value.
    CompanyInfo c;
    c.address = text;
    c.invoiceNotes = "notes";
    const CompanyInfo back = CompanyInfo::fromStored(c.toStored());
    QCOMPARE(back.address == text && back.invoiceNotes == "notes", !refused);
}

void TestStoredForms::senderFields_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("three") << "张三,021-1,021-2" << QStringList{"张三", "021-1", "021-2"};
    QTest::newRow("two") << "张三,021-1" << QStringList{"张三", "021-1", ""};
    QTest::newRow("more") << "a,b,c,d" << QStringList{"a", "b", "c"};
    QTest::newRow("empty") << "" << QStringList{"", "", ""};
}

void TestStoredForms::senderFields() {
    QFETCH(QString, stored);
    QFETCH(QStringList, fields);
    const SenderInfo s = SenderInfo::fromStored(stored);
    QCOMPARE((QStringList{s.senderName, s.senderPhone, s.senderFax}), fields);
}

QTEST_GUILESS_MAIN(TestStoredForms)
#include "tst_storedforms.moc"
