#pragma once

// The notebook's serving to phones as the windows and the serving command hold it.
//
// The server (cpp-httplib with OpenSSL and Qt's network module) lives in a module of its
// own, talvorw-serve.so, beside the window module: it is loaded when serving is first
// wanted, so a start that serves nothing, which is most of them, loads none of it. Across
// that boundary go this interface and the types it names; the module has its own copies of
// the notebook's libraries, and everything it does runs on the thread that loaded it.

#include "phoneserving.h"
#include "serveoptions.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace talvorw {

class NoteHistory;

class PhoneService : public PhoneServing {
public:
    // Serves with `options` and leaves the remembered choice as it was: the start of a
    // program that was serving, or a serving command run by hand.
    virtual QString serveWithoutRemembering(const ServeOptions &options) = 0;
    // What the serving runs with now (the remembered choice may differ).
    virtual ServeOptions activeOptions() const = 0;
    // "https://192.168.1.5:8466/" for each address a phone may use; empty while not serving.
    virtual QStringList addresses() const = 0;

    // Whether the desktop holds unsaved typing for a note: a phone's save of it then goes
    // beside the note as a conflict copy.
    virtual void setEditedElsewhere(std::function<bool(int note)> edited) = 0;
    // How many conflict copies a note has, from the listing the watcher keeps.
    virtual void setConflictCopies(std::function<int(int note)> count) = 0;
    // Called when a phone paired or was removed.
    virtual void setDevicesChanged(std::function<void()> changed) = 0;

    // What open phone pages follow: notes (or their conflict copies) that changed, and a
    // move, an import or their undo, after which a page may show other notes.
    virtual void notesChanged(const QSet<int> &notes) = 0;
    virtual void rearranged() = 0;
};

struct LoadedPhoneService {
    std::unique_ptr<PhoneService> service;
    QString problem; // why there is none
};

// The serving of the notebook in `notebookDirectory` (whose key among the notebooks served
// on this machine is `notebookKey`), saving phones' texts through `history` (may be null).
LoadedPhoneService loadPhoneService(const QString &notebookDirectory, NoteHistory *history,
                                    const QString &notebookKey);

// Where to look for the module before the folder of the code that loads it: for a program
// that does not sit beside it, such as a test.
void setPhoneServiceFolder(const QString &folder);

} // namespace talvorw

// The module's one entry.
using TalvorwMakePhoneService = talvorw::PhoneService *(*)(const QString &notebookDirectory,
                                                            talvorw::NoteHistory *history,
                                                            const QString &notebookKey);
#define TALVORW_MAKE_PHONE_SERVICE "talvorw_make_phone_service"
