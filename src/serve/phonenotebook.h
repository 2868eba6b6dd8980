#pragma once

#include "notestore.h"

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
    QString text;
    QByteArray hash;
    bool exists = false;
    bool hasChildren = false;
    int conflicts = 0;
    QString problem;
};

struct PhonePage {
    int center = 0;
    int level = 0;
    int parent = 0;
    PhoneCell centerCell;
    std::vector<PhoneCell> children;
    std::vector<std::pair<int, QString>> trail;
};

enum class PhoneSaveStatus { Saved, Conflict, Failed };

struct PhoneSave {
    PhoneSaveStatus status = PhoneSaveStatus::Failed;
    QByteArray hash;
    QString copyName;
    QString problem;
};

struct PhoneHit {
    int note = 0;
    int page = 0;
    QString titles;
    QString line;
};

// The notebook as a phone sees it. Lives on the owner thread; the server calls it only there.
class PhoneNotebook : public QObject {
    Q_OBJECT
public:
    PhoneNotebook(const NoteStore &store, NoteHistory *history, QObject *parent = nullptr);

    void setEditedElsewhere(std::function<bool(int note)> edited);
    void setConflictCopies(std::function<int(int note)> count); // default: a directory listing

    std::optional<PhonePage> page(int center) const; // nullopt: no such page
    PhoneSave save(int note, const QString &text, const QByteArray &baseHash);
    std::vector<PhoneHit> search(const QString &query, int mostHits = 200) const;

Q_SIGNALS:
    void saved(int note); // after a phone save wrote the note or a conflict copy

private:
    PhoneCell cell(int note) const;

    NoteStore m_store;
    NoteHistory *m_history = nullptr;
    std::function<bool(int)> m_editedElsewhere;
    std::function<int(int)> m_conflictCopies;
};

} // namespace talvorw
