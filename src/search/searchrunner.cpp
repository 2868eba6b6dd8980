/*
 * Each query becomes a job for a one-thread pool, and its result comes back through a future
 * watcher. Starting a job drops the one before it; the job brings the index up to date and
 * searches, and its matches are kept for the next query to narrow. A cancel flag ends the work
 * early, while a serial number keeps late answers from being reported.
 */
#include "searchrunner.h"

#include <QtConcurrent/QtConcurrentRun>

namespace talvorw {

namespace {

// A note that holds every word of `longer` holds every word of `shorter` too when each
// of those is part of one of these.
bool narrows(const QStringList &longer, const QStringList &shorter)
{
    // So 週3 followed by the words 週3回 and 走る narrows, because 週3 is part of 週3回; the other way
    // round it does not.
    return std::all_of(shorter.begin(), shorter.end(), [&longer](const QString &word) {
        return std::any_of(longer.begin(), longer.end(),
                           [&word](const QString &other) { return other.contains(word); });
    });
}

} // namespace

SearchRunner::SearchRunner(const QDir &directory, QObject *parent)
    : QObject(parent)
    , m_index(directory)
{
    m_pool.setMaxThreadCount(1);
}

SearchRunner::~SearchRunner()
{
    if (m_cancelRunning)
        *m_cancelRunning = true;
    // Jobs use m_index through `this`, so the pool has to be done before the members go.
    m_pool.waitForDone();
}

void SearchRunner::search(const QString &query, int scopeRoot)
{
    Job job;
    job.request.words = foldedQueryWords(query);
    job.request.scopeRoot = scopeRoot;
    // With the default 1000 ms, queries at 0, 400 and 1000 ms check the files at the first and the
    // third.
    job.recheck = !m_sinceRecheck.isValid() || m_sinceRecheck.elapsed() >= m_recheckMs;
    if (job.recheck)
        m_sinceRecheck.start();
    job.previous = m_previous;
    start(std::move(job));
}

void SearchRunner::prepare()
{
    if (!m_index.isBuilt())
        start(Job{});
}

void SearchRunner::cancel()
{
    if (m_cancelRunning)
        *m_cancelRunning = true;
    // The flag comes too late for a job that is done but whose finished signal is still queued;
    // the new number makes onJobFinished drop that one.
    ++m_serial;
}

void SearchRunner::start(Job job)
{
    cancel();
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancelRunning = job.cancel;

    const quint64 serial = m_serial;
    if (!m_index.isBuilt() && !m_indexingShown) {
        m_indexingShown = true;
        Q_EMIT indexing(true);
    }
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this,
            [this, watcher, serial] { onJobFinished(watcher, serial); });
    watcher->setFuture(QtConcurrent::run(&m_pool, [this, job] { return run(job); }));
}

void SearchRunner::notesMoved(const std::vector<std::pair<int, int>> &moves)
{
    m_index.renumber(moves);
}

void SearchRunner::noteSaved(int note)
{
    m_index.reread(note);
}

SearchRunner::Result SearchRunner::run(const Job &job)
{
    Result result;
    // Even a replaced query builds and rechecks: the queries behind it count on that.
    if (!m_index.isBuilt())
        m_index.build();
    else if (job.recheck)
        m_index.refresh();
    if (*job.cancel) {
        result.outcome.cancelled = true;
        return result;
    }

    SearchRequest request = job.request;
    const Previous *previous = job.previous.get();
    const quint64 generation = m_index.generation();
    // Old matches serve only for the same subtree and the same index generation. The job shares
    // ownership of them, so `within` stays valid throughout the search.
    if (previous && previous->scopeRoot == request.scopeRoot && previous->generation == generation
        && narrows(request.words, previous->words))
        request.within = &previous->matches;
    result.outcome = searchNotes(m_index, request, job.cancel.get());
    if (!result.outcome.cancelled && !request.words.isEmpty())
        result.done = std::make_shared<const Previous>(
            Previous{request.words, request.scopeRoot, generation, result.outcome.matches});
    return result;
}

void SearchRunner::onJobFinished(QFutureWatcher<Result> *watcher, quint64 serial)
{
    watcher->deleteLater();
    // Comes before the serial check: the job that built the index may have been replaced since,
    // and the busy sign must still go away.
    if (m_indexingShown && m_index.isBuilt()) {
        m_indexingShown = false;
        Q_EMIT indexing(false);
    }
    if (serial != m_serial)
        return;
    Result result = watcher->result();
    if (!result.done)
        return; // cancelled, or only the build ahead of the first query
    m_previous = result.done;
    Q_EMIT finished(result.outcome);
}

} // namespace talvorw
