/*
 * Reads the whole icon file into memory, has ImageMagick decode those bytes strictly as ICO, keeps
 * the frame with the most pixels, resizes it with a Lanczos filter to exactly `size` by `size`,
 * and exports it as RGBA bytes. Each failing stage throws std::runtime_error naming the file or
 * the problem.
 */
#include "core/icon_image.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>

#include <Magick++.h>

namespace vistrel {

std::vector<unsigned char> read_icon_rgba(const std::filesystem::path& icon_file, int size) {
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
    // Only the icon reader may decode the bytes, whatever they look like.
    std::strncpy(options.imageInfo()->magick, "ICO", MaxTextExtent - 1);
    std::list<Magick::Image> frames;
    Magick::readImages(&frames, blob, options);
    if (frames.empty()) {
        throw std::runtime_error("no image in " + icon_file.string());
    }
    // Frames are ranked by pixel count, and the comparison is strict, so on a tie the earlier
    // frame stays: with 16x16 (256) and 48x48 (2304) frames, the 48x48 one wins.
    auto largest = frames.begin();
    for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
        if (frame->columns() * frame->rows() > largest->columns() * largest->rows()) {
            largest = frame;
        }
    }
    Magick::Image& image = *largest;
    Magick::Geometry geometry(size, size);
    // Ignoring the aspect ratio makes a 32x48 frame come out exactly size x size, stretched,
    // instead of fitted inside the square.
    geometry.aspect(true);
    image.filterType(Magick::LanczosFilter);
    image.resize(geometry);
    // The buffer below and the write assume exactly size x size pixels, so any other result is
    // refused here.
    if (image.columns() != static_cast<std::size_t>(size) ||
        image.rows() != static_cast<std::size_t>(size)) {
        throw std::runtime_error("resampling gave the wrong size");
    }
    // Four bytes per pixel, so size 32 gives 32 * 32 * 4 = 4096 bytes.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
    image.write(0, 0, size, size, "RGBA", Magick::CharPixel, pixels.data());
    return pixels;
}

}  // namespace vistrel
