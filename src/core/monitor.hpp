#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vistrel {

// The display monitors as rectangles of the X screen, so that the wallpaper
// can cover the first monitor's work area, the span of all monitors or one
// chosen monitor, and the control panel can name the monitors and stay on
// screen.
//
// - Core code: no X11 here. The monitors come from an injected
//   `MonitorSource`; the X11 one is made by platform/randr_monitor_source.hpp.
// - Every query that the source cannot answer has a fixed fallback (the
//   screen size, else 1920x1080) and at most one line on the output stream.
// - Nothing reacts to monitors being plugged in or out; callers that care
//   call `detect_monitors` again.
// - Tk thread only; no locking.

// x, y, width, height in pixels of the X screen.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// The keys "index", "x", "y", "width", "height", "is_primary" in this order.
using MonitorDict = std::vector<std::pair<std::string, std::variant<int, bool>>>;

struct Monitor {
    int index = 0;  // position in the source's enumeration order; 0 for a fallback record
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool is_primary = false;

    // "Monitor(0, 1920x1080 @ 0,0, primary=True)", for diagnostics.
    std::string to_string() const;
    MonitorDict to_dict() const;

    bool operator==(const Monitor&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// One monitor as the source enumerates it.
struct SourceMonitor {
    Rect bounds;
    bool primary_flag = false;  // the system marks it primary (RandR's flag)
};

// Where the monitors come from. Implementations report failures by throwing
// std::exception-derived errors; the manager turns them into fallbacks.
class MonitorSource {
  public:
    virtual ~MonitorSource() = default;

    // Whether the monitor functions can be used at all. Read once, when the
    // manager is made.
    virtual bool available() = 0;
    // The monitors in the system's order. Empty when none is reported.
    virtual std::vector<SourceMonitor> enumerate() = 0;
    // The work area the window manager publishes for the current desktop
    // (one rectangle over all monitors, without docked bars), or none when no
    // window manager publishes one.
    virtual std::optional<Rect> desktop_work_area() = 0;
    // The size of the whole screen, or none when it cannot be read.
    virtual std::optional<ScreenSize> screen_size() = 0;
};

class MonitorManager {
  public:
    // Detects the monitors once. A null source behaves like a source whose
    // functions are unavailable. When the source is unavailable, one warning
    // line goes to `out`, here and never again.
    MonitorManager(std::unique_ptr<MonitorSource> source, std::ostream& out);
    explicit MonitorManager(std::unique_ptr<MonitorSource> source);  // writes to std::cout

    // The monitors found by the last detection, in enumeration order.
    std::vector<Monitor> monitors;

    // Replaces `monitors` with a fresh enumeration and returns it. An empty
    // enumeration stays empty; an unavailable or failing source gives one
    // primary record of the screen size (1920x1080 when that is unreadable).
    std::vector<Monitor> detect_monitors();
    // The first primary record, else the first record, else a new 1920x1080
    // primary record that is not added to `monitors`.
    Monitor get_primary_monitor() const;
    // The record whose `index` field equals `index`.
    std::optional<Monitor> get_monitor_by_index(int index) const;
    // The bounding box of all records; (0, 0, 1920, 1080) when there is none.
    Rect get_total_bounds() const;
    int get_monitor_count() const;
    // The first enumerated monitor (asked afresh) cut to the published work
    // area, or the whole monitor when no work area is published or it misses
    // the monitor. When the
    // source fails or reports no monitor: the primary record less 48 pixels
    // of height for a bottom panel.
    Rect get_work_area();
    // "Monitor 1: 1920x1080 (Primary)", one per record. The monitor choice
    // reads the number back from the second word, so keep the form.
    std::vector<std::string> get_monitor_descriptions() const;

  private:
    std::unique_ptr<MonitorSource> source_;
    std::ostream* out_;
    bool available_ = false;  // the source's answer at construction
};

}  // namespace vistrel
