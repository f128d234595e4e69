#pragma once

// Pure texts of the control window's playback rows: the video label (the
// playlist position, the shortened file name and the shuffle/repeat flags),
// and the slider values read from and written as text. No Tk here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// `name` cut to `max_len` code points with "…" so the panel never grows to
// fit a long name while the extension stays visible. The extension starts at
// the last '.' that has a character other than '.' before it. Both cut forms
// are exactly `max_len` code points; a UTF-8 sequence is never split.
std::string truncate_filename(std::string_view name, std::size_t max_len = 42);

// "3/12: clip.mp4 | Shuffle, Repeat": `current` and `total` as given, the
// text after the path's last '/' (or "No video" without a path), shortened,
// then the flags. `repeat` is the stored mode ("all", "one", "none").
std::string playlist_label(long long current, long long total,
                           const std::optional<std::string>& path, bool shuffle,
                           std::string_view repeat);

// A slider value as Tk reports it ("42", "1.25"), read as a real number
// without regard to the locale: surrounding blanks and a leading '+' are
// allowed, like any decimal or exponent form. Throws std::invalid_argument
// for anything else, and for NaN and infinities, which no slider gives and
// no player setting takes.
double slider_number(std::string_view text);
// The volume of a slider text: the number truncated toward zero ("42.9" →
// 42). Throws std::invalid_argument as slider_number does, and for a number
// beyond the 64-bit range.
std::int64_t volume_from_text(std::string_view text);
// "1.0x", "1.25x": the shortest text that reads back as the same rate, with
// at least one digit after the point.
std::string speed_text(double speed);
// A speed step of the hotkeys: `speed` + `delta` rounded to two decimals and
// kept within 0.25 .. 2.0.
double adjusted_speed(double speed, double delta);

}  // namespace vistrel
