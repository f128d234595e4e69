/*
 * Produces the square RGBA tray picture. read_tray_picture loads an icon file's bytes, decodes
 * every frame with Magick++, keeps the frame with the most pixels and resamples it to
 * TRAY_PICTURE_SIZE square. fallback_tray_picture rasterises a flat two-colour triangle.
 * create_tray_picture tries the file first and, on any exception, logs the reason and returns the
 * drawn triangle instead.
 */
#include "utils/tray_picture.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>

#include <Magick++.h>

#include "utils/tray_log.hpp"

namespace vistrel {

std::uint32_t RgbaImage::at(int x, int y) const {
    // Pixels are stored row by row, four bytes each, and the result packs them as R, G, B, A from
    // the high byte down. In an image 64 wide, (1, 2) starts at byte (2 * 64 + 1) * 4 = 516.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return (std::uint32_t{pixels[i]} << 24) | (std::uint32_t{pixels[i + 1]} << 16) |
           (std::uint32_t{pixels[i + 2]} << 8) | std::uint32_t{pixels[i + 3]};
}

RgbaImage read_tray_picture(const std::filesystem::path& icon_file) {
    // The library gets the bytes, never the path: a name with '[' or ':'
    // in it cannot pick frames or coders.
    std::ifstream in(icon_file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + icon_file.string());
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + icon_file.string());
    }
    Magick::InitializeMagick(nullptr);
    const Magick::Blob blob(bytes.data(), bytes.size());
    Magick::ReadOptions options;
    options.quiet(true);
    // The format is named rather than detected from the bytes, so the data is decoded only as ICO.
    std::strncpy(options.imageInfo()->magick, "ICO", MaxTextExtent - 1);
    std::list<Magick::Image> frames;
    Magick::readImages(&frames, blob, options);
    if (frames.empty()) {
        throw std::runtime_error("no image in " + icon_file.string());
    }
    // The frame with the most pixels wins; on a tie the earlier frame stays, since only a strictly
    // larger area replaces it.
    auto largest = frames.begin();
    for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
        if (frame->columns() * frame->rows() > largest->columns() * largest->rows()) {
            largest = frame;
        }
    }
    Magick::Image& image = *largest;
    Magick::Geometry size(TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE);
    size.aspect(true);  // stretched: the tray slot is square
    image.filterType(Magick::LanczosFilter);
    image.resize(size);
    // The buffer below is sized for exactly this square, which write() fills.
    if (image.columns() != TRAY_PICTURE_SIZE || image.rows() != TRAY_PICTURE_SIZE) {
        throw std::runtime_error("resampling gave the wrong size");
    }
    RgbaImage picture{TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE,
                      std::vector<std::uint8_t>(TRAY_PICTURE_SIZE * TRAY_PICTURE_SIZE * 4)};
    // Exports 8-bit channels in R, G, B, A order, the layout that RgbaImage::at reads.
    image.write(0, 0, TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE, "RGBA", Magick::CharPixel,
                picture.pixels.data());
    return picture;
}

RgbaImage fallback_tray_picture() {
    RgbaImage picture{TRAY_PICTURE_SIZE, TRAY_PICTURE_SIZE, {}};
    picture.pixels.reserve(TRAY_PICTURE_SIZE * TRAY_PICTURE_SIZE * 4);
    // A pixel belongs to the triangle when its position lies inside or on
    // the edges, as a plain (not anti-aliased) polygon fill draws it.
    const int xs[3] = {16, 16, 52};
    const int ys[3] = {10, 54, 32};
    // Each edge's cross product tells which side of it the pixel lies on. A pixel is outside only
    // when it lies strictly on opposite sides of two edges, so edge points (cross 0) count as
    // inside, whatever the vertex order. For example, (16, 32) gives 0, -792 and -792, so it is
    // inside.
    const auto inside = [&](int x, int y) {
        bool negative = false;
        bool positive = false;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const long cross = static_cast<long>(xs[j] - xs[i]) * (y - ys[i]) -
                               static_cast<long>(ys[j] - ys[i]) * (x - xs[i]);
            negative = negative || cross < 0;
            positive = positive || cross > 0;
        }
        return !(negative && positive);
    };
    // Appended in row order, as at() reads them; alpha is 255 for every pixel, so the picture is
    // fully opaque.
    for (int y = 0; y < TRAY_PICTURE_SIZE; ++y) {
        for (int x = 0; x < TRAY_PICTURE_SIZE; ++x) {
            const bool play = inside(x, y);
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
    // Reached only after one of the catches above has logged why the file was not used.
    return fallback_tray_picture();
}

}  // namespace vistrel
