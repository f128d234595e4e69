/*
 * Captures the whole root window as packed 8-bit RGB. capture_screen asks the server for the
 * root's size and visual. When the caller allows it and the server offers MIT-SHM, it tries a
 * shared-memory transfer into a private System V segment, and when that throws it falls back to a
 * plain GetImage. Both paths pass the XImage and the visual's channel masks to convert_to_rgb,
 * which turns 16-, 24- or 32-bit pixels of either byte order into RGB triples. ImageOwner,
 * SharedSegment and ServerAttachment release the image, the segment and the server's attachment on
 * every exit, in reverse order of creation.
 */
#include "platform/screen_capture.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace vistrel::platform {

namespace {

// For example, a mask of 0x00ff0000 gives shift 16 and width 8.
struct Channel {
    int shift = 0;  // of the channel's lowest bit in the pixel value
    int width = 0;  // bits
};

Channel channel_of(unsigned long mask, const char* name) {
    // A zero mask has no lowest bit, and a mask above 32 bits cannot fit the 32-bit pixel value
    // that the readers build.
    if (mask == 0 || mask > 0xffffffffUL) {
        throw PlatformError(std::string("screen capture: unusable ") + name + " channel mask");
    }
    const int shift = std::countr_zero(mask);
    const unsigned long bits = mask >> shift;
    // Once shifted down, a contiguous mask is all ones, so adding 1 carries into a single new bit.
    // For example, 0b0111 & 0b1000 is 0, while 0b0101 & 0b0110 is 0b0100.
    if ((bits & (bits + 1)) != 0) {
        throw PlatformError(std::string("screen capture: the ") + name +
                            " channel mask is not contiguous");
    }
    return Channel{shift, std::popcount(bits)};
}

std::uint8_t channel_byte(std::uint32_t pixel, const Channel& channel) {
    if (channel.width >= 8) {
        // Keeps the channel's top 8 bits; the cast drops any bits of higher channels. For example,
        // a 10-bit channel at shift 20 is shifted right by 22.
        return static_cast<std::uint8_t>(pixel >> (channel.shift + channel.width - 8));
    }
    const std::uint32_t max = (1U << channel.width) - 1;
    const std::uint32_t value = (pixel >> channel.shift) & max;
    // Scales 0..max onto 0..255 with rounding. For a 5-bit channel, max is 31: a value of 31 gives
    // 255, and a value of 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

std::uint32_t read_pixel(const std::uint8_t* p, int bytes, bool msb_first) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // With MSB first, the first byte is the most significant. For example, bytes 12 34 56 read
        // as 0x123456, or as 0x563412 in LSB order.
        const int byte = msb_first ? i : bytes - 1 - i;
        value = (value << 8) | p[byte];
    }
    return value;
}

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

struct RootWindow {
    Window window = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    Visual* visual = nullptr;
};

// The root's size is asked of the server: Xlib's own screen record keeps the
// size from connection time when the screen was resized since.
RootWindow root_window(Display* display) {
    RootWindow root;
    root.window = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    Status ok = 0;
    {
        XErrorTrap trap(display);
        // A failed request may report a zero status, an X error, or both, so both are tested.
        ok = XGetWindowAttributes(display, root.window, &attributes);
        trap.check("XGetWindowAttributes");
    }
    if (ok == 0 || attributes.visual == nullptr) {
        throw PlatformError("screen capture: the root window cannot be read");
    }
    // Only a TrueColor visual has fixed red, green and blue masks that convert_to_rgb can decode.
    if (attributes.visual->c_class != TrueColor) {
        throw PlatformError("screen capture: the screen's visual is not TrueColor (class " +
                            std::to_string(attributes.visual->c_class) + ")");
    }
    root.width = attributes.width;
    root.height = attributes.height;
    root.depth = attributes.depth;
    root.visual = attributes.visual;
    return root;
}

RgbImage to_rgb(const XImage& image, const Visual& visual) {
    PixelFormat format;
    format.bits_per_pixel = image.bits_per_pixel;
    format.msb_first = image.byte_order == MSBFirst;
    format.red_mask = visual.red_mask;
    format.green_mask = visual.green_mask;
    format.blue_mask = visual.blue_mask;
    RgbImage rgb;
    rgb.width = image.width;
    rgb.height = image.height;
    // Three bytes a pixel with no row padding; 1920 by 1080 gives 6220800 bytes.
    rgb.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // bytes_per_line carries the server's row padding, which the output drops.
    convert_to_rgb(reinterpret_cast<const std::uint8_t*>(image.data), image.width, image.height,
                   static_cast<std::size_t>(image.bytes_per_line), format, rgb.pixels.data());
    return rgb;
}

class ImageOwner {
  public:
    explicit ImageOwner(XImage* image) : image_(image) {}
    ~ImageOwner() {
        if (image_ != nullptr) {
            XDestroyImage(image_);  // a shared-memory image leaves its segment alone
        }
    }
    ImageOwner(const ImageOwner&) = delete;
    ImageOwner& operator=(const ImageOwner&) = delete;
    XImage* get() const { return image_; }

  private:
    XImage* image_;
};

// A private System V segment, attached here. Removing its id once the server
// has attached it too means the kernel frees it when both let go, even if
// this process dies in between.
class SharedSegment {
  public:
    explicit SharedSegment(std::size_t size) {
        // A new private segment, readable and writable by its owner only.
        id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id_ < 0) {
            throw PlatformError(errno_text("shmget"));
        }
        address_ = shmat(id_, nullptr, 0);
        // shmat signals failure with (void*)-1. The id is removed here because the destructor
        // never runs when the constructor throws.
        if (address_ == reinterpret_cast<void*>(-1)) {
            const std::string message = errno_text("shmat");
            shmctl(id_, IPC_RMID, nullptr);
            throw PlatformError(message);
        }
#ifdef MADV_POPULATE_WRITE
        // One call maps every page, instead of one fault a page while the
        // pixels are read (8 MB at 1080p: measured 3-4 ms against 30-50 ms
        // in a virtual machine). Older kernels refuse it; then the faults
        // happen as before.
        madvise(address_, size, MADV_POPULATE_WRITE);
#endif
    }
    // remove_id sets id_ to -1, so an id already removed in capture_shared is not removed twice.
    ~SharedSegment() {
        shmdt(address_);
        remove_id();
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    int id() const {
        return id_;
    }
    char* address() const {
        return static_cast<char*>(address_);
    }
    void remove_id() {
        if (id_ >= 0) {
            shmctl(id_, IPC_RMID, nullptr);
            id_ = -1;
        }
    }

  private:
    int id_ = -1;
    void* address_ = nullptr;
};

class ServerAttachment {
  public:
    ServerAttachment(Display* display, XShmSegmentInfo& info) : display_(display), info_(info) {
        // The attach is only a queued request; any error of it arrives later, which is why the
        // caller checks a trap around it.
        XShmAttach(display_, &info_);
    }
    ~ServerAttachment() { XShmDetach(display_, &info_); }
    ServerAttachment(const ServerAttachment&) = delete;
    ServerAttachment& operator=(const ServerAttachment&) = delete;

  private:
    Display* display_;
    XShmSegmentInfo& info_;
};

// Throws PlatformError when any step fails; the caller then tries the plain
// request.
RgbImage capture_shared(Display* display, const RootWindow& root) {
    XShmSegmentInfo info{};
    // Created without pixel storage: data is pointed at the segment once that exists.
    ImageOwner image(XShmCreateImage(display, root.visual, static_cast<unsigned>(root.depth),
                                     ZPixmap, nullptr, &info, static_cast<unsigned>(root.width),
                                     static_cast<unsigned>(root.height)));
    if (image.get() == nullptr) {
        throw PlatformError("XShmCreateImage failed");
    }
    // Sized from the image's own row stride and height, so it matches the layout the server
    // writes.
    SharedSegment segment(static_cast<std::size_t>(image.get()->bytes_per_line) *
                          static_cast<std::size_t>(image.get()->height));
    info.shmid = segment.id();
    info.shmaddr = segment.address();
    // The server writes the pixels into the segment, so it must attach it for writing.
    info.readOnly = False;
    image.get()->data = segment.address();
    // Declared before the attachment: its destructor waits for the detach,
    // so an error of it is caught too.
    XErrorTrap trap(display);
    ServerAttachment attachment(display, info);
    trap.check("XShmAttach");
    // The attach has been checked, so the id is no longer needed to find the segment, and the
    // kernel frees it once both sides detach.
    segment.remove_id();
    // The whole root, from the origin, with every plane.
    const Bool ok = XShmGetImage(display, root.window, image.get(), 0, 0, AllPlanes);
    trap.check("XShmGetImage");
    if (ok == 0) {
        throw PlatformError("XShmGetImage failed");
    }
    RgbImage rgb = to_rgb(*image.get(), *root.visual);
    // Tells the caller which path produced the image.
    rgb.via_shared_memory = true;
    return rgb;
}

RgbImage capture_plain(Display* display, const RootWindow& root) {
    XErrorTrap trap(display);
    ImageOwner image(XGetImage(display, root.window, 0, 0, static_cast<unsigned>(root.width),
                               static_cast<unsigned>(root.height), AllPlanes, ZPixmap));
    trap.check("XGetImage");
    if (image.get() == nullptr) {
        throw PlatformError("XGetImage failed");
    }
    return to_rgb(*image.get(), *root.visual);
}

bool shared_memory_offered(Display* display) {
    return XShmQueryExtension(display) != 0;
}

}  // namespace

// _XDisplay is the struct behind Xlib's Display type.
RgbImage capture_screen(_XDisplay* display, CapturePath path) {
    if (display == nullptr) {
        throw PlatformError("no X display");
    }
    const RootWindow root = root_window(display);
    // Any other CapturePath goes straight to the plain request.
    if (path == CapturePath::fastest && shared_memory_offered(display)) {
        try {
            return capture_shared(display, root);
        } catch (const PlatformError&) {
            // A remote server, a refused segment or exhausted shared memory:
            // the plain request still works, only slower.
        }
    }
    return capture_plain(display, root);
}

void convert_to_rgb(const std::uint8_t* data, int width, int height, std::size_t bytes_per_line,
                    const PixelFormat& format, std::uint8_t* out) {
    const int bits = format.bits_per_pixel;
    // Only whole-byte pixel sizes that read_pixel can assemble into 32 bits are accepted.
    if (bits != 16 && bits != 24 && bits != 32) {
        throw PlatformError("screen capture: unsupported pixel size of " + std::to_string(bits) +
                            " bits");
    }
    const Channel red = channel_of(format.red_mask, "red");
    const Channel green = channel_of(format.green_mask, "green");
    const Channel blue = channel_of(format.blue_mask, "blue");
    const int bytes = bits / 8;
    if (width < 0 || height < 0 ||
        bytes_per_line < static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes)) {
        throw PlatformError("screen capture: the image rows are shorter than its width");
    }
    // True when the image's byte order matches the host's, so a plain memcpy yields the pixel
    // value; LSBFirst on a little-endian host is one such case.
    const bool native_order = format.msb_first == (std::endian::native == std::endian::big);
    // Every channel needs at least 8 bits, so each shift to its top byte is non-negative.
    const bool wide = red.width >= 8 && green.width >= 8 && blue.width >= 8;

    if (bytes == 4 && native_order && wide) {
        // The usual X server image (BGRX, RGBX or 10-bit channels): one load
        // and three shifts a pixel.
        const int red_shift = red.shift + red.width - 8;
        const int green_shift = green.shift + green.width - 8;
        const int blue_shift = blue.shift + blue.width - 8;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = data + static_cast<std::size_t>(y) * bytes_per_line;
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = 0;
                // memcpy reads the pixel without assuming the row is aligned for a 32-bit load.
                std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
                out[0] = static_cast<std::uint8_t>(pixel >> red_shift);
                out[1] = static_cast<std::uint8_t>(pixel >> green_shift);
                out[2] = static_cast<std::uint8_t>(pixel >> blue_shift);
                out += 3;
            }
        }
        return;
    }
    // General path for 16 and 24 bits, a foreign byte order or narrow channels: pixels are
    // assembled byte by byte and each channel is scaled separately.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::size_t>(y) * bytes_per_line;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel =
                read_pixel(row + static_cast<std::size_t>(x) * bytes, bytes, format.msb_first);
            out[0] = channel_byte(pixel, red);
            out[1] = channel_byte(pixel, green);
            out[2] = channel_byte(pixel, blue);
            out += 3;
        }
    }
}

}  // namespace vistrel::platform
