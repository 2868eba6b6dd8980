#pragma once

// Puts the page windows of one notebook where they stood the last time, or, at the
// notebook's first start on this machine, in the first-start arrangement for the screen;
// the search window too, clear of the pages' cells until the user puts it elsewhere.

#include <pageplacement.h>
#include <windowmemory.h>

#include <QList>
#include <QMargins>
#include <optional>

class QWidget;

namespace talvorw {

class PageWindow;

class WindowPlaces {
public:
    explicit WindowPlaces(const QString &notebookDirectory);

    // Moves and sizes a page window that has just been built.
    void place(PageWindow &page);
    // Remembers where a page window stands, if it was ever shown.
    void remember(const PageWindow &page);

    // Puts a side window (the search window) where it stood the last time, or else where
    // its frame covers no cell of the `open` pages, near `from`, the page it is opened from.
    void placeSideWindow(QWidget &window, const QList<const PageWindow *> &open, const PageWindow &from);
    // Remembers where a side window stands, if it was ever shown.
    void rememberSideWindow(const QWidget &window);

    // The frame a window manager puts around a window, before a window has one to ask.
    static const QMargins kFrameGuess;
    static const QSize kSmallestSideWindow;

private:
    PagePlaces firstStart(const PageWindow &page);
    // A remembered place of the window called `name`, brought onto a screen.
    std::optional<QRect> rememberedPlace(const QString &name) const;

    WindowMemory m_memory;
    std::optional<PagePlaces> m_firstStart; // worked out once, for all four pages
};

} // namespace talvorw
