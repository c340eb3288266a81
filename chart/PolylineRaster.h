#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

// Draws a one-pixel polyline as the union of its closed segments: every vertex and every
// pixel of a segment's line between its two end points is set. Unlike a cosmetic-pen stroke,
// whose pixels at a segment end depend on the direction the path came from, the picture then
// depends only on the segments, which is what lets the chart draw a dense column from its
// first, lowest, highest and last points and still get the picture of every point.
namespace PolylineRaster {

// `image` must be in a 32-bit format; only pixels inside `clip` (and the image) are set. A
// segment costs at most the clip's width or height, however far outside its ends lie.
void draw(QImage &image, const QVector<QPoint> &vertices, QRgb color, const QRect &clip);
// Clipped to the image.
void draw(QImage &image, const QVector<QPoint> &vertices, QRgb color);

} // namespace PolylineRaster
