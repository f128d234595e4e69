#include "app/logo.hpp"

#include <tk.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <vector>

#include <Magick++.h>

namespace vistrel {

namespace {

constexpr int LOGO_SIZE = 20;  // pixels, width and height

bool probe_imaging() noexcept {
    try {
        Magick::InitializeMagick(nullptr);
        const Magick::CoderInfo ico("ICO");
        return ico.isReadable();
    } catch (...) {
        return false;
    }
}

// The icon's bytes; the library never sees the path, so a name with '[',
// ':' or '@' in it cannot select frames, coders or other files.
std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// The largest image of the icon resampled to LOGO_SIZE square as RGBA bytes.
// Throws on any failure of the imaging library.
std::optional<std::vector<unsigned char>> icon_pixels(const std::string& bytes) {
    const Magick::Blob blob(bytes.data(), bytes.size());
    Magick::ReadOptions options;
    options.quiet(true);
    // Only the icon reader may decode the bytes, whatever they look like.
    std::strncpy(options.imageInfo()->magick, "ICO", MaxTextExtent - 1);
    std::list<Magick::Image> frames;
    Magick::readImages(&frames, blob, options);
    if (frames.empty()) {
        return std::nullopt;
    }
    auto largest = frames.begin();
    for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
        if (frame->columns() * frame->rows() > largest->columns() * largest->rows()) {
            largest = frame;
        }
    }
    Magick::Image& image = *largest;
    Magick::Geometry size(LOGO_SIZE, LOGO_SIZE);
    size.aspect(true);  // exactly 20 x 20, whatever the proportions
    image.filterType(Magick::LanczosFilter);
    image.resize(size);
    if (image.columns() != LOGO_SIZE || image.rows() != LOGO_SIZE) {
        return std::nullopt;
    }
    std::vector<unsigned char> pixels(LOGO_SIZE * LOGO_SIZE * 4);
    image.write(0, 0, LOGO_SIZE, LOGO_SIZE, "RGBA", Magick::CharPixel, pixels.data());
    return pixels;
}

}  // namespace

bool imaging_available() {
    static const bool available = probe_imaging();
    return available;
}

std::optional<std::string> load_logo(tk::Interpreter& tk, const std::filesystem::path& icon_file) {
    if (!imaging_available()) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> pixels;
    try {
        const std::optional<std::string> bytes = read_file(icon_file);
        if (!bytes) {
            return std::nullopt;
        }
        pixels = icon_pixels(*bytes);
    } catch (...) {
        return std::nullopt;
    }
    if (!pixels) {
        return std::nullopt;
    }

    std::string name;
    try {
        name =
            tk.call({"image", "create", "photo", "-width", LOGO_SIZE, "-height", LOGO_SIZE}).str();
    } catch (...) {
        return std::nullopt;
    }
    const Tk_PhotoHandle photo = Tk_FindPhoto(tk.raw(), name.c_str());
    Tk_PhotoImageBlock block{};
    block.pixelPtr = pixels->data();
    block.width = LOGO_SIZE;
    block.height = LOGO_SIZE;
    block.pitch = LOGO_SIZE * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;  // red
    block.offset[1] = 1;  // green
    block.offset[2] = 2;  // blue
    block.offset[3] = 3;  // alpha
    if (photo == nullptr || Tk_PhotoPutBlock(tk.raw(), photo, &block, 0, 0, LOGO_SIZE, LOGO_SIZE,
                                             TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
        try {
            tk.call({"image", "delete", name});
        } catch (...) {
        }
        return std::nullopt;
    }
    return name;
}

}  // namespace vistrel
