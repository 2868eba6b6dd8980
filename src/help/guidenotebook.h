#pragma once

// The notebook a newcomer finds on the first start from the desktop menu: instead of
// twelve empty cells, a title and short notes on levels 1 and 2 that explain how the
// notebook is worked. They are ordinary notes; the user overwrites them at will.

#include <fileerror.h>

#include <QString>
#include <optional>
#include <vector>

namespace talvorw {

struct GuideNote {
    int note = 0;
    QString text; // lines joined by CR LF, as a note holds them
};

const std::vector<GuideNote> &guideNotes();

// The notebook folder of the desktop menu, TALVORW in the documents folder.
struct DesktopNotebook {
    QString path;
    bool exists = false;                 // false: the folder could not be made
    bool created = false;                // this call made the folder and put the guide into it
    std::optional<FileError> guideError; // a guide note that could not be written; the folder is usable
};

// Makes <documents>/TALVORW (and the documents folder) where missing. Only a folder this
// call has made gets the guide: notes already there are never touched.
DesktopNotebook prepareDesktopNotebook(const QString &documents);

} // namespace talvorw
