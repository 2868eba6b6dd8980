#pragma once

#include <QRect>

class QWidget;

namespace talvorw {

// Window geometry is designed in twips (1/1440 inch of logical screen size). The
// toolkit works in logical pixels, which already carry any HiDPI scale.
class Twips {
public:
    explicit Twips(double logicalDpi = 96.0) : m_dpi(logicalDpi > 0 ? logicalDpi : 96.0) {}
    static Twips forWidget(const QWidget *widget);

    int toPixels(double twips) const;
    double fromPixels(int pixels) const;
    // Edges are converted, not sizes, so neighbouring rectangles keep their gaps exact.
    QRect toPixels(double left, double top, double width, double height) const;

private:
    double m_dpi;
};

} // namespace talvorw
