// The playlist row's commands: the shuffle and repeat switches, the
// add-videos menu with its file and folder choosers, and the two entry points
// through which the playlist panel plays an entry now or marks it to play
// next. The playlist manager saves every change itself.
//
// Adding never starts playback: the current video, its position and a
// pending play-next choice stay as they were.

#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/video_file_types.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "core/utf8.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using tk::Arg;

std::string repeat_text(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::NONE:
            return t("repeat_off");
        case RepeatMode::ONE:
            return t("repeat_one");
        case RepeatMode::ALL:
            break;
    }
    return t("repeat_all");
}

RepeatMode following_mode(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::ALL:
            return RepeatMode::ONE;
        case RepeatMode::ONE:
            return RepeatMode::NONE;
        case RepeatMode::NONE:
            break;
    }
    return RepeatMode::ALL;
}

}  // namespace

void DoruVuvuziduzApp::toggle_shuffle() {
    playlist_manager->set_shuffle(!playlist_manager->shuffle_enabled);
    tk.call({shuffle_button, "configure", "-text",
             t(playlist_manager->shuffle_enabled ? "shuffle_on" : "shuffle_off")});
    update_playlist_ui();
}

void DoruVuvuziduzApp::cycle_repeat_mode() {
    const RepeatMode next = following_mode(playlist_manager->repeat_mode);
    playlist_manager->set_repeat_mode(next);
    tk.call({repeat_button, "configure", "-text", repeat_text(next)});
    update_playlist_ui();
}

std::string DoruVuvuziduzApp::repeat_button_text() const {
    return repeat_text(playlist_manager->repeat_mode);
}

void DoruVuvuziduzApp::add_videos_to_playlist() {
    if (add_files_command.empty()) {
        add_files_command = command([this](const std::vector<std::string>&) { add_video_files(); });
        add_folder_command =
            command([this](const std::vector<std::string>&) { add_video_folder(); });
    }
    // One menu at a time under a fixed path: it is rebuilt on every press
    // (its texts and colours follow the current language and theme), and the
    // old one goes first so that presses never pile up widgets.
    add_menu = ctrl_win + ".add_menu";
    if (window_exists(add_menu)) {
        tk.call({"destroy", add_menu});
    }
    const Palette& p = palette;
    tk.call({"menu", add_menu, "-tearoff", 0, "-background", p.BG_SURFACE, "-foreground", p.FG,
             "-activebackground", p.ACCENT, "-activeforeground", "#1e1e2e", "-font",
             Arg::list({FONT, 9}), "-borderwidth", 0});
    tk.call({add_menu, "add", "command", "-label", t("add_video_files"), "-command",
             add_files_command});
    tk.call(
        {add_menu, "add", "command", "-label", t("add_folder"), "-command", add_folder_command});
    // At the pointer rather than at the button, wherever the press came from.
    const std::vector<tk::Value> pointer = tk.call({"winfo", "pointerxy", root}).as_list();
    tk.call({"tk_popup", add_menu, pointer.at(0), pointer.at(1)});
}

void DoruVuvuziduzApp::add_video_files() {
    // The chooser belongs to the root window. Its filter is advisory: a name
    // the user types is taken whatever its extension.
    const tk::Value chosen = tk.call(
        {"tk_getOpenFile", "-multiple", 1, "-title", "Select Videos", "-filetypes",
         Arg::list(
             {Arg::list({"Video files", video_file_patterns(PlaylistManager::VIDEO_FORMATS)})})});
    // The chooser waits in a nested event loop, where shutdown may have run.
    if (closing) {
        return;
    }
    // A Tcl list: names may hold blanks and braces. A name that is not
    // valid UTF-8 could never be stored in the settings; it is left out, as
    // the folder scan leaves such names out.
    std::vector<std::string> paths;
    for (std::string& path : chosen.as_strings()) {
        if (is_valid_utf8(path)) {
            paths.push_back(std::move(path));
        } else {
            std::cout << "Warning: skipping a chosen file whose name is not valid UTF-8"
                      << std::endl;
        }
    }
    if (paths.empty()) {
        return;
    }
    // In the chooser's order; duplicates stand as often as they were chosen.
    playlist_manager->add_videos_to_current(paths);
    update_playlist_ui();
    refresh_playlist_panel();
}

void DoruVuvuziduzApp::add_video_folder() {
    const std::string folder =
        tk.call({"tk_chooseDirectory", "-title", "Select Folder to Add"}).str();
    if (closing || folder.empty()) {
        return;
    }
    // A folder that cannot be listed throws: the error reaches the event
    // loop's error report and nothing is added.
    const std::vector<std::string> videos = PlaylistManager::list_folder_videos(folder);
    if (videos.empty()) {
        return;
    }
    playlist_manager->add_videos_to_current(videos);
    update_playlist_ui();
    refresh_playlist_panel();
}

void DoruVuvuziduzApp::play_video_at_index(int index) {
    if (playlist_manager->play_index(index)) {
        play_current_video();
    }
}

void DoruVuvuziduzApp::set_next_video(int index) {
    playlist_manager->set_next_override(index);
}

}  // namespace vistrel
