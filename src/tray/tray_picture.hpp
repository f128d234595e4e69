#pragma once

// The tray icon's 64 x 64 picture: the product icon's largest image, or a
// play triangle drawn here when the icon cannot be read.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vistrel {

inline constexpr int TRAY_PICTURE_SIZE = 64;  // pixels, width and height

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row, width * height * 4 bytes

    // The pixel at (x, y) as 0xRRGGBBAA.
    std::uint32_t at(int x, int y) const;
};

// The largest image of an .ico file (by area; entries may be PNG or BMP, a
// size byte of 0 meaning 256) resampled to exactly 64 x 64 with a Lanczos
// filter, proportions not kept. Throws std::exception with the reason.
RgbaImage read_tray_picture(const std::filesystem::path& icon_file);

// The picture used without a readable icon: opaque #1e1e2e with a filled
// #7aa2f7 play triangle through (16, 10), (16, 54) and (52, 32).
RgbaImage fallback_tray_picture();

// The picture from vistrel.ico in `assets_folder`, else the fallback
// with a line in the tray log giving the reason.
RgbaImage create_tray_picture(const std::filesystem::path& assets_folder);

}  // namespace vistrel
