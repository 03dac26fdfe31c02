#pragma once

#include <locale.h>

// CNumericLocale switches the calling thread to the "C" number format (LC_NUMERIC) for
// its scope and puts the thread's previous locale back when it ends. QApplication
// adopts the desktop's locale (setlocale(LC_ALL, "")), so printf and strtod write and
// read a decimal comma under de_DE, fr_FR, ru_RU ...; libraries written in C that
// print numbers into files (libxlsxwriter: row heights and column widths) must run
// inside one of these.
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

    // False when the "C" locale could not be made (the thread's locale is left alone).
    bool isActive() const { return m_locale != locale_t(0); }

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};
