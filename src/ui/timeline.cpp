/*
 * Draws and drives the seek bar. Pure helpers format the time text, lay out the canvas items and
 * turn a pointer x into a position. TimelineWidget builds a frame holding a label and a canvas,
 * and binds the canvas's mouse, resize and unmap events and the frame's destroy event to Tcl
 * commands that call its members. Playback values arrive through update_position or show_state
 * into current_time_ms_, which the label and each redraw read. A press sets is_seeking_ so that
 * the pointer owns the position until release, which reports it through on_seek_.
 */
#include "ui/timeline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "tk/interpreter.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

// The bar's own colours; themes and the panel colour never reach them.
constexpr const char* kFrameBg = "#1a1a1a";
constexpr const char* kLabelFg = "#e0e0e0";
constexpr const char* kBarBg = "#0a0a0a";
constexpr const char* kTrackColour = "#2a2a2a";
constexpr const char* kProgressColour = "#4a8fd6";
constexpr const char* kGlowColour = "#2d5f9e";
constexpr const char* kHandleColour = "#ffffff";

// Handle centres further out than this are off every canvas anyway; the
// limit keeps a position far past the length from overflowing an int.
constexpr double kFarOffCanvas = 1 << 20;

// Rounds toward negative infinity where C++ '/' truncates toward zero: floor_div(-1, 1000) is -1,
// whereas -1 / 1000 is 0.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

// Pads only 0..9 to two digits; -1 stays "-1" and 100 stays "100".
void append_two_digits(std::string& text, std::int64_t value) {
    if (value >= 0 && value < 10) {
        text += '0';
    }
    text += std::to_string(value);
}

// True only one level below parent: ".a.b" is a child of ".a", but ".a.b.c" and ".a" are not. For
// the root the prefix is "." alone, so ".x" is its child. An empty parent is never a parent.
bool is_child_path(const std::string& parent, const std::string& path) {
    const std::string prefix = parent == "." ? "." : parent + ".";
    if (parent.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix)) {
        return false;
    }
    return path.find('.', prefix.size()) == std::string::npos;
}

// Accepts only text that is wholly an int in range; "12px" or "" give nullopt, so a malformed %x
// calls no handler.
std::optional<int> parse_int(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

Arg box_coords(const CanvasBox& box) {
    return Arg::list({box.x1, box.y1, box.x2, box.y2});
}

}  // namespace

// ms = -1 gives total_seconds -1, minutes -1 and seconds 59, so "-1:59"; 61500 gives 61 s, so
// "01:01".
std::string format_time(std::int64_t ms) {
    const std::int64_t total_seconds = floor_div(ms, 1000);
    const std::int64_t minutes = floor_div(total_seconds, 60);
    const std::int64_t seconds = total_seconds - minutes * 60;
    std::string text;
    append_two_digits(text, minutes);
    text += ':';
    append_two_digits(text, seconds);
    return text;
}

TimelineLayout timeline_layout(int width, int height, std::int64_t position_ms,
                               std::int64_t duration_ms) {
    TimelineLayout layout;
    // Tk reports a width of 1 for a canvas not yet laid out; then nothing is drawn.
    if (width <= 1) {
        return layout;
    }
    layout.drawn = true;
    // The track is centred vertically: height 24 gives track_y 12, so the track spans y 9..15 and
    // x 4..width-4.
    const int track_y = static_cast<int>(floor_div(height, 2));
    layout.track = {4, track_y - 3, width - 4, track_y + 3};
    // With no length only the track is drawn.
    if (duration_ms <= 0) {
        return layout;
    }
    const double progress = static_cast<double>(position_ms) / static_cast<double>(duration_ms);
    // Width 208 at 30000 of 60000 ms gives offset 200 * 0.5 = 100 and handle centre x 104. The
    // clamp keeps a huge progress from overflowing the int cast.
    const double offset =
        std::clamp(std::trunc((width - 8) * progress), -kFarOffCanvas, kFarOffCanvas);
    const int handle_x = static_cast<int>(offset) + 4;
    layout.shows_progress = true;
    layout.fill = {4, track_y - 3, handle_x, track_y + 3};
    layout.glow = {handle_x - 9, track_y - 9, handle_x + 9, track_y + 9};
    layout.handle = {handle_x - 6, track_y - 6, handle_x + 6, track_y + 6};
    return layout;
}

std::optional<std::int64_t> timeline_seek_ms(int x, int width, std::int64_t duration_ms) {
    if (width <= 0 || duration_ms <= 0) {
        return std::nullopt;
    }
    // x 50 on width 200 with 60000 ms gives progress 0.25, so 15000 ms. x -10 maps to 0, and any x
    // at or past the width maps to the full length.
    const double progress =
        std::clamp(static_cast<double>(x) / static_cast<double>(width), 0.0, 1.0);
    const double chosen = progress * static_cast<double>(duration_ms);
    // Rounding may lift the product of a huge length to 2^63, which no
    // int64 holds; the end of the bar is the length itself.
    if (progress >= 1.0 || chosen >= static_cast<double>(duration_ms)) {
        return duration_ms;
    }
    return static_cast<std::int64_t>(chosen);
}

TimelineWidget::TimelineWidget(tk::Interpreter& tk, const std::string& parent,
                               const std::string& path, const Palette& /*palette*/,
                               std::function<void(std::int64_t)> on_seek, int height)
    : tk_(tk), on_seek_(std::move(on_seek)), frame_(path) {
    // Checked before any widget exists, so a bad path leaves nothing behind.
    if (!is_child_path(parent, path)) {
        throw std::invalid_argument("seek bar path \"" + path + "\" is not a child of \"" + parent +
                                    "\"");
    }
    time_label_ = frame_ + ".time_label";
    const std::string container = frame_ + ".seekbar_container";
    seekbar_ = container + ".seekbar";

    // Created outside the try: if creation fails there is nothing to destroy. Once the frame
    // exists, any later failure destroys it together with its children.
    tk_.call({"frame", frame_, "-background", kFrameBg});
    try {
        tk_.call({"label", time_label_, "-text", "00:00 / 00:00", "-background", kFrameBg,
                  "-foreground", kLabelFg, "-font", Arg::list({FONT, 9}), "-width", 13});
        tk_.call({"pack", time_label_, "-side", "left", "-padx", 5});
        tk_.call({"frame", container, "-background", kBarBg, "-height", height});
        tk_.call({"pack", container, "-side", "left", "-fill", "x", "-expand", 1, "-padx", 5});
        tk_.call({"canvas", seekbar_, "-background", kBarBg, "-highlightthickness", 0, "-height",
                  height, "-cursor", "hand2"});
        tk_.call({"pack", seekbar_, "-fill", "both", "-expand", 1});

        // Each mouse binding passes %x to a command that parses it and calls the given member on
        // this; the command stays in commands_ for the widget's life.
        const auto bind_x = [this](const char* event, void (TimelineWidget::*handler)(int)) {
            commands_.push_back(tk_.create_command([this, handler](const tk::CommandArgs& args) {
                if (const std::optional<int> x = parse_int(args.at(0))) {
                    (this->*handler)(*x);
                }
            }));
            tk_.call({"bind", seekbar_, event, commands_.back().script({"%x"})});
        };
        bind_x("<Button-1>", &TimelineWidget::on_press);
        bind_x("<B1-Motion>", &TimelineWidget::on_drag);
        bind_x("<ButtonRelease-1>", &TimelineWidget::on_release);

        commands_.push_back(
            tk_.create_command([this](const tk::CommandArgs&) { redraw_seekbar(); }));
        // Redraws on every resize, because the layout depends on the canvas size.
        tk_.call({"bind", seekbar_, "<Configure>", commands_.back().script({})});
        // Withdrawing the window mid-drag unmaps the bar, and X then delivers
        // the release to nobody: without this the bar would ignore the
        // playback position until the next click.
        commands_.push_back(
            tk_.create_command([this](const tk::CommandArgs&) { is_seeking_ = false; }));
        tk_.call({"bind", seekbar_, "<Unmap>", commands_.back().script({})});
        commands_.push_back(
            tk_.create_command([this](const tk::CommandArgs&) { frame_destroyed_ = true; }));
        // Records that Tk destroyed the frame (with its window, for example), so the destructor
        // does not destroy it again.
        tk_.call({"bind", frame_, "<Destroy>", commands_.back().script({})});
    } catch (...) {
        // No half-built bar with bindings to commands that die with this
        // object.
        try {
            tk_.call({"destroy", frame_});
        } catch (...) {
        }
        throw;
    }
}

TimelineWidget::~TimelineWidget() {
    if (frame_destroyed_) {
        return;
    }
    try {
        tk_.call({"destroy", frame_});
    } catch (...) {
        // Nothing left to clean up when Tk cannot destroy it.
    }
}

void TimelineWidget::update_duration(std::int64_t ms) {
    duration_ms_ = ms;
    update_time_display();
}

void TimelineWidget::update_position(std::int64_t ms) {
    if (is_seeking_) {
        return;
    }
    current_time_ms_ = ms;
    update_time_display();
    redraw_seekbar();
}

void TimelineWidget::show_state(std::int64_t duration_ms, std::int64_t position_ms) {
    duration_ms_ = duration_ms;
    current_time_ms_ = position_ms;
    update_time_display();
    redraw_seekbar();
}

void TimelineWidget::update_time_display() {
    tk_.call({time_label_, "configure", "-text",
              format_time(current_time_ms_) + " / " + format_time(duration_ms_)});
}

int TimelineWidget::canvas_width() {
    return tk_.call({"winfo", "width", seekbar_}).as_int();
}

void TimelineWidget::redraw_seekbar() {
    // The canvas size is read on each redraw, so the drawing follows resizes without stored
    // dimensions.
    const int height = tk_.call({"winfo", "height", seekbar_}).as_int();
    const TimelineLayout layout =
        timeline_layout(canvas_width(), height, current_time_ms_, duration_ms_);
    if (!layout.drawn) {
        return;
    }
    // Everything is deleted and drawn anew, and the creation order puts the handle on top.
    tk_.call({seekbar_, "delete", "all"});
    tk_.call({seekbar_, "create", "rectangle", box_coords(layout.track), "-fill", kTrackColour,
              "-outline", "", "-tags", "track"});
    if (!layout.shows_progress) {
        return;
    }
    tk_.call({seekbar_, "create", "rectangle", box_coords(layout.fill), "-fill", kProgressColour,
              "-outline", "", "-tags", "fill"});
    tk_.call({seekbar_, "create", "oval", box_coords(layout.glow), "-fill", kGlowColour, "-outline",
              "", "-tags", "glow"});
    tk_.call({seekbar_, "create", "oval", box_coords(layout.handle), "-fill", kHandleColour,
              "-outline", kProgressColour, "-width", 2, "-tags", "handle"});
}

std::optional<std::int64_t> TimelineWidget::seek_to_position(int x) {
    // The label and handle move at once, before any seek is reported; with no known length nothing
    // changes.
    const std::optional<std::int64_t> chosen = timeline_seek_ms(x, canvas_width(), duration_ms_);
    if (chosen) {
        current_time_ms_ = *chosen;
        update_time_display();
        redraw_seekbar();
    }
    return chosen;
}

void TimelineWidget::on_press(int x) {
    // Set even when no length is known, so playback updates stay dropped until release or unmap.
    is_seeking_ = true;
    seek_to_position(x);
}

void TimelineWidget::on_drag(int x) {
    if (is_seeking_) {
        seek_to_position(x);
    }
}

void TimelineWidget::on_release(int x) {
    // Cleared before the seek, so the bar follows playback again even when no position is chosen.
    is_seeking_ = false;
    const std::optional<std::int64_t> chosen = seek_to_position(x);
    if (!chosen) {
        return;
    }
    // Last: the callback may destroy this widget.
    on_seek_(*chosen);
}

}  // namespace vistrel::ui
