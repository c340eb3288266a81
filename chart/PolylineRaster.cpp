#include "PolylineRaster.h"

#include <cstdlib>

namespace PolylineRaster {

namespace {
inline void plot(QImage &image, int x, int y, QRgb color)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        reinterpret_cast<QRgb *>(image.scanLine(y))[x] = color;
}

// Bresenham's line with both end points.
void segment(QImage &image, QPoint a, QPoint b, QRgb color)
{
    int x = a.x();
    int y = a.y();
    const int dx = std::abs(b.x() - x);
    const int dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1;
    const int sy = y < b.y() ? 1 : -1;
    if (dx == 0) { // vertical runs are the common case of a dense chart
        const int y0 = std::min(a.y(), b.y());
        const int y1 = std::max(a.y(), b.y());
        if (x < 0 || x >= image.width())
            return;
        for (int yy = std::max(y0, 0); yy <= std::min(y1, image.height() - 1); ++yy)
            reinterpret_cast<QRgb *>(image.scanLine(yy))[x] = color;
        return;
    }
    int err = dx + dy;
    for (;;) {
        plot(image, x, y, color);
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
    if (vertices.isEmpty() || image.depth() != 32)
        return;
    if (vertices.size() == 1) {
        plot(image, vertices[0].x(), vertices[0].y(), color);
        return;
    }
    for (int i = 1; i < vertices.size(); ++i)
        segment(image, vertices[i - 1], vertices[i], color);
}

} // namespace PolylineRaster
