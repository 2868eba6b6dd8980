#pragma once

// Text the user typed that could not reach its note when the program had to end without
// asking anyone (a shutdown, a logout): kept in the user's state directory, never in the
// notebook folder a sync engine would copy, readable by the user alone, until the next
// start of the notebook offers it back.
//
// One file per rescue, <state dir>/talvorw/rescued/<notebook key>/<note>-<ms>.txt, holding
// the bytes the note file would have held; a later rescue of the same note never replaces
// an earlier one.

#include <fileerror.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace talvorw {

struct RescuedText {
    int note = 0;
    qint64 timeMs = 0; // when it was rescued, ms since the epoch
    QString path;
};

class RescuedTexts {
public:
    explicit RescuedTexts(const QString &notebookDirectory);

    const QString &directory() const { return m_directory; }

    // Keeps the text `noteText` (lines joined by CR LF, as a cell holds it) of `note`.
    std::optional<FileError> keep(int note, const QString &noteText, qint64 nowMs) const;
    // Every rescue of this notebook, oldest first.
    std::vector<RescuedText> pending() const;
    // The bytes as the note file would hold them.
    std::optional<QByteArray> bytesOf(const RescuedText &rescued, std::optional<FileError> *error) const;
    // The rescue is settled: its file goes.
    std::optional<FileError> forget(const RescuedText &rescued) const;

private:
    QString m_directory;
};

} // namespace talvorw
