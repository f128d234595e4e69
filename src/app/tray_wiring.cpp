// The application's side of the tray icon: making and starting it, handing
// its commands to the Tk thread, the tray menu (a Tk menu, built here each
// time it opens), and what the application tells the icon.

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <typeinfo>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"
#include "tray/tray_log.hpp"
#include "tray/tray_menu.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using tk::Arg;

std::string error_type(const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(e).name();
    std::free(demangled);
    return name;
}

// The monitor holding the point; the whole screen when none does (or none
// was detected).
Rect monitor_holding(const std::vector<Monitor>& monitors, int x, int y, const Rect& screen) {
    for (const Monitor& m : monitors) {
        if (x >= m.x && x - m.x < m.width && y >= m.y && y - m.y < m.height) {
            return {m.x, m.y, m.width, m.height};
        }
    }
    return screen;
}

bool paused_or_ended(vlc::PlayerState state) {
    return state == vlc::PlayerState::Paused || state == vlc::PlayerState::Stopped ||
           state == vlc::PlayerState::Ended;
}

constexpr TrayAction MENU_ACTIONS[] = {
    TrayAction::show,         TrayAction::hide,         TrayAction::pause,
    TrayAction::next,         TrayAction::toggle_video, TrayAction::reset_position,
    TrayAction::check_update, TrayAction::quit,
};

}  // namespace

void DoruVuvuziduzApp::post_to_tk(void (DoruVuvuziduzApp::*method)()) {
    // Runs later on the Tk thread, where the closing flag is read safely;
    // after the event loop the dispatcher refuses the post.
    dispatcher->post([this, method] {
        if (!closing) {
            (this->*method)();
        }
    });
}

void DoruVuvuziduzApp::setup_tray() {
    try {
        TrayCallbacks callbacks;
        callbacks.on_show = [this] { post_to_tk(&DoruVuvuziduzApp::show_controls); };
        callbacks.on_hide = [this] { post_to_tk(&DoruVuvuziduzApp::hide_controls); };
        callbacks.on_quit = [this] { post_to_tk(&DoruVuvuziduzApp::on_closing); };
        callbacks.on_pause = [this] { post_to_tk(&DoruVuvuziduzApp::toggle_pause); };
        callbacks.on_next = [this] { post_to_tk(&DoruVuvuziduzApp::next_video); };
        callbacks.on_reset_position = [this] {
            post_to_tk(&DoruVuvuziduzApp::reset_menu_position);
        };
        callbacks.on_check_update = [this] { post_to_tk(&DoruVuvuziduzApp::check_for_updates); };
        callbacks.on_toggle_video = [this] { post_to_tk(&DoruVuvuziduzApp::toggle_video_layer); };
        callbacks.on_menu = [this](int x_root, int y_root) {
            dispatcher->post([this, x_root, y_root] {
                if (!closing) {
                    show_tray_menu(x_root, y_root);
                }
            });
        };
        TrayOptions options;
        options.assets_folder = assets_dir(program_dir);
        tray_icon = std::make_unique<TrayIcon>("Doru Vuvuziduz", std::move(callbacks), options);
        tray_icon->start();
    } catch (const std::exception& e) {
        tray_log(std::string("setup_tray FAILED: ") + e.what() + "\n" + error_type(e) + ": " +
                 e.what());
        std::cout << "Error setting up tray icon: " << e.what() << std::endl;
    }
}

void DoruVuvuziduzApp::show_tray_menu(int x_root, int y_root) {
    if (!tray_icon) {
        return;
    }
    if (tray_menu_commands.empty()) {
        for (const TrayAction action : MENU_ACTIONS) {
            tray_menu_commands.push_back(command([this, action](const std::vector<std::string>&) {
                if (tray_icon) {
                    tray_icon->activate(action);
                }
            }));
        }
    }
    // The pause text follows the player itself, whatever paused or resumed
    // it (a button, a hotkey, hiding the video layer, the next video, the
    // end of the last one): "Play" whenever choosing the item would play.
    tray_icon->update_pause_state(player && paused_or_ended(player->state()));
    // Built anew each time from the icon's flags, so the pause and video
    // texts are always those of the moment; the old menu goes first.
    tray_menu = ".tray_menu";
    if (window_exists(tray_menu)) {
        tk.call({"destroy", tray_menu});
    }
    const Palette& p = palette;
    tk.call({"menu", tray_menu, "-tearoff", 0, "-background", p.BG_SURFACE, "-foreground", p.FG,
             "-activebackground", p.ACCENT, "-activeforeground", "#1e1e2e", "-font",
             Arg::list({FONT, 9}), "-borderwidth", 0});
    for (const TrayMenuEntry& entry : tray_icon->menu()) {
        if (entry.separator) {
            tk.call({tray_menu, "add", "separator"});
            continue;
        }
        const auto index = static_cast<std::size_t>(entry.action);
        tk.call({tray_menu, "add", "command", "-label", t(entry.key), "-command",
                 tray_menu_commands.at(index), "-font",
                 Arg::list({FONT, 9, entry.is_default ? "bold" : "normal"})});
    }
    // Beside the pointer rather than where Tk would shift it (up onto the
    // pointer near the bottom of the screen, with Quit under it, where the
    // next right click would choose it). Its size is known once Tk has laid
    // it out, at idle time.
    tk.call({"update", "idletasks"});
    const Rect screen{0, 0, tk.call({"winfo", "screenwidth", tray_menu}).as_int(),
                      tk.call({"winfo", "screenheight", tray_menu}).as_int()};
    const ScreenPoint at = tray_menu_position(
        {x_root, y_root}, tk.call({"winfo", "reqwidth", tray_menu}).as_int(),
        tk.call({"winfo", "reqheight", tray_menu}).as_int(),
        monitor_holding(monitor_manager ? monitor_manager->monitors : std::vector<Monitor>{},
                        x_root, y_root, screen));
    // Mapping the menu restacks the program's windows, menus on top.
    // tk_popup posts at exactly this place when it fits the screen, which
    // it does, and takes the pointer as a popup menu does.
    tk.call({"tk_popup", tray_menu, at.x, at.y});
}

}  // namespace vistrel
