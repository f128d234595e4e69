#pragma once

// The playlist panel: a borderless, topmost side window beside the control
// window listing every entry of the current playlist (number and file name),
// the current entry marked. A row lights up under the pointer; a left click
// plays it; a right click opens the row menu (play now, play next, move up,
// move down, rename on disk, remove from the playlist, show in the file
// manager); the wheel scrolls the list while the pointer is over it.
//
// Rows are virtual: the panel keeps only as many row widgets as fit its
// height and shows in them the entries from the first row in view on, so a
// playlist of any length opens and refreshes in the same short time and
// every entry can be scrolled to (a list of real row windows would stop at
// X11's 32,767-pixel coordinate limit). One scroll unit is one row.
//
// Does: read the current playlist and its position from the playlist
// manager, edit it through the manager (move, remove, rename), rename the
// file on disk without ever replacing another file, keep
// `current_video_path` in the settings following a rename.
// Does not: play anything or touch the control window's label itself (the
// hooks below do), store its own state, keep timers, or move by itself (the
// owner places it on each drag step of the control window).
//
// Colours are the palette's when the window is built; rows take them again
// at every refresh. Tk thread only. The owner holds the panel in a
// shared_ptr: a rename keeps the object alive through its modal prompt.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk/command.hpp"
#include "ui/palette.hpp"
#include "ui/playlist_panel_logic.hpp"

namespace vistrel {
class ConfigManager;
class PlaylistManager;
namespace tk {
class Interpreter;
}
}  // namespace vistrel

namespace vistrel::ui {

// What the panel asks of its owner. Any of them may be empty.
struct PlaylistPanelHooks {
    std::function<void(int index)> play_video_at_index;
    std::function<void(int index)> set_next_video;
    std::function<void()> update_playlist_ui;  // the control window's label
    // Each show (true) and hide (false), the close button's included.
    std::function<void(bool visible)> on_visibility;
    // After the panel or its rename prompt is mapped.
    std::function<void()> restack;
    std::function<void(const std::string& video_path)> show_in_file_manager;
};

class PlaylistPanel : public std::enable_shared_from_this<PlaylistPanel> {
  public:
    static constexpr int WIDTH = 280;  // the window's width in pixels

    // A hidden toplevel child of `ctrl_win`. Throws tk::TclError when Tk
    // refuses a widget (e.g. a palette colour it cannot read).
    PlaylistPanel(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& palette,
                  PlaylistManager& playlists, ConfigManager& config, PlaylistPanelHooks hooks);
    ~PlaylistPanel();
    PlaylistPanel(const PlaylistPanel&) = delete;
    PlaylistPanel& operator=(const PlaylistPanel&) = delete;

    const std::string& path() const { return path_; }
    // False once the window is destroyed (with the control window, a theme
    // change, shutdown).
    bool alive() const;

    // Shows the current playlist again from the same first row (as far as
    // the list still reaches); shown or hidden.
    void refresh();
    // Places, refreshes, maps and raises the window.
    void show();
    // Withdraws it; the object and its rows stay for the next show.
    void hide();
    void toggle();
    // False after construction and hide, true after show. Withdrawing the
    // window directly (as hiding the control window does) leaves it as is.
    bool visible() const { return visible_; }
    // WIDTH x the control window's height, 4 px right of it, tops level.
    void position_panel();

    // One wheel event of `delta` (120 per notch away from the user).
    void on_mousewheel(int delta);
    // The row menu for the entry at `index`, posted at the screen point.
    void show_context_menu(int x_root, int y_root, int index, const std::string& video_path);
    // The row actions behind the menu.
    void move_video(int from_idx, int to_idx);
    void remove_video(int index);
    void rename_video(int index, const std::string& video_path);
    void open_file_location(const std::string& video_path);

    // For tests and benchmarks: the widgets and the rows in view.
    struct RowWidgets {
        std::string frame;
        std::string number;
        std::string name;
    };
    int slot_count() const { return static_cast<int>(slots_.size()); }
    const RowWidgets& slot(int s) const { return slots_.at(static_cast<std::size_t>(s)).widgets; }
    // The playlist position a row slot shows, -1 when it shows none.
    int index_in_slot(int s) const;
    const RowWindow& rows() const { return rows_; }
    const std::string& canvas_path() const { return canvas_; }
    const std::string& scrollbar_path() const { return scrollbar_; }
    const std::string& close_button_path() const { return close_button_; }
    const std::string& empty_label_path() const { return empty_label_; }
    std::string menu_path() const { return path_ + ".row_menu"; }

  private:
    struct Slot {
        RowWidgets widgets;
        bool packed = false;
        int index = -1;  // the entry shown, -1 none
    };

    void build_ui(const Palette& p);
    std::string command(std::function<void(const std::vector<std::string>&)> fn);
    void bind_mousewheel();
    void unbind_mousewheel();
    // The list area is `height` pixels high: enough row slots for it.
    void layout(int height);
    void add_slot();
    void render();
    void colour_slot(int s, const std::string& colour);
    void on_hover(int s, bool inside);
    void on_click(int s);
    void on_right_click(int s, int x_root, int y_root);
    void on_scrollbar(const std::vector<std::string>& args);
    void show_error(const std::string& message);

    tk::Interpreter& tk_;
    const std::string ctrl_win_;
    const Palette palette_;
    PlaylistManager& playlists_;
    ConfigManager& config_;
    PlaylistPanelHooks hooks_;

    std::string path_;
    std::string title_bar_;
    std::string close_button_;
    std::string canvas_;
    std::string scrollbar_;
    std::string inner_;
    std::string inner_item_;  // the canvas item showing inner_
    std::string empty_label_;
    bool empty_shown_ = false;
    bool visible_ = false;
    bool dead_ = false;
    bool wheel_bound_ = false;

    std::vector<Slot> slots_;
    int row_pitch_ = 0;    // pixels per row, padding included; 0 until measured
    int list_height_ = 0;  // pixels of the list area
    int hover_slot_ = -1;
    RowWindow rows_;
    int current_index_ = -1;

    // Commands shared by every slot (slot number as first argument).
    std::string enter_cmd_, leave_cmd_, click_cmd_, menu_cmd_;
    std::string wheel_cmd_;
    std::vector<tk::Command> commands_;
    std::vector<tk::Command> menu_commands_;  // the entries of the menu last built
};

}  // namespace vistrel::ui
