#pragma once

// The X pointer driven through xdotool (XTEST), so that events reach the
// program as a user's mouse would send them. Each call returns false when
// xdotool failed.

#include <utility>

namespace vistrel::testing {

using ScreenPoint = std::pair<int, int>;  // x, y in screen pixels

bool pointer_to(ScreenPoint point);

// Presses button 1 at `from`, moves the pointer to `to` in `steps` even
// steps with the button held, and releases it there.
bool press_drag_release(ScreenPoint from, ScreenPoint to, int steps = 16);

}  // namespace vistrel::testing
