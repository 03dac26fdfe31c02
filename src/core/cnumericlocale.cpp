#include "core/cnumericlocale.h"

CNumericLocale::CNumericLocale() {
    // A copy of the thread's current locale with only the number format replaced.
    const locale_t current = uselocale(locale_t(0));
    const locale_t base = current == LC_GLOBAL_LOCALE ? duplocale(LC_GLOBAL_LOCALE)
                                                      : duplocale(current);
    if (base == locale_t(0))
        return;
    m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_locale == locale_t(0)) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_locale);
}

CNumericLocale::~CNumericLocale() {
    if (m_locale == locale_t(0))
        return;
    uselocale(m_previous);
    freelocale(m_locale);
}
