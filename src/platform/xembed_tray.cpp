/*
 * Shows a picture as a system tray icon on an X connection that the constructor opens for it
 * alone, and runs its event loop. run() docks through State::dock, which finds the owner of the
 * screen's tray selection, creates the icon window (with the manager's 32-bit visual when it
 * offers one) and asks the manager to embed it. State::handle then docks again on new manager
 * announcements, drops the icon when the tray or the window goes, redraws on resize and expose,
 * and reports button releases. request_stop() wakes the loop through an eventfd from any thread,
 * and the icon window is kept in an atomic so window() can be read off the loop thread.
 */
#include "platform/xembed_tray.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/x_errors.hpp"

namespace vistrel::platform {

namespace {

// The dock request's opcode in the _NET_SYSTEM_TRAY_OPCODE message, then the two words of
// _XEMBED_INFO: protocol version, and flags, where XEMBED_MAPPED asks the embedder to map the
// window.
constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0;
constexpr unsigned long XEMBED_VERSION = 0;
constexpr unsigned long XEMBED_MAPPED = 1;
// The icon's smallest and preferred size, for hosts that size it from the
// icon (trayer gives it exactly this): the usual tray icon size, which fits
// their usual 24-pixel panels. Hosts that size icons themselves (tint2)
// ignore it.
constexpr int HINTED_ICON_SIZE = 22;

// Position of the lowest set bit, the shift that puts an 8-bit channel at its mask: 0xff00 gives
// 8, and a zero mask gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The picture resampled to w x h by averaging the source pixels each
// target pixel covers (nearest pixel when enlarging).
std::vector<std::uint8_t> scale_rgba(const std::vector<std::uint8_t>& src, int sw, int sh, int w,
                                     int h) {
    // Each target column covers source columns [x*sw/w, (x+1)*sw/w), at least one wide. From 64 to
    // 22 columns, target column 1 covers columns 2 to 4 and averages their 3 values; from 16 to 22
    // it covers column 0 only. Rows work the same way.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int y0 = y * sh / h;
        const int y1 = std::max(y0 + 1, (y + 1) * sh / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = x * sw / w;
            const int x1 = std::max(x0 + 1, (x + 1) * sw / w);
            unsigned long sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::size_t i = (static_cast<std::size_t>(sy) * sw + sx) * 4;
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += src[i + c];
                    }
                }
            }
            const unsigned long count = static_cast<unsigned long>(y1 - y0) * (x1 - x0);
            const std::size_t o = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 4; ++c) {
                out[o + c] = static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
    return out;
}

}  // namespace

// Only icon is atomic, so window() may read it from any thread; the other fields are used by the
// constructor, run() and the destructor.
struct XEmbedTrayIcon::State {
    XEmbedTrayIconOptions options;
    Display* display = nullptr;
    // Written by request_stop() and polled by run(), but never read, so once written it stays
    // readable.
    int wake_fd = -1;
    Window root = 0;
    Atom selection = 0;  // _NET_SYSTEM_TRAY_S<screen>
    Atom opcode = 0;
    Atom manager_atom = 0;
    Atom xembed_info = 0;
    Atom tray_visual = 0;
    Atom net_wm_name = 0;
    Atom utf8_string = 0;
    Window manager = 0;           // the tray manager we docked with, 0 when none
    std::atomic<Window> icon{0};  // our icon window, 0 when none
    bool argb = false;            // the icon window has a 32-bit visual
    // The visual and depth the icon window was created with, which draw() reuses to build a
    // matching image; colormap exists only for the 32-bit visual.
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    int width = 0;  // the icon window's size as last configured
    int height = 0;

    void log(const std::string& line) const {
        if (options.log) {
            options.log(line);
        }
    }

    // The 32-bit visual the manager offers, if it offers one.
    bool find_manager_visual(Visual** found_visual, int* found_depth) {
        // Reads at most one 32-bit VISUALID item and accepts it only as a 32-bit TrueColor visual;
        // otherwise the outputs are left untouched, so dock() keeps the default visual it set
        // first.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display, manager, tray_visual, 0, 1, False, XA_VISUALID, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && type == XA_VISUALID && format == 32 && count == 1) {
            XVisualInfo wanted{};
            wanted.visualid = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
            int matches = 0;
            XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &matches);
            if (info != nullptr && matches > 0 && info[0].depth == 32 &&
                info[0].c_class == TrueColor) {
                *found_visual = info[0].visual;
                *found_depth = info[0].depth;
                found = true;
            }
            if (info != nullptr) {
                XFree(info);
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    void destroy_icon() {
        // Exchanging with 0 makes window() see the icon's end at once and leaves a second call
        // nothing to destroy.
        const Window window = icon.exchange(0);
        if (window != 0) {
            XErrorTrap trap(display);
            XDestroyWindow(display, window);
            try {
                trap.check("destroying the tray icon");
            } catch (const PlatformError&) {
                // Already gone with its old tray.
            }
        }
        if (colormap != 0) {
            XFreeColormap(display, colormap);
            colormap = 0;
        }
        // Once manager is cleared, handle() no longer treats that window's DestroyNotify as the
        // current tray's.
        manager = 0;
    }

    // Docks a new icon window with the current manager, when there is one.
    void dock() {
        // The old icon goes first, so each dock leaves at most one icon window.
        destroy_icon();
        // The grab keeps the owner from being destroyed between reading it and selecting
        // StructureNotify on it, so its DestroyNotify cannot be missed.
        XGrabServer(display);
        manager = XGetSelectionOwner(display, selection);
        if (manager != 0) {
            XSelectInput(display, manager, StructureNotifyMask);
        }
        XUngrabServer(display);
        XFlush(display);
        // Without an owner, the loop waits for a MANAGER announcement on the root window.
        if (manager == 0) {
            log("no system tray yet; waiting for one");
            return;
        }
        XErrorTrap trap(display);
        visual = DefaultVisual(display, DefaultScreen(display));
        depth = DefaultDepth(display, DefaultScreen(display));
        argb = find_manager_visual(&visual, &depth);
        XSetWindowAttributes attributes{};
        unsigned long mask = CWEventMask;
        attributes.event_mask =
            ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask;
        // A visual other than the root's needs its own colormap and an explicit border pixel at
        // creation, or X rejects the window; background 0 is fully transparent.
        if (argb) {
            colormap = XCreateColormap(display, root, visual, AllocNone);
            attributes.colormap = colormap;
            attributes.background_pixel = 0;
            attributes.border_pixel = 0;
            mask |= CWColormap | CWBackPixel | CWBorderPixel;
        } else {
            attributes.background_pixmap = ParentRelative;
            mask |= CWBackPixmap;
        }
        // The window starts at the picture's own size, and ConfigureNotify later reports the size
        // the tray gives it.
        width = options.width;
        height = options.height;
        const Window window = XCreateWindow(display, root, 0, 0, width, height, 0, depth,
                                            InputOutput, visual, mask, &attributes);
        // Hosts that size the icon's slot from the icon itself (those built
        // on a socket widget, such as trayer) read its smallest size from
        // here; without it they give it a slot 1 pixel wide. Whatever size
        // the host then gives, the picture is scaled to it.
        XSizeHints* size_hints = XAllocSizeHints();
        if (size_hints != nullptr) {
            size_hints->flags = PMinSize | PBaseSize;
            size_hints->min_width = size_hints->base_width = HINTED_ICON_SIZE;
            size_hints->min_height = size_hints->base_height = HINTED_ICON_SIZE;
            XSetWMNormalHints(display, window, size_hints);
            XFree(size_hints);
        }
        const unsigned long info[2] = {XEMBED_VERSION, XEMBED_MAPPED};
        XChangeProperty(display, window, xembed_info, xembed_info, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
        XChangeProperty(display, window, net_wm_name, utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.title.data()),
                        static_cast<int>(options.title.size()));
        XStoreName(display, window, options.title.c_str());
        XClassHint class_hint{};
        std::string res_name = "vistrel";
        std::string res_class = "Vistrel";
        class_hint.res_name = res_name.data();
        class_hint.res_class = res_class.data();
        XSetClassHint(display, window, &class_hint);

        // The request goes to the client owning the manager window (empty event mask) and carries
        // the icon window in the third long.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = manager;
        message.xclient.message_type = opcode;
        message.xclient.format = 32;
        message.xclient.data.l[0] = CurrentTime;
        message.xclient.data.l[1] = SYSTEM_TRAY_REQUEST_DOCK;
        message.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, manager, False, NoEventMask, &message);
        try {
            // check() syncs, so a failure of any request above, including the send to a vanished
            // manager, surfaces here.
            trap.check("docking the tray icon");
        } catch (const PlatformError& e) {
            // The manager went away meanwhile; its successor announces itself.
            log(e.what());
            // This trap is never checked, so a failed destroy of a window that is already gone is
            // absorbed.
            XErrorTrap cleanup(display);
            XDestroyWindow(display, window);
            manager = 0;
            return;
        }
        // The window is published only once docking succeeded, so handle() and draw() ignore it
        // until then.
        icon.store(window);
        log("docked with the system tray (" +
            std::string(argb ? "32-bit visual" : "default visual") + ")");
    }

    // Scales the original picture to the current size each time, so repeated resizes lose no
    // detail. It packs the result into an XImage of the window's visual; with the default visual,
    // pixels below alpha 128 are masked out so the tray shows through.
    void draw() {
        const Window window = icon.load();
        if (window == 0 || width <= 0 || height <= 0) {
            return;
        }
        const std::vector<std::uint8_t> pixels =
            scale_rgba(options.rgba, options.width, options.height, width, height);
        XErrorTrap trap(display);
        XImage* image =
            XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (image == nullptr) {
            return;
        }
        // XDestroyImage below frees this buffer together with the image.
        image->data = static_cast<char*>(std::calloc(image->bytes_per_line, height));
        const int rs = shift_of(visual->red_mask);
        const int gs = shift_of(visual->green_mask);
        const int bs = shift_of(visual->blue_mask);
        // Alpha is whatever a 32-bit pixel holds outside the colour masks: with masks 0xff0000,
        // 0xff00 and 0xff it is 0xff000000, shifted by 24.
        const unsigned long alpha_mask =
            argb ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) & 0xffffffffUL : 0;
        const int as = shift_of(alpha_mask);
        Pixmap clip = 0;
        GC clip_gc = nullptr;
        if (!argb) {
            // The clip mask starts all clear and gets one set bit for each pixel opaque enough to
            // show.
            clip = XCreatePixmap(display, window, width, height, 1);
            clip_gc = XCreateGC(display, clip, 0, nullptr);
            XSetForeground(display, clip_gc, 0);
            XFillRectangle(display, clip, clip_gc, 0, 0, width, height);
            XSetForeground(display, clip_gc, 1);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                unsigned long r = p[0], g = p[1], b = p[2];
                const unsigned long a = p[3];
                if (argb) {
                    // Compositors expect premultiplied alpha.
                    r = r * a / 255;
                    g = g * a / 255;
                    b = b * a / 255;
                } else if (a >= 128) {
                    XDrawPoint(display, clip, clip_gc, x, y);
                }
                XPutPixel(image, x, y,
                          (r << rs) | (g << gs) | (b << bs) | (argb ? (a << as) & alpha_mask : 0));
            }
        }
        GC gc = XCreateGC(display, window, 0, nullptr);
        if (!argb) {
            // Clearing repaints the parent-relative background, so pixels now outside the clip
            // mask lose the older picture.
            XClearWindow(display, window);
            XSetClipMask(display, gc, clip);
        }
        XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
        XFreeGC(display, gc);
        if (clip_gc != nullptr) {
            XFreeGC(display, clip_gc);
            XFreePixmap(display, clip);
        }
        XDestroyImage(image);
        try {
            trap.check("drawing the tray icon");
        } catch (const PlatformError&) {
            // The window went with its tray; the next dock draws again.
        }
    }

    // Each case first checks that the event concerns the root, the current manager or the current
    // icon, since events of earlier managers may still arrive.
    void handle(const XEvent& event) {
        const Window window = icon.load();
        switch (event.type) {
            case ClientMessage:
                // A MANAGER announcement carries the selection in data.l[1] and the new owner in
                // data.l[2]; only this screen's tray selection counts.
                if (event.xclient.window == root && event.xclient.message_type == manager_atom &&
                    static_cast<Atom>(event.xclient.data.l[1]) == selection) {
                    // A tray announcing itself again while we sit in it
                    // changes nothing; re-docking would only flicker.
                    if (window != 0 && manager != 0 &&
                        static_cast<Window>(event.xclient.data.l[2]) == manager) {
                        break;
                    }
                    log("a system tray appeared; docking");
                    dock();
                }
                break;
            case DestroyNotify:
                // The manager's DestroyNotify comes through the mask selected in dock(); for the
                // icon's own, only the atomic is cleared.
                if (manager != 0 && event.xdestroywindow.window == manager) {
                    log("the system tray went away");
                    destroy_icon();
                } else if (window != 0 && event.xdestroywindow.window == window) {
                    icon.store(0);
                }
                break;
            case ReparentNotify:
                // Back on the root: the tray that held the icon has ended.
                // A loose 64 x 64 window must not stay on the desktop.
                if (window != 0 && event.xreparent.window == window &&
                    event.xreparent.parent == root) {
                    destroy_icon();
                }
                break;
            case ConfigureNotify:
                // Moves also send ConfigureNotify, so only a new size redraws.
                if (window != 0 && event.xconfigure.window == window &&
                    (event.xconfigure.width != width || event.xconfigure.height != height)) {
                    width = event.xconfigure.width;
                    height = event.xconfigure.height;
                    draw();
                }
                break;
            case Expose:
                // Count 0 marks the last of a series of exposes, so the icon is drawn once per
                // series.
                if (window != 0 && event.xexpose.window == window && event.xexpose.count == 0) {
                    draw();
                }
                break;
            case ButtonRelease:
                if (window != 0 && event.xbutton.window == window && options.on_click) {
                    if (event.xbutton.button == Button1) {
                        options.on_click(TrayButton::primary, event.xbutton.x_root,
                                         event.xbutton.y_root);
                    } else if (event.xbutton.button == Button3) {
                        options.on_click(TrayButton::secondary, event.xbutton.x_root,
                                         event.xbutton.y_root);
                    }
                }
                break;
            default:
                break;
        }
    }
};

// The handler goes in before XOpenDisplay, so this connection's errors never reach Xlib's exiting
// default. The picture must hold width*height*4 bytes: 22 x 22 needs 1936.
XEmbedTrayIcon::XEmbedTrayIcon(XEmbedTrayIconOptions options) : state_(std::make_unique<State>()) {
    install_x_error_handler();
    State& s = *state_;
    s.options = std::move(options);
    if (s.options.width <= 0 || s.options.height <= 0 ||
        s.options.rgba.size() != static_cast<std::size_t>(s.options.width) * s.options.height * 4) {
        throw PlatformError("the tray picture has no pixels");
    }
    s.display =
        XOpenDisplay(s.options.display_name.empty() ? nullptr : s.options.display_name.c_str());
    if (s.display == nullptr) {
        throw PlatformError("cannot open the X display for the tray icon");
    }
    s.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wake_fd < 0) {
        // A throwing constructor runs no destructor, so the display is closed here.
        XCloseDisplay(s.display);
        throw PlatformError(std::string("eventfd: ") + std::strerror(errno));
    }
    const int screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, screen);
    const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    s.selection = XInternAtom(s.display, selection_name.c_str(), False);
    s.opcode = XInternAtom(s.display, "_NET_SYSTEM_TRAY_OPCODE", False);
    s.manager_atom = XInternAtom(s.display, "MANAGER", False);
    s.xembed_info = XInternAtom(s.display, "_XEMBED_INFO", False);
    s.tray_visual = XInternAtom(s.display, "_NET_SYSTEM_TRAY_VISUAL", False);
    s.net_wm_name = XInternAtom(s.display, "_NET_WM_NAME", False);
    s.utf8_string = XInternAtom(s.display, "UTF8_STRING", False);
    // MANAGER announcements go to the root window with this mask.
    XSelectInput(s.display, s.root, StructureNotifyMask);
    XFlush(s.display);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    State& s = *state_;
    if (s.display != nullptr) {
        s.destroy_icon();
        XCloseDisplay(s.display);
    }
    if (s.wake_fd >= 0) {
        ::close(s.wake_fd);
    }
}

void XEmbedTrayIcon::run() {
    State& s = *state_;
    // Docking happens on the loop thread; a stop requested before run() still docks once, then
    // removes the icon at the first poll.
    s.dock();
    while (true) {
        // XPending flushes, then reads what the socket holds. It must be the
        // last Xlib call before the poll: a flush or a round trip may read
        // events off the socket into Xlib's buffers, where the poll cannot
        // see them, and the icon would wait for the next event to handle them.
        while (XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            s.handle(event);
        }
        pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw PlatformError(std::string("poll: ") + std::strerror(errno));
        }
        // When both are reported in one poll, the stop wins and run() returns normally.
        if ((fds[1].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            throw PlatformError("the X connection of the tray icon was lost");
        }
    }
    // The flush sends the destroy to the server before the loop returns.
    s.destroy_icon();
    XFlush(s.display);
}

void XEmbedTrayIcon::request_stop() noexcept {
    const std::uint64_t one = 1;
    // Adds 1 to the counter, which makes the eventfd readable to poll(); a failed write is
    // ignored.
    [[maybe_unused]] const ssize_t written = ::write(state_->wake_fd, &one, sizeof one);
}

unsigned long XEmbedTrayIcon::window() const {
    return state_->icon.load();
}

}  // namespace vistrel::platform
