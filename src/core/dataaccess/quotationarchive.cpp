#include "core/dataaccess/quotationarchive.h"

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"

#include <QVariant>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// A LIKE pattern that finds `part` anywhere, its own wildcards escaped with "\".
QString containsPattern(const QString& part) {
    QString out = QStringLiteral("%");
    for (const QChar ch : part) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out + QLatin1Char('%');
}
} // namespace

QString QuotationArchive::emptyMessage() {
    return QStringLiteral("报价表中没有填写型号的行，不能保存报价单！");
}

QString QuotationArchive::listColumns() const {
    return QStringLiteral("q.编号, q.报价单号, q.保存时间, q.收文单位, q.收件人, q.行数, q.合计, "
                          "q.席位, q.用户");
}

QuotationRecord QuotationArchive::store(const QuotationRecord& quotation, qint64 revises,
                                        const QDateTime& now) {
    if (quotation.lines.isEmpty())
        throw DbError(DbError::Kind::Other, emptyMessage());
    m_engine.ensureOpen();
    QuotationRecord stored = quotation;
    stored.id = 0;
    stored.revises = revises;
    stored.storedAt = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                   now.time().second()));

    Transaction t(m_engine);
    // The number: the day's running number, or the next revision of the first quotation.
    QString counterKey;
    if (revises != 0) {
        const auto base = m_engine.read(QStringLiteral("SELECT 原单号 FROM 报价单 WHERE 编号 = ?"),
                                        {revises});
        if (base->rowCount() == 0)
            throw DbError(DbError::Kind::Changed,
                          QStringLiteral("要修订的报价单已被删除，报价单没有保存。"));
        stored.baseNumber = base->text(0, 0);
        counterKey = stored.baseNumber;
    } else {
        counterKey = QuotationNumber::dayKey(stored.storedAt.date());
    }
    const auto counted = m_engine.read(
        QStringLiteral("INSERT INTO 报价单号计数 (键, 已用) VALUES (?, 1) ON CONFLICT (键) "
                       "DO UPDATE SET 已用 = 报价单号计数.已用 + 1 RETURNING 已用"),
        {counterKey});
    const int running = counted->text(0, 0).toInt();
    if (revises != 0) {
        stored.revision = running;
        stored.number = QuotationNumber::revision(stored.baseNumber, running);
    } else {
        stored.revision = 0;
        stored.number = QuotationNumber::first(stored.storedAt.date(), running);
        stored.baseNumber = stored.number;
    }

    // The recipient company, one row a company whatever its letter case.
    const QString company = stored.recipient.company;
    const QString companyKey = searchKey(company);
    m_engine.execute(QStringLiteral("INSERT INTO 报价客户 (收文单位, 单位键) VALUES (?, ?) "
                                    "ON CONFLICT (单位键) DO NOTHING"),
                     {company.trimmed(), companyKey});
    const auto customer =
        m_engine.read(QStringLiteral("SELECT 编号 FROM 报价客户 WHERE 单位键 = ?"), {companyKey});
    const qint64 customerId = customer->text(0, 0).toLongLong();

    // The catalogue's spelling of each model.
    const QString spelling = QStringLiteral("SELECT 型号规格 FROM 产品表 WHERE ") +
                             m_engine.sameTextIgnoringCase(QStringLiteral("型号规格")) +
                             QStringLiteral(" LIMIT 1");
    for (QuotationLine& line : stored.lines) {
        if (!line.storedModel.isEmpty())
            continue;
        const auto found = m_engine.read(spelling, {line.model.trimmed()});
        if (found->rowCount() > 0)
            line.storedModel = found->text(0, 0);
    }

    const QVariant revisesValue = revises != 0 ? QVariant(revises) : QVariant();
    const auto inserted = m_engine.read(
        QStringLiteral("INSERT INTO 报价单 (报价单号, 原单号, 修订, 修订自, 报价日期, 保存时间, "
                       "用户, 席位, 发件人, 发件电话, 发件传真, 客户编号, 收文单位, 收件人, "
                       "收件电话, 收件传真, 有效天数, 行数, 合计, 金属价格) VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING 编号"),
        {stored.number, stored.baseNumber, stored.revision, revisesValue,
         stored.storedAt.date().toString(DayFormat), stored.storedAt.toString(TimeFormat),
         stored.user, stored.seat, stored.sender.senderName, stored.sender.senderPhone,
         stored.sender.senderFax, customerId, company, stored.recipient.contact,
         stored.recipient.phone, stored.recipient.fax, stored.validityDays,
         int(stored.lines.size()), stored.total,
         MetalPrices::storedText(stored.metals, stored.metalUnit)});
    stored.id = inserted->text(0, 0).toLongLong();

    std::vector<QVariantList> rows;
    rows.reserve(size_t(stored.lines.size()));
    for (int i = 0; i < stored.lines.size(); ++i) {
        const QuotationLine& line = stored.lines[i];
        const QString key =
            searchKey(line.storedModel.isEmpty() ? line.model : line.storedModel);
        rows.push_back({stored.id, i + 1, line.model, line.storedModel, key, line.quantity,
                        line.materialPrice, line.profitRate, line.factoryPrice, line.lineTotal,
                        line.remarks});
    }
    m_engine.executeMany(
        QStringLiteral("INSERT INTO 报价明细 (报价单编号, 行号, 型号, 型号规格, 型号键, 数量, "
                       "材料价格, 利润率, 出厂价, 金额, 备注) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        rows);
    t.commit();
    return stored;
}

std::optional<QuotationRecord> QuotationArchive::load(qint64 id) {
    m_engine.ensureOpen();
    const auto head = m_engine.read(
        QStringLiteral("SELECT 编号, 报价单号, 原单号, 修订, 修订自, 保存时间, 用户, 席位, 发件人, "
                       "发件电话, 发件传真, 收文单位, 收件人, 收件电话, 收件传真, 有效天数, 合计, "
                       "金属价格 FROM 报价单 WHERE 编号 = ?"),
        {id});
    if (head->rowCount() == 0)
        return std::nullopt;
    QuotationRecord q;
    q.id = head->text(0, 0).toLongLong();
    q.number = head->text(0, 1);
    q.baseNumber = head->text(0, 2);
    q.revision = head->text(0, 3).toInt();
    q.revises = head->text(0, 4).toLongLong();
    q.storedAt = QDateTime::fromString(head->text(0, 5), TimeFormat);
    q.user = head->text(0, 6);
    q.seat = head->text(0, 7);
    q.sender = {head->text(0, 8), head->text(0, 9), head->text(0, 10)};
    q.recipient = {head->text(0, 11), head->text(0, 12), head->text(0, 13), head->text(0, 14)};
    q.validityDays = head->text(0, 15);
    q.total = head->text(0, 16);
    q.metals = MetalPrices::fromStoredText(head->text(0, 17), &q.metalUnit);
    const auto lines = m_engine.read(
        QStringLiteral("SELECT 型号, 型号规格, 数量, 材料价格, 利润率, 出厂价, 金额, 备注 "
                       "FROM 报价明细 WHERE 报价单编号 = ? ORDER BY 行号"),
        {id});
    for (int r = 0; r < lines->rowCount(); ++r)
        q.lines.append({lines->text(r, 0), lines->text(r, 1), lines->text(r, 2), lines->text(r, 3),
                        lines->text(r, 4), lines->text(r, 5), lines->text(r, 6),
                        lines->text(r, 7)});
    return q;
}

std::shared_ptr<PackedTable> QuotationArchive::search(const QuotationSearch& search) {
    m_engine.ensureOpen();
    QStringList where;
    QVariantList values;
    const QString recipient = searchKey(search.recipient);
    if (!recipient.isEmpty()) {
        where << QStringLiteral("q.客户编号 IN (SELECT 编号 FROM 报价客户 WHERE ") +
                     m_engine.likeIgnoringCase(QStringLiteral("单位键")) + QLatin1Char(')');
        values << containsPattern(recipient);
    }
    const QString model = searchKey(search.model);
    if (!model.isEmpty()) {
        where << QStringLiteral("q.编号 IN (SELECT 报价单编号 FROM 报价明细 "
                                "WHERE 型号键 >= ? AND 型号键 < ?)");
        values << model << prefixEnd(model);
    }
    const QString number = QuotationNumber::normalised(search.number);
    if (!number.isEmpty()) {
        where << QStringLiteral("q.报价单号 >= ? AND q.报价单号 < ?");
        values << number << prefixEnd(number);
    }
    if (search.from.isValid()) {
        where << QStringLiteral("q.报价日期 >= ?");
        values << search.from.toString(DayFormat);
    }
    if (search.to.isValid()) {
        where << QStringLiteral("q.报价日期 <= ?");
        values << search.to.toString(DayFormat);
    }
    QString sql = QStringLiteral("SELECT ") + listColumns() + QStringLiteral(" FROM 报价单 q");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY q.编号 DESC LIMIT ?");
    values << qMax(1, search.limit);
    return m_engine.read(sql, values);
}

std::shared_ptr<PackedTable> QuotationArchive::customerHistory(const QString& company, int limit) {
    m_engine.ensureOpen();
    return m_engine.read(QStringLiteral("SELECT ") + listColumns() +
                             QStringLiteral(" FROM 报价单 q WHERE q.客户编号 = (SELECT 编号 FROM "
                                            "报价客户 WHERE 单位键 = ?) ORDER BY q.编号 DESC LIMIT ?"),
                         {searchKey(company), qMax(1, limit)});
}

bool QuotationArchive::remove(qint64 id) {
    m_engine.ensureOpen();
    Transaction t(m_engine);
    m_engine.execute(QStringLiteral("DELETE FROM 报价明细 WHERE 报价单编号 = ?"), {id});
    const int gone = m_engine.execute(QStringLiteral("DELETE FROM 报价单 WHERE 编号 = ?"), {id});
    t.commit();
    return gone > 0;
}

qint64 QuotationArchive::count() {
    m_engine.ensureOpen();
    return m_engine.read(QStringLiteral("SELECT count(*) FROM 报价单"))->text(0, 0).toLongLong();
}
