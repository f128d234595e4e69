/*
 * Implements MonitorSource over a private X connection. The constructor opens the display, routes
 * every error code of that connection to record_error, probes RandR and Xinerama, and fixes the
 * listing method once. enumerate() then dispatches to the matching from_* reader. Every X call
 * runs under an ErrorTrap: record_error stores the first error of the trap's display, and check()
 * turns it into std::runtime_error. The work area comes from root window properties read by
 * read_cardinals, and the screen size comes from Xlib's screen record.
 */
#include "platform/randr_monitor_source.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
// For XESetWireToError: the one per-connection hook in front of the error handler.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace vistrel {

namespace {

// ---- error trap ------------------------------------------------------------
//
// Xlib hands every protocol error first to the connection's wire-to-error
// hook and only then to the process-wide handler. Hooking our own connection
// keeps its errors away from that handler (which other code owns) without
// changing it for anyone else.

struct ErrorTrap;
// The innermost active trap on this thread. Traps chain through outer, so nested traps and traps
// on other displays coexist.
thread_local ErrorTrap* active_trap = nullptr;

struct ErrorTrap {
    Display* display;
    ErrorTrap* outer;
    int error_code = 0;  // the first error seen while the trap was active
    int request_code = 0;

    // Pushes itself on construction and pops on destruction. Scope guarantees last-in, first-out
    // order, which the chain relies on.
    explicit ErrorTrap(Display* d) : display(d), outer(active_trap) { active_trap = this; }
    ~ErrorTrap() { active_trap = outer; }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Throws when an error arrived during `call`.
    void check(const char* call) const {
        // Only the first error is kept, so every later check() of the same trap throws about that
        // same error.
        if (error_code == 0) {
            return;
        }
        char text[128] = {};
        // Text longer than the buffer is cut off by XGetErrorText.
        XGetErrorText(display, error_code, text, sizeof text);
        throw std::runtime_error(std::string(call) + " failed: " + text + " (request " +
                                 std::to_string(request_code) + ")");
    }
};

Bool record_error(Display* display, XErrorEvent* event, xError* /*wire*/) {
    // The innermost trap of this display records the error. Traps of other displays are skipped,
    // and with no matching trap nothing is recorded.
    for (ErrorTrap* trap = active_trap; trap != nullptr; trap = trap->outer) {
        if (trap->display == display) {
            if (trap->error_code == 0) {
                trap->error_code = event->error_code;
                trap->request_code = event->request_code;
            }
            break;
        }
    }
    return False;  // handled here; an error outside a trap is dropped
}

// ---- small helpers ---------------------------------------------------------

int clamp_to_int(unsigned long value) {
    // Clamps values too large for int to INT_MAX; for example, 3000000000 becomes 2147483647.
    return static_cast<int>(std::min<unsigned long>(value, INT_MAX));
}

// Let unique_ptr release each kind of Xlib or RandR allocation with the function that allocated
// it.
struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};
struct MonitorsDeleter {
    void operator()(XRRMonitorInfo* p) const { XRRFreeMonitors(p); }
};
struct ResourcesDeleter {
    void operator()(XRRScreenResources* p) const { XRRFreeScreenResources(p); }
};
struct CrtcDeleter {
    void operator()(XRRCrtcInfo* p) const { XRRFreeCrtcInfo(p); }
};

// ---- the source -----------------------------------------------------------

class X11MonitorSource final : public MonitorSource {
  public:
    X11MonitorSource(const std::string& display_name, MonitorQuery newest) {
        display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
        if (display_ == nullptr) {
            // available_ stays false, and the destructor skips the close.
            return;
        }
        // Covers every possible error code, including those of extensions, on this connection
        // only.
        for (int code = 1; code < 256; ++code) {
            XESetWireToError(display_, code, record_error);
        }
        root_ = DefaultRootWindow(display_);

        ErrorTrap trap(display_);
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        // The && skips the version request when RandR is absent.
        const bool randr = XRRQueryExtension(display_, &event_base, &error_base) &&
                           XRRQueryVersion(display_, &major, &minor);
        // Packs major and minor versions into one number: 1.5 gives 105 and 1.3 gives 103.
        const int version = randr ? major * 100 + minor : 0;
        const bool xinerama = XineramaQueryExtension(display_, &event_base, &error_base) &&
                              XineramaIsActive(display_);
        // Any protocol error while probing leaves the source unavailable.
        if (trap.error_code != 0) {
            return;  // unavailable
        }

        // newest is a ceiling. Asking for monitors from a RandR 1.4 server lands on crtcs. Asking
        // for xinerama skips RandR entirely, even when it is present.
        if (newest == MonitorQuery::monitors && version >= 105) {
            query_ = MonitorQuery::monitors;
        } else if (newest != MonitorQuery::xinerama && version >= 103) {
            query_ = MonitorQuery::crtcs;
        } else if (xinerama) {
            query_ = MonitorQuery::xinerama;
        } else {
            return;  // unavailable
        }
        available_ = true;
    }

    ~X11MonitorSource() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    X11MonitorSource(const X11MonitorSource&) = delete;
    X11MonitorSource& operator=(const X11MonitorSource&) = delete;

    bool available() override { return available_; }

    std::vector<SourceMonitor> enumerate() override {
        if (!available_) {
            throw std::runtime_error("no X display with RandR or Xinerama");
        }
        switch (query_) {
            case MonitorQuery::monitors:
                return from_monitors();
            case MonitorQuery::crtcs:
                return from_crtcs();
            case MonitorQuery::xinerama:
                return from_xinerama();
        }
        // Reached only by a value outside the enum's three members.
        return {};
    }

    std::optional<Rect> desktop_work_area() override {
        if (display_ == nullptr) {
            throw std::runtime_error("no X display");
        }
        ErrorTrap trap(display_);
        // With True, the atom is only looked up and never created, so None means no client ever
        // interned the name.
        const Atom workarea = XInternAtom(display_, "_NET_WORKAREA", True);
        trap.check("XInternAtom");
        if (workarea == None) {
            return std::nullopt;  // no window manager ever published one
        }
        const Atom current = XInternAtom(display_, "_NET_CURRENT_DESKTOP", True);
        trap.check("XInternAtom");

        // Desktop 0 is used when the current-desktop property is missing or empty.
        std::size_t desktop = 0;
        if (current != None) {
            const std::vector<unsigned long> value = read_cardinals(current, trap);
            if (!value.empty()) {
                desktop = value.front();
            }
        }
        // Four cardinals per desktop: x, y, width, height.
        const std::vector<unsigned long> areas = read_cardinals(workarea, trap);
        // For example, two desktops give 8 cardinals, so 8 / 4 = 2 and only desktop 0 or 1 is
        // accepted. A trailing partial group is ignored by the integer division.
        if (desktop >= areas.size() / 4) {
            return std::nullopt;
        }
        const unsigned long* area = areas.data() + desktop * 4;
        return Rect{clamp_to_int(area[0]), clamp_to_int(area[1]), clamp_to_int(area[2]),
                    clamp_to_int(area[3])};
    }

    std::optional<ScreenSize> screen_size() override {
        if (display_ == nullptr) {
            return std::nullopt;
        }
        const int screen = DefaultScreen(display_);
        return ScreenSize{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    }

  private:
    std::vector<SourceMonitor> from_monitors() {
        ErrorTrap trap(display_);
        int count = 0;
        std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> info(
            XRRGetMonitors(display_, root_, True, &count));
        trap.check("XRRGetMonitors");
        // A negative count, or monitors reported with no array, counts as failure; zero monitors
        // is a valid empty result.
        if (count < 0 || (count > 0 && info == nullptr)) {
            throw std::runtime_error("XRRGetMonitors failed");
        }
        std::vector<SourceMonitor> found;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = info.get()[i];
            found.push_back(SourceMonitor{Rect{m.x, m.y, m.width, m.height}, m.primary != 0});
        }
        return found;
    }

    std::vector<SourceMonitor> from_crtcs() {
        ErrorTrap trap(display_);
        std::unique_ptr<XRRScreenResources, ResourcesDeleter> resources(
            XRRGetScreenResourcesCurrent(display_, root_));
        trap.check("XRRGetScreenResourcesCurrent");
        if (resources == nullptr) {
            throw std::runtime_error("XRRGetScreenResourcesCurrent failed");
        }
        // None when no primary output is set, and then no CRTC is marked primary.
        const RROutput primary = XRRGetOutputPrimary(display_, root_);
        trap.check("XRRGetOutputPrimary");

        std::vector<SourceMonitor> found;
        for (int i = 0; i < resources->ncrtc; ++i) {
            std::unique_ptr<XRRCrtcInfo, CrtcDeleter> crtc(
                XRRGetCrtcInfo(display_, resources.get(), resources->crtcs[i]));
            trap.check("XRRGetCrtcInfo");
            if (crtc == nullptr) {
                throw std::runtime_error("XRRGetCrtcInfo failed");
            }
            // A CRTC without a mode or an output shows nothing.
            if (crtc->mode == None || crtc->noutput == 0) {
                continue;
            }
            const RROutput* outputs = crtc->outputs;
            const RROutput* outputs_end = outputs + crtc->noutput;
            // A CRTC that drives several outputs yields one monitor, which is primary when any of
            // those outputs is the primary one.
            const bool holds_primary =
                primary != None && std::find(outputs, outputs_end, primary) != outputs_end;
            found.push_back(SourceMonitor{
                Rect{crtc->x, crtc->y, clamp_to_int(crtc->width), clamp_to_int(crtc->height)},
                holds_primary});
        }
        return found;
    }

    std::vector<SourceMonitor> from_xinerama() {
        ErrorTrap trap(display_);
        int count = 0;
        std::unique_ptr<XineramaScreenInfo, XFreeDeleter> heads(
            XineramaQueryScreens(display_, &count));
        trap.check("XineramaQueryScreens");
        std::vector<SourceMonitor> found;
        // A null result yields an empty list instead of an exception.
        for (int i = 0; heads != nullptr && i < count; ++i) {
            const XineramaScreenInfo& h = heads.get()[i];
            found.push_back(SourceMonitor{Rect{h.x_org, h.y_org, h.width, h.height}, false});
        }
        return found;
    }

    // The 32-bit CARDINAL items of a root window property; empty when it is
    // missing or of another type.
    std::vector<unsigned long> read_cardinals(Atom property, const ErrorTrap& trap) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        // 1024 items: 256 desktops' worth of rectangles.
        const int status =
            XGetWindowProperty(display_, root_, property, 0, 1024, False, XA_CARDINAL, &type,
                               &format, &count, &remaining, &raw);
        // Takes ownership before check() can throw, so the buffer is freed on every path.
        std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
        trap.check("XGetWindowProperty");
        if (status != Success || raw == nullptr || type != XA_CARDINAL || format != 32) {
            return {};
        }
        // Xlib returns 32-bit items as C longs, whatever their width.
        const auto* items = reinterpret_cast<const unsigned long*>(raw);
        std::vector<unsigned long> values(items, items + count);
        for (unsigned long& v : values) {
            // Keeps only the low 32 bits the property carries, whatever the width of unsigned
            // long.
            v &= 0xFFFFFFFFUL;
        }
        return values;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    // Meaningful only when available_ is true.
    MonitorQuery query_ = MonitorQuery::monitors;
    bool available_ = false;  // probed once, here
};

}  // namespace

std::unique_ptr<MonitorSource> make_x11_monitor_source(const std::string& display_name,
                                                       MonitorQuery newest) {
    // Never returns null; callers test available() instead.
    return std::make_unique<X11MonitorSource>(display_name, newest);
}

}  // namespace vistrel
