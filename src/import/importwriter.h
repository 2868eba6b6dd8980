#pragma once

#include "treefitting.h"

#include <fileerror.h>

#include <optional>
#include <vector>

namespace talvorw {

class NoteStore;

struct ImportWrite {
    std::vector<int> written;       // the notes whose files were made
    std::optional<FileError> error; // the first failure; then nothing was kept
};

// Makes the plan's note files, each in Shift_JIS when every character has a Shift_JIS
// form, else UTF-8, as a cell's save does. All or nothing: the place is checked again
// first, no file is ever replaced, and on a failure the files made so far are removed.
ImportWrite writeImport(const NoteStore &store, const ImportPlan &plan);

} // namespace talvorw
