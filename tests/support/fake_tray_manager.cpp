/*
 * Acts as a minimal system-tray host on its own X connection, so that a test can watch an icon
 * dock. The constructor opens the display, creates and maps an override-redirect window at the
 * configured place, optionally advertises a 32-bit visual, takes the screen-0 tray selection and
 * broadcasts a MANAGER message. wait_for_dock then reads events until a dock request arrives and
 * reparents the icon into that window. icon_depth and icon_pixel inspect the docked icon and
 * expect wait_for_dock to have returned a window first. All members share one State holding the
 * connection, both windows and the interned atoms.
 */
#include "support/fake_tray_manager.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vistrel::testing {

struct FakeTrayManager::State {
    FakeTrayManagerOptions options;
    Display* display = nullptr;
    Window window = 0;
    // Zero until wait_for_dock docks an icon.
    Window icon = 0;
    Atom selection = 0;
    Atom opcode = 0;
};

FakeTrayManager::FakeTrayManager(FakeTrayManagerOptions options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    // A busy X server now and then refuses a new connection (EAGAIN or a
    // reset while it is behind on its listening socket): a host tries again.
    for (int attempt = 0; attempt < 20 && s.display == nullptr; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        s.display = XOpenDisplay(nullptr);
    }
    if (s.display == nullptr) {
        throw std::runtime_error("fake tray: no display");
    }
    const Window root = DefaultRootWindow(s.display);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from moving or decorating the slot, so it stays at
    // options.x, options.y, which icon_pixel relies on.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    attributes.event_mask = SubstructureNotifyMask;
    s.window = XCreateWindow(s.display, root, options.x, options.y, options.size, options.size, 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(s.display, s.window);
    s.selection = XInternAtom(s.display, "_NET_SYSTEM_TRAY_S0", False);
    s.opcode = XInternAtom(s.display, "_NET_SYSTEM_TRAY_OPCODE", False);
    if (options.offer_argb_visual) {
        XVisualInfo info{};
        // Without a 32-bit TrueColor visual on the default screen the property is simply left
        // unset.
        if (XMatchVisualInfo(s.display, DefaultScreen(s.display), 32, TrueColor, &info) != 0) {
            const unsigned long id = info.visualid;
            XChangeProperty(s.display, s.window,
                            XInternAtom(s.display, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
        }
    }
    XSetSelectionOwner(s.display, s.selection, s.window, CurrentTime);
    // Setting the owner can fail without reporting an error, so the owner is read back; the
    // connection is closed before throwing because the destructor does not run for a constructor
    // that throws.
    if (XGetSelectionOwner(s.display, s.selection) != s.window) {
        XCloseDisplay(s.display);
        throw std::runtime_error("fake tray: the tray selection is taken");
    }
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom(s.display, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(s.selection);
    announce.xclient.data.l[2] = static_cast<long>(s.window);
    // Sent to the root with StructureNotifyMask so that clients selecting structure events on the
    // root learn of the new manager; l[1] names the selection and l[2] the owning window.
    XSendEvent(s.display, root, False, StructureNotifyMask, &announce);
    // XSync waits until the server has handled every request, so the tray is in place when the
    // constructor returns.
    XSync(s.display, False);
}

FakeTrayManager::~FakeTrayManager() {
    XCloseDisplay(state_->display);
}

unsigned long FakeTrayManager::wait_for_dock(std::chrono::milliseconds timeout) {
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            // Only a tray-opcode message whose l[1] is 0, the dock request, is acted on; every
            // other event is read and dropped.
            if (event.type == ClientMessage && event.xclient.message_type == s.opcode &&
                event.xclient.data.l[1] == 0) {
                s.icon = static_cast<Window>(event.xclient.data.l[2]);
                // As a panel does: the icon comes back to the root if we die.
                XAddToSaveSet(s.display, s.icon);
                XReparentWindow(s.display, s.icon, s.window, 0, 0);
                // The icon fills the whole slot, so slot pixel (x, y) is icon pixel (x, y).
                XResizeWindow(s.display, s.icon, s.options.size, s.options.size);
                XMapWindow(s.display, s.icon);
                XSync(s.display, False);
                return s.icon;
            }
        }
        // Between bursts of events the loop sleeps 10 ms, so a dock request is noticed up to about
        // 10 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Meaningful only after wait_for_dock returned a window; before that the icon is 0.
int FakeTrayManager::icon_depth() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(state_->display, state_->icon, &attributes);
    return attributes.depth;
}

unsigned long FakeTrayManager::icon_pixel(int x, int y) const {
    // Read through the root: what the screen shows at that place.
    XImage* image =
        XGetImage(state_->display, DefaultRootWindow(state_->display), state_->options.x + x,
                  state_->options.y + y, 1, 1, AllPlanes, ZPixmap);
    // A masked read below never exceeds 0xffffff, so 0xffffffff can only mean that XGetImage
    // failed.
    if (image == nullptr) {
        return 0xffffffffUL;
    }
    // With x = 100 and y = 100 in the options, icon pixel (5, 5) is read from root (105, 105);
    // only the low 24 bits are kept.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

int FakeTrayManager::centre_x() const {
    // For x = 100 and size 64 the centre is 100 + 32 = 132; an odd size rounds down.
    return state_->options.x + state_->options.size / 2;
}
int FakeTrayManager::centre_y() const {
    return state_->options.y + state_->options.size / 2;
}

}  // namespace vistrel::testing
