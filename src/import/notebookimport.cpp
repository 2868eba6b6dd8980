/*
 * Prepares an import without writing to the store: the place is checked first, then the file is
 * read, parsed by the reader for its format and fitted to the place. The first step that fails
 * ends the work and puts its reason into `failure`. A caller has to look at `failure` before it
 * uses `plan`, since a failed result may already be partly filled.
 */
#include "notebookimport.h"

#include <notestore.h>

#include <QFile>

namespace talvorw {

QString ImportFailure::describe() const
{
    switch (reason) {
    case Reason::Place:
        return place.describe();
    case Reason::FileUnread:
        return QStringLiteral("cannot read %1: %2").arg(file, detail);
    case Reason::NotFormat:
        return QStringLiteral("%1: %2").arg(file, detail);
    case Reason::NoText:
        return QStringLiteral("%1 holds no text to import").arg(file);
    }
    Q_UNREACHABLE();
}

PreparedImport prepareImport(const NoteStore &store, const QString &filePath, ImportFormat format, int place)
{
    PreparedImport prepared;
    const auto failed = [&prepared, &filePath](ImportFailure::Reason reason, const QString &detail) {
        prepared.failure = ImportFailure{reason, filePath, detail, {}};
        return prepared;
    };
    if (std::optional<PlaceRefusal> refusal = whyNotAnEmptyPlace(store, place)) {
        prepared.failure = ImportFailure{ImportFailure::Reason::Place, filePath, QString(), *refusal};
        return prepared;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return failed(ImportFailure::Reason::FileUnread, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure of its own, so a read that broke off midway is told from a
    // whole file here.
    if (file.error() != QFileDevice::NoError)
        return failed(ImportFailure::Reason::FileUnread, file.errorString());
    const OutlineRead read = readOutlineFile(bytes, format);
    if (read.failure)
        return failed(ImportFailure::Reason::NotFormat, read.failure->describe());
    prepared.items = int(read.outline.items.size());
    prepared.notKept = read.outline.notKept;
    prepared.plan = fitOutline(read.outline, place);
    // A title can be enough: a file without items but with a title still plans one note.
    if (prepared.plan.notes.empty())
        return failed(ImportFailure::Reason::NoText, QString());
    return prepared;
}

} // namespace talvorw
