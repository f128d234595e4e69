/*
 * Moves the X pointer with xdotool, building the whole drag as one command line so that the button
 * stays held across every move.
 */
#include "support/pointer.hpp"

#include <string>
#include <vector>

#include "support/process.hpp"

namespace vistrel::testing {

bool pointer_to(ScreenPoint point) {
    return run_tool({"xdotool", "mousemove", std::to_string(point.first),
                     std::to_string(point.second)}) == 0;
}

bool press_drag_release(ScreenPoint from, ScreenPoint to, int steps) {
    std::vector<std::string> argv = {
        "xdotool",   "mousemove", std::to_string(from.first), std::to_string(from.second),
        "mousedown", "1"};
    for (int i = 1; i <= steps; ++i) {
        // Integer interpolation: from (0, 0) to (100, 0) in 16 steps, step 1 goes to x = 6, and
        // step 16 lands exactly on 100.
        argv.insert(argv.end(),
                    {"mousemove", std::to_string(from.first + (to.first - from.first) * i / steps),
                     std::to_string(from.second + (to.second - from.second) * i / steps)});
    }
    argv.insert(argv.end(), {"mouseup", "1"});
    return run_tool(argv) == 0;
}

}  // namespace vistrel::testing
