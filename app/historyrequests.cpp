/*
 * Serves the running program's side of a restore: it splits the request into words, has the open
 * notebook do the restore and puts the outcome into one line, whose first word tells the asking
 * process which case it is.
 */
#include "historyrequests.h"

#include <notebook.h>
#include <notehistory.h>
#include <notestore.h>

QByteArray answerHistoryRequest(talvorw::Notebook &notebook, const QByteArray &request)
{
    // Splits at each single space, so a doubled space makes a fourth, empty word and the request
    // is "unknown".
    const QList<QByteArray> words = request.split(' ');
    if (words.size() != 3 || words[0] != kRestoreRequest)
        return "unknown";
    // A word that is no number becomes 0, which the range check below refuses.
    const int note = words[1].toInt();
    const int version = words[2].toInt();
    if (note < 1 || note > talvorw::kLastNote)
        return "error no such note";
    const talvorw::RestoreResult result = notebook.restoreVersion(note, version);
    switch (result.status) {
    case talvorw::RestoreStatus::Restored:
        // Sends the note number from the result, not the one in the request.
        return "restored " + QByteArray::number(result.note);
    case talvorw::RestoreStatus::NoSuchVersion:
        return "no-such-version";
    case talvorw::RestoreStatus::Failed:
        break;
    }
    // Line ends in the reason become spaces, which keeps the answer on one line.
    return "error " + (result.error ? result.error->describe() : QStringLiteral("the restore failed")).toUtf8().replace('\n', ' ');
}
