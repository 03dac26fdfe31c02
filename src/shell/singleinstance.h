#pragma once

#include <QLockFile>
#include <QString>

// SingleInstance decides whether this copy of the program is the only one running:
// it holds a lock file (AppFolders::lockFilePath()) for as long as it lives. A copy
// that finds the lock held by a running process must end at once; a lock left by a
// copy that was killed is recognised as stale and taken over, so it never blocks
// the next start.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockPath);
    ~SingleInstance();

    // True when this copy now holds the lock (and so is the only one running).
    bool acquire();
    bool isHeld() const { return m_lock.isLocked(); }

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    QLockFile m_lock;
};
