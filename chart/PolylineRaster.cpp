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
    int width;
    int height;

    void plot(int x, int y, QRgb color) const
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            bits[y * stride + x] = color;
    }
};

// Bresenham's line with both end points.
void segment(const Canvas &c, QPoint a, QPoint b, QRgb color)
{
    if (a.x() == b.x()) { // vertical runs are the common case of a dense chart
        const int x = a.x();
        if (x < 0 || x >= c.width)
            return;
        const int y0 = std::max(std::min(a.y(), b.y()), 0);
        const int y1 = std::min(std::max(a.y(), b.y()), c.height - 1);
        for (int y = y0; y <= y1; ++y)
            c.bits[y * c.stride + x] = color;
        return;
    }
    int x = a.x();
    int y = a.y();
    const int dx = std::abs(b.x() - x);
    const int dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1;
    const int sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        c.plot(x, y, color);
        if (x == b.x() && y == b.y())
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
} // namespace

void draw(QImage &image, const QVector<QPoint> &vertices, QRgb color)
{
    if (vertices.isEmpty() || image.depth() != 32 || image.isNull())
        return;
    const Canvas c{reinterpret_cast<QRgb *>(image.bits()), image.bytesPerLine() / 4, image.width(),
                   image.height()};
    if (vertices.size() == 1) {
        c.plot(vertices[0].x(), vertices[0].y(), color);
        return;
    }
    for (int i = 1; i < vertices.size(); ++i)
        segment(c, vertices[i - 1], vertices[i], color);
}

} // namespace PolylineRaster
