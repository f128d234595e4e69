#include "platform/window_shape.hpp"

#include <algorithm>
#include <cmath>

namespace vistrel::platform {

namespace {

// How many pixels row `k` (counted from the nearer of the top and bottom
// edges) gives up at each side to a corner circle of diameter `d`. A pixel
// belongs to the outline when its centre lies inside the circle; in
// half-pixel units, pixel x of row k is inside when
// (2x + 1 - d)^2 + (2k + 1 - d)^2 <= d^2. Integers keep the test exact.
int corner_inset(int k, int d) {
    const long long ry = 2LL * k + 1 - d;
    if (ry >= 0) {
        return 0;  // below the corner band
    }
    const long long room = static_cast<long long>(d) * d - ry * ry;
    long long s = static_cast<long long>(std::sqrt(static_cast<double>(room)));
    while (s * s > room) {
        --s;
    }
    while ((s + 1) * (s + 1) <= room) {
        ++s;
    }
    // Inside when d - 1 - 2x <= s: the first such x.
    const long long lacking = d - 1 - s;
    return lacking <= 0 ? 0 : static_cast<int>((lacking + 1) / 2);
}

}  // namespace

std::vector<ShapeRect> rounded_rect_spans(int width, int height, int radius) {
    std::vector<ShapeRect> spans;
    if (radius <= 0 || width <= 0 || height <= 0) {
        return spans;
    }
    // 2 * radius in 64 bits: a huge radius must clamp, not overflow.
    const long long wanted = 2LL * radius;
    const int d = static_cast<int>(std::min<long long>(wanted, std::min(width, height)));

    for (int y = 0; y < height; ++y) {
        const int inset = corner_inset(std::min(y, height - 1 - y), d);
        const int span = width - 2 * inset;
        if (span <= 0) {
            continue;
        }
        if (!spans.empty()) {
            ShapeRect& last = spans.back();
            if (last.x == inset && last.width == span && last.y + last.height == y) {
                ++last.height;
                continue;
            }
        }
        spans.push_back({inset, y, span, 1});
    }
    return spans;
}

}  // namespace vistrel::platform
