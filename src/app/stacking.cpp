// The program's own window order: the wallpaper lowest, the control window
// or mini bar above it.

#include <iostream>

#include "app/app.hpp"
#include "platform/x11_window.hpp"

namespace vistrel {

void DoruVuvuziduzApp::restack_windows() {
    if (!facilities.windows) {
        return;
    }
    try {
        _XDisplay* const d = display();
        platform::raise_topmost(d, get_toplevel_hwnd(root));
        for (const std::string* window : {&ctrl_win, &mini_bar}) {
            if (window_exists(*window)) {
                platform::raise_topmost(d, get_toplevel_hwnd(*window));
            }
        }
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not restack the program's windows: " << e.what() << std::endl;
    }
}

}  // namespace vistrel
