#include "core/dataaccess/datareset.h"

#include "core/dataaccess/databaseengine.h"

void DataReset::ResetAllData() {
    Transaction t(m_engine);
    for (const char16_t* table : {u"产品表", u"类别表", u"记事本"})
        m_engine.execute(QStringLiteral("DELETE FROM ") + QString::fromUtf16(table));
    t.commit();
}
