/*
 * Prunes the history on a single worker thread and posts the report back to this object's thread;
 * the flags have no lock, so schedule() must be called there.
 */
#include "historypruner.h"

#include <QMetaObject>

namespace talvorw {

HistoryPruner::HistoryPruner(NoteHistory &history, qint64 sizeCap, QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_sizeCap(sizeCap)
{
    m_pool.setMaxThreadCount(1);
}

HistoryPruner::~HistoryPruner()
{
    // The worker still uses m_history and this object.
    m_pool.waitForDone();
}

void HistoryPruner::schedule()
{
    if (m_running) {
        m_again = true;
        return;
    }
    start();
}

void HistoryPruner::start()
{
    m_running = true;
    m_pool.start([this] {
        const PruneReport report = m_history.prune(m_sizeCap);
        QMetaObject::invokeMethod(this, [this, report] {
            m_running = false;
            Q_EMIT finished(report);
            // Requests made during one run collapse into a single further run.
            if (std::exchange(m_again, false))
                start();
        }, Qt::QueuedConnection);
    });
}

} // namespace talvorw
