#pragma once

#include <memory>
#include <string>

#include "core/monitor.hpp"

namespace vistrel {

// The X11 monitor source for `MonitorManager`.
//
// Implemented:
//  [X] monitors from RandR 1.5 monitor objects, with RandR's primary flag
//      (also monitors made with `xrandr --setmonitor`)
//  [X] older servers: active RandR CRTCs (primary from the primary output),
//      else Xinerama heads (no primary flag)
//  [X] the work area of the current desktop (_NET_WORKAREA by
//      _NET_CURRENT_DESKTOP) when a window manager publishes one
//  [X] the whole X screen's size
// Not implemented:
//  [ ] per-monitor work areas, monitor hot-plug notifications, DPI
//
// The source opens its own X connection and closes it when destroyed. X
// errors on that connection become exceptions (which the manager turns into
// its fallbacks); they never reach the process-wide X error handler, whose
// default ends the process. Use it from one thread at a time.

// The newest way of listing monitors the source may use; it steps down to
// the next one when the server lacks it.
enum class MonitorQuery {
    monitors,  // RandR >= 1.5: the only one that sees monitors made without a CRTC of their own
    crtcs,     // RandR >= 1.3: one monitor per active CRTC
    xinerama,  // Xinerama heads
};

// `display_name` empty: $DISPLAY. No reachable display, or one with neither
// RandR nor Xinerama, gives a source whose `available()` is false.
std::unique_ptr<MonitorSource> make_x11_monitor_source(
    const std::string& display_name = {}, MonitorQuery newest = MonitorQuery::monitors);

}  // namespace vistrel
