#pragma once

// Every mode that reads a notebook sees it whole: a move or an import that a kill cut short
// is finished first, by whoever holds the notebook's lock, so that no output ever mixes the
// old arrangement with the new one.

#include <QString>
#include <optional>

// Whether a move or import of `directory` has not ended (its journal is there).
bool movePending(const QString &directory);

// Finishes a move or import a kill left unfinished in `directory`. The caller holds the
// notebook's lock. Says on stderr that one was finished; returns why it could not be.
std::optional<QString> finishInterruptedMove(const QString &directory);

// For the modes that only read: when a move is pending, takes the notebook's lock and
// finishes it. While another process holds the notebook (a running program or a swap),
// waits for its move to end. Returns the exit status when the notebook cannot be read
// whole, the reason told on stderr.
std::optional<int> settleBeforeReading(const QString &directory);
