#include "serverquery_p.h"

#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <charconv>
#include <poll.h>

ServerQuery::ServerQuery(PGconn* conn, const QByteArray& sql,
                         const std::vector<QByteArray>& params, Statements statements,
                         double statementLimit) {
    if (params.empty() && statements == Statements::Several) {
        m_result = PQexec(conn, sql.constData());
    } else {
        std::vector<const char*> values;
        std::vector<int> lengths;
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const QByteArray& p : params) {
            values.push_back(p.isNull() ? nullptr : p.constData());
            lengths.push_back(static_cast<int>(p.size()));
        }
        m_result = PQexecParams(conn, sql.constData(), static_cast<int>(params.size()), nullptr,
                                values.data(), lengths.data(), nullptr, 0);
    }
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return;
    const char* state = m_result ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    const char* message = m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(conn);
    const QString detail = QString::fromUtf8(message ? message : "").trimmed();
    const QString code = QString::fromLatin1(state ? state : "");
    PQclear(m_result);
    m_result = nullptr;
    // A connection lost mid-statement leaves no SQLSTATE, only a broken connection.
    if (PQstatus(conn) == CONNECTION_BAD)
        throwConnectionLost(detail);
    throwServerError(code, detail, {}, statementLimit);
}

ServerQuery::~ServerQuery() {
    PQclear(m_result);
}

QString ServerQuery::text(int row, int column) const {
    return QString::fromUtf8(value(row, column), length(row, column));
}

qint64 ServerQuery::int64(int row, int column) const {
    const char* begin = value(row, column);
    qint64 n = 0;
    std::from_chars(begin, begin + length(row, column), n);
    return n;
}

int ServerQuery::rowsAffected() const {
    const char* n = PQcmdTuples(m_result);
    return n && *n ? std::atoi(n) : 0;
}

QByteArray ServerQuery::textArray(const QStringList& values) {
    QByteArray out;
    out.reserve(values.size() * 24 + 2);
    out += '{';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        const QByteArray utf8 = values[i].toUtf8();
        for (char ch : utf8) {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        out += '"';
    }
    out += '}';
    return out;
}

QByteArray ServerQuery::int64Array(const std::vector<qint64>& values) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(values.size()) * 8 + 2);
    out += '{';
    char digits[24];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        const auto end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
        out.append(digits, end - digits);
    }
    out += '}';
    return out;
}

QString ServerQuery::numberPlaceholders(const QString& sql, int* count) {
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // A quoted text or identifier, its doubled quotes included.
            const qsizetype end = sql.indexOf(ch, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (ch == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (ch == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (ch == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            out += ch;
        }
    }
    if (count)
        *count = n;
    return out;
}

ServerProbe::ServerProbe(const QString& options, const QString& password) {
    // The options are expanded as a connection string; a password given comes after
    // them and wins.
    const QByteArray conninfo = options.toUtf8();
    const QByteArray secret = password.toUtf8();
    const char* keywords[] = {"dbname", password.isEmpty() ? nullptr : "password", nullptr};
    const char* values[] = {conninfo.constData(), secret.constData(), nullptr};
    m_conn = PQconnectStartParams(keywords, values, 1);
    m_polling = PGRES_POLLING_WRITING;
    if (!m_conn) {
        m_state = State::Failed;
        m_error = QStringLiteral("out of memory");
        return;
    }
    // The server's refusal then carries its SQLSTATE ("FATAL:  28P01: ...").
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    if (PQstatus(m_conn) == CONNECTION_BAD)
        fail();
}

ServerProbe::~ServerProbe() {
    PQfinish(m_conn);
}

void ServerProbe::fail() {
    m_state = State::Failed;
    // The verbose form also names where in the server's source the error arose: not for
    // the user.
    QStringList lines = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("LOCATION:")); });
    m_error = lines.join(QLatin1Char('\n'));
    // The severity word is the server's (translated), the SQLSTATE five letters and
    // digits with at least one digit.
    static const QRegularExpression code(QStringLiteral("\\b([0-9A-Z]{5}):\\s"));
    for (auto it = code.globalMatch(m_error); it.hasNext();) {
        const QString found = it.next().captured(1);
        if (found.contains(QRegularExpression(QStringLiteral("[0-9]")))) {
            m_sqlState = found;
            break;
        }
    }
}

ServerProbe::State ServerProbe::step() {
    while (m_state == State::Pending) {
        const int socket = PQsocket(m_conn);
        if (socket < 0) {
            fail();
            break;
        }
        pollfd fd{socket, short(m_polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&fd, 1, 0) <= 0)
            break; // not ready yet
        m_polling = PQconnectPoll(m_conn);
        if (m_polling == PGRES_POLLING_OK)
            m_state = State::Connected;
        else if (m_polling == PGRES_POLLING_FAILED)
            fail();
    }
    return m_state;
}

ServerProbe::State ServerProbe::wait(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (step() == State::Pending) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            m_state = State::Failed;
            m_error = QStringLiteral("timeout expired");
            break;
        }
        pollfd fd{PQsocket(m_conn), short(m_polling == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                  0};
        ::poll(&fd, 1, left < 0 ? 1000 : int(qMin<qint64>(left, 1000)));
    }
    return m_state;
}

PGconn* ServerProbe::take() {
    PGconn* conn = m_conn;
    m_conn = nullptr;
    if (conn)
        PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return conn;
}

bool ServerProbe::passwordRefused() const {
    return m_state == State::Failed &&
           (PQconnectionNeedsPassword(m_conn) || m_sqlState == QLatin1String("28P01"));
}
