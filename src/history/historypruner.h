#pragma once

// Runs the pruning of a history on a worker thread, so that a large history never holds
// up the windows: at most one pruning at a time, a request while one runs is remembered
// and run after it.

#include "notehistory.h"

#include <QObject>
#include <QThreadPool>

namespace talvorw {

class HistoryPruner : public QObject {
    Q_OBJECT
public:
    explicit HistoryPruner(NoteHistory &history, qint64 sizeCap = NoteHistory::kDefaultSizeCap,
                           QObject *parent = nullptr);
    ~HistoryPruner() override; // waits for a pruning that runs

    void schedule();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const talvorw::PruneReport &report);

private:
    void start();

    NoteHistory &m_history;
    qint64 m_sizeCap;
    QThreadPool m_pool;
    bool m_running = false;
    bool m_again = false;
};

} // namespace talvorw
