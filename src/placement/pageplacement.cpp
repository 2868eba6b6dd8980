#include "pageplacement.h"

#include <algorithm>
#include <cmath>

namespace talvorw {

namespace {

// The arrangement is two columns (levels 1 and 3 on the left, 2 and 4 on the right) and
// two rows (1 and 2 above, 3 and 4 below). A window that overlaps a neighbour moves away
// from it along the way the arrangement separates them: right of its left neighbour,
// below its upper one; between diagonal neighbours, whichever move is shorter.
enum class Apart { Right, Down, Shorter };
struct Neighbours {
    int fixed;
    int moved;
    Apart apart;
};
constexpr std::array<Neighbours, 6> kNeighbours = {{
    {0, 1, Apart::Right},   {2, 3, Apart::Right}, {0, 2, Apart::Down},
    {1, 3, Apart::Down},    {0, 3, Apart::Shorter}, {2, 1, Apart::Shorter},
}};

// How many rounds of moving apart may be needed: each round settles at least one pair.
constexpr int kMaxRounds = 2 * int(kNeighbours.size());

constexpr double kScaleStep = 0.05;

QRect scaled(const QRect &r, double factor)
{
    const auto at = [factor](int v) { return int(std::lround(v * factor)); };
    const int left = at(r.left());
    const int top = at(r.top());
    return QRect(left, top, at(r.left() + r.width()) - left, at(r.top() + r.height()) - top);
}

struct Layout {
    std::array<QRect, kPlacedPages> frames;
    QRect bounds() const
    {
        QRect b;
        for (const QRect &f : frames)
            b = b.united(f);
        return b;
    }
};

Layout designLayout(const PageArrangement &a, double factor)
{
    Layout layout;
    for (int i = 0; i < kPlacedPages; ++i) {
        const QRect client = scaled(a.designClients[size_t(i)], factor);
        layout.frames[size_t(i)] = client.adjusted(0, -a.menuBarHeight, 0, 0) + a.frame;
    }
    return layout;
}

// Moves windows apart until no frame overlaps another; false when it did not settle.
bool moveApart(Layout &layout)
{
    for (int round = 0; round < kMaxRounds; ++round) {
        bool moved = false;
        for (const Neighbours &n : kNeighbours) {
            const QRect &fixed = layout.frames[size_t(n.fixed)];
            QRect &other = layout.frames[size_t(n.moved)];
            if (!fixed.intersects(other))
                continue;
            // A diagonal pair moves the lower right window, or the upper right one right.
            const int right = fixed.right() + 1 - other.left();
            const int down = fixed.bottom() + 1 - other.top();
            const bool goRight = n.apart == Apart::Right || (n.apart == Apart::Shorter && right <= down);
            if (n.fixed == 2 && n.moved == 1 && !goRight) {
                // The upper window of this pair cannot go down: the lower one does.
                layout.frames[2].translate(0, other.bottom() + 1 - fixed.top());
            } else if (goRight) {
                other.translate(right, 0);
            } else {
                other.translate(0, down);
            }
            moved = true;
        }
        if (!moved)
            return true;
    }
    return false;
}

PagePlaces placesOf(const PageArrangement &a, const Layout &layout, double factor)
{
    PagePlaces places;
    places.scale = factor;
    for (int i = 0; i < kPlacedPages; ++i) {
        const QRect window = layout.frames[size_t(i)] - a.frame;
        places.windows[size_t(i)] = QRect(layout.frames[size_t(i)].topLeft(), window.size());
        places.clients[size_t(i)] = window.adjusted(0, a.menuBarHeight, 0, 0);
    }
    return places;
}

// Shifts `r` by the least amount that brings it inside `area` (its top-left edge wins
// where it is larger).
QPoint shiftInto(const QRect &r, const QRect &area)
{
    const int x = std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width()));
    const int y = std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height()));
    return {x - r.left(), y - r.top()};
}

} // namespace

PagePlaces firstStartPlaces(const PageArrangement &a)
{
    const QSize room = a.available.size();
    const QRect design = designLayout(a, 1.0).bounds();
    double factor = 1.0;
    if (design.width() > 0 && design.height() > 0)
        factor = std::max(1.0, std::min(double(room.width()) / design.width(), double(room.height()) / design.height()));
    factor = std::floor(factor / kScaleStep) * kScaleStep;

    for (; factor >= 1.0 - 1e-9; factor -= kScaleStep) {
        Layout layout = designLayout(a, factor);
        if (!moveApart(layout))
            continue;
        const QRect bounds = layout.bounds();
        if (bounds.width() > room.width() || bounds.height() > room.height())
            continue;
        // The arrangement in the middle of the free area.
        const QPoint to(a.available.left() + (room.width() - bounds.width()) / 2,
                        a.available.top() + (room.height() - bounds.height()) / 2);
        for (QRect &frame : layout.frames)
            frame.translate(to - bounds.topLeft());
        return placesOf(a, layout, std::max(factor, 1.0));
    }

    // No room to keep them apart: the designed places, each window on the screen.
    Layout layout = designLayout(a, 1.0);
    for (QRect &frame : layout.frames)
        frame.translate(shiftInto(frame, a.available));
    return placesOf(a, layout, 1.0);
}

QRect visiblePlace(const QRect &window, const QMargins &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return window;
    const QRect framed = QRect(window.topLeft(), window.size().grownBy(frame));
    // Enough of the title bar to take hold of the window and drag it.
    const int titleHeight = std::max(frame.top(), 8);
    const QRect title(framed.left(), framed.top(), framed.width(), titleHeight);
    const int needed = std::min(64, title.width());
    for (const QRect &screen : screens) {
        const QRect seen = title.intersected(screen);
        if (seen.width() >= needed && seen.height() >= titleHeight)
            return window;
    }

    const QRect &screen = screens.first();
    const QSize largest = screen.size().shrunkBy(frame);
    QRect moved(framed.topLeft(), window.size().boundedTo(largest).grownBy(frame));
    moved.translate(shiftInto(moved, screen));
    return QRect(moved.topLeft(), moved.size().shrunkBy(frame));
}

namespace {

struct PlaceSearch {
    const QMargins &frame;
    const QRect &available;
    const QList<QRect> &cells;
    const QRect &near;

    qint64 covered(const QRect &place) const
    {
        qint64 area = 0;
        for (const QRect &cell : cells) {
            const QRect common = place.intersected(cell);
            area += qint64(common.width()) * common.height();
        }
        return area;
    }
    qint64 distance(const QRect &place) const
    {
        const int dx = std::max({0, near.left() - place.right(), place.left() - near.right()});
        const int dy = std::max({0, near.top() - place.bottom(), place.top() - near.bottom()});
        return qint64(dx) * dx + qint64(dy) * dy;
    }

    // The best frame of size `framed`: the least covered, then the nearest. A free place,
    // where there is one, touches the screen's edges or a cell's: the corners those edges
    // make are the only places worth trying.
    std::optional<QRect> best(const QSize &framed, bool freeOnly) const
    {
        QList<int> lefts{available.left(), available.right() + 1 - framed.width()};
        QList<int> tops{available.top(), available.bottom() + 1 - framed.height()};
        for (const QRect &cell : cells) {
            lefts << cell.right() + 1 << cell.left() - framed.width();
            tops << cell.bottom() + 1 << cell.top() - framed.height();
        }
        std::optional<QRect> found;
        std::pair<qint64, qint64> foundScore;
        for (int left : lefts) {
            for (int top : tops) {
                const QRect place(QPoint(left, top), framed);
                if (!available.contains(place))
                    continue;
                const std::pair<qint64, qint64> score{covered(place), distance(place)};
                if ((freeOnly && score.first > 0) || (found && !(score < foundScore)))
                    continue;
                found = place;
                foundScore = score;
            }
        }
        return found;
    }
};

// The sizes from `preferred` down to `smallest` in steps, largest first.
QList<QSize> sizesBetween(const QSize &preferred, const QSize &smallest)
{
    constexpr int kStep = 40;
    QList<QSize> sizes;
    for (int width = preferred.width();; width = std::max(smallest.width(), width - kStep)) {
        for (int height = preferred.height();; height = std::max(smallest.height(), height - kStep)) {
            sizes << QSize(width, height);
            if (height <= smallest.height())
                break;
        }
        if (width <= smallest.width())
            break;
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    return sizes;
}

} // namespace

QRect freePlace(const QSize &window, const QSize &smallest, const QMargins &frame, const QRect &available,
                const QList<QRect> &cells, const QRect &near)
{
    const PlaceSearch search{frame, available, cells, near};
    const QSize largest = available.size().shrunkBy(frame);
    const QSize preferred = window.boundedTo(largest);
    for (const QSize &size : sizesBetween(preferred, smallest.boundedTo(preferred))) {
        if (const std::optional<QRect> place = search.best(size.grownBy(frame), true))
            return QRect(place->topLeft(), size);
    }
    const QRect place = search.best(preferred.grownBy(frame), false).value_or(QRect(available.topLeft(), QSize()));
    return QRect(place.topLeft(), preferred);
}

} // namespace talvorw
