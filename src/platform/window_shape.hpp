#pragma once

// The outline of a window with rounded corners, as rectangles for the X
// SHAPE extension. Pure geometry: no X here (x11_window.cpp applies it).
//
// The corners are quarter ellipses of width and height d = 2 * radius, the
// way a rounded-rectangle region is drawn with an ellipse box of d x d; d is
// clamped to the smaller side, so an oversized radius gives a stadium or a
// circle rather than an inside-out shape. The outline covers exactly
// width x height pixels from (0, 0).

#include <vector>

namespace vistrel::platform {

struct ShapeRect {
    int x, y;           // top-left corner, window pixels
    int width, height;  // both >= 1
};

// Rectangles in YX-banded order (sorted by y, one per band, bands never
// overlapping) whose union is the rounded rectangle. Rows with the same
// horizontal extent are merged, so a straight middle part is one rectangle.
// Empty for radius <= 0 (no outline: the window keeps its plain shape) and
// for a width or height <= 0.
std::vector<ShapeRect> rounded_rect_spans(int width, int height, int radius);

}  // namespace vistrel::platform
