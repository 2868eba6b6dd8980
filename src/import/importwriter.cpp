#include "importwriter.h"

#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <newfilesbatch.h>
#include <notefilenames.h>

namespace talvorw {

namespace {

// The bytes of a note as a cell's save would write them into a new file.
QByteArray noteFileBytes(const QString &text)
{
    return encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis);
}

} // namespace

ImportWrite writeImport(const NoteStore &store, const ImportPlan &plan, const QString &journalPath)
{
    ImportWrite result;
    if (std::optional<PlaceRefusal> refusal = whyNotAnEmptyPlace(store, plan.place)) {
        result.error = FileError{FileError::Operation::Write, plan.place, store.filePath(plan.place), refusal->describe()};
        return result;
    }
    // Staged beside the notes, then renamed into place under the moves journal: a crash
    // at any point leaves either none of the notes or, after the next start, all of them.
    moves::NewFilesBatch batch(store.directory().path(), journalPath);
    for (const PlannedNote &note : plan.notes) {
        if (std::optional<FileError> error = batch.add(NoteStore::fileName(note.note), noteFileBytes(note.text))) {
            error->node = note.note;
            result.error = error;
            return result;
        }
    }
    const moves::BatchOutcome outcome = batch.commit();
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
