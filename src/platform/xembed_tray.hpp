#pragma once

// A status icon in the desktop's system tray through the freedesktop
// system-tray protocol (XEmbed docking), on an X connection of its own.
//
// Implemented:
//  [X] docking with the tray manager of the default screen, and docking
//      again whenever a new manager announces itself (a restarted panel)
//  [X] the manager's _NET_SYSTEM_TRAY_VISUAL: a 32-bit visual gives real
//      alpha; otherwise the tray's own background shows through the
//      transparent part of the picture (a clip mask)
//  [X] the picture scaled to whatever size the tray gives the icon
//  [X] the hover title as the window's name (there is no tooltip protocol)
//  [X] button releases reported with their screen position
//  [X] one loop blocking in poll() on the X connection and an eventfd:
//      no busy waiting, and a stop request from any thread ends it at once
// Not implemented: balloon messages (the protocol's are rarely shown; the
// desktop notification service is used instead), the tray's orientation.
//
// Without a tray manager the loop simply waits for one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vistrel::platform {

enum class TrayButton { primary, secondary };

struct XEmbedTrayIconOptions {
    std::string display_name;  // "" = $DISPLAY
    std::string title;         // hover title
    int width = 0;             // the picture, RGBA rows
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // On the loop thread: a button was released over the icon at this
    // screen position.
    std::function<void(TrayButton, int x_root, int y_root)> on_click;
    // On the loop thread: one line for the tray log.
    std::function<void(const std::string&)> log;
};

class XEmbedTrayIcon {
  public:
    // Opens the connection; throws PlatformError when it cannot. Creates no
    // window yet.
    explicit XEmbedTrayIcon(XEmbedTrayIconOptions options);
    ~XEmbedTrayIcon();
    XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
    XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

    // The loop: docks, draws, reports clicks until request_stop(), then
    // removes the icon and returns. Run it on one thread, once. Throws
    // PlatformError when the connection fails.
    void run();

    // From any thread, also before run(): the loop ends at its next wake.
    void request_stop() noexcept;

    // The icon's X window while docked, else 0 (for tests and the log).
    unsigned long window() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace vistrel::platform
