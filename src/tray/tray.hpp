#pragma once

// TrayIcon: the program's icon in the desktop's system tray, its menu's
// commands and its notifications. It knows nothing of the application: it
// gets a name and callbacks, keeps the two flags that choose two menu texts,
// and runs the icon on a thread of its own.
//
// Does: dock a 64 x 64 picture with the hover title (platform/xembed_tray),
// run the default item on a left click, ask for the menu at the pointer on
// a right click, send notifications without blocking the caller, keep the
// tray log.
// Does not: build or show the menu (a Tk menu, so only the Tk thread may:
// `on_menu` hands the request there and the menu's items come back through
// activate()), or make a second icon after the first one's loop ended.
//
// Threads: construct, start, stop, the two updates and show_notification
// on one thread (the Tk thread). The callbacks run on the tray thread (and
// on whichever thread calls activate()), so they must only hand work over.
// The flags are atomic: the tray thread flips the pause flag itself.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tray/tray_menu.hpp"
#include "tray/tray_picture.hpp"

namespace vistrel {

namespace platform {
class XEmbedTrayIcon;
}

// Whether a tray icon can be made: the tray's X11 layer and its imaging
// library are usable. Set once by set_tray_availability(); false before.
bool tray_available();

// The check at start-up: sets the flag tray_available() reads from whether
// the imaging library started, and says so in the tray log.
void set_tray_availability(bool imaging_available, const std::string& imaging_failure = {});

struct TrayCallbacks {
    std::function<void()> on_show;
    std::function<void()> on_hide;
    std::function<void()> on_quit;
    std::function<void()> on_pause;
    std::function<void()> on_next;
    std::function<void()> on_reset_position;  // optional, like the two below
    std::function<void()> on_check_update;
    std::function<void()> on_toggle_video;
    // The user asked for the menu at this screen position.
    std::function<void(int x_root, int y_root)> on_menu;
};

struct TrayOptions {
    bool available = tray_available();
    std::filesystem::path assets_folder;  // where vistrel.ico is looked for
    std::string display_name;             // "" = $DISPLAY
    // Where "Notification error: ..." goes; empty: standard output.
    std::function<void(const std::string&)> console;
};

class TrayIcon {
  public:
    // Makes the picture (when the tray is available); no window, no thread.
    TrayIcon(std::string app_name, TrayCallbacks callbacks, TrayOptions options = {});
    ~TrayIcon();  // stop()
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Creates the icon and starts its thread; returns at once. Skipped (a
    // log line) without the tray or when an icon exists; a failure to
    // create the icon is logged and leaves no icon. A failure to start the
    // thread throws.
    void start();

    // Removes the icon and ends its loop. Waits a short while for the
    // thread; a thread that does not end in time is left to finish alone,
    // owning everything it still uses and running no callback any more.
    void stop();

    void update_pause_state(bool paused);
    void update_video_hidden_state(bool hidden);
    // A desktop notification; nothing without a running icon. Never waits.
    void show_notification(const std::string& title, const std::string& message);

    // Runs one menu command, from any thread (the Tk menu's items call it).
    void activate(TrayAction action);
    // The menu for the flags as they are now.
    std::vector<TrayMenuEntry> menu() const;

    const std::string& app_name() const { return app_name_; }
    bool is_paused() const;
    bool is_video_hidden() const;
    bool is_visible() const { return is_visible_; }
    bool has_icon() const { return icon_ != nullptr; }
    const std::optional<RgbaImage>& image() const { return image_; }
    // The docked icon's X window, 0 while undocked (for tests).
    unsigned long icon_window() const;

    struct Shared;

    // How long stop() waits for the loop thread.
    static constexpr int STOP_WAIT_MS = 500;

  private:
    std::string app_name_;
    TrayOptions options_;
    std::shared_ptr<Shared> shared_;  // also held by the loop thread
    std::shared_ptr<platform::XEmbedTrayIcon> icon_;
    std::optional<RgbaImage> image_;
    std::thread thread_;
    bool is_visible_ = false;
};

}  // namespace vistrel
