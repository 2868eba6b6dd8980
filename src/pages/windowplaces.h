#pragma once

// Puts the page windows of one notebook where they stood the last time, or, at the
// notebook's first start on this machine, in the first-start arrangement for the screen.

#include <pageplacement.h>
#include <windowmemory.h>

#include <QMargins>
#include <optional>

namespace talvorw {

class PageWindow;

class WindowPlaces {
public:
    explicit WindowPlaces(const QString &notebookDirectory);

    // Moves and sizes a page window that has just been built.
    void place(PageWindow &page);
    // Remembers where a page window stands, if it was ever shown.
    void remember(const PageWindow &page);

    // The frame a window manager puts around a window, before a window has one to ask.
    static const QMargins kFrameGuess;

private:
    PagePlaces firstStart(const PageWindow &page);

    WindowMemory m_memory;
    std::optional<PagePlaces> m_firstStart; // worked out once, for all four pages
};

} // namespace talvorw
