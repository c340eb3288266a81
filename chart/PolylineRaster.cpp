#include "PolylineRaster.h"

#include <algorithm>
#include <cstdlib>

namespace PolylineRaster {

namespace {
// Direct pixel access, taken once: QImage::scanLine() checks for sharing on every call.
struct Canvas
{
    QRgb *bits;
    qsizetype stride; // in pixels
    QRect clip;       // inside the image

    void plot(qint64 x, qint64 y, QRgb color) const
    {
        if (x >= clip.left() && y >= clip.top() && x <= clip.right() && y <= clip.bottom())
            bits[y * stride + x] = color;
    }
};

// The segment's pixels: along its longer axis one pixel per step t, on the other axis the
// nearest row (ties rounded up). Closed form rather than an incremental walk, so that the
// steps outside the clip are skipped, not walked: a value far off the axis must not cost a
// walk of millions of pixels.
void segment(const Canvas &c, QPoint a, QPoint b, QRgb color)
{
    const qint64 dx = qint64(b.x()) - a.x();
    const qint64 dy = qint64(b.y()) - a.y();
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const qint64 major0 = xMajor ? a.x() : a.y();
    const qint64 dMajor = xMajor ? dx : dy;
    const qint64 minor0 = xMajor ? a.y() : a.x();
    const qint64 dMinor = xMajor ? dy : dx;
    const qint64 n = std::llabs(dMajor);
    if (n == 0) {
        c.plot(a.x(), a.y(), color);
        return;
    }
    const int sMajor = dMajor > 0 ? 1 : -1;
    const int sMinor = dMinor >= 0 ? 1 : -1;
    const qint64 m = std::llabs(dMinor);
    const qint64 lo = xMajor ? c.clip.left() : c.clip.top();
    const qint64 hi = xMajor ? c.clip.right() : c.clip.bottom();
    // Steps whose major coordinate lies in lo..hi.
    qint64 t0 = sMajor > 0 ? lo - major0 : major0 - hi;
    qint64 t1 = sMajor > 0 ? hi - major0 : major0 - lo;
    t0 = std::max<qint64>(t0, 0);
    t1 = std::min<qint64>(t1, n);
    for (qint64 t = t0; t <= t1; ++t) {
        const qint64 major = major0 + sMajor * t;
        const qint64 minor = minor0 + sMinor * ((2 * t * m + n) / (2 * n));
        if (xMajor)
            c.plot(major, minor, color);
        else
            c.plot(minor, major, color);
    }
}
} // namespace

void draw(QImage &image, const QVector<QPoint> &vertices, QRgb color, const QRect &clip)
{
    if (vertices.isEmpty() || image.depth() != 32 || image.isNull())
        return;
    const QRect area = clip.intersected(image.rect());
    if (area.isEmpty())
        return;
    const Canvas c{reinterpret_cast<QRgb *>(image.bits()), image.bytesPerLine() / 4, area};
    if (vertices.size() == 1) {
        c.plot(vertices[0].x(), vertices[0].y(), color);
        return;
    }
    for (int i = 1; i < vertices.size(); ++i)
        segment(c, vertices[i - 1], vertices[i], color);
}

void draw(QImage &image, const QVector<QPoint> &vertices, QRgb color)
{
    draw(image, vertices, color, image.rect());
}

} // namespace PolylineRaster
