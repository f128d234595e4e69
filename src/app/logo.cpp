/*
 * Makes a small Tk photo image from an icon file: it probes the imaging library once, reads the
 * icon as RGBA pixels, creates an empty photo through the interpreter, then copies the pixels in
 * with Tk's C photo API. Every failure gives nullopt instead of an exception.
 */
#include "app/logo.hpp"

#include <tk.h>

#include <vector>

#include <Magick++.h>

#include "core/icon_image.hpp"

namespace vistrel {

namespace {

constexpr int LOGO_SIZE = 20;  // pixels, width and height

// The catch-all lets a library that fails to start read simply as unavailable.
bool probe_imaging() noexcept {
    try {
        Magick::InitializeMagick(nullptr);
        const Magick::CoderInfo ico("ICO");
        return ico.isReadable();
    } catch (...) {
        return false;
    }
}

}  // namespace

bool imaging_available() {
    // A function-local static runs the probe once, and C++ makes that first initialisation
    // thread-safe.
    static const bool available = probe_imaging();
    return available;
}

std::optional<std::string> load_logo(tk::Interpreter& tk, const std::filesystem::path& icon_file) {
    if (!imaging_available()) {
        return std::nullopt;
    }
    std::vector<unsigned char> pixels;
    try {
        pixels = read_icon_rgba(icon_file, LOGO_SIZE);
    } catch (...) {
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
    block.pixelPtr = pixels.data();
    block.width = LOGO_SIZE;
    block.height = LOGO_SIZE;
    // The pitch counts bytes per row: 20 pixels of 4 bytes each is 80.
    block.pitch = LOGO_SIZE * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;  // red
    block.offset[1] = 1;  // green
    block.offset[2] = 2;  // blue
    block.offset[3] = 3;  // alpha
    // On failure the empty photo is deleted so no unused image is left; a failing delete is
    // ignored.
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
