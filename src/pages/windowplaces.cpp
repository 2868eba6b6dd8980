/*
 * Carries window geometry between live Qt widgets and the placement functions, which know only
 * plain rectangles. A window is looked up by its object name, so that name must be set before it
 * is placed or remembered. A stored place is first checked against the present screens; without
 * one, pages take their slot in a shared arrangement and a side window gets a search for free
 * room.
 */
#include "windowplaces.h"

#include "cell.h"
#include "pagewindow.h"
#include <twips.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace talvorw {

// A title bar and thin borders, as most window managers draw them.
const QMargins WindowPlaces::kFrameGuess(2, 28, 2, 2);

// A side window smaller than this would show too little to be worth keeping clear of the pages.
const QSize WindowPlaces::kSmallestSideWindow(240, 300);

WindowPlaces::WindowPlaces(const QString &notebookDirectory)
    : m_memory(notebookDirectory)
{
}

PagePlaces WindowPlaces::firstStart(const PageWindow &page)
{
    // Measured once, from whichever page asks first: its twips conversion and menu bar height
    // stand for all four levels, and later calls get the same answer even if the screen has
    // changed since.
    if (!m_firstStart) {
        const Twips twips = Twips::forWidget(&page);
        PageArrangement arrangement;
        for (int level = 1; level <= kPlacedPages; ++level) {
            const QRect r = pageSpec(level).clientTwips;
            arrangement.designClients[size_t(level - 1)] = twips.toPixels(r.left(), r.top(), r.width(), r.height());
        }
        arrangement.menuBarHeight = page.menuBar()->sizeHint().height();
        arrangement.frame = kFrameGuess;
        const QScreen *screen = QGuiApplication::primaryScreen();
        arrangement.available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        m_firstStart = firstStartPlaces(arrangement);
    }
    return *m_firstStart;
}

std::optional<QRect> WindowPlaces::rememberedPlace(const QString &name) const
{
    const std::optional<QRect> remembered = m_memory.place(name);
    if (!remembered)
        return std::nullopt;
    // The primary screen must come first, since visiblePlace() moves a window that is out of reach
    // into the first entry. The loop then skips it so that it is not listed twice.
    QList<QRect> screens;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    return visiblePlace(*remembered, kFrameGuess, screens);
}

void WindowPlaces::place(PageWindow &page)
{
    // The fallback is evaluated even when a place is remembered, so level() must lie in 1..4
    // either way; at() throws otherwise.
    const QRect window = rememberedPlace(page.objectName())
                             .value_or(firstStart(page).windows.at(size_t(page.level() - 1)));
    page.resize(window.size());
    page.move(window.topLeft());
}

void WindowPlaces::remember(const PageWindow &page)
{
    // A page never shown stands nowhere yet.
    if (page.windowHandle())
        m_memory.remember(page.objectName(), QRect(page.pos(), page.size()));
}

void WindowPlaces::placeSideWindow(QWidget &window, const QList<const PageWindow *> &open, const PageWindow &from)
{
    std::optional<QRect> place = rememberedPlace(window.objectName());
    if (!place) {
        QList<QRect> cells;
        for (const PageWindow *page : open) {
            for (int number = 1; number <= kCells; ++number) {
                // A cell on a hidden page is not visible either, so only cells on show are
                // avoided. They are mapped to screen coordinates, in which freePlace() compares
                // them.
                const Cell *cell = page->cell(number);
                if (cell->isVisible())
                    cells << QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size());
            }
        }
        const QScreen *screen = from.screen() ? from.screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // The lower limit takes the larger value in each direction: a size hint of 300x200 gives
        // 300x300.
        place = freePlace(window.size(), window.minimumSizeHint().expandedTo(kSmallestSideWindow), kFrameGuess,
                          available, cells, from.frameGeometry());
    }
    window.resize(place->size());
    window.move(place->topLeft());
}

void WindowPlaces::rememberSideWindow(const QWidget &window)
{
    if (window.windowHandle())
        m_memory.remember(window.objectName(), QRect(window.pos(), window.size()));
}

} // namespace talvorw
