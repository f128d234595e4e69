// Reading the pixel formats X servers hand out, without a server: each case
// stores two known colours in a server image of that format (rows padded,
// as servers pad them) and expects them back as RGB.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_capture.hpp"

namespace vistrel::platform {
namespace {

// Compared as a whole through the defaulted ==, so one EXPECT_EQ checks all three channels of a
// pixel.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Lets gtest print a failing Rgb. The int() casts print the channels as numbers, because a uint8_t
// would otherwise be written as a character.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// The pixel value of a colour given as channel values of the format's own
// width.
std::uint32_t pack(const PixelFormat& f, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Finds the shift by counting zero bits up from the mask's lowest bit, then moves the value
    // there. Example: green mask 0x07e0 gives shift 5, so a value of 32 becomes 0x400. The mask
    // must have a set bit, and every format passed here has one.
    auto place = [](unsigned long mask, std::uint32_t value) {
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        // The final & mask drops any bits of the value that are wider than the channel.
        return static_cast<std::uint32_t>((static_cast<unsigned long>(value) << shift) & mask);
    };
    // The masks in the cases do not overlap, so OR-ing the three placed channels builds the whole
    // pixel value.
    return place(f.red_mask, r) | place(f.green_mask, g) | place(f.blue_mask, b);
}

// A width x 2 image: row 0 all `top`, row 1 all `bottom`, each row followed
// by `padding` bytes of 0xAB.
std::vector<std::uint8_t> image(const PixelFormat& f, int width, std::uint32_t top,
                                std::uint32_t bottom, int padding) {
    // 32-bit pixels take 4 bytes, 24-bit take 3 and 16-bit take 2. Mask bits outside the channels,
    // such as the fourth byte of 32-bit BGRX, stay zero.
    const int bytes = f.bits_per_pixel / 8;
    std::vector<std::uint8_t> data;
    for (const std::uint32_t pixel : {top, bottom}) {
        for (int x = 0; x < width; ++x) {
            for (int i = 0; i < bytes; ++i) {
                // With msb_first the highest byte is written first. Example: the 16-bit value
                // 0xf800 is stored as f8 00, and as 00 f8 otherwise.
                const int shift = f.msb_first ? 8 * (bytes - 1 - i) : 8 * i;
                data.push_back(static_cast<std::uint8_t>(pixel >> shift));
            }
        }
        // The 0xAB filler at the end of each row makes a converter that steps rows by width times
        // pixel size land on filler bytes and read wrong colours.
        data.insert(data.end(), static_cast<std::size_t>(padding), 0xAB);
    }
    return data;
}

TEST(ScreenCaptureConversion, ReadsEachServerPixelFormatAsRgb) {
    // Each expected RGB follows from the channel values. For 10-bit channels the top eight bits
    // are kept: 0x048 becomes 0x12 and 0x3fc becomes 0xff. For 5- and 6-bit channels the expected
    // values equal the value shifted up with its top bits repeated below. For example, 5-bit 16
    // gives (16<<3)|(16>>2) = 132, 6-bit 32 gives (32<<2)|(32>>4) = 130, and 5-bit 30 gives 240|7
    // = 247.
    const struct {
        const char* what;
        PixelFormat format;
        std::uint32_t top[3];  // channel values in the format's widths
        Rgb top_rgb;
        std::uint32_t bottom[3];
        Rgb bottom_rgb;
    } cases[] = {
        {"32-bit BGRX, least significant byte first (Xvfb, most desktops)",
         {32, false, 0xff0000, 0x00ff00, 0x0000ff},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"32-bit, most significant byte first",
         {32, true, 0xff0000, 0x00ff00, 0x0000ff},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"32-bit with red in the low byte",
         {32, false, 0x0000ff, 0x00ff00, 0xff0000},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"32-bit with the padding byte low",
         {32, false, 0xff000000, 0x00ff0000, 0x0000ff00},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"30-bit colour, 10 bits a channel",
         {32, false, 0x3ff00000, 0x000ffc00, 0x000003ff},
         {0x3ff, 0x000, 0x200},
         {0xff, 0x00, 0x80},
         {0x048, 0x0d3, 0x3fc},
         {0x12, 0x34, 0xff}},
        {"24-bit packed pixels",
         {24, false, 0xff0000, 0x00ff00, 0x0000ff},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"24-bit packed pixels, most significant byte first",
         {24, true, 0xff0000, 0x00ff00, 0x0000ff},
         {0x12, 0x34, 0x56},
         {0x12, 0x34, 0x56},
         {0xfe, 0x01, 0x80},
         {0xfe, 0x01, 0x80}},
        {"16-bit 5-6-5, full and empty channels",
         {16, false, 0xf800, 0x07e0, 0x001f},
         {31, 63, 0},
         {255, 255, 0},
         {0, 0, 31},
         {0, 0, 255}},
        {"16-bit 5-6-5, middle values, most significant byte first",
         {16, true, 0xf800, 0x07e0, 0x001f},
         {16, 32, 1},
         {132, 130, 8},
         {1, 1, 30},
         {8, 4, 247}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelFormat& f = c.format;
        const int width = 5;
        // A padding of 7 is not a multiple of any pixel size, so every row after the first starts
        // off alignment. Example: a 32-bit row is 5·4 + 7 = 27 bytes.
        const int padding = 7;
        const std::vector<std::uint8_t> data =
            image(f, width, pack(f, c.top[0], c.top[1], c.top[2]),
                  pack(f, c.bottom[0], c.bottom[1], c.bottom[2]), padding);
        // The two rows are equal in length, so half the buffer is one row's stride, for example 54
        // / 2 = 27.
        const std::size_t bytes_per_line = data.size() / 2;
        // Prefilled with 0x5A so that a pixel the converter never writes fails the check instead
        // of passing as zero.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 2 * 3, 0x5A);

        convert_to_rgb(data.data(), width, 2, bytes_per_line, f, out.data());

        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                // The output is packed: 3 bytes per pixel and rows of exactly width·3 bytes with
                // no padding.
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                const Rgb got{out[at], out[at + 1], out[at + 2]};
                EXPECT_EQ(got, y == 0 ? c.top_rgb : c.bottom_rgb) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(ScreenCaptureConversion, RefusesFormatsItCannotRead) {
    // 64 zero bytes are enough for a 4x1 image in any of the formats tried. The contents do not
    // matter because each case must be refused.
    const std::vector<std::uint8_t> data(64);
    std::vector<std::uint8_t> out(64 * 3);
    const struct {
        const char* what;
        PixelFormat format;
        // For 4 pixels of 4 bytes a row needs 16 bytes, so the stride of 15 in the last case is
        // one byte short.
        std::size_t bytes_per_line;
    } cases[] = {
        {"8-bit pixels", {8, false, 0xe0, 0x1c, 0x03}, 16},
        {"an empty channel mask", {32, false, 0xff0000, 0, 0xff}, 16},
        {"a mask with a gap", {32, false, 0xff0000, 0x00f0f0, 0x0f}, 16},
        {"rows shorter than the width", {32, false, 0xff0000, 0xff00, 0xff}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each unreadable case, whether the pixel size, a zero mask, a mask with a gap or a short
        // stride, must surface as PlatformError.
        EXPECT_THROW(convert_to_rgb(data.data(), 4, 1, c.bytes_per_line, c.format, out.data()),
                     PlatformError);
    }
}

}  // namespace
}  // namespace vistrel::platform
