/*
 * Measures and cuts file names by UTF-8 code points and builds the video label from the playlist
 * position, the name and the shuffle/repeat flags. code_point_starts is the one length measure:
 * truncate_filename counts with it and first_code_points cuts at its offsets, so a cut always
 * falls on a code point boundary. The slider helpers read Tk's value text with std::from_chars,
 * which ignores the locale, and adjusted_speed rounds a hotkey step through fixed two-decimal
 * text.
 */
#include "app/playlist_label.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/json_format.hpp"

namespace vistrel {
namespace {

// Byte offsets where each code point starts, plus the end. A stray
// continuation byte counts as a code point of its own, so nothing is lost.
std::vector<std::size_t> code_point_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A byte outside 0x80..0xBF starts a code point. So does the first byte, even a stray
        // continuation. A fifth continuation in a row does too, so no start ever covers more than
        // four bytes. For "é" (C3 A9) the starts are {0, 2}.
        if ((byte & 0xC0) != 0x80 || starts.empty() ||
            i - starts.back() >= 4) {  // a lead byte, or a run of continuations that is too long
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    return starts;
}

std::string first_code_points(std::string_view text, std::size_t count) {
    const auto starts = code_point_starts(text);
    // The closing end offset is not a code point, and a count beyond the text takes all of it.
    const std::size_t available = starts.size() - 1;
    return std::string(text.substr(0, starts[std::min(count, available)]));
}

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026

}  // namespace

std::string truncate_filename(std::string_view name, std::size_t max_len) {
    const std::size_t length = code_point_starts(name).size() - 1;
    if (length <= max_len) {
        return std::string(name);
    }
    std::string_view stem = name;
    std::string_view ext;
    const auto dot = name.rfind('.');
    // The dot needs a non-dot character before it, so ".bashrc" or "..mp4" have no extension and
    // are cut as a whole.
    if (dot != std::string_view::npos &&
        name.substr(0, dot).find_first_not_of('.') != std::string_view::npos) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    const auto ext_length = static_cast<long long>(code_point_starts(ext).size() - 1);
    // One code point is kept for the ellipsis: with 42 and ".mp4", keep is 37, and 37 + 1 + 4 =
    // 42.
    const long long keep = static_cast<long long>(max_len) - ext_length - 1;
    // With fewer than eight stem code points left, the extension is dropped and the whole name is
    // cut instead.
    if (keep < 8) {
        return first_code_points(name, max_len > 0 ? max_len - 1 : 0) + std::string(ELLIPSIS);
    }
    return first_code_points(stem, static_cast<std::size_t>(keep)) + std::string(ELLIPSIS) +
           std::string(ext);
}

std::string playlist_label(long long current, long long total,
                           const std::optional<std::string>& path, bool shuffle,
                           std::string_view repeat) {
    std::string name = "No video";
    if (path) {
        const auto slash = path->rfind('/');
        name = slash == std::string::npos ? *path : path->substr(slash + 1);
    }
    std::string flags;
    if (shuffle) {
        flags = "Shuffle";
    }
    // "none", or any other text, adds no repeat flag.
    const char* repeat_flag = repeat == "all" ? "Repeat" : repeat == "one" ? "Repeat 1" : nullptr;
    if (repeat_flag != nullptr) {
        flags += flags.empty() ? "" : ", ";
        flags += repeat_flag;
    }
    std::string text =
        std::to_string(current) + "/" + std::to_string(total) + ": " + truncate_filename(name);
    if (!flags.empty()) {
        text += " | " + flags;
    }
    return text;
}

double slider_number(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::string_view digits = text;
    while (!digits.empty() && blank(digits.front())) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && blank(digits.back())) {
        digits.remove_suffix(1);
    }
    // from_chars takes no '+', so one is dropped here, except before '-'; "+-3" then fails and
    // throws.
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-')) {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Empty text also fails here, because from_chars reads nothing from it.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(value)) {
        throw std::invalid_argument("not a number: \"" + std::string(text) + "\"");
    }
    return value;
}

std::int64_t volume_from_text(std::string_view text) {
    const double value = std::trunc(slider_number(text));
    // 2^63 itself does not fit; everything below it in magnitude does.
    if (!(std::fabs(value) < 9223372036854775808.0)) {
        throw std::invalid_argument("volume out of range: \"" + std::string(text) + "\"");
    }
    return static_cast<std::int64_t>(value);
}

std::string speed_text(double speed) {
    return format_real(speed) + "x";
}

double adjusted_speed(double speed, double delta) {
    // Rounding through the decimal text rounds the exact binary value, so a
    // sum like 1.005 (stored just below it) goes down as it reads.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, speed + delta, std::chars_format::fixed, 2);
    // If the formatting fails, the unrounded sum is kept. Either way, 2.0 + 0.25 is clamped back
    // to 2.0.
    double rounded = speed + delta;
    if (written.ec == std::errc()) {
        std::from_chars(buffer, written.ptr, rounded);
    }
    return std::clamp(rounded, 0.25, 2.0);
}

}  // namespace vistrel
