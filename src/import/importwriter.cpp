#include "importwriter.h"

#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <notebookmover.h>
#include <notefilenames.h>
#include <parallelruns.h>

namespace talvorw {

namespace {

// The bytes of a note as a cell's save would write them into a new file.
QByteArray noteFileBytes(const QString &text)
{
    return encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis);
}

} // namespace

ImportWrite writeImport(const NoteStore &store, const ImportPlan &plan, moves::NotebookMover &mover)
{
    ImportWrite result;
    if (std::optional<PlaceRefusal> refusal = whyNotAnEmptyPlace(store, plan.place)) {
        result.error = FileError{FileError::Operation::Write, plan.place, store.filePath(plan.place), refusal->describe()};
        return result;
    }
    // Encoding every note is most of an import's own work: on both cores.
    std::vector<moves::NewNoteFile> files(plan.notes.size());
    forEachInRuns(plan.notes.size(), [&](size_t i) {
        files[i] = {NoteStore::fileName(plan.notes[i].note), noteFileBytes(plan.notes[i].text)};
    });
    const moves::MoveOutcome outcome = mover.addNewFiles(plan.place, std::move(files));
    if (outcome.refusal == moves::Refusal::FileInTheWay) {
        // Something took a name of the plan between the check and the writing.
        const int note = notefilenames::noteOfFile(outcome.detail).value_or(plan.place);
        result.error = FileError{FileError::Operation::Write, note, store.directory().filePath(outcome.detail),
                                 QStringLiteral("another file took its place meanwhile")};
        return result;
    }
    if (!outcome.succeeded()) {
        result.error = FileError{FileError::Operation::Write, plan.place, store.directory().path(), outcome.reason()};
        return result;
    }
    for (const PlannedNote &note : plan.notes)
        result.written.push_back(note.note);
    return result;
}

} // namespace talvorw
