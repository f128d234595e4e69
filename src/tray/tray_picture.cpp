/*
 * Builds the tray icon's 64 x 64 RGBA picture. create_tray_picture tries vistrel.ico through
 * read_icon_rgba; on any exception it logs the reason and falls back to a triangle drawn pixel by
 * pixel. RgbaImage::at packs one pixel's four bytes into one number so a picture can be inspected.
 */
#include "tray/tray_picture.hpp"

#include <exception>
#include <string>

#include "core/icon_image.hpp"
#include "tray/tray_log.hpp"

namespace vistrel {

std::uint32_t RgbaImage::at(int x, int y) const {
    // Four bytes per pixel in rows of width pixels: for (2, 1) in a 64-wide picture, i = (1 * 64 +
    // 2) * 4 = 264.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return (std::uint32_t{pixels[i]} << 24) | (std::uint32_t{pixels[i + 1]} << 16) |
           (std::uint32_t{pixels[i + 2]} << 8) | std::uint32_t{pixels[i + 3]};
}

RgbaImage read_tray_picture(const std::filesystem::path& icon_file) {
    return RgbaImage{TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE,
                     read_icon_rgba(icon_file, TRAY_PICTURE_SIZE)};
}

RgbaImage fallback_tray_picture() {
    RgbaImage picture{TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE, {}};
    picture.pixels.reserve(TRAY_PICTURE_SIZE * TRAY_PICTURE_SIZE * 4);
    // A pixel belongs to the triangle when its position lies inside or on
    // the edges, as a plain (not anti-aliased) polygon fill draws it.
    const int xs[3] = {16, 16, 52};
    const int ys[3] = {10, 54, 32};
    const auto inside = [&](int x, int y) {
        bool negative = false;
        bool positive = false;
        // Each edge's cross product tells which side of that edge the point lies on. A point with
        // both signs among the three edges is outside, while a zero (a point on an edge) counts
        // for neither sign, so edge pixels are filled.
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const long cross = static_cast<long>(xs[j] - xs[i]) * (y - ys[i]) -
                               static_cast<long>(ys[j] - ys[i]) * (x - xs[i]);
            negative = negative || cross < 0;
            positive = positive || cross > 0;
        }
        return !(negative && positive);
    };
    for (int y = 0; y < TRAY_PICTURE_SIZE; ++y) {
        for (int x = 0; x < TRAY_PICTURE_SIZE; ++x) {
            const bool play = inside(x, y);
            // Pixels are appended with y outer and x inner, which is the row-by-row layout at()
            // reads.
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<std::uint8_t>(play ? 122 : 30),
                                   static_cast<std::uint8_t>(play ? 162 : 30),
                                   static_cast<std::uint8_t>(play ? 247 : 46), 255});
        }
    }
    return picture;
}

RgbaImage create_tray_picture(const std::filesystem::path& assets_folder) {
    try {
        return read_tray_picture(assets_folder / "vistrel.ico");
    } catch (const std::exception& e) {
        tray_log(std::string("Could not load app icon (") + e.what() +
                 "), using fallback triangle");
    } catch (...) {
        tray_log("Could not load app icon (unknown error), using fallback triangle");
    }
    return fallback_tray_picture();
}

}  // namespace vistrel
