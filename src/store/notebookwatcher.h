#pragma once

// Watches the notebook directory for notes that other programs change: an editor, or a
// sync engine bringing versions from other machines.
//
// Sync engines and editors replace a file by renaming a new one over it, which a watch
// on the file itself would lose, so the directory is watched. The system reports files
// rewritten in place only to a watch on the file, so the notes on screen are watched one
// by one as well (a few dozen, not the whole notebook). A change only says "something in
// here changed"; the watcher then compares a listing of the note files and conflict
// copies (size, times and identity of each) with the previous one. Files still being
// written are left out of the listing until they are renamed into place. A burst of
// changes (a sync bringing thousands of files) is gathered into one report. Nothing runs
// while nothing changes.

#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <thread>

namespace talvorw {

struct NotebookChanges {
    QSet<int> notes;     // notes whose file changed, appeared or vanished
    QSet<int> conflicts; // notes whose set of conflict copies changed
    bool isEmpty() const { return notes.isEmpty() && conflicts.isEmpty(); }
};

class NotebookWatcher : public QObject {
    Q_OBJECT
public:
    // When the first listing, the state later changes are told against, is made.
    enum class FirstListing {
        Now,    // before the constructor returns
        // On a thread of its own, beside a start that has a page to show first: a full
        // notebook's listing would hold that page back. Once it is there, the notes on
        // screen are told as changed (the page compares what it shows with the files and
        // reads again only what differs) and every note with conflict copies is told.
        Beside,
    };

    explicit NotebookWatcher(const QDir &directory, QObject *parent = nullptr,
                             FirstListing firstListing = FirstListing::Now);
    ~NotebookWatcher() override;

    // False when the system refused the watch (no inotify left); the program then runs
    // without live refresh.
    bool isWatching() const;

    // The conflict copies of note n as last listed, names in order.
    QStringList conflictCopies(int n) const;

    // The notes on screen, whose files are also watched for writes in place.
    void setShownNotes(const QSet<int> &notes);

    // This program just renamed notes (a move): the directory as it is now is the known
    // state, so the reports of those renames find nothing to tell.
    void takeCurrentStateAsKnown();

Q_SIGNALS:
    void changed(const talvorw::NotebookChanges &changes);

private:
    // What tells one version of a note's file from the next. The identity (inode) comes
    // with the directory listing and changes when a new file is renamed over the old
    // one, which is how sync engines and most editors write. The file's own data (size,
    // times) costs a look-up per file, so it is taken for the notes on screen only,
    // which is also where a write in place is reported.
    struct FileStamp {
        quint64 identity = 0;
        bool detailed = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 metadataChangedNs = 0;
        bool sameVersion(const FileStamp &other) const;
    };
    struct Listing {
        QHash<int, FileStamp> notes;
        QHash<int, QString> names;      // a note's file name where it is not the usual one (one spelling)
        QHash<int, QString> shownPaths; // the file of each shown note
        QMap<int, QStringList> conflicts;
    };

    // Every note file and conflict copy of `directory`, without the data of shown notes.
    static Listing listFolder(const QString &directory);
    Listing list() const;
    void takeFirstListing(Listing listing);
    void addShownNote(Listing &listing, int note) const;
    void onChange();
    void compare();
    void watchShownFiles();

    QDir m_directory;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QElapsedTimer m_burst;
    Listing m_listing;
    QSet<int> m_shownNotes;
    std::thread m_firstListing; // while it is being made beside the start
    bool m_listed = false;       // m_listing holds a listing
    bool m_comparePending = false; // a change came before the first listing
};

} // namespace talvorw
