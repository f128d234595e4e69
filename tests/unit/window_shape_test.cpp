// Rounded-corner outlines and the opacity byte: pure arithmetic, no display.

#include "platform/window_shape.hpp"

#include <climits>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11_window.hpp"

namespace vistrel::platform {

bool operator==(const ShapeRect& a, const ShapeRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const ShapeRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << "x" << r.height << "}";
}

namespace {

// Which pixels of a width x height window the rectangles cover; counts
// overlaps, so a pixel covered twice shows as 2.
class Coverage {
  public:
    Coverage(int width, int height, const std::vector<ShapeRect>& rects)
        : width_(width), height_(height), hits_(static_cast<std::size_t>(width) * height, 0) {
        for (const ShapeRect& r : rects) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x) {
                    if (x >= 0 && y >= 0 && x < width && y < height) {
                        ++hits_[static_cast<std::size_t>(y) * width + x];
                    }
                }
            }
        }
    }
    int at(int x, int y) const { return hits_[static_cast<std::size_t>(y) * width_ + x]; }

  private:
    int width_;
    int height_;
    std::vector<int> hits_;
};

// The outline by definition: a pixel is in when its centre is inside the
// rectangle with its corners rounded by circles of diameter d, i.e. within
// d/2 of the nearest point of the inner rectangle [d/2, w - d/2] x [d/2, h - d/2].
bool inside_rounded_rect(int x, int y, int width, int height, int d) {
    const double a = d / 2.0;
    const double cx = x + 0.5;
    const double cy = y + 0.5;
    const double nx = cx < a ? a : (cx > width - a ? width - a : cx);
    const double ny = cy < a ? a : (cy > height - a ? height - a : cy);
    return (cx - nx) * (cx - nx) + (cy - ny) * (cy - ny) <= a * a;
}

struct SpanCase {
    int width, height, radius;
    int diameter;  // after clamping to the smaller side
};

class RoundedRectSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RoundedRectSpans, CoverExactlyThePixelsInsideTheRoundedRectangle) {
    const SpanCase c = GetParam();
    const std::vector<ShapeRect> spans = rounded_rect_spans(c.width, c.height, c.radius);
    ASSERT_FALSE(spans.empty());

    // YX-banded: sorted by y, bands never overlapping, every rectangle real
    // and inside the window.
    int next_y = 0;
    for (const ShapeRect& r : spans) {
        EXPECT_GE(r.y, next_y) << ::testing::PrintToString(r);
        EXPECT_GE(r.width, 1);
        EXPECT_GE(r.height, 1);
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.width, c.width);
        EXPECT_LE(r.y + r.height, c.height);
        next_y = r.y + r.height;
    }

    const Coverage coverage(c.width, c.height, spans);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const int expected = inside_rounded_rect(x, y, c.width, c.height, c.diameter);
            if (coverage.at(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") covered " << coverage.at(x, y)
                              << " times, expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // Symmetric: the bottom rows mirror the top rows, each row is centred.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(coverage.at(x, y), coverage.at(x, c.height - 1 - y)) << x << "," << y;
            ASSERT_EQ(coverage.at(x, y), coverage.at(c.width - 1 - x, y)) << x << "," << y;
        }
    }
    // The corner pixels are cut, the centre is kept.
    EXPECT_EQ(coverage.at(0, 0), 0);
    EXPECT_EQ(coverage.at(c.width - 1, c.height - 1), 0);
    EXPECT_EQ(coverage.at(c.width / 2, c.height / 2), 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, RoundedRectSpans,
                         ::testing::Values(SpanCase{400, 300, 40, 80},   // ordinary corners
                                           SpanCase{401, 301, 7, 14},    // odd sizes
                                           SpanCase{200, 100, 50, 100},  // 2r == height: round ends
                                           SpanCase{200, 100, 80, 100},  // 2r > height: clamped
                                           SpanCase{99, 150, 1000, 99},  // clamped to an odd width
                                           SpanCase{64, 64, 32, 64},     // a circle
                                           SpanCase{120, 90, INT_MAX, 90}  // no overflow in 2r
                                           ));

TEST(RoundedRectSpansEdges, NoRadiusOrNoAreaGivesNoOutline) {
    EXPECT_TRUE(rounded_rect_spans(400, 300, 0).empty());
    EXPECT_TRUE(rounded_rect_spans(400, 300, -5).empty());
    EXPECT_TRUE(rounded_rect_spans(0, 300, 40).empty());
    EXPECT_TRUE(rounded_rect_spans(400, -1, 40).empty());
}

TEST(RoundedRectSpansEdges, OversizedRadiusGivesTheSameOutlineAsTheLargestFittingOne) {
    EXPECT_EQ(rounded_rect_spans(200, 100, 1000), rounded_rect_spans(200, 100, 50));
    EXPECT_EQ(rounded_rect_spans(100, 200, 51), rounded_rect_spans(100, 200, 50));
}

TEST(RoundedRectSpansEdges, StraightMiddleIsOneRectangle) {
    // Rows below the top corners and above the bottom ones are full width:
    // one band, so the shape stays a few dozen rectangles however tall.
    const std::vector<ShapeRect> spans = rounded_rect_spans(1920, 1080, 40);
    int full_width_bands = 0;
    for (const ShapeRect& r : spans) {
        if (r.x == 0 && r.width == 1920) {
            ++full_width_bands;
            EXPECT_LE(r.y, 40);
            EXPECT_GE(r.y + r.height, 1080 - 40);
        }
    }
    EXPECT_EQ(full_width_bands, 1);
    EXPECT_LE(spans.size(), 81u);
}

TEST(OpacityAlphaByte, TruncatesAndKeepsTheWindowVisible) {
    const struct {
        double opacity;
        int byte;
    } cases[] = {
        {0.3, 76}, {0.5, 127}, {0.85, 216}, {0.95, 242}, {1.0, 255},   {0.1, 25},
        {0.0, 1},  {0.001, 1}, {1.5, 255},  {-1.0, 1},   {1e300, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opacity_alpha_byte(c.opacity), c.byte) << "opacity " << c.opacity;
    }
    EXPECT_EQ(opacity_alpha_byte(std::numeric_limits<double>::quiet_NaN()), 1);
}

}  // namespace
}  // namespace vistrel::platform
