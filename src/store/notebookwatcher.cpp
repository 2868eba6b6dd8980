#include "notebookwatcher.h"

#include "notefilenames.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace talvorw {

namespace {

// A change is reported once the directory has been quiet this long, and a steady stream
// of changes is reported at least this often, so a cell shows an outside write well
// within a second.
constexpr int kQuietMs = 40;
constexpr int kLongestWaitMs = 400;

} // namespace

NotebookWatcher::NotebookWatcher(const QDir &directory, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &NotebookWatcher::compare);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &NotebookWatcher::onChange);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &NotebookWatcher::onChange);
    m_watcher.addPath(m_directory.absolutePath());
    m_listing = list();
}

bool NotebookWatcher::isWatching() const
{
    return !m_watcher.directories().isEmpty();
}

QStringList NotebookWatcher::conflictCopies(int n) const
{
    return m_listing.conflicts.value(n);
}

void NotebookWatcher::setShownNotes(const QSet<int> &notes)
{
    if (notes == m_shownNotes)
        return;
    m_shownNotes = notes;
    watchShownFiles();
}

void NotebookWatcher::watchShownFiles()
{
    // A file replaced by a rename keeps the watch on the old one, so the watches are set anew.
    const QStringList old = m_watcher.files();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    QStringList paths;
    for (int note : std::as_const(m_shownNotes))
        paths << m_listing.paths.value(note);
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

NotebookWatcher::FileStamp NotebookWatcher::stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat data {};
    if (::stat(QFile::encodeName(path).constData(), &data) != 0)
        return stamp;
    stamp.size = data.st_size;
    stamp.modifiedNs = qint64(data.st_mtim.tv_sec) * 1000000000 + data.st_mtim.tv_nsec;
    stamp.metadataChangedNs = qint64(data.st_ctim.tv_sec) * 1000000000 + data.st_ctim.tv_nsec;
    stamp.identity = quint64(data.st_ino);
#else
    const QFileInfo info(path);
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.metadataChangedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

NotebookWatcher::Listing NotebookWatcher::list() const
{
    Listing listing;
    QDirIterator it(m_directory.absolutePath(), QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (notefilenames::isTransient(name))
            continue;
        if (const std::optional<int> note = notefilenames::noteOfFile(name)) {
            listing.notes[*note] << stampOf(it.filePath());
            listing.paths[*note] << it.filePath();
        } else if (const std::optional<int> owner = notefilenames::noteOfConflictCopy(name)) {
            listing.conflicts[*owner] << name;
        }
    }
    for (QStringList &names : listing.conflicts)
        names.sort();
    return listing;
}

void NotebookWatcher::onChange()
{
    if (!m_settle.isActive())
        m_burst.start();
    const qint64 left = kLongestWaitMs - m_burst.elapsed();
    m_settle.start(int(qBound(qint64(0), left, qint64(kQuietMs))));
}

void NotebookWatcher::compare()
{
    Listing now = list();
    NotebookChanges changes;
    for (auto it = now.notes.cbegin(); it != now.notes.cend(); ++it)
        if (m_listing.notes.value(it.key()) != it.value())
            changes.notes.insert(it.key());
    for (auto it = m_listing.notes.cbegin(); it != m_listing.notes.cend(); ++it)
        if (!now.notes.contains(it.key()))
            changes.notes.insert(it.key());
    for (auto it = now.conflicts.cbegin(); it != now.conflicts.cend(); ++it)
        if (m_listing.conflicts.value(it.key()) != it.value())
            changes.conflicts.insert(it.key());
    for (auto it = m_listing.conflicts.cbegin(); it != m_listing.conflicts.cend(); ++it)
        if (!now.conflicts.contains(it.key()))
            changes.conflicts.insert(it.key());
    m_listing = std::move(now);
    if (!m_shownNotes.isEmpty())
        watchShownFiles();
    if (!changes.isEmpty())
        Q_EMIT changed(changes);
}

} // namespace talvorw
