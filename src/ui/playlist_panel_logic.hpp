#pragma once

// The playlist panel's rules, apart from its widgets: the name a row shows,
// how far the wheel scrolls, which row-menu entries are enabled, the window
// of rows that is on screen, and what a rename answer asks for. No Tk, no
// disk access; tested without a display.

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::ui {

// Longest shown file name, in code points; longer names keep their first
// DISPLAY_NAME_KEEP code points followed by "...".
inline constexpr std::size_t DISPLAY_NAME_MAX = 30;
inline constexpr std::size_t DISPLAY_NAME_KEEP = 27;

// The last component of `path` (after the last '/'): the file name with its
// extension.
std::string file_name_of(std::string_view path);

// The row's text for `path`: its file name, cut to DISPLAY_NAME_MAX code
// points as above. Bytes that are not UTF-8 count one each.
std::string display_name(std::string_view path);

// Rows scrolled by one wheel event of `delta` (multiples of 120 per notch,
// positive away from the user): -delta / 120 truncated toward zero, so a
// positive delta scrolls toward the top and |delta| < 120 scrolls nothing.
int wheel_steps(int delta);

// The X11 wheel buttons as the deltas the wheel handler takes.
inline constexpr int WHEEL_UP_DELTA = 120;     // <Button-4>
inline constexpr int WHEEL_DOWN_DELTA = -120;  // <Button-5>

// Whether the row menu's move entries can be chosen for the row at `index`
// of a playlist of `length` entries (0 when there is no playlist).
struct RowMenuStates {
    bool move_up;
    bool move_down;

    bool operator==(const RowMenuStates&) const = default;
};
RowMenuStates row_menu_states(int index, int length);

// A file name split before its extension: `ext` runs from the last '.' on,
// the dot included; it is empty when there is no dot or when only dots come
// before the last one (".mp4", "..mp4").
struct NameParts {
    std::string stem;
    std::string ext;

    bool operator==(const NameParts&) const = default;
};
NameParts split_ext(std::string_view name);

// What a rename prompt's answer asks for, for the file at `video_path`.
struct RenamePlan {
    enum class Kind {
        nothing,  // cancelled, empty, or the stem unchanged: no change, no box
        refused,  // the answer would leave the folder ('/' or NUL in it)
        rename,   // rename to `new_path`
    };
    Kind kind = Kind::nothing;
    std::string new_name;  // the answer followed by the old extension
    std::string new_path;  // the old folder joined with new_name
};
// `answer` is the prompt's text as typed (not trimmed), nothing when the
// prompt was cancelled.
RenamePlan plan_rename(std::string_view video_path, const std::optional<std::string>& answer);

// The window of rows on screen in a list of `count` rows of which `page`
// fit the list area whole. `top` is the first row shown; it never goes
// below 0 nor past the point where the last row is the last one shown.
class RowWindow {
  public:
    // Changes the list's length or the page size, keeping `top` where it
    // was as far as the new limits allow.
    void resize(int count, int page);
    // Scrolls by `rows` (negative toward the top).
    void scroll(int rows);
    // Scrolls so that `fraction` (0 .. 1) of the list lies above the view,
    // as a scroll bar's "moveto" asks.
    void move_to(double fraction);

    int top() const { return top_; }
    int count() const { return count_; }
    int page() const { return page_; }
    int max_top() const;
    // The part of the list in view, for the scroll bar: first and last as
    // fractions of the whole (0 and 1 for an empty list).
    double first_fraction() const;
    double last_fraction() const;

  private:
    void clamp();

    int top_ = 0;
    int count_ = 0;
    int page_ = 1;  // at least 1
};

}  // namespace vistrel::ui
