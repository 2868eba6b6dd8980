#include "importwriter.h"

#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <QFile>

namespace talvorw {

namespace {

// The bytes of a note as a cell's save would write them into a new file.
QByteArray noteFileBytes(const QString &text)
{
    return encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis);
}

} // namespace

ImportWrite writeImport(const NoteStore &store, const ImportPlan &plan)
{
    ImportWrite result;
    if (std::optional<PlaceRefusal> refusal = whyNotAnEmptyPlace(store, plan.place)) {
        result.error = FileError{FileError::Operation::Write, plan.place, store.filePath(plan.place), refusal->describe()};
        return result;
    }
    for (const PlannedNote &note : plan.notes) {
        const QString path = store.filePath(note.note);
        std::optional<FileError> error;
        if (store.exists(note.note))
            error = FileError{FileError::Operation::Write, note.note, path, QStringLiteral("the file appeared meanwhile")};
        else
            error = writeFileAtomically(path, noteFileBytes(note.text), note.note);
        if (error) {
            for (int written : result.written)
                QFile::remove(store.filePath(written));
            result.written.clear();
            result.error = error;
            return result;
        }
        result.written.push_back(note.note);
    }
    return result;
}

} // namespace talvorw
