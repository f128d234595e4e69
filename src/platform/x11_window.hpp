#pragma once

// Window effects of the wallpaper and its panels on X11, on Tk's windows.
//
// Implemented:
//  [X] the real top-level window of a Tk toplevel: Tk puts its `winfo id`
//      window into a wrapper, the child of the root window (without a window
//      manager `wm frame` names the inner window, so it is no help)
//  [X] click-through: an empty input shape on the wrapper (SHAPE >= 1.1);
//      clicks reach whatever lies below; kept across withdraw/deiconify
//  [X] opacity: _NET_WM_WINDOW_OPACITY, which compositors read; without a
//      compositor nothing changes on screen
//  [X] rounded corners: a bounding shape of exactly width x height
//  [X] raising above other override-redirect windows (window managers ignore
//      "keep above" for those, so it is re-asserted when it matters)
//  [X] stacking a window directly below another child of the root: the one
//      way to put override-redirect windows under a managed window, which a
//      window manager such as openbox keeps below every override-redirect one
//  [X] keyboard focus for override-redirect windows, which Tk never focuses
//  [X] finding other programs' notification pop-ups, which the program's
//      windows stay below
// Not implemented: stacking below the desktop icons, per-pixel translucency.
//
// Every call runs on the Tk thread with Tk's display (Tk_Display) and throws
// PlatformError when X refuses it, e.g. for a window that is gone.

#include <vector>

#include "platform/x_errors.hpp"

struct _XDisplay;  // Xlib's Display

namespace vistrel::platform {

using WindowId = unsigned long;  // an X window id

// Whether the display has SHAPE >= 1.1, which click-through and corners
// need. Asked once; later calls return the first answer. False for null.
bool window_effects_available(_XDisplay* display);

// The ancestor of `window` that is a child of the root window; `window`
// itself when it has no such ancestor (it is the root).
WindowId toplevel_of(_XDisplay* display, WindowId window);

// Lets mouse input through the whole window (enabled) or makes it take input
// over its whole area again.
void set_click_through(_XDisplay* display, WindowId toplevel, bool enabled);

// The 8-bit alpha for an opacity: max(1, min(255, trunc(opacity * 255))), so
// a window never becomes fully transparent. NaN gives 1.
int opacity_alpha_byte(double opacity);
// Publishes `alpha_byte` (clamped to 0..255) as the window's opacity,
// alpha_byte * 0x01010101 in _NET_WM_WINDOW_OPACITY.
void set_alpha_byte(_XDisplay* display, WindowId toplevel, int alpha_byte);

// Puts the window above its siblings without focusing it.
void raise_topmost(_XDisplay* display, WindowId toplevel);

// Puts `window` directly below `sibling`, both children of the root.
// Obeyed at once for override-redirect windows and without a window
// manager; a window manager may ignore it for the windows it manages.
void stack_below(_XDisplay* display, WindowId window, WindowId sibling);

// The children of the root window, bottom first.
std::vector<WindowId> root_stacking_order(_XDisplay* display);

// The viewable children of the root that hold a window of type
// _NET_WM_WINDOW_TYPE_NOTIFICATION (itself, or the client inside a window
// manager's frame): other programs' notification pop-ups, bottom first.
std::vector<WindowId> notification_windows(_XDisplay* display);

// Whether the window is mapped and all its ancestors are (false for a
// window a window manager has not framed and shown yet).
bool is_viewable(_XDisplay* display, WindowId window);

// Cuts the corners of a width x height window into quarter ellipses of
// 2 * radius (clamped to the smaller side); radius <= 0 restores the plain
// rectangle. The shape keeps this size until the next call. Throws
// PlatformError for a radius > 0 with a width or height < 1.
void set_rounded_corners(_XDisplay* display, WindowId toplevel, int width, int height, int radius);

// Moves and resizes the topmost child window of `parent` (a video output's
// own window inside its canvas); false when `parent` has no child. Sizes
// below 1 become 1.
bool move_first_child(_XDisplay* display, WindowId parent, int x, int y, int width, int height);

// Gives `window` the keyboard focus (reverting to its parent), which Tk's
// `focus -force` alone does not do for override-redirect windows. The window
// must be viewable.
void set_input_focus(_XDisplay* display, WindowId window);

// The number of rectangles in the window's input / bounding shape (1 for an
// unshaped window, 0 for an empty shape): for tests and diagnostics.
int input_shape_rect_count(_XDisplay* display, WindowId window);
int bounding_shape_rect_count(_XDisplay* display, WindowId window);

}  // namespace vistrel::platform
