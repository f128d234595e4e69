/*
 * Runs an XEmbed tray icon on its own thread and routes its clicks to the application's callbacks.
 * Shared holds what both sides use: the callbacks, the paused and video-hidden flags the menu
 * reads, the stopping flag, and the end-of-loop signal guarded by mutex. start() builds a fresh
 * Shared and icon and starts a thread that owns both, while clicks reach Shared through a weak
 * pointer. stop() marks the state stopping, asks the icon to stop, and waits up to STOP_WAIT_MS
 * for the thread, then joins it or leaves it detached. Notifications go out on their own detached
 * threads.
 */
#include "tray/tray.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/desktop_notification.hpp"
#include "platform/xembed_tray.hpp"
#include "tray/tray_log.hpp"

namespace vistrel {

namespace {
// Process-wide, so tray_available() can be read from any thread.
std::atomic<bool> tray_is_available{false};
}  // namespace

bool tray_available() {
    return tray_is_available.load();
}

void set_tray_availability(bool imaging_available, const std::string& imaging_failure) {
    tray_is_available.store(imaging_available);
    if (imaging_available) {
        tray_log("tray libraries loaded: Xlib system tray, Magick++ imaging");
    } else {
        // An empty failure text is replaced by a generic one.
        tray_log("IMPORT FAILED: " + (imaging_failure.empty()
                                          ? std::string("Magick++ cannot read icon files")
                                          : imaging_failure));
    }
}

struct TrayIcon::Shared {
    TrayCallbacks callbacks;  // never changed after construction
    std::atomic<bool> is_paused{false};
    std::atomic<bool> is_video_hidden{false};
    // Checked when activate() and click() begin, so a callback that already passed the check may
    // still be running while stop() waits.
    std::atomic<bool> stopping{false};  // no callback runs once stop() began
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;  // the loop thread is done; under mutex

    static void call(const std::function<void()>& fn) {
        if (fn) {
            fn();
        }
    }

    // Reached from the tray thread through click() and from the caller's thread through
    // TrayIcon::activate.
    void activate(TrayAction action) {
        if (stopping.load()) {
            return;
        }
        switch (action) {
            case TrayAction::show:
                call(callbacks.on_show);
                break;
            case TrayAction::hide:
                call(callbacks.on_hide);
                break;
            case TrayAction::pause:
                // Flipped first, so the menu shows the expected state at
                // once; the application confirms or corrects it.
                is_paused.store(!is_paused.load());
                call(callbacks.on_pause);
                break;
            case TrayAction::next:
                call(callbacks.on_next);
                break;
            case TrayAction::toggle_video:
                call(callbacks.on_toggle_video);
                break;
            case TrayAction::reset_position:
                call(callbacks.on_reset_position);
                break;
            case TrayAction::check_update:
                call(callbacks.on_check_update);
                break;
            case TrayAction::quit:
                call(callbacks.on_quit);
                break;
        }
    }

    void click(platform::TrayButton button, int x_root, int y_root) {
        if (button == platform::TrayButton::primary) {
            // A primary click activates every entry marked as default, in menu order; for this
            // lookup the menu is built with both flags false.
            for (const TrayMenuEntry& entry : tray_menu_entries(false, false)) {
                if (entry.is_default) {
                    activate(entry.action);
                }
            }
        } else if (!stopping.load() && callbacks.on_menu) {
            // Any other button asks the application for its menu at the pointer's root
            // coordinates.
            callbacks.on_menu(x_root, y_root);
        }
    }
};

TrayIcon::TrayIcon(std::string app_name, TrayCallbacks callbacks, TrayOptions options)
    : app_name_(std::move(app_name)),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()) {
    shared_->callbacks = std::move(callbacks);
    if (options_.available) {
        image_ = create_tray_picture(options_.assets_folder);
    }
}

TrayIcon::~TrayIcon() {
    stop();
}

void TrayIcon::start() {
    // Calling start() again while an icon exists only logs.
    if (!options_.available || icon_) {
        tray_log(std::string("start() skipped: TRAY_AVAILABLE=") +
                 (options_.available ? "True" : "False") +
                 ", icon=" + (icon_ ? "<XEmbed icon>" : "None"));
        return;
    }
    // A new shared state: a thread of an earlier icon may still hold the old one.
    auto shared = std::make_shared<Shared>();
    // Callbacks and flag values carry over, so a restarted icon keeps the menu state.
    shared->callbacks = shared_->callbacks;
    shared->is_paused.store(shared_->is_paused.load());
    shared->is_video_hidden.store(shared_->is_video_hidden.load());
    shared_ = shared;
    try {
        platform::XEmbedTrayIconOptions icon_options;
        icon_options.display_name = options_.display_name;
        icon_options.title = app_name_;
        icon_options.width = image_->width;
        icon_options.height = image_->height;
        icon_options.rgba = image_->pixels;
        // The click handler holds the state weakly: once no owner keeps it, clicks are dropped.
        icon_options.on_click = [weak = std::weak_ptr<Shared>(shared)](platform::TrayButton button,
                                                                       int x, int y) {
            if (const auto state = weak.lock()) {
                state->click(button, x, y);
            }
        };
        icon_options.log = [](const std::string& line) { tray_log(line); };
        icon_ = std::make_shared<platform::XEmbedTrayIcon>(std::move(icon_options));
        tray_log("icon created");
    } catch (const std::exception& e) {
        tray_log(std::string("creating the icon FAILED: ") + e.what());
        // icon_ stays empty, so stop() does nothing and a later start() tries again.
        return;
    }
    // The thread owns what it uses: the icon and the shared state outlive
    // this object when stop() has to leave the thread behind.
    thread_ = std::thread([icon = icon_, shared] {
        tray_log("icon.run() starting");
        try {
            icon->run();
            tray_log("icon.run() exited normally");
        } catch (const std::exception& e) {
            tray_log(std::string("icon.run() RAISED: ") + e.what());
        } catch (...) {
            tray_log("icon.run() RAISED: unknown error");
        }
        // Set under the mutex so the predicate in stop() cannot miss it between its check and its
        // wait.
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->ended_signal.notify_all();
    });
    is_visible_ = true;
    tray_log("tray thread started");
}

void TrayIcon::stop() {
    if (!icon_) {
        return;
    }
    // Set before the icon is asked to stop, so clicks arriving while its loop winds down run no
    // callback.
    shared_->stopping.store(true);
    icon_->request_stop();
    if (thread_.joinable()) {
        std::unique_lock lock(shared_->mutex);
        const bool ended = shared_->ended_signal.wait_for(
            lock, std::chrono::milliseconds(STOP_WAIT_MS), [this] { return shared_->ended; });
        lock.unlock();
        if (ended) {
            thread_.join();
        } else {
            tray_log("the tray thread did not end in time; leaving it to end alone");
            // The detached thread keeps the icon and the state alive through its own copies.
            thread_.detach();
        }
    }
    // Clearing icon_ also makes later stop() calls, including the destructor's, return at once.
    icon_.reset();
    is_visible_ = false;
}

void TrayIcon::update_pause_state(bool paused) {
    if (options_.available) {
        // Without a tray the flags keep their values.
        shared_->is_paused.store(paused);
    }
}

void TrayIcon::update_video_hidden_state(bool hidden) {
    if (options_.available) {
        shared_->is_video_hidden.store(hidden);
    }
}

void TrayIcon::show_notification(const std::string& title, const std::string& message) {
    if (!options_.available || !icon_) {
        return;
    }
    auto console = options_.console;
    // A thread per notification: the bus call may wait for the service to
    // start, and snapshots are far apart. It owns copies of everything.
    std::thread([app = app_name_, title, message, console = std::move(console)] {
        // A returned message means failure; it goes to the console callback if one was given,
        // otherwise to standard output.
        const auto failure = platform::send_desktop_notification(app, title, message);
        if (failure) {
            const std::string line = "Notification error: " + *failure;
            if (console) {
                console(line);
            } else {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
        }
    }).detach();
}

void TrayIcon::activate(TrayAction action) {
    shared_->activate(action);
}

std::vector<TrayMenuEntry> TrayIcon::menu() const {
    return tray_menu_entries(shared_->is_paused.load(), shared_->is_video_hidden.load());
}

bool TrayIcon::is_paused() const {
    return shared_->is_paused.load();
}
bool TrayIcon::is_video_hidden() const {
    return shared_->is_video_hidden.load();
}

unsigned long TrayIcon::icon_window() const {
    // 0 when no icon is running.
    return icon_ ? icon_->window() : 0;
}

}  // namespace vistrel
