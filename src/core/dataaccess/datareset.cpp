#include "core/dataaccess/datareset.h"

#include "core/dataaccess/databaseengine.h"

void DataReset::ResetAllData(bool keepQuotations) {
    Transaction t(m_engine);
    // The construction rules stay as the company set them: they are how it builds its
    // cables, not part of the catalogue, and a new catalogue is built by them again.
    for (const char16_t* table : {u"产品表", u"类别表", u"记事本", u"调价明细", u"调价记录"})
        m_engine.execute(QStringLiteral("DELETE FROM ") + QString::fromUtf16(table));
    if (!keepQuotations)
        for (const char16_t* table : {u"报价明细", u"报价单", u"报价客户"})
            m_engine.execute(QStringLiteral("DELETE FROM ") + QString::fromUtf16(table));
    t.commit();
}
