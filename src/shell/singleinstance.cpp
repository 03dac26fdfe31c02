#include "shell/singleinstance.h"

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(lockPath) {
    // Only a dead holder makes the lock stale, never its age: a copy may run for days.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_lock.isLocked())
        m_lock.unlock();
}

bool SingleInstance::acquire() {
    return m_lock.isLocked() || m_lock.tryLock(0);
}
