#pragma once

#include "core/dataaccess/databaseengine.h"
#include "core/dataaccess/dberror.h"

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A cancel asked for from another thread while a long run (an import, a copy to a server)
// works on an engine: the flag the run looks at between its steps, and the engine's cancel
// of the statement under way.
class StatementCancel {
public:
    explicit StatementCancel(QString cancelledText) : m_cancelledText(std::move(cancelledText)) {}

    std::atomic<bool> requested{false};
    bool happened = false;

    // For the time of one run on the engine's connection; a cancel asked for since the
    // last run ended stops this one at its first step.
    void arm(DatabaseEngine& engine) {
        happened = false;
        const std::lock_guard lock(m_mutex);
        m_engine = &engine;
        m_runner = std::this_thread::get_id();
    }
    void disarm() {
        const std::lock_guard lock(m_mutex);
        m_engine = nullptr;
        requested = false;
    }
    void send() {
        requested = true;
        // From the running thread itself no statement is under way: the flag is enough, and
        // a cancel request (which a server may take late) could stop a later statement.
        const std::lock_guard lock(m_mutex);
        if (m_engine && m_runner != std::this_thread::get_id())
            m_engine->cancelRunningStatement();
    }
    // Throws the cancelled message when a cancel was asked for.
    void check() const {
        if (requested)
            throw DbError(DbError::Kind::Other, m_cancelledText);
    }

    // Armed for the scope.
    struct Armed {
        Armed(StatementCancel& cancel, DatabaseEngine& engine) : m_cancel(cancel) {
            m_cancel.arm(engine);
        }
        ~Armed() { m_cancel.disarm(); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        StatementCancel& m_cancel;
    };

private:
    QString m_cancelledText;
    std::mutex m_mutex;
    DatabaseEngine* m_engine = nullptr;
    std::thread::id m_runner;
};
