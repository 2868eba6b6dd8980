#pragma once

// The notebook as a phone sees it: a page's twelve notes with what their cells show, a
// save that never writes over a change the phone did not see, and the search.
//
// It reads and writes through the store and the history like every other writer of the
// notebook and keeps nothing of its own, so each answer sees the files as they are now.
// It lives on the thread that owns the notebook (the windows' thread, or the serving
// command's), and the server hands it every request: pages, saves and moves then run one
// after another on that thread, so a phone never reads a notebook halfway through a move.

#include <notestore.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace talvorw {

class NoteHistory;

struct PhoneCell {
    int note = 0;
    QString text;        // lines joined by "\n"
    QByteArray hash;     // hex SHA-256 of the file's bytes; empty when the note has no file
    bool exists = false;
    bool hasChildren = false; // the note has a page and at least one child with a file
    int conflicts = 0;   // conflict copies beside the note
    QString problem;     // why the note cannot be read; its text is then empty
};

struct PhonePage {
    int center = 0;
    int level = 0;       // 1..4
    int parent = 0;      // the page above; 0 for the top page
    PhoneCell centerCell;
    std::vector<PhoneCell> children; // the eleven children in order
    std::vector<std::pair<int, QString>> trail; // the centers from the top page down, by first line
};

enum class PhoneSaveStatus { Saved, Conflict, Failed };

struct PhoneSave {
    PhoneSaveStatus status = PhoneSaveStatus::Failed;
    QByteArray hash;     // the note's file now (after the save, or unchanged beside a conflict)
    QString copyName;    // the conflict copy that keeps the phone's text
    QString problem;     // why nothing was saved
};

struct PhoneHit {
    int note = 0;
    int page = 0;        // the page that shows the note as a cell: its parent, or 1 for note 1
    QString titles;      // the first lines from the top down to the note
    QString line;        // the line of the first match
};

class PhoneNotebook : public QObject {
    Q_OBJECT
public:
    // `history` may be null (kept versions switched off). The store is a copy, which
    // shares what the store knows of its own saves with the one it was copied from.
    PhoneNotebook(const NoteStore &store, NoteHistory *history, QObject *parent = nullptr);

    // Whether the desktop holds unsaved typing for a note: a phone's save of that note
    // then becomes a conflict copy, so that neither text replaces the other unseen.
    void setEditedElsewhere(std::function<bool(int note)> edited) { m_editedElsewhere = std::move(edited); }
    // How many conflict copies a note has, from a listing kept elsewhere (the watcher's);
    // without one, each page lists the folder.
    void setConflictCopies(std::function<int(int note)> count) { m_conflictCopies = std::move(count); }

    // The page whose center is `center`; nullopt for a note that has no page.
    std::optional<PhonePage> page(int center) const;

    // Saves the phone's text of `note`, given the hash of the file the text was based on
    // (empty: the note had no file). When the file changed since, or the desktop holds
    // unsaved typing for it, the text goes to a conflict copy and the note stays as it is.
    PhoneSave save(int note, const QString &text, const QByteArray &baseHash);

    // The notes holding every word of `query`, matched as the desktop's search matches, in
    // tree order, at most `mostHits` of them.
    std::vector<PhoneHit> search(const QString &query, int mostHits = 200) const;

    // Whether note `center` has a page: 1..1464.
    static bool hasPage(int center);

    // Hex SHA-256 of a note file's bytes; empty for no file.
    static QByteArray hashOf(const std::optional<QByteArray> &bytes);

Q_SIGNALS:
    // A phone's save wrote the note (or a conflict copy beside it).
    void saved(int note);

private:
    PhoneCell cellOf(int note, const QStringList &conflictNames) const;
    QString firstLineOf(int note) const;
    QStringList conflictCopyNames() const;

    NoteStore m_store;
    NoteHistory *m_history = nullptr;
    std::function<bool(int)> m_editedElsewhere;
    std::function<int(int)> m_conflictCopies;
};

} // namespace talvorw
