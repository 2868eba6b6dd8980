#pragma once

#include "noteindex.h"
#include "notesearch.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <utility>
#include <vector>
#include <QThreadPool>
#include <memory>

namespace talvorw {

// Runs the searches of a window one after another on a worker thread: the first builds
// the index, each one first checks the files' stamps (at most once per recheck
// interval, so that typing a word stats the notebook once), and a new query cancels
// the one still running. A query that only lengthens the one before it searches
// within that one's hits.
class SearchRunner : public QObject {
    Q_OBJECT
public:
    explicit SearchRunner(const QDir &directory, QObject *parent = nullptr);
    ~SearchRunner() override;

    const NoteIndex &index() const { return m_index; }
    void setRecheckInterval(int milliseconds) { m_recheckMs = milliseconds; }

    // Starts a search for `query` in the subtree of `scopeRoot`.
    void search(const QString &query, int scopeRoot);
    // The next search stats the files whatever the recheck interval: the user may have
    // changed notes in another program meanwhile.
    void recheckAtNextSearch() { m_sinceRecheck.invalidate(); }
    // Builds the index ahead of the first query, if it is not built yet.
    void prepare();
    // Drops the search still running; nothing is reported for it.
    void cancel();
    // Notes renamed by a move: the index follows without reading them.
    void notesMoved(const std::vector<std::pair<int, int>> &moves);
    // The program wrote note `note`.
    void noteSaved(int note);

Q_SIGNALS:
    // The outcome of the latest query; outcomes of replaced or cancelled queries are dropped.
    void finished(const talvorw::SearchOutcome &outcome);
    // The first search reads every note; the window shows that it is busy meanwhile.
    void indexing(bool busy);

private:
    struct Previous {
        QStringList words;
        int scopeRoot = 0;
        quint64 generation = 0;
        std::vector<int> matches;
    };
    struct Job {
        SearchRequest request;
        bool recheck = false;
        std::shared_ptr<const Previous> previous;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    struct Result {
        SearchOutcome outcome;
        // What the next query may narrow; also tells that there is an answer to report.
        std::shared_ptr<const Previous> done;
    };
    void start(Job job);
    Result run(const Job &job);
    void onJobFinished(QFutureWatcher<Result> *watcher, quint64 serial);

    NoteIndex m_index;
    QThreadPool m_pool; // one thread: jobs run in order, the first one builds
    int m_recheckMs = 1000;
    QElapsedTimer m_sinceRecheck;
    quint64 m_serial = 0;
    bool m_indexingShown = false;
    std::shared_ptr<std::atomic<bool>> m_cancelRunning;
    std::shared_ptr<const Previous> m_previous;
};

} // namespace talvorw
