#pragma once

// The seek bar: a "MM:SS / MM:SS" time label beside a thin bar with a
// progress fill and a round handle that the user clicks or drags to choose a
// position in the current video.
//
// Does: show the two numbers it is given (length and position, in ms), let
// the left mouse button choose a position, and report that position once per
// release of the button.
// Does not: know the player, the playlist or the settings; keep timers; take
// theme colours (its colours, font and sizes are its own); catch errors of
// the seek callback. Tk thread only.
//
// The layout and the pointer arithmetic are pure functions below, so they
// can be checked without a display.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/palette.hpp"
#include "tk/command.hpp"

namespace vistrel {
namespace tk {
class Interpreter;
}

namespace ui {

// "MM:SS" with floor division, so the seconds are always 0..59; minutes have
// at least two digits and never wrap into hours (6000000 -> "100:00",
// -1 -> "-1:59").
std::string format_time(std::int64_t ms);

// Corners of one canvas item, in canvas pixels.
struct CanvasBox {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    friend bool operator==(const CanvasBox&, const CanvasBox&) = default;
};

// What the bar draws, from bottom to top: track, fill, glow, handle.
struct TimelineLayout {
    bool drawn = false;           // false: the canvas is not laid out yet (width <= 1), leave it
    CanvasBox track;              // 6 px tall, 4 px free at each end
    bool shows_progress = false;  // fill, glow and handle are set (only with a positive length)
    CanvasBox fill;               // from the track's start to the handle's centre
    CanvasBox glow;               // 18 px disc around the handle
    CanvasBox handle;             // 12 px disc
};

// The bar for a canvas of `width` x `height` pixels. The progress
// position / duration is not clamped: a position past the end puts the handle
// past the track's right end, where the canvas clips it. Progress 0 puts the
// handle's centre at x = 4, progress 1 at x = width - 4.
TimelineLayout timeline_layout(int width, int height, std::int64_t position_ms,
                               std::int64_t duration_ms);

// The position a pointer at canvas `x` chooses: x / width limited to 0..1,
// times the duration, truncated; so the pointer maps over the whole width
// while the handle is drawn 4 px inside each end. nullopt when the width or
// the duration is not positive.
std::optional<std::int64_t> timeline_seek_ms(int x, int width, std::int64_t duration_ms);

class TimelineWidget {
  public:
    // Builds the seek bar as the frame `path`, a direct child of `parent`
    // (std::invalid_argument otherwise), with the bar `height` pixels tall.
    // The caller places path() with pack. The seek bar keeps colours of its
    // own: `palette` is taken only so that every panel is built alike.
    // on_seek(ms) is called once per release of the left button on the bar,
    // and only while a length is known; it may destroy the widget.
    TimelineWidget(tk::Interpreter& tk, const std::string& parent, const std::string& path,
                   const Palette& palette, std::function<void(std::int64_t)> on_seek,
                   int height = 24);
    // Destroys the frame when it still exists, so that no binding outlives
    // the callbacks it calls.
    ~TimelineWidget();
    TimelineWidget(const TimelineWidget&) = delete;
    TimelineWidget& operator=(const TimelineWidget&) = delete;

    // The outer frame (pack it).
    const std::string& path() const { return frame_; }

    // Stores the length and refreshes the text, also while the button is
    // held. The bar keeps its drawing until the next position or resize.
    void update_duration(std::int64_t ms);
    // Stores the position, refreshes the text and redraws the bar. Dropped
    // while the button is held, so that the playback clock does not pull the
    // handle back from under the pointer.
    void update_position(std::int64_t ms);

    // Stores both numbers and shows them, also while the button is held:
    // the mini bar switches hand the state of one seek bar to the other.
    void show_state(std::int64_t duration_ms, std::int64_t position_ms);

    std::int64_t duration() const { return duration_ms_; }
    std::int64_t position() const { return current_time_ms_; }
    // True from a press on the bar until its release, or until the bar is
    // unmapped (a window withdrawn mid-drag never receives the release).
    bool is_seeking() const { return is_seeking_; }

  private:
    void update_time_display();
    void redraw_seekbar();
    std::optional<std::int64_t> seek_to_position(int x);  // the position chosen, if any
    void on_press(int x);
    void on_drag(int x);
    void on_release(int x);
    int canvas_width();

    tk::Interpreter& tk_;
    std::function<void(std::int64_t)> on_seek_;
    std::string frame_;
    std::string time_label_;
    std::string seekbar_;  // the canvas all drawing happens on
    std::int64_t duration_ms_ = 0;
    std::int64_t current_time_ms_ = 0;
    bool is_seeking_ = false;
    bool frame_destroyed_ = false;  // Tk destroyed the frame (e.g. with its window)
    std::vector<tk::Command> commands_;
};

}  // namespace ui
}  // namespace vistrel
