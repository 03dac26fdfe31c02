#include "serverquery_p.h"

#include "core/dataaccess/dberror.h"
#include "core/dataaccess/sqlerrors.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {
// Waits until the connection's socket is ready for `events` or `deadline` passes (false).
bool waitForSocket(PGconn* conn, short events, const QDeadlineTimer& deadline) {
    pollfd fd{PQsocket(conn), events, 0};
    if (fd.fd < 0)
        return true; // no socket: libpq reports the broken connection
    while (true) {
        const qint64 left = deadline.remainingTime();
        const int n = ::poll(&fd, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60'000)));
        if (n > 0)
            return true;
        if (n == 0 && deadline.hasExpired())
            return false;
        if (n < 0 && errno != EINTR)
            return true; // libpq's next read tells what went wrong
    }
}

// Sends what libpq holds and reads until a result is there without blocking; false when
// `deadline` passes first. A broken connection counts as there: PQgetResult reports it.
bool settle(PGconn* conn, const QDeadlineTimer& deadline) {
    while (true) {
        const int pending = PQflush(conn);
        if (pending <= 0)
            break;
        if (!waitForSocket(conn, POLLIN | POLLOUT, deadline))
            return false;
        if (PQconsumeInput(conn) == 0)
            return true;
    }
    while (PQisBusy(conn)) {
        if (!waitForSocket(conn, POLLIN, deadline))
            return false;
        if (PQconsumeInput(conn) == 0)
            return true;
    }
    return true;
}

// A cancel of the statement under way, from a thread of its own: the cancel connects to
// the server anew, and libpq's PQcancel waits without a limit for a server that is gone.
void cancelAside(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }).detach();
}

[[noreturn]] void noAnswer(PGconn* conn, double statementLimit, ServerWait::Outcome outcome) {
    // Cutting the connection: what the server did not commit is rolled back as soon as it
    // runs again and finds the seat gone. libpq sees the end at once.
    const int socket = PQsocket(conn);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    PQconsumeInput(conn);
    const double waited = statementLimit +
                          (ServerWait::GraceMilliseconds + ServerWait::CancelMilliseconds) / 1000.0;
    const QString seconds = QLocale::c().toString(waited, 'g', 6);
    throw DbError(
        DbError::Kind::TimedOut,
        outcome == ServerWait::Outcome::Unknown
            ? QStringLiteral("数据库服务器在 %1 秒内没有回应，已断开与它的连接。无法确定这次修改是否已经保存，"
                             "请在服务器恢复后查看。")
                  .arg(seconds)
            : QStringLiteral("数据库服务器在 %1 秒内没有回应，已断开与它的连接，操作没有完成，数据未作修改。"
                             "请检查服务器和网络后重试。")
                  .arg(seconds),
        QStringLiteral("no answer from the server within the statement limit of %1 s plus %2 ms")
            .arg(QLocale::c().toString(statementLimit, 'g', 6))
            .arg(ServerWait::GraceMilliseconds));
}

QDeadlineTimer answerDeadline(double statementLimit) {
    if (statementLimit <= 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(std::llround(statementLimit * 1000)) + ServerWait::GraceMilliseconds);
}

// Waits for the answer within the deadline, then once more for the cancel's.
void awaitAnswer(PGconn* conn, double statementLimit, ServerWait::Outcome outcome) {
    if (settle(conn, answerDeadline(statementLimit)))
        return;
    cancelAside(conn);
    if (!settle(conn, QDeadlineTimer(ServerWait::CancelMilliseconds)))
        noAnswer(conn, statementLimit, outcome);
}
} // namespace

namespace ServerWait {

PGresult* next(PGconn* conn, double statementLimit, Outcome outcome) {
    awaitAnswer(conn, statementLimit, outcome);
    return PQgetResult(conn);
}

void flush(PGconn* conn, double statementLimit) {
    const QDeadlineTimer deadline = answerDeadline(statementLimit);
    while (PQflush(conn) > 0) {
        if (!waitForSocket(conn, POLLIN | POLLOUT, deadline)) {
            cancelAside(conn);
            noAnswer(conn, statementLimit, Outcome::NotDone);
        }
        if (PQconsumeInput(conn) == 0)
            return;
    }
}

PGresult* last(PGconn* conn, double statementLimit, Outcome outcome) {
    PGresult* kept = nullptr;
    try {
        while (PGresult* result = next(conn, statementLimit, outcome)) {
            const ExecStatusType status = PQresultStatus(result);
            if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
                PQclear(result); // the first error is the one told
                continue;
            }
            PQclear(kept);
            kept = result;
            if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
                break;
        }
    } catch (...) {
        PQclear(kept);
        throw;
    }
    return kept;
}

} // namespace ServerWait

ServerQuery::ServerQuery(PGconn* conn, const QByteArray& sql,
                         const std::vector<QByteArray>& params, Statements statements,
                         double statementLimit) {
    int sent = 0;
    if (params.empty() && statements == Statements::Several) {
        sent = PQsendQuery(conn, sql.constData());
    } else {
        std::vector<const char*> values;
        std::vector<int> lengths;
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const QByteArray& p : params) {
            values.push_back(p.isNull() ? nullptr : p.constData());
            lengths.push_back(static_cast<int>(p.size()));
        }
        sent = PQsendQueryParams(conn, sql.constData(), static_cast<int>(params.size()), nullptr,
                                 values.data(), lengths.data(), nullptr, 0);
    }
    const bool commit = sql.trimmed().compare("COMMIT", Qt::CaseInsensitive) == 0;
    m_result = sent == 1 ? ServerWait::last(conn, statementLimit,
                                            commit ? ServerWait::Outcome::Unknown
                                                   : ServerWait::Outcome::NotDone)
                         : nullptr;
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
