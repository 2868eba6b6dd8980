#pragma once

#include "outlinereaders.h"
#include "treefitting.h"

#include <optional>

namespace talvorw {

class NoteStore;

// Why nothing can be imported.
struct ImportFailure {
    enum class Reason {
        Place,      // the place is not empty (see `place`)
        FileUnread, // the file cannot be opened or read (`detail`: the system's reason)
        NotFormat,  // the file is not what its format says (`detail`: where and why)
        NoText,     // the file holds no item with text
    };
    Reason reason = Reason::NoText;
    QString file;
    QString detail;
    PlaceRefusal place;
    QString describe() const;
};

// A file read and fitted to its place, ready to be shown and then written.
struct PreparedImport {
    ImportPlan plan;
    int items = 0; // items the file holds
    QMap<QString, int> notKept; // what the file holds that no note keeps (ImportedOutline)
    std::optional<ImportFailure> failure;
};

PreparedImport prepareImport(const NoteStore &store, const QString &filePath, ImportFormat format, int place);

} // namespace talvorw
