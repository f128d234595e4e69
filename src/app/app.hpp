#pragma once

// DoruVuvuziduzApp: the one object that owns a run of the program. `main`
// builds it on the Tk root window "." (the wallpaper) and it lives until
// shutdown destroys that window. Everything here runs on the Tk thread.
//
// Like a state struct with functions, the members are public and grouped by
// the file in src/app/ that defines the methods working on them. Windows are
// kept as Tk path names; an optional window is "" until it is made and is
// tested with `winfo exists` before use.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/effects_logic.hpp"
#include "app/facilities.hpp"
#include "app/mini_bar_logic.hpp"
#include "app/stacking_logic.hpp"
#include "app/theme.hpp"
#include "app/update_check_request.hpp"
#include "core/hotkeys.hpp"
#include "core/monitor.hpp"
#include "core/scheduler.hpp"
#include "tk/command.hpp"
#include "ui/binding_editor.hpp"
#include "version.hpp"

struct _XDisplay;

namespace vistrel {

class ConfigManager;
class PlaylistManager;
class TrayIcon;
namespace tk {
class Interpreter;
class Dispatcher;
}  // namespace tk
namespace vlc {
struct LibVlcApi;
class Instance;
class Player;
}  // namespace vlc
namespace ui {
class TimelineWidget;
class EffectsPanelWindow;
class SettingsPopup;
class PlaylistPanel;
struct EffectValues;
class HelpWindow;
}  // namespace ui
namespace platform {
class HotkeyListener;
}
namespace tk {
class Dispatcher;
}

// What start-up hands the application object.
struct AppEnvironment {
    tk::Interpreter* tk = nullptr;
    Scheduler* scheduler = nullptr;
    Facilities facilities;
    std::shared_ptr<const vlc::LibVlcApi> libvlc;
    std::filesystem::path program_dir;
    // The monitors' source; empty: the X11 one on $DISPLAY.
    std::function<std::unique_ptr<MonitorSource>()> monitor_source;
    // Hands other threads' work to the Tk thread; empty: the application
    // makes its own. Shared with the threads that post to it.
    std::shared_ptr<tk::Dispatcher> dispatcher;
};

class DoruVuvuziduzApp {
  public:
    // Shown in the control window and the help window.
    static constexpr const char* APP_VERSION = VERSION;
    // The program's name in its start-at-log-in entry, the desktop entry in
    // the XDG autostart folder (platform/autostart_entry.hpp).
    static constexpr const char* STARTUP_NAME = "Vistrel_";

    // Builds everything, each step after the ones it needs (app.cpp); throws
    // on any failure that the steps do not handle themselves (start-up then
    // shows its box).
    explicit DoruVuvuziduzApp(AppEnvironment environment);
    ~DoruVuvuziduzApp();
    DoruVuvuziduzApp(const DoruVuvuziduzApp&) = delete;
    DoruVuvuziduzApp& operator=(const DoruVuvuziduzApp&) = delete;

    // ---- app.cpp: construction, resume ----
    tk::Interpreter& tk;
    Scheduler& scheduler;
    const Facilities facilities;  // set once at start-up, never changed
    const std::filesystem::path program_dir;
    const std::string root = ".";  // the Tk root window, which is the wallpaper
    std::unique_ptr<ConfigManager> config_manager;
    std::filesystem::path templates_dir;  // program folder + "templates"
    std::string logo_img;                 // Tk photo name, "" without a logo
    Palette palette;                      // the default colours, then the saved theme's colours
    // Tk's points to pixels (`tk scaling`), chosen at start-up from the
    // primary monitor's height; the fonts follow it, and so does the mini bar.
    double ui_scale = 1.0;
    // Settings mirrors, as stored (their handlers clamp when they write).
    std::int64_t volume = 50;  // percent
    bool is_muted = false;
    double opacity = 0.95;           // 0.1 .. 1.0 from the slider
    std::string menu_color;          // "#rrggbb"
    std::int64_t corner_radius = 0;  // pixels
    double playback_speed = 1.0;     // rate factor
    bool controls_visible = false;
    bool effects_visible = false;
    bool playlist_visible = false;
    bool is_mini_mode = false;
    bool is_fullscreen = false;
    bool is_resize_mode = false;
    std::string effects_panel;   // window path or ""
    std::string playlist_panel;  // window path or ""
    std::string mini_bar;        // window path or ""
    std::unique_ptr<vlc::Instance> vlc_instance;
    std::unique_ptr<vlc::Player> player;
    std::unique_ptr<PlaylistManager> playlist_manager;

    // The stored folder, video and time, as the last step of construction;
    // the time is sought by restore_saved_time once the video has started.
    void resume_last_video();
    void restore_saved_time(std::int64_t ms);

    // ---- wallpaper.cpp: the wallpaper window and its video surface ----
    std::unique_ptr<MonitorManager> monitor_manager;
    bool has_custom_geometry = false;  // a stored or user-made rectangle, not a monitor's
    std::optional<Rect> normal_geometry;
    std::string video_frame;   // black frame filling the root
    std::string video_canvas;  // black canvas libVLC draws into

    void setup_wallpaper_window();
    void create_video_surface();
    unsigned long toplevel_xid(const std::string& window = ".");  // the X wrapper window
    void make_click_through();
    void apply_corner_radius();
    _XDisplay* display() const;  // Tk's X connection

    // ---- control_window.cpp: the control window frame ----
    std::string ctrl_win;     // the control window's path
    std::string video_label;  // the label that shows what plays

    void create_control_window();
    void sep(const std::string& parent);                   // one separator line
    void build_playback_rows(const std::string& content);  // folder row to corner row
    void build_setting_rows(const std::string& content);   // window row to exit row
    // Row pieces shared by the playback and setting rows, in the palette in
    // force: a row Frame in `content` (fill x, pady 4), a caption Label
    // packed at the row's left, and a Button in the style `btn` (main
    // actions) or `btn2` (the others), made but not packed.
    enum class ButtonStyle { btn, btn2 };
    std::string make_row(const std::string& content, const std::string& name);
    void make_caption(const std::string& row, const std::string& key, int right_padx = 6);
    void make_button(const std::string& path, const std::string& text, std::function<void()> action,
                     ButtonStyle style);
    // The playback rows' widgets (paths; the seek bar is an object). Shared,
    // not unique, so that files destroying the application need not see the
    // widget's type.
    std::string shuffle_button;
    std::string repeat_button;
    std::shared_ptr<ui::TimelineWidget> timeline;
    std::string volume_slider;
    std::string volume_val_label;
    std::string mute_button;
    std::string speed_slider;
    std::string speed_val_label;
    std::string opacity_slider;
    std::string opacity_label;
    std::string corner_slider;
    std::string corner_val_label;
    // The setting rows' widgets (control_setting_rows.cpp).
    std::string fullscreen_button;
    std::string resize_button;
    std::string monitor_combo;
    std::string language_combo;
    std::string menu_color_indicator;
    std::string startup_btn;     // the start-at-log-in switch
    std::string esc_toggle_btn;  // the Esc exit switch

    void toggle_esc_exit();  // the Esc switch of the exit row

    // ---- panel_color.cpp: the control window's own background colour ----
    void set_menu_color(const std::string& color);
    void pick_menu_color();
    void apply_menu_color(const std::string& color);  // paints the window; stores nothing

    // ---- window_modes.cpp: opacity, corners, full screen ----
    void on_opacity_change(const std::string& value);        // the slider's value text
    void on_corner_radius_change(const std::string& value);  // the slider's value text
    Rect get_current_monitor_bounds();                       // the full-screen rectangle
    void toggle_fullscreen();
    void remove_click_through();
    // The wallpaper's rectangle as Tk reports it, after any pending geometry
    // change has been applied.
    Rect root_rect();

    // ---- resize_mode.cpp: moving and resizing the wallpaper ----
    // (is_resize_mode is with the settings mirrors above.)
    bool was_playing_before_resize = false;  // playback resumes when the mode ends
    double pre_resize_opacity = 0.95;        // restored when the mode ends
    std::string resize_action;               // edge code of the drag, "" between drags
    int resize_start_x = 0;                  // pointer at the press, screen pixels
    int resize_start_y = 0;
    std::optional<Rect> resize_start_geom;   // the wallpaper at the press
    int edge_size = 30;                      // width of the edge zones, pixels
    std::string resize_overlay;              // window path or ""
    std::vector<std::string> border_strips;  // top, bottom, left, right
    // The overlay's event commands, made on the first entry and kept.
    std::vector<std::string> resize_commands;

    void toggle_resize_mode();
    void enter_resize_mode();
    void exit_resize_mode();
    std::string get_edge(int x_root, int y_root);  // an edge code
    // The overlay's pointer events, in screen pixels; the cursor shows the
    // edge under the pointer.
    void resize_cursor(int x_root, int y_root);
    void resize_press(int x_root, int y_root);
    void resize_drag(int x_root, int y_root);
    void resize_release();

    // ---- playlist_commands.cpp: shuffle, repeat, adding videos, play now, play next ----
    std::string add_menu;            // the add-videos menu, child of ctrl_win; "" until first shown
    std::string add_files_command;   // its entries' Tcl commands, made once and
    std::string add_folder_command;  // kept, however often the menu is rebuilt

    void toggle_shuffle();
    void cycle_repeat_mode();
    std::string repeat_button_text() const;  // the repeat button's text for the current mode
    void add_videos_to_playlist();
    void add_video_files();
    void add_video_folder();
    void toggle_playlist_panel();
    void play_video_at_index(int index);
    void set_next_video(int index);

    // ---- monitor_choice.cpp: the display row's choice, the panel reset ----
    void apply_monitor_change();
    void reset_menu_position();

    // ---- snapshot.cpp ----
    void take_snapshot();

    // ---- autostart.cpp: start at log-in ----
    bool is_in_startup();           // whether the autostart entry exists
    void set_startup(bool enable);  // writes or removes the entry
    void toggle_startup();          // the switch's command

    // ---- control_placement.cpp: centring, dragging, hide/show ----
    int drag_x = 0;  // pointer offset inside the title bar at the press
    int drag_y = 0;

    void position_control_window();  // centred in the work area
    void start_drag(int x, int y);
    void on_drag(int x, int y);
    bool is_on_screen(int x, int y, int w = 100, int h = 40);  // on any monitor now
    void show_controls();
    void hide_controls();
    void manual_toggle_controls();
    void raise_mini_bar();

    // ---- playback.cpp: playback commands, the video label ----
    std::optional<TimerId> filter_after_id;                     // pending effects timer
    Scheduler::Clock::time_point last_video_transition_time{};  // the last media change
    bool eof_filter_disarmed = false;                           // cleared by each media change
    bool eof_transition_pending = false;                        // cleared by each media change
    bool video_layer_hidden = false;                            // root withdrawn; never stored

    void select_folder();
    void load_video_folder(const std::string& folder);
    void play_current_video();  // the one place where the media changes
    void update_playlist_ui();
    void next_video();
    void previous_video();
    void toggle_pause();
    void toggle_video_layer();
    void on_volume_change(const std::string& value);  // the slider's value text
    void toggle_mute();
    void on_speed_change(const std::string& value);  // the slider's value text
    void on_speed_change(double value);
    void adjust_speed(double delta);  // nothing without the speed slider
    void increase_speed();
    void decrease_speed();
    void disable_adjust_for_eof();  // defined in effects.cpp

    // ---- watchdog.cpp: the 500 ms tick and the end of a video ----
    int watchdog_ticks = 0;  // monitor_playback runs so far (diagnostics)

    void monitor_playback();
    void begin_eof_transition();
    void finish_eof_transition();  // nothing when a video started since
    void on_timeline_seek(std::int64_t position_ms);

    // ---- effects.cpp: video effects, the effects window, and the end-of-video
    // switch-off (disable_adjust_for_eof, declared with playback) ----
    // The window object behind `effects_panel`; null until the control window
    // makes it. Shared, like `timeline`, so that files destroying the
    // application need not see its type.
    std::shared_ptr<ui::EffectsPanelWindow> effects_window;
    std::string effects_toggle;   // the control window's effects button, "" until built
    bool filters_warned = false;  // told once that the player lacks float adjust values
    // The debounce and the cool-down; its pending timer is filter_after_id.
    FilterApplyTimer filter_timer{
        scheduler,
        filter_after_id,
        last_video_transition_time,
        {[this] { return player->state(); }, [this] { apply_video_filters(); }}};

    void create_effects_window();  // made hidden by create_control_window
    Json load_filter_config();     // the stored `filters`, or the defaults when there are none
    void on_filter_change(const ui::EffectValues& values);  // the effects panel's callback
    void apply_video_filters_safe();                        // through the debounce and cool-down
    void apply_video_filters();
    void toggle_effects_panel();

    // ---- session_end.cpp: timers the object owns, the end of the session ----
    // Every timer `after` schedules. Cancelled when the object goes, also
    // when its constructor fails part-way: their callbacks hold `this`.
    OwnedTimers owned_timers{scheduler};

    // Stores where playback stands and writes the settings at once, with
    // every change still waiting for its debounced write. For the end of the
    // process when the X connection is lost: callable from any thread, uses
    // no X, never throws; does nothing once shutdown has begun.
    void save_before_exit() noexcept;

    // ---- mini_bar.cpp, theme_apply.cpp: the mini bar, the settings pop-up, themes ----
    // The mini bar's seek bar and pause button, made with the bar (mini_bar
    // above holds its window).
    std::shared_ptr<ui::TimelineWidget> mini_timeline;
    std::string mini_pause_btn;
    int mini_drag_x = 0;  // press point inside the bar's inner frame
    int mini_drag_y = 0;
    // Open settings pop-ups; the closed ones are dropped at the next open
    // (never while one of their own commands runs).
    std::vector<std::shared_ptr<ui::SettingsPopup>> settings_popups;

    void create_mini_bar();              // built withdrawn
    MiniBarSize mini_bar_size() const;   // at ui_scale
    void mini_start_drag(int x, int y);  // a press on the bar's margins
    void mini_on_drag();                 // also stores the place
    void minimize_controls();            // to the mini bar
    void expand_controls();              // back to the control window
    void show_theme_picker();            // opens a settings pop-up
    // Lays the theme in templates/`theme_file` over the palette, stores it and
    // rebuilds the control window; an empty or unreadable file changes nothing.
    void apply_theme(const std::string& theme_file);

    // ---- playlist_panel.cpp: the playlist panel beside the control window ----
    // (toggle_playlist_panel, the playlist button's command, is declared with
    // the playlist commands.) The window object behind `playlist_panel`;
    // null until the first press of the playlist button. Shared: a rename
    // keeps it alive through its modal prompt.
    std::shared_ptr<ui::PlaylistPanel> playlist_window;

    void refresh_playlist_panel();  // shown or hidden, whenever it exists
    void place_playlist_panel();    // a drag step of the control window, while shown
    void reshow_playlist_panel();   // the controls are back: opens it again if it was open
    // Destroys it and clears playlist_visible (a theme change); the next
    // press of the playlist button builds a new one in the palette then in force.
    void close_playlist_panel();
    void show_in_file_manager(const std::string& video_path);  // off the Tk thread

    // ---- hotkeys.cpp: global hotkeys, the Esc exit, the help window ----
    // The listener created last; null until one was created. A rebuild
    // whose start failed keeps the new, unstarted one.
    std::unique_ptr<platform::HotkeyListener> hotkey_listener;
    ui::HotkeyRecording hotkey_recording;  // one for all help windows
    bool hotkey_overrides_warned = false;  // a bad hotkey_overrides is logged once per run
    // Open help windows (and closed ones until the next show_help).
    std::vector<std::shared_ptr<ui::HelpWindow>> help_windows;
    // Posted hotkey actions hold it weakly: none runs once the object is gone.
    std::shared_ptr<bool> hotkeys_alive = std::make_shared<bool>(true);

    HotkeyBindings load_hotkey_bindings();  // in table order
    // Each action id with the command it runs.
    std::vector<std::pair<std::string, std::function<void()>>> hotkey_callback_map();
    void setup_hotkeys();
    void reload_hotkeys();
    void esc_exit();  // quits while the Esc switch is on
    // Runs a hotkey's action posted from the listener, unless shutdown began
    // or the keys belong to a combination being recorded.
    void run_hotkey_action(const std::function<void()>& action);
    void show_help();
    void save_hotkey_binding(const std::string& action_id, const std::string& combo);
    void reset_hotkey_binding(const std::string& action_id);
    void focus_window(const std::string& path);  // Tk's focus and the X input focus
    void open_home_page();

    // ---- tray_wiring.cpp: the tray icon, its menu, the update check (update_check.cpp) ----
    std::shared_ptr<tk::Dispatcher> dispatcher;  // the tray thread and workers post through it
    // Made by setup_tray and kept for the whole run, also when it could not
    // start; null without a tray (minimize_to_tray false).
    std::unique_ptr<TrayIcon> tray_icon;
    std::string tray_menu;  // the tray's Tk menu, child of the root; "" until first shown
    std::vector<std::string> tray_menu_commands;  // one Tcl command per TrayAction, made once
    ReleaseRequest release_request;  // where the update check asks (tests: a local server)

    void setup_tray();
    // The tray menu at this screen position, built from the icon's flags now.
    void show_tray_menu(int x_root, int y_root);
    // From any thread: `method` runs on the Tk thread unless shutdown began.
    void post_to_tk(void (DoruVuvuziduzApp::*method)());
    void check_for_updates();  // returns at once
    // On the Tk thread: the box for a check's answer (nullopt: it failed).
    void show_update_result(const std::optional<std::string>& latest);
    // A managed Tk message box over the root; returns the button chosen.
    std::string show_update_box(const std::string& icon, const std::string& type,
                                const std::string& title, const std::string& message);

    // ---- stacking.cpp: the program's own window order ----
    // Puts every mapped toplevel of the program in its place, bottom to top:
    // wallpaper, resize frame, control window and mini bar, panels and
    // pop-ups, dialogs, menus and combobox lists (stacking_logic.hpp). The
    // windows are found by walking Tk's toplevels, so a new panel only has to
    // be an override-redirect toplevel, a new dialog a managed one. Call it
    // after raising any of them. A toplevel's mapping also calls it (once per
    // turn of the event loop): that is how Tk's modal dialogs, which map and
    // wait inside their own event loop, end up on top. A dialog that its
    // window manager has not shown yet is placed again shortly after.
    void restack_windows();
    bool restack_pending = false;   // a restack waits for the event loop
    int restack_retries = 0;        // made for a dialog not yet shown by the WM
    std::string map_watch_command;  // the `bind all <Map>` hook, "" until set
    void watch_window_mapping();    // sets the hooks once
    void restack_soon(int ms);      // coalesced restack_windows() on a timer
    ToplevelFacts toplevel_facts(const std::string& path);
    ProgramWindows program_windows() const;
    // Without the window functions: Tk's raise, only when the program's
    // windows are out of order among themselves.
    void restack_with_tk_alone(std::vector<ToplevelFacts> facts, const ProgramWindows& program);
    // A dialog just mapped takes the keyboard focus, as a window manager
    // gives it; on a bare X server nothing else would.
    void focus_new_dialog(const std::string& path);
    // The program's own dialogs and menus now open (or just closed), noted
    // by the <Map>, <Unmap> and <Destroy> hooks.
    OpenPopups open_popups;
    // Whether an Escape heard by the global listener belongs to one of the
    // program's own dialogs or menus; closes a menu that Tk's keyboard
    // binding cannot reach.
    bool escape_for_open_popup();

    // ---- shutdown.cpp ----
    // The root is destroyed; later requests do nothing. Atomic: the lost X
    // connection's last words read it from whichever thread noticed.
    std::atomic<bool> closing = false;

    void on_closing();

    // Helpers shared by the files above.
    bool window_exists(const std::string& path);
    // A Tcl command calling `fn`, kept alive as long as the object.
    std::string command(std::function<void(const std::vector<std::string>&)> fn);
    // Schedules `fn` on the scheduler; it does nothing once shutdown began.
    TimerId after(int ms, std::function<void()> fn);

  private:
    void read_settings_mirrors();
    std::vector<tk::Command> commands_;
};

}  // namespace vistrel
