// Reading a cable's construction from the trade's text: type designation, voltage and cores,
// and the refusals that say what is wrong and where.
#include "core/construction/construction.h"

#include <QTest>

Q_DECLARE_METATYPE(ConductorMetal)
Q_DECLARE_METATYPE(ConductorForm)
Q_DECLARE_METATYPE(ArmourKind)

class TestConstructionParse : public QObject {
    Q_OBJECT
private slots:
    void goodTexts_data();
    void goodTexts();
    void badTexts_data();
    void badTexts();
    void overridesAreChecked_data();
    void overridesAreChecked();
    void textRoundTrips();

private:
    const ConstructionRules m_rules = ConstructionRules::standard();
};

void TestConstructionParse::goodTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("type");
    QTest::addColumn<ConductorMetal>("metal");
    QTest::addColumn<QString>("insulation");
    QTest::addColumn<QString>("sheath");
    QTest::addColumn<ArmourKind>("armour");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("cores");
    QTest::addColumn<ConductorForm>("form");

    using M = ConductorMetal;
    using A = ArmourKind;
    using F = ConductorForm;
    const QString lv = "0.6/1kV";
    QTest::newRow("dashes, ×, 3+1") << "YJV22-0.6/1kV-3×95+1×50" << "" << "YJV22" << M::Copper << "YJ" << "V"
                                    << A::SteelTape << lv << "3×95+1×50" << F::Compacted;
    QTest::newRow("prefix, *, blank") << "ZR-YJV-0.6/1 3*95+1*50" << "ZR" << "YJV" << M::Copper << "YJ" << "V"
                                      << A::None << lv << "3×95+1×50" << F::Compacted;
    QTest::newRow("aluminium, X") << "YJLV 4X25" << "" << "YJLV" << M::Aluminium << "YJ" << "V" << A::None << lv
                                  << "4×25" << F::Compacted;
    QTest::newRow("3+2 PVC") << "VV 3×240+2×120" << "" << "VV" << M::Copper << "V" << "V" << A::None << lv
                             << "3×240+2×120" << F::Compacted;
    QTest::newRow("VLV lower case x") << "VLV-3x35" << "" << "VLV" << M::Aluminium << "V" << "V" << A::None << lv
                                      << "3×35" << F::Compacted;
    QTest::newRow("BV lone section") << "BV 2.5" << "" << "BV" << M::Copper << "V" << "" << A::None << "450/750V"
                                     << "1×2.5" << F::Solid;
    QTest::newRow("BV stranded above 6") << "BV 1×10" << "" << "BV" << M::Copper << "V" << "" << A::None
                                         << "450/750V" << "1×10" << F::Stranded;
    QTest::newRow("BVR flexible") << "BVR 1×6" << "" << "BVR" << M::Copper << "V" << "" << A::None << "450/750V"
                                  << "1×6" << F::Flexible;
    QTest::newRow("RVV cord") << "RVV 3×1.5" << "" << "RVV" << M::Copper << "V" << "V" << A::None << "300/500V"
                              << "3×1.5" << F::Flexible;
    QTest::newRow("KVV control") << "KVV 7×1.5" << "" << "KVV" << M::Copper << "V" << "V" << A::None << "450/750V"
                                 << "7×1.5" << F::Solid;
    QTest::newRow("YJY PE sheath") << "YJY-1×630" << "" << "YJY" << M::Copper << "YJ" << "Y" << A::None << lv
                                   << "1×630" << F::Compacted;
    QTest::newRow("YJV32 wire") << "YJV32-0.6/1kV-4×16" << "" << "YJV32" << M::Copper << "YJ" << "V"
                                << A::SteelWire << lv << "4×16" << F::Compacted;
    QTest::newRow("VV22 small stranded") << "VV22 4×10" << "" << "VV22" << M::Copper << "V" << "V"
                                         << A::SteelTape << lv << "4×10" << F::Stranded;
    QTest::newRow("YJV23 PE over tape") << "YJV23 3×70" << "" << "YJV23" << M::Copper << "YJ" << "Y"
                                        << A::SteelTape << lv << "3×70" << F::Compacted;
    QTest::newRow("two prefixes, full-width") << "ＷＤＺ-NH-YJY 4×35" << "WDZ-NH" << "YJY" << M::Copper << "YJ"
                                              << "Y" << A::None << lv << "4×35" << F::Compacted;
    QTest::newRow("voltage with V") << "BV-450/750V-1×4" << "" << "BV" << M::Copper << "V" << "" << A::None
                                    << "450/750V" << "1×4" << F::Solid;
}

void TestConstructionParse::goodTexts() {
    QFETCH(QString, text);
    const Construction::Parsed p = Construction::parse(text, m_rules);
    QVERIFY2(p.ok(), qPrintable(p.error));
    const Construction& c = *p.construction;
    QTEST(c.prefix, "prefix");
    QTEST(c.typeCode, "type");
    QTEST(c.metal, "metal");
    QTEST(c.insulationCode, "insulation");
    QTEST(c.sheathCode, "sheath");
    QTEST(c.armour, "armour");
    QTEST(c.voltage, "voltage");
    QTEST(c.coresText(), "cores");
    QTEST(c.form, "form");
}

void TestConstructionParse::badTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says"); // a part of the message that names the fault and where

    QTest::newRow("empty") << "  " << "没有给出结构";
    QTest::newRow("not a construction") << "hello world" << "不是可识别的电缆型号";
    QTest::newRow("only a number") << "3×95" << "应是型号";
    QTest::newRow("section not in the series") << "YJV-0.6/1kV-3×96" << "截面 96 mm² 不在";
    QTest::newRow("aluminium below 10") << "YJLV 4×4" << "截面 4 mm² 不在铝";
    QTest::newRow("neutral larger than phases") << "YJV 3×50+1×95" << "第 2 组的截面 95 mm² 大于主线芯的 50 mm²";
    QTest::newRow("no cores") << "YJV22-0.6/1kV" << "缺少芯数和截面";
    QTest::newRow("garbled cores") << "YJV 3×9a5" << "「3x9a5」";
    QTest::newRow("zero cores") << "YJV 0×95" << "芯数 0 不合理";
    QTest::newRow("too many cores") << "KVV 62×1.5" << "芯数 62 不合理";
    QTest::newRow("two core texts") << "YJV 3×95 4×25" << "「4x25」无法识别";
    QTest::newRow("medium voltage") << "YJV-8.7/15kV-3×95" << "额定电压「8.7/15kV」";
    QTest::newRow("unknown armour") << "YJV42 3×95" << "铠装代号「42」";
    QTest::newRow("unknown outer sheath digit") << "YJV29 3×95" << "外护层代号「9」";
    QTest::newRow("junk after the type") << "YJVQQ 3×95" << "「QQ」无法识别";
    QTest::newRow("single core steel armour") << "YJV22 1×240" << "单芯电缆";
    QTest::newRow("section with comma") << "YJV 3×2,5" << "无法识别";
    QTest::newRow("flexible size beyond series") << "RVV 3×300" << "截面 300 mm² 不在铜软导体";
}

void TestConstructionParse::badTexts() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    const Construction::Parsed p = Construction::parse(text, m_rules);
    QVERIFY2(!p.ok(), qPrintable(p.construction ? p.construction->text() : QString()));
    QVERIFY2(p.error.contains(says), qPrintable(p.error));
}

void TestConstructionParse::overridesAreChecked_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<QString>("refusal"); // empty: taken

    QTest::newRow("plain") << int(ComponentKind::Sheath) << 2.1 << "";
    QTest::newRow("zero") << int(ComponentKind::Sheath) << 0.0 << "必须大于 0";
    QTest::newRow("negative") << int(ComponentKind::Insulation) << -0.5 << "必须大于 0";
    QTest::newRow("absurd") << int(ComponentKind::Armour) << 31.0 << "不合理";
    QTest::newRow("not a number") << int(ComponentKind::Bedding) << qQNaN() << "必须大于 0";
    QTest::newRow("conductor") << int(ComponentKind::Conductor) << 1.0 << "导体没有厚度";
}

void TestConstructionParse::overridesAreChecked() {
    QFETCH(int, kind);
    QFETCH(double, thickness);
    QFETCH(QString, refusal);
    Construction c = *Construction::parse("YJV22 4×25", m_rules).construction;
    const auto message = c.setThickness(componentKindAt(kind), thickness);
    if (refusal.isEmpty()) {
        QVERIFY(!message);
        QCOMPARE(c.thicknessOverride(componentKindAt(kind)), thickness);
    } else {
        QVERIFY(message);
        QVERIFY2(message->contains(refusal), qPrintable(*message));
        QVERIFY(!c.thicknessOverride(componentKindAt(kind))); // nothing kept on refusal
    }
}

void TestConstructionParse::textRoundTrips() {
    // The text a construction writes reads back as the same construction.
    for (const char* text : {"ZR-YJV22-0.6/1kV-3×95+1×50", "BVR 1×6", "YJLV 4×25", "RVV 3×1.5"}) {
        const Construction a = *Construction::parse(QString::fromUtf8(text), m_rules).construction;
        const Construction::Parsed b = Construction::parse(a.text(), m_rules);
        QVERIFY2(b.ok(), qPrintable(a.text() + " " + b.error));
        QCOMPARE(b.construction->text(), a.text());
        QCOMPARE(b.construction->cores, a.cores);
        QCOMPARE(b.construction->form, a.form);
    }
}

QTEST_GUILESS_MAIN(TestConstructionParse)
#include "tst_constructionparse.moc"
