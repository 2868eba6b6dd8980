#pragma once

#include "treefitting.h"

#include <fileerror.h>

#include <optional>
#include <vector>

namespace talvorw {

class NoteStore;
namespace moves {
class NotebookMover;
}

struct ImportWrite {
    std::vector<int> written;       // the notes whose files were made
    std::optional<FileError> error; // the first failure; then nothing was kept
};

// Makes the plan's note files, each in Shift_JIS when every character has a Shift_JIS
// form, else UTF-8, as a cell's save does. All or nothing, also across a crash: the files
// go in as one batch through the mover's journal, which also keeps the step for undo; the
// place is checked again first, and no file is ever replaced.
ImportWrite writeImport(const NoteStore &store, const ImportPlan &plan, moves::NotebookMover &mover);

} // namespace talvorw
