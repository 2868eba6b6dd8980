#include "notebookwatcher.h"

#include "directoryentries.h"
#include "notefilenames.h"
#include "notestore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>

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

NotebookWatcher::NotebookWatcher(const QDir &directory, QObject *parent, FirstListing firstListing)
    : QObject(parent)
    , m_directory(directory)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &NotebookWatcher::compare);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &NotebookWatcher::onChange);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &NotebookWatcher::onChange);
    // Watched before the listing is made: a change in between is reported, not lost.
    m_watcher.addPath(m_directory.absolutePath());
    if (firstListing == FirstListing::Now) {
        m_listing = list();
        m_listed = true;
        return;
    }
    m_firstListing = std::thread([this, folder = m_directory.absolutePath()] {
        Listing listing = listFolder(folder);
        // Dropped unseen when the watcher goes first: it waits for this thread.
        QMetaObject::invokeMethod(
            this, [this, listing = std::move(listing)]() mutable { takeFirstListing(std::move(listing)); },
            Qt::QueuedConnection);
    });
}

NotebookWatcher::~NotebookWatcher()
{
    if (m_firstListing.joinable())
        m_firstListing.join();
}

void NotebookWatcher::takeFirstListing(Listing listing)
{
    m_firstListing.join();
    if (m_listed)
        return; // this program's own listing came first (takeCurrentStateAsKnown), and is newer
    m_listing = std::move(listing);
    m_listed = true;
    for (int note : std::as_const(m_shownNotes))
        if (m_listing.notes.contains(note))
            addShownNote(m_listing, note);
    if (!m_shownNotes.isEmpty())
        watchShownFiles();
    NotebookChanges changes;
    changes.notes = m_shownNotes;
    for (auto it = m_listing.conflicts.cbegin(); it != m_listing.conflicts.cend(); ++it)
        changes.conflicts.insert(it.key());
    if (!changes.isEmpty())
        Q_EMIT changed(changes);
    if (std::exchange(m_comparePending, false))
        compare();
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
    // Only notes on screen carry file data, so only the notes leaving and coming on screen
    // are touched, never the whole listing of a full notebook (this runs at every page fill).
    for (int note : std::as_const(m_shownNotes))
        if (const auto it = m_listing.notes.find(note); it != m_listing.notes.end())
            it->detailed = false;
    m_shownNotes = notes;
    m_listing.shownPaths.clear();
    for (int note : std::as_const(m_shownNotes))
        if (m_listing.notes.contains(note))
            addShownNote(m_listing, note);
    watchShownFiles();
}

void NotebookWatcher::watchShownFiles()
{
    // A file replaced by a rename keeps the watch on the old one, so the watches are set anew.
    const QStringList old = m_watcher.files();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    const QStringList paths = m_listing.shownPaths.values();
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

bool NotebookWatcher::FileStamp::sameVersion(const FileStamp &other) const
{
    if (identity != other.identity)
        return false;
    // A note that came on screen since the last listing has nothing to compare its data with.
    return !detailed || !other.detailed
        || (size == other.size && modifiedNs == other.modifiedNs && metadataChangedNs == other.metadataChangedNs);
}

namespace {

// Calls visit(name, identity) for each entry of the directory but "." names (hidden
// files, and the temporary files of sync engines).
template <typename Visit>
void forEachEntry(const QString &directory, Visit visit)
{
#ifdef Q_OS_UNIX
    forEachDirectoryEntry(directory, [&visit](const char *name, quint64 inode) {
        if (name[0] != '.')
            visit(QFile::decodeName(name), inode);
        return true;
    });
#else
    // Without an identity from the listing, every note is told by its data alone.
    QDirIterator it(directory, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        visit(it.fileName(), quint64(0));
    }
#endif
}

// `name`, which noteOfFile read as a note's, is that note's usual name unless its ending
// is spelt otherwise ("5.TXT"): a full notebook's listing keeps no name for those.
bool isUsualName(const QString &name)
{
    return name.endsWith(QLatin1String(".txt"));
}

void addFileData(const QString &path, qint64 &size, qint64 &modifiedNs, qint64 &metadataChangedNs)
{
#ifdef Q_OS_UNIX
    // Nanoseconds: two writes within one millisecond still differ.
    struct stat data {};
    if (::stat(QFile::encodeName(path).constData(), &data) != 0)
        return;
    size = data.st_size;
    modifiedNs = qint64(data.st_mtim.tv_sec) * 1000000000 + data.st_mtim.tv_nsec;
    metadataChangedNs = qint64(data.st_ctim.tv_sec) * 1000000000 + data.st_ctim.tv_nsec;
#else
    const QFileInfo info(path);
    size = info.size();
    modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    metadataChangedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
}

} // namespace

NotebookWatcher::Listing NotebookWatcher::list() const
{
    Listing listing = listFolder(m_directory.absolutePath());
    for (int note : m_shownNotes)
        if (listing.notes.contains(note))
            addShownNote(listing, note);
    return listing;
}

NotebookWatcher::Listing NotebookWatcher::listFolder(const QString &directory)
{
    Listing listing;
    forEachEntry(directory, [&](const QString &name, quint64 identity) {
        if (notefilenames::isTransient(name))
            return;
        if (const std::optional<int> note = notefilenames::noteOfFile(name)) {
            // Two spellings of one note ("5.txt", "5.TXT") count together.
            listing.notes[*note].identity += identity;
            if (!isUsualName(name))
                listing.names.insert(*note, name);
        } else if (const std::optional<int> owner = notefilenames::noteOfConflictCopy(name)) {
            listing.conflicts[*owner] << name;
        }
    });
    for (QStringList &names : listing.conflicts)
        names.sort();
    return listing;
}

void NotebookWatcher::addShownNote(Listing &listing, int note) const
{
    const QString path = m_directory.absoluteFilePath(listing.names.value(note, NoteStore::fileName(note)));
    FileStamp &stamp = listing.notes[note];
    stamp.detailed = true;
    addFileData(path, stamp.size, stamp.modifiedNs, stamp.metadataChangedNs);
    listing.shownPaths.insert(note, path);
}

void NotebookWatcher::onChange()
{
    if (!m_settle.isActive())
        m_burst.start();
    const qint64 left = kLongestWaitMs - m_burst.elapsed();
    m_settle.start(int(qBound(qint64(0), left, qint64(kQuietMs))));
}

void NotebookWatcher::takeCurrentStateAsKnown()
{
    m_listing = list();
    m_listed = true;
    if (!m_shownNotes.isEmpty())
        watchShownFiles();
}

void NotebookWatcher::compare()
{
    if (!m_listed) {
        m_comparePending = true; // against the first listing, once it is there
        return;
    }
    Listing now = list();
    NotebookChanges changes;
    for (auto it = now.notes.cbegin(); it != now.notes.cend(); ++it) {
        const auto before = m_listing.notes.constFind(it.key());
        if (before == m_listing.notes.cend() || !before->sameVersion(it.value()))
            changes.notes.insert(it.key());
    }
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
