/*
 * Converts window geometry between twips and logical pixels, using the vertical DPI that forWidget
 * reads once from a screen, or 96 without one.
 */
#include "twips.h"

#include <QScreen>
#include <QWidget>
#include <QGuiApplication>
#include <cmath>

namespace talvorw {

namespace {
constexpr double kTwipsPerInch = 1440.0;
}

Twips Twips::forWidget(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return Twips(screen ? screen->logicalDotsPerInchY() : 96.0);
}

int Twips::toPixels(double twips) const
{
    return int(std::lround(twips * m_dpi / kTwipsPerInch));
}

double Twips::fromPixels(int pixels) const
{
    return pixels * kTwipsPerInch / m_dpi;
}

QRect Twips::toPixels(double left, double top, double width, double height) const
{
    // At 96 DPI, left 20 and width 20 give x 1 and width 3 - 1 = 2.
    const int x = toPixels(left);
    const int y = toPixels(top);
    return QRect(x, y, toPixels(left + width) - x, toPixels(top + height) - y);
}

} // namespace talvorw
