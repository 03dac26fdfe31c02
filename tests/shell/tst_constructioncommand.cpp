// The command line's construction calculator: the table on stdout, refusals on stderr with
// a non-zero exit code, and nothing of the database touched.
#include "shell/constructioncommand.h"

#include <QTest>
#include <QTextStream>

class TestConstructionCommand : public QObject {
    Q_OBJECT
private slots:
    void run_data();
    void run();
};

void TestConstructionCommand::run_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outSays");
    QTest::addColumn<QString>("errSays");

    QTest::newRow("table") << QStringList{"--construction", "YJV22-0.6/1kV-3×95+1×50"} << 0
                           << QStringList{"结构：YJV22-0.6/1kV-3×95+1×50", "导体 3×95", "导体 1×50",
                                          "铠装（双层钢带）", "规则", "外径：", "总重量：", "(铜)"}
                           << "";
    QTest::newRow("= form, override marked") << QStringList{"--construction=YJV 4×25", "--thickness=护套:2.5"} << 0
                                             << QStringList{"2.50      指定*"} << "";
    QTest::newRow("by resistance") << QStringList{"--construction", "YJV 3×95+1×50", "--by-resistance"} << 0
                                   << QStringList{"有效截面计算：共 312.5"} << "";
    QTest::newRow("refused construction") << QStringList{"--construction", "YJV 3×50+1×95"} << 1 << QStringList{}
                                          << "大于主线芯";
    QTest::newRow("refused thickness") << QStringList{"--construction", "YJV 4×25", "--thickness=护套:0"} << 1
                                       << QStringList{} << "护套厚度必须大于 0";
    QTest::newRow("unreadable thickness") << QStringList{"--construction", "YJV 4×25", "--thickness=护套:2,5"} << 2
                                          << QStringList{} << "--thickness=层:毫米";
    QTest::newRow("rules lack a row") << QStringList{"--construction", "RVV 3×1.5"} << 1 << QStringList{}
                                      << "请给出护套厚度";
    QTest::newRow("missing text") << QStringList{"--construction"} << 2 << QStringList{} << "请在 --construction 之后";
}

void TestConstructionCommand::run() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outSays);
    QFETCH(QString, errSays);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    arguments.prepend(QStringLiteral("kestrova"));
    QCOMPARE(ConstructionCommand::run(arguments, out, err), exitCode);
    out.flush();
    err.flush();
    for (const QString& s : outSays)
        QVERIFY2(outText.contains(s), qPrintable(s + "\n" + outText));
    if (errSays.isEmpty())
        QVERIFY2(errText.isEmpty(), qPrintable(errText));
    else
        QVERIFY2(errText.contains(errSays), qPrintable(errText));
    if (exitCode != 0)
        QVERIFY2(outText.isEmpty(), qPrintable(outText));
}

QTEST_GUILESS_MAIN(TestConstructionCommand)
#include "tst_constructioncommand.moc"
