#pragma once

// The help window ("Help & Info"): a borderless, topmost window centred over
// the control window, with a header and close button, the version, and two
// tabs: Shortcuts (the binding editor) and Quick Start (six fixed English
// instructions and a link to the maker's home page).
//
// Does: build and place itself (centred with floor division, not clamped to
// the screen), switch tabs by packing, and destroy its Tk window with its
// close button or destroy().
// Does not: open the browser, store bindings or stack itself among the
// program's windows (the owner's callbacks do that).
//
// Tk thread only. The Tk window dies with its parent (the control window);
// the object may outlive it and then does nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk/command.hpp"
#include "ui/binding_editor.hpp"
#include "ui/palette.hpp"

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

struct HelpWindowCallbacks {
    BindingEditorCallbacks editor;  // its take_focus is filled in by the window
    // Gives the Tk window `path` the keyboard (X focus included).
    std::function<void(const std::string& path)> focus_window;
    std::function<void()> open_home_page;
    // After the window `path` was mapped: the owner puts it in the
    // program's window order.
    std::function<void(const std::string& path)> restack;
};

// Where a window of the requested size goes, centred over a parent at
// (px, py) of pw x ph: offsets divided with rounding down, so a wider window
// sits half the difference further left (-241 / 2 → -121).
struct WindowPosition {
    int x = 0;
    int y = 0;
};
WindowPosition centred_over(int px, int py, int pw, int ph, int width, int height);

class HelpWindow {
  public:
    HelpWindow(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& palette,
               const std::string& version, const std::string& maker_domain,
               HotkeyRecording& recording, HelpWindowCallbacks callbacks);
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    const std::string& path() const { return path_; }
    bool exists() const;
    void destroy();
    void show_shortcuts() { show_tab(true); }
    void show_quick_start() { show_tab(false); }

    BindingEditor& editor() { return *editor_; }
    const std::string& shortcuts_frame() const { return shortcuts_frame_; }
    const std::string& quick_start_frame() const { return quick_start_frame_; }
    const std::string& shortcuts_tab() const { return shortcuts_tab_; }
    const std::string& quick_start_tab() const { return quick_start_tab_; }
    const std::string& close_button() const { return close_button_; }
    const std::string& link_label() const { return link_label_; }

  private:
    void build(const std::string& ctrl_win, const std::string& version,
               const std::string& maker_domain);
    void build_quick_start(const std::string& maker_domain);
    void show_tab(bool shortcuts);
    void place_over(const std::string& ctrl_win);
    std::string command(std::function<void(const std::vector<std::string>&)> fn);

    tk::Interpreter& tk_;
    Palette palette_;
    HotkeyRecording& recording_;
    HelpWindowCallbacks callbacks_;
    std::string path_;
    std::string shortcuts_frame_;
    std::string quick_start_frame_;
    std::string shortcuts_tab_;
    std::string quick_start_tab_;
    std::string close_button_;
    std::string link_label_;
    std::vector<tk::Command> commands_;
    std::unique_ptr<BindingEditor> editor_;
};

}  // namespace vistrel::ui
