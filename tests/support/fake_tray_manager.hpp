#pragma once

// A small system-tray host for tests: owns the tray selection of screen 0,
// announces itself, and docks icons in a window of its own at a fixed
// place, as a desktop panel would. Ending it (destruction) closes its
// connection, so the icons go back to the root as with a crashed panel.

#include <chrono>
#include <memory>

namespace vistrel::testing {

struct FakeTrayManagerOptions {
    int x = 100;  // where the docked icon shows, screen pixels
    int y = 100;
    int size = 64;                   // the slot's width and height
    bool offer_argb_visual = false;  // set _NET_SYSTEM_TRAY_VISUAL to a 32-bit visual
};

class FakeTrayManager {
  public:
    // Throws std::runtime_error when it cannot open $DISPLAY or get the selection.
    explicit FakeTrayManager(FakeTrayManagerOptions options = {});
    ~FakeTrayManager();
    FakeTrayManager(const FakeTrayManager&) = delete;
    FakeTrayManager& operator=(const FakeTrayManager&) = delete;

    // Handles its events until an icon has asked to dock and was docked;
    // returns the icon's window, 0 on time-out. The icon draws itself after
    // that, on its own thread: read its pixels by polling.
    unsigned long wait_for_dock(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The depth of the docked icon's window.
    int icon_depth() const;
    // The docked icon's pixel at (x, y) as 0xRRGGBB.
    unsigned long icon_pixel(int x, int y) const;
    // The centre of the slot on the screen.
    int centre_x() const;
    int centre_y() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace vistrel::testing
