#include "windowplaces.h"

#include "pagewindow.h"
#include <twips.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace talvorw {

// A title bar and thin borders, as most window managers draw them.
const QMargins WindowPlaces::kFrameGuess(2, 28, 2, 2);

WindowPlaces::WindowPlaces(const QString &notebookDirectory)
    : m_memory(notebookDirectory)
{
}

PagePlaces WindowPlaces::firstStart(const PageWindow &page)
{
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

void WindowPlaces::place(PageWindow &page)
{
    QRect window = firstStart(page).windows.at(size_t(page.level() - 1));
    if (const std::optional<QRect> remembered = m_memory.place(page.objectName())) {
        QList<QRect> screens;
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            screens << primary->availableGeometry();
        for (const QScreen *screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                screens << screen->availableGeometry();
        window = visiblePlace(*remembered, kFrameGuess, screens);
    }
    page.resize(window.size());
    page.move(window.topLeft());
}

void WindowPlaces::remember(const PageWindow &page)
{
    // A page never shown stands nowhere yet.
    if (page.windowHandle())
        m_memory.remember(page.objectName(), QRect(page.pos(), page.size()));
}

} // namespace talvorw
