/*
 * Applies window effects through Xlib and the SHAPE extension. Most calls wrap their requests in
 * an XErrorTrap and call check() after them, so an error the server reports becomes a
 * PlatformError at that point rather than reaching the global handler. query_tree is the shared
 * tree walker behind toplevel_of, root_stacking_order, the notification search and
 * move_first_child. Rounded corners reuse rounded_rect_spans and only convert its spans to 16-bit
 * XRectangles. The only state kept between calls is the one-time SHAPE probe result.
 */
#include "platform/x11_window.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "platform/window_shape.hpp"

namespace vistrel::platform {

namespace {

// Throws before any Xlib call could use a null display, and returns the display so it can be
// passed inline.
Display* require(Display* display) {
    if (display == nullptr) {
        throw PlatformError("no X display");
    }
    return display;
}

struct QueryTreeResult {
    Window root = 0;
    Window parent = 0;
    std::vector<Window> children;  // bottom to top
};

// The Xlib-allocated child array is copied and freed before check() runs, so a throwing check
// leaks nothing. A zero status with no X error still throws as "not found".
QueryTreeResult query_tree(Display* display, Window window) {
    XErrorTrap trap(display);
    QueryTreeResult result;
    Window* children = nullptr;
    unsigned count = 0;
    const Status ok = XQueryTree(display, window, &result.root, &result.parent, &children, &count);
    if (children != nullptr) {
        result.children.assign(children, children + count);
        XFree(children);
    }
    trap.check("XQueryTree");
    if (ok == 0) {
        throw PlatformError("XQueryTree: window " + std::to_string(window) + " not found");
    }
    return result;
}

// Only the count is kept: the rectangle list is freed at once, and the ordering is fetched only
// because the call requires the argument.
int shape_rect_count(Display* display, Window window, int kind, const char* what) {
    XErrorTrap trap(require(display));
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    if (rects != nullptr) {
        XFree(rects);
    }
    trap.check(what);
    return count;
}

}  // namespace

bool window_effects_available(_XDisplay* display) {
    if (display == nullptr) {
        return false;
    }
    // The flag is static, so the first non-null display decides the result for the whole process,
    // even if a later call passes another display. SHAPE 1.1 is the version that adds the input
    // shape kind used by set_click_through.
    static std::once_flag probed;
    static bool available = false;
    std::call_once(probed, [display] {
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        available = XShapeQueryExtension(display, &event_base, &error_base) != 0 &&
                    XShapeQueryVersion(display, &major, &minor) != 0 &&
                    (major > 1 || (major == 1 && minor >= 1));
    });
    return available;
}

// Climbs one parent per XQueryTree round trip. Example: root R, Tk's wrapper W, Tk window T. From
// T the parent is W, not R, so it moves to W. W's parent is R, so it returns W.
WindowId toplevel_of(_XDisplay* display, WindowId window) {
    require(display);
    WindowId current = window;
    for (;;) {
        const QueryTreeResult tree = query_tree(display, current);
        if (current == tree.root || tree.parent == 0) {
            return window;  // the root itself: it has no ancestor below the root
        }
        if (tree.parent == tree.root) {
            return current;
        }
        current = tree.parent;
    }
}

void set_click_through(_XDisplay* display, WindowId toplevel, bool enabled) {
    XErrorTrap trap(require(display));
    if (enabled) {
        // An empty input region: the pointer sees through the whole window.
        XShapeCombineRectangles(display, toplevel, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                                Unsorted);
    } else {
        // A None mask with ShapeSet removes the input shape, so input follows the bounding shape
        // again.
        XShapeCombineMask(display, toplevel, ShapeInput, 0, 0, None, ShapeSet);
    }
    trap.check(enabled ? "XShapeCombineRectangles(ShapeInput)" : "XShapeCombineMask(ShapeInput)");
}

// NaN must be tested first: every comparison with it is false, so the clamp would pass it through
// to the cast. Examples: 0.5 gives 127.5, which truncates to 127; 0 or below gives 1; 2.0 gives
// 255.
int opacity_alpha_byte(double opacity) {
    if (std::isnan(opacity)) {
        return 1;
    }
    // Clamp before truncating: a double out of int's range must not be cast.
    return static_cast<int>(std::clamp(opacity * 255.0, 1.0, 255.0));
}

void set_alpha_byte(_XDisplay* display, WindowId toplevel, int alpha_byte) {
    XErrorTrap trap(require(display));
    const unsigned long byte = static_cast<unsigned long>(std::clamp(alpha_byte, 0, 255));
    // Format-32 property data is passed as longs, whatever their size.
    const unsigned long value = byte * 0x01010101UL;
    // With only_if_exists False, the atom is created when the server does not have it yet.
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    XChangeProperty(display, toplevel, opacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    trap.check("XChangeProperty(_NET_WM_WINDOW_OPACITY)");
}

void raise_topmost(_XDisplay* display, WindowId toplevel) {
    XErrorTrap trap(require(display));
    XRaiseWindow(display, toplevel);
    trap.check("XRaiseWindow");
}

void stack_below(_XDisplay* display, WindowId window, WindowId sibling) {
    XErrorTrap trap(require(display));
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = Below;
    // Both mask bits are needed: a stack mode without CWSibling would restack relative to all
    // siblings, not to `sibling`.
    XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
    trap.check("XConfigureWindow(Below)");
}

std::vector<WindowId> root_stacking_order(_XDisplay* display) {
    // XQueryTree lists children bottom to top, and that order is returned unchanged.
    const QueryTreeResult tree = query_tree(require(display), DefaultRootWindow(display));
    return {tree.children.begin(), tree.children.end()};
}

namespace {

// Whether `window` says it is a notification; false for a window gone.
bool is_notification(Display* display, Window window, Atom type_atom, Atom notification) {
    XErrorTrap trap(display);
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 32 atoms (length is in 32-bit units) without deleting the property, so only
    // the first 32 listed types are checked.
    const int status = XGetWindowProperty(display, window, type_atom, 0, 32, False, XA_ATOM,
                                          &actual_type, &actual_format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && data != nullptr && actual_type == XA_ATOM && actual_format == 32) {
        // Format-32 property data comes as longs, whatever their size.
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, notification) != atoms + count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    // A window destroyed between listing and reading produces an X error here. It is turned into
    // false so the scan continues.
    try {
        trap.check("XGetWindowProperty(_NET_WM_WINDOW_TYPE)");
    } catch (const PlatformError&) {
        return false;
    }
    return found;
}

// `window` or a window up to `depth` levels inside it is a notification.
bool holds_notification(Display* display, Window window, Atom type_atom, Atom notification,
                        int depth) {
    // With depth 2 this checks the window itself, its children and its grandchildren, one
    // XQueryTree per level.
    if (is_notification(display, window, type_atom, notification)) {
        return true;
    }
    if (depth == 0) {
        return false;
    }
    std::vector<Window> children;
    try {
        children = query_tree(display, window).children;
    } catch (const PlatformError&) {
        return false;  // gone meanwhile
    }
    return std::any_of(children.begin(), children.end(), [&](Window child) {
        return holds_notification(display, child, type_atom, notification, depth - 1);
    });
}

}  // namespace

std::vector<WindowId> notification_windows(_XDisplay* display) {
    require(display);
    // Interned once per scan and passed down the recursion, instead of once per window.
    const Atom type_atom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom notification = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    std::vector<WindowId> found;
    for (const WindowId child : root_stacking_order(display)) {
        bool viewable = false;
        // A window that vanished makes is_viewable throw. viewable then stays false and the window
        // is skipped.
        try {
            viewable = is_viewable(display, child);
        } catch (const PlatformError&) {
        }
        // A window manager's frame holds the client one or two levels down.
        if (viewable && holds_notification(display, child, type_atom, notification, 2)) {
            found.push_back(child);
        }
    }
    return found;
}

bool is_viewable(_XDisplay* display, WindowId window) {
    XErrorTrap trap(require(display));
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    trap.check("XGetWindowAttributes");
    return ok != 0 && attributes.map_state == IsViewable;
}

void set_rounded_corners(_XDisplay* display, WindowId toplevel, int width, int height, int radius) {
    require(display);
    if (radius <= 0) {
        XErrorTrap trap(display);
        // Removing the bounding shape (None mask) restores the plain rectangle, whatever size the
        // window has by then.
        XShapeCombineMask(display, toplevel, ShapeBounding, 0, 0, None, ShapeSet);
        trap.check("XShapeCombineMask(ShapeBounding)");
        return;
    }
    // Checked here because rounded_rect_spans would return no spans for these sizes, and an empty
    // ShapeSet would hide the window entirely.
    if (width < 1 || height < 1) {
        throw PlatformError("rounded corners need a window of at least 1x1, not " +
                            std::to_string(width) + "x" + std::to_string(height));
    }
    std::vector<XRectangle> rects;
    for (const ShapeRect& span : rounded_rect_spans(width, height, radius)) {
        // X rectangles are 16-bit: larger windows cannot be shaped exactly.
        if (span.y > 32767 || span.x > 32767 || span.width > 65535 || span.height > 65535) {
            throw PlatformError("window too large to shape: " + std::to_string(width) + "x" +
                                std::to_string(height));
        }
        rects.push_back({static_cast<short>(span.x), static_cast<short>(span.y),
                         static_cast<unsigned short>(span.width),
                         static_cast<unsigned short>(span.height)});
    }
    XErrorTrap trap(display);
    // YXBanded matches the order rounded_rect_spans produces and lets the server skip sorting.
    XShapeCombineRectangles(display, toplevel, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
    trap.check("XShapeCombineRectangles(ShapeBounding)");
}

bool move_first_child(_XDisplay* display, WindowId parent, int x, int y, int width, int height) {
    const QueryTreeResult tree = query_tree(require(display), parent);
    if (tree.children.empty()) {
        return false;
    }
    XErrorTrap trap(display);
    // back() is the topmost child, since the list runs bottom to top. Sizes are floored at 1
    // because X rejects a zero width or height.
    XMoveResizeWindow(display, tree.children.back(), x, y,
                      static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)));
    trap.check("XMoveResizeWindow");
    return true;
}

void set_input_focus(_XDisplay* display, WindowId window) {
    XErrorTrap trap(require(display));
    // RevertToParent moves focus to the parent if this window later becomes unviewable.
    // CurrentTime makes the server apply the request without a timestamp check.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    trap.check("XSetInputFocus");
}

int input_shape_rect_count(_XDisplay* display, WindowId window) {
    return shape_rect_count(display, window, ShapeInput, "XShapeGetRectangles(ShapeInput)");
}

int bounding_shape_rect_count(_XDisplay* display, WindowId window) {
    return shape_rect_count(display, window, ShapeBounding, "XShapeGetRectangles(ShapeBounding)");
}

}  // namespace vistrel::platform
