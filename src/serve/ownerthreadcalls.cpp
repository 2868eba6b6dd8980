/*
 * Stopping sets the shared flag under the mutex, then wakes waiting workers, which give up work
 * not yet started.
 */
#include "ownerthreadcalls.h"

namespace talvorw {

OwnerThreadCalls::OwnerThreadCalls(QObject &owner, std::chrono::milliseconds patience)
    : m_owner(owner), m_patience(patience)
{
}

void OwnerThreadCalls::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->finished.notify_all();
}

} // namespace talvorw
