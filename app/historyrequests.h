#pragma once

#include <QByteArray>

namespace talvorw {
class Notebook;
}

// A restore asked for on the command line while the program has the notebook open is
// handed to that program: "restore NOTE VERSION", answered "restored NOTE",
// "no-such-version" or "error REASON".
inline const QByteArray kRestoreRequest = QByteArrayLiteral("restore");

// Whether a command handed over to the running program is a restore.
inline bool isHistoryRequest(const QByteArray &request)
{
    return request.startsWith(kRestoreRequest + ' ');
}

// How the running program answers a restore asked for on the command line.
QByteArray answerHistoryRequest(talvorw::Notebook &notebook, const QByteArray &request);
