/*
 * Implements the playlist panel's display-free rules: the name a row shows, rows per wheel event,
 * which move entries are enabled, how a name splits at its extension, and what a rename answer
 * asks for. RowWindow tracks the rows in view, and every change to it ends with top_ clamped to
 * 0..max_top, so its fractions always describe a valid view.
 */
#include "ui/playlist_panel_logic.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"

namespace vistrel::ui {

std::string file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string display_name(std::string_view path) {
    const std::string name = file_name_of(path);
    // Byte offsets where each code point starts; a broken byte counts as one.
    std::size_t code_points = 0;
    std::size_t keep_end = name.size();
    std::size_t i = 0;
    // keep_end is taken when the count reaches DISPLAY_NAME_KEEP: for a 35-code-point name it is
    // the byte offset where the 28th code point starts, giving 27 code points plus "..."; a
    // 30-code-point name is returned whole.
    while (i < name.size()) {
        if (code_points == DISPLAY_NAME_KEEP) {
            keep_end = i;
        }
        // When next_code_point reports false, the byte is stepped over alone and still counted as
        // one code point.
        if (!next_code_point(name, i)) {
            ++i;
        }
        ++code_points;
    }
    if (code_points <= DISPLAY_NAME_MAX) {
        return name;
    }
    return name.substr(0, keep_end) + "...";
}

int wheel_steps(int delta) {
    // Example: delta 240 gives -2 (two rows toward the top), delta -360 gives 3, delta 60 gives 0.
    return static_cast<int>(std::trunc(-static_cast<double>(delta) / 120.0));
}

RowMenuStates row_menu_states(int index, int length) {
    // With length 0, last_idx is 0, so row 0 gets both entries disabled; for length 5, index 4
    // gets {true, false}.
    const int last_idx = length > 0 ? length - 1 : 0;
    return {index > 0, index < last_idx};
}

NameParts split_ext(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos ||
        name.find_first_not_of('.') >= dot) {  // nothing but dots before it
        return {std::string(name), ""};
    }
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

RenamePlan plan_rename(std::string_view video_path, const std::optional<std::string>& answer) {
    const NameParts old_parts = split_ext(file_name_of(video_path));
    // The answer is compared untrimmed with the old stem only, so " clip" differs from "clip" and
    // counts as a new name.
    if (!answer || answer->empty() || *answer == old_parts.stem) {
        return {};
    }
    RenamePlan plan;
    plan.new_name = *answer + old_parts.ext;
    // A '/' would take the file into another folder, a NUL would cut the
    // name short at the system call.
    if (answer->find('/') != std::string::npos || answer->find('\0') != std::string::npos) {
        plan.kind = RenamePlan::Kind::refused;
        return plan;
    }
    const std::size_t slash = video_path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : video_path.substr(0, slash + 1);
    plan.kind = RenamePlan::Kind::rename;
    plan.new_path = std::string(folder) + plan.new_name;
    return plan;
}

// ---- RowWindow ----

void RowWindow::resize(int count, int page) {
    count_ = std::max(0, count);
    page_ = std::max(1, page);
    clamp();
}

void RowWindow::scroll(int rows) {
    // In 64 bits: a scroll bar may ask for a huge number of pages.
    const long long wanted = static_cast<long long>(top_) + rows;
    top_ = static_cast<int>(std::clamp<long long>(wanted, 0, max_top()));
}

void RowWindow::move_to(double fraction) {
    if (!std::isfinite(fraction)) {
        return;
    }
    // Example: fraction 0.5 of 100 rows gives row 50, then clamp() pulls it back to max_top if
    // needed.
    const double row = std::round(std::clamp(fraction, 0.0, 1.0) * count_);
    top_ = static_cast<int>(row);
    clamp();
}

int RowWindow::max_top() const {
    return std::max(0, count_ - page_);
}

double RowWindow::first_fraction() const {
    return count_ == 0 ? 0.0 : static_cast<double>(top_) / count_;
}

double RowWindow::last_fraction() const {
    // Example: top 10, page 20, count 100 give 0.1 and 0.3; the last fraction stops at 1 when the
    // page reaches past the end.
    return count_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(top_ + page_) / count_);
}

void RowWindow::clamp() {
    top_ = std::clamp(top_, 0, max_top());
}

}  // namespace vistrel::ui
