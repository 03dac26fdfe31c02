#include "widgets/uisetup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

namespace {
const QStringList SongFamilies = {
    QStringLiteral("AR PL UMing CN"),    QStringLiteral("AR PL SungtiL GB"),
    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
    QStringLiteral("Noto Sans CJK SC"),
};
const QStringList KaiFamilies = {
    QStringLiteral("AR PL UKai CN"),
    QStringLiteral("AR PL KaitiM GB"),
    QStringLiteral("AR PL UMing CN"),
    QStringLiteral("WenQuanYi Micro Hei"),
};
const QStringList SansFamilies = {
    QStringLiteral("WenQuanYi Micro Hei"),
    QStringLiteral("Noto Sans CJK SC"),
    QStringLiteral("AR PL UMing CN"),
};

// Masked fields show "*" for every character, whatever the platform style would use.
class MaskStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

void UiSetup::apply(QApplication& app) {
    setChineseLocale();
    installQtTranslation(app);
    installFontSubstitutions();
    QApplication::setStyle(new MaskStyle);
    const QString family = cjkFamily();
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(9);
        QApplication::setFont(font);
    }
}

void UiSetup::setChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool UiSetup::installQtTranslation(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void UiSetup::installFontSubstitutions() {
    // Names the windows use, in their Chinese and their Latin spellings.
    for (const QString& song : {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("新宋体"), QStringLiteral("NSimSun")})
        QFont::insertSubstitutions(song, SongFamilies);
    for (const QString& kai : {QStringLiteral("楷体_GB2312"), QStringLiteral("楷体"),
                               QStringLiteral("KaiTi_GB2312"), QStringLiteral("KaiTi")})
        QFont::insertSubstitutions(kai, KaiFamilies);
    for (const QString& hei : {QStringLiteral("黑体"), QStringLiteral("SimHei"),
                               QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")})
        QFont::insertSubstitutions(hei, SansFamilies);
}

QString UiSetup::cjkFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : SansFamilies)
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    return {};
}
