#include "core/dataaccess/cataloguewatch.h"

#include "serverengine_p.h"
#include "sqliteengine_p.h"
#include "core/dataaccess/dberror.h"
#include "serverquery_p.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <libpq-fe.h>
#include <optional>

namespace {
const QString kChannel = QStringLiteral("kestrova_catalogue");
constexpr int PollMilliseconds = 1500;
// The waits between attempts to reconnect: the first, and the longest.
constexpr int FirstRetryMilliseconds = 1000;
constexpr int LongestRetryMilliseconds = 30000;
// How often a connection attempt under way is looked at, and how long it may take.
constexpr int ProbeStepMilliseconds = 100;
constexpr int ProbeLimitMilliseconds = 15000;
} // namespace

CatalogueWatch::CatalogueWatch(ServerEngine& engine) : m_engine(&engine) {
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &CatalogueWatch::reconnectStep);
}

CatalogueWatch::CatalogueWatch(SqliteEngine& file) : m_file(&file) {}

CatalogueWatch::~CatalogueWatch() = default;

void CatalogueWatch::startPolling() {
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(PollMilliseconds);
        connect(m_poll, &QTimer::timeout, this, &CatalogueWatch::check);
    }
    m_poll->start();
}

void CatalogueWatch::listen() {
    if (m_file) {
        // Only a program's own thread with its event loop looks at the file regularly.
        if (!m_file->isOpen() || !QCoreApplication::instance() ||
            QThread::currentThread() != qApp->thread())
            return;
        // What the file holds now is what the windows read from here on.
        m_fileCommits = m_file->commitsElsewhere().value_or(-1);
        startPolling();
        return;
    }
    if (!m_engine->isOpen())
        return;
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread())
        return;
    // A regular look at the connection, without a round trip to the server, picks up what
    // arrived (the engine listens on the channel when it opens).
    startPolling();
    if (m_lost) {
        m_lost = false;
        m_retry->stop();
        m_probe.reset();
        emit changedElsewhere(QString());
        emit archiveChangedElsewhere();
    }
}

void CatalogueWatch::checkFile() {
    if (!m_file->isOpen() || m_file->transactionDepth() > 0)
        return;
    const std::optional<qint64> commits = m_file->commitsElsewhere();
    if (!commits)
        return; // locked by a writer just now: the next look
    if (m_fileCommits < 0) {
        m_fileCommits = *commits;
        return;
    }
    if (*commits == m_fileCommits)
        return;
    m_fileCommits = *commits;
    emit changedElsewhere(QString());
    emit archiveChangedElsewhere();
}

void CatalogueWatch::check() {
    if (m_file) {
        checkFile();
        return;
    }
    PGconn* conn = m_engine->connection();
    if (!conn)
        return; // closed: nothing to watch
    if (!m_engine->isOpen()) {
        connectionLost();
        return;
    }
    if (m_engine->transactionDepth() > 0)
        return;
    if (PQisBusy(conn))
        return;
    if (!PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) {
        connectionLost();
        return;
    }
    QStringList tables;
    while (PGnotify* note = PQnotifies(conn)) {
        if (QString::fromUtf8(note->relname) == kChannel && note->be_pid != PQbackendPID(conn))
            tables << QString::fromUtf8(note->extra);
        PQfreemem(note);
    }
    tables.removeDuplicates();
    for (const QString& table : tables) {
        if (table == QStringLiteral("报价单"))
            emit archiveChangedElsewhere();
        else
            emit changedElsewhere(table);
    }
}

void CatalogueWatch::connectionLost() {
    if (m_file || m_lost)
        return;
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread())
        return;
    m_lost = true;
    m_backoff = FirstRetryMilliseconds;
    m_retry->start(m_backoff);
}

void CatalogueWatch::retryLater() {
    m_probe.reset();
    m_retry->start(m_backoff);
    m_backoff = qMin(m_backoff * 2, LongestRetryMilliseconds);
}

void CatalogueWatch::reconnectStep() {
    if (!m_lost)
        return;
    if (m_engine->isOpen()) { // opened again by other work: listen() has reported it
        m_lost = false;
        m_probe.reset();
        return;
    }
    if (m_engine->transactionDepth() > 0) { // that work reports the loss and ends first
        retryLater();
        return;
    }
    // Whether the server takes connections again is found out without waiting for it; only
    // then is the seat's connection opened, which is quick.
    if (!m_probe) {
        m_probe = std::make_unique<ServerProbe>(m_engine->target(), m_engine->password());
        m_probeDeadline = QDeadlineTimer(ProbeLimitMilliseconds);
    }
    switch (m_probe->step()) {
    case ServerProbe::State::Pending:
        if (m_probeDeadline.hasExpired())
            retryLater();
        else
            m_retry->start(ProbeStepMilliseconds);
        return;
    case ServerProbe::State::Failed:
        retryLater();
        return;
    case ServerProbe::State::Connected:
        m_probe.reset();
        break;
    }
    try {
        // Opening listens again and reports the reconnection (listen()).
        m_engine->open();
    } catch (const DbError& e) {
        qWarning("reconnecting to the server failed: %s", qUtf8Printable(e.fullText()));
        if (m_lost)
            retryLater();
    }
}
