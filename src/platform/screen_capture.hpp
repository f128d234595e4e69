#pragma once

// A picture of the whole X screen, read back as 8-bit RGB.
//
// Implemented:
//  [X] the root window of the display's default screen, which spans every
//      monitor of that screen: two monitors side by side give one picture as
//      wide as both
//  [X] MIT-SHM: XShmGetImage into a segment made for the one capture and
//      removed after it (nothing stays allocated between snapshots); the
//      pixels do not travel through the socket. Used when the server offers
//      it and can attach the segment (a server on another machine cannot:
//      then the plain request is used)
//  [X] XGetImage as the fall-back
//  [X] TrueColor visuals of 16, 24 or 32 bits a pixel in either byte order,
//      with any contiguous channel masks (channels narrower than 8 bits are
//      scaled up, wider ones keep their top 8 bits)
// Not implemented: colour-mapped visuals, other screens of the display, the
// pointer.
//
// The picture is what the server holds: override-redirect windows, such as
// the wallpaper, are in it; without a compositor a window's opacity property
// does not change it.
//
// Runs on the thread that owns `display` (Tk's display on the Tk thread).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/x_errors.hpp"

struct _XDisplay;  // Xlib's Display

namespace vistrel::platform {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, R G B per pixel, no padding
    bool via_shared_memory = false;    // which way the pixels came (diagnostics, benchmarks)
};

enum class CapturePath {
    fastest,        // MIT-SHM when usable, else XGetImage
    plain_request,  // always XGetImage: the baseline that works on every server
};

// Captures the root window of the default screen. Throws PlatformError with
// a description when the server refuses the capture or its visual is not
// one of those above.
RgbImage capture_screen(_XDisplay* display, CapturePath path = CapturePath::fastest);

// How a server image stores its pixels (XImage's fields of the same names).
struct PixelFormat {
    int bits_per_pixel = 32;  // 16, 24 or 32
    bool msb_first = false;   // the image's byte order: most significant byte first
    unsigned long red_mask = 0xff0000;
    unsigned long green_mask = 0x00ff00;
    unsigned long blue_mask = 0x0000ff;
};

// Converts `height` rows of `width` pixels, each row starting
// `bytes_per_line` bytes after the previous one, into `out` (width * height
// * 3 bytes). Throws PlatformError for a format it cannot read (another
// pixel size, an empty or broken channel mask).
void convert_to_rgb(const std::uint8_t* data, int width, int height, std::size_t bytes_per_line,
                    const PixelFormat& format, std::uint8_t* out);

}  // namespace vistrel::platform
