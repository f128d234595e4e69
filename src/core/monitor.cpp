#include "core/monitor.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace vistrel {

namespace {

// Used when not even the screen size can be read.
constexpr ScreenSize kDefaultScreen{1920, 1080};
// Height kept free for a bottom panel when the work area cannot be read.
constexpr int kPanelAllowance = 48;

void append_int(std::string& text, int value) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // an int always fits
    text.append(digits, end);
}

// The common part of two rectangles, or none when they do not overlap.
std::optional<Rect> intersect(const Rect& a, const Rect& b) {
    // In 64 bits: a right edge of a huge published rectangle must not wrap.
    const long long left = std::max(a.x, b.x);
    const long long top = std::max(a.y, b.y);
    const long long right = std::min(0LL + a.x + a.width, 0LL + b.x + b.width);
    const long long bottom = std::min(0LL + a.y + a.height, 0LL + b.y + b.height);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace

std::string Monitor::to_string() const {
    std::string text = "Monitor(";
    append_int(text, index);
    text += ", ";
    append_int(text, width);
    text += 'x';
    append_int(text, height);
    text += " @ ";
    append_int(text, x);
    text += ',';
    append_int(text, y);
    text += is_primary ? ", primary=True)" : ", primary=False)";
    return text;
}

MonitorDict Monitor::to_dict() const {
    return {{"index", index}, {"x", x},           {"y", y},
            {"width", width}, {"height", height}, {"is_primary", is_primary}};
}

MonitorManager::MonitorManager(std::unique_ptr<MonitorSource> source)
    : MonitorManager(std::move(source), std::cout) {}

MonitorManager::MonitorManager(std::unique_ptr<MonitorSource> source, std::ostream& out)
    : source_(std::move(source)), out_(&out) {
    available_ = source_ && source_->available();
    if (!available_) {
        *out_ << "Warning: X11 RandR not fully available - multi-monitor detection may be limited"
              << std::endl;
    }
    detect_monitors();
}

std::vector<Monitor> MonitorManager::detect_monitors() {
    monitors.clear();
    if (available_) {
        try {
            const std::vector<SourceMonitor> listed = source_->enumerate();
            // X11 has no negative coordinates, so the monitor at the origin is
            // the top-left one, not necessarily the primary one: trust the
            // system's flag and only fall back to the origin when nothing is
            // flagged.
            const bool any_flagged =
                std::any_of(listed.begin(), listed.end(),
                            [](const SourceMonitor& m) { return m.primary_flag; });
            std::vector<Monitor> found;
            found.reserve(listed.size());
            for (const SourceMonitor& m : listed) {
                const Rect& b = m.bounds;
                const bool primary = any_flagged ? m.primary_flag : (b.x == 0 && b.y == 0);
                found.push_back(
                    Monitor{static_cast<int>(found.size()), b.x, b.y, b.width, b.height, primary});
            }
            monitors = std::move(found);
            return monitors;
        } catch (const std::exception& e) {
            *out_ << "Error detecting monitors via RandR: " << e.what() << std::endl;
        }
    }

    ScreenSize size = kDefaultScreen;
    if (source_) {
        try {
            size = source_->screen_size().value_or(kDefaultScreen);
        } catch (const std::exception&) {
            size = kDefaultScreen;  // as if the size could not be asked for at all
        }
    }
    monitors = {Monitor{0, 0, 0, size.width, size.height, true}};
    return monitors;
}

Monitor MonitorManager::get_primary_monitor() const {
    for (const Monitor& m : monitors) {
        if (m.is_primary) {
            return m;
        }
    }
    if (!monitors.empty()) {
        return monitors.front();
    }
    return Monitor{0, 0, 0, kDefaultScreen.width, kDefaultScreen.height, true};
}

std::optional<Monitor> MonitorManager::get_monitor_by_index(int index) const {
    for (const Monitor& m : monitors) {
        if (m.index == index) {
            return m;
        }
    }
    return std::nullopt;
}

Rect MonitorManager::get_total_bounds() const {
    if (monitors.empty()) {
        return Rect{0, 0, kDefaultScreen.width, kDefaultScreen.height};
    }
    int min_x = monitors.front().x;
    int min_y = monitors.front().y;
    int max_x = monitors.front().x + monitors.front().width;
    int max_y = monitors.front().y + monitors.front().height;
    for (const Monitor& m : monitors) {
        min_x = std::min(min_x, m.x);
        min_y = std::min(min_y, m.y);
        max_x = std::max(max_x, m.x + m.width);
        max_y = std::max(max_y, m.y + m.height);
    }
    return Rect{min_x, min_y, max_x - min_x, max_y - min_y};
}

int MonitorManager::get_monitor_count() const {
    return static_cast<int>(monitors.size());
}

Rect MonitorManager::get_work_area() {
    if (available_) {
        try {
            const std::vector<SourceMonitor> listed = source_->enumerate();
            if (listed.empty()) {
                throw std::runtime_error("no monitor reported");
            }
            // The first monitor, primary or not: the window that covers it was
            // placed by the same rule.
            const Rect& first = listed.front().bounds;
            // Without a window manager nothing publishes a work area, and the
            // whole monitor is free.
            if (const std::optional<Rect> desktop = source_->desktop_work_area()) {
                if (const std::optional<Rect> cut = intersect(first, *desktop)) {
                    return *cut;
                }
            }
            return first;
        } catch (const std::exception& e) {
            *out_ << "Error getting work area: " << e.what() << std::endl;
        }
    }
    const Monitor primary = get_primary_monitor();
    return Rect{primary.x, primary.y, primary.width, primary.height - kPanelAllowance};
}

std::vector<std::string> MonitorManager::get_monitor_descriptions() const {
    std::vector<std::string> texts;
    texts.reserve(monitors.size());
    for (const Monitor& m : monitors) {
        std::string text = "Monitor ";
        append_int(text, m.index + 1);
        text += ": ";
        append_int(text, m.width);
        text += 'x';
        append_int(text, m.height);
        if (m.is_primary) {
            text += " (Primary)";
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace vistrel
