#include "core/dataaccess/datareset.h"

#include "core/dataaccess/database.h"
#include "core/dataaccess/sqlerrors.h"

#include <QSqlQuery>

void DataReset::ResetAllData() {
    Transaction t;
    QSqlQuery q(Database::connection());
    for (const char16_t* table : {u"产品表", u"类别表", u"记事本"})
        ExecOrThrow(q, QStringLiteral("DELETE FROM ") + QString::fromUtf16(table));
    t.commit();
}
