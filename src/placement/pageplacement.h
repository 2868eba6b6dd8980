#pragma once

// Window places in logical pixels. A window's place is its frame's top-left corner with
// the size of its own area (menu bar and client area), as a toolkit moves and resizes a
// window; the frame adds the window manager's title bar and borders around that.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <array>
#include <optional>

namespace talvorw {

constexpr int kPlacedPages = 4;

// What the arrangement of the four pages is made from.
struct PageArrangement {
    // The client areas as designed (logical pixels at the design size), levels 1..4.
    std::array<QRect, kPlacedPages> designClients;
    int menuBarHeight = 0;
    // The window manager's frame around a window, as far as it can be known beforehand.
    QMargins frame;
    // Screen area left free for windows (the available geometry of the screen).
    QRect available;
};

struct PagePlaces {
    double scale = 1.0;
    // The place of each level's window: x, y of the frame's top-left corner, width and
    // height of the window's own area (menu bar included).
    std::array<QRect, kPlacedPages> windows;
    // The client areas these places give, in screen coordinates.
    std::array<QRect, kPlacedPages> clients;
};

// The first-start places: the designed places scaled by the largest common factor (never
// below 1) that lets the four windows, moved apart just enough that no window's frame
// overlaps another window, fit the available area. Where even the designed size cannot
// be moved apart on the screen, the designed arrangement is kept, scaled by 1 and moved
// onto the screen, and windows may overlap.
PagePlaces firstStartPlaces(const PageArrangement &arrangement);

// A remembered window place, where it still lies on a screen: kept when a screen shows
// enough of its title bar to take hold of it; otherwise moved (and shrunk where it is
// larger) into the first screen, which is the primary one. `screens` are available
// geometries; with none, the place is kept.
QRect visiblePlace(const QRect &window, const QMargins &frame, const QList<QRect> &screens);

// Where a side window (the search window) opens at first: a place on the `available`
// area where its frame covers none of `cells` (the cells of the open pages), the nearest
// such place to `near` (the page it was opened from). The window may be made smaller for
// that, down to `smallest`; where even that finds no room, it keeps its size and takes the
// place covering the least of the cells. Sizes are the window's own; the answer is its
// place as the toolkit moves it (frame corner, own size).
QRect freePlace(const QSize &window, const QSize &smallest, const QMargins &frame, const QRect &available,
                const QList<QRect> &cells, const QRect &near);

} // namespace talvorw
