#pragma once

#include <QString>

class QApplication;

// UiSetup makes the program Chinese whatever the machine's own settings: dates and
// numbers in the zh_CN form, Qt's own texts (standard buttons 是/否/确定/取消 and
// the like) from its zh_CN translation, the Windows font names the windows ask for
// ("宋体", "楷体_GB2312", ...) mapped to installed CJK fonts, and a CJK font as the
// application font. Called once from main, before the first window is made.
class UiSetup {
public:
    static void apply(QApplication& app);

    static void setChineseLocale();
    // Loads Qt's zh_CN translation into the application; false when it is not installed.
    static bool installQtTranslation(QApplication& app);
    static void installFontSubstitutions();
    // The first installed family of a list of CJK fonts ("" when none is installed).
    static QString cjkFamily();
};
