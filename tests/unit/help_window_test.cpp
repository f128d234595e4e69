/*
 * These tests cover two small pieces of window logic. The first places a window centred over the
 * control window. The second is the gate that keeps hotkeys from firing while a binding is being
 * recorded and for a short time after a key press ends the recording.
 */
#include <gtest/gtest.h>

#include "ui/binding_editor.hpp"
#include "ui/help_window.hpp"

namespace vistrel::ui {
namespace {

// x = px + (pw - width) / 2, rounded down. Case 1: 100 + (400 - 200) / 2 = 200. Case 2: 0 + (100 -
// 341) / 2 = -120.5, which rounds to -121. Case 4: 10 + 1 / 2 rounds down to 10.
TEST(HelpWindowPlacement, CentresOverTheControlWindowRoundingDown) {
    const struct {
        int px, py, pw, ph, width, height;
        int x, y;
    } cases[] = {
        {100, 200, 400, 300, 200, 100, 200, 300},
        // Wider and taller than the control window: offsets go negative and
        // an odd difference rounds towards minus infinity.
        {0, 0, 100, 40, 341, 501, -121, -231},
        {500, 300, 420, 600, 421, 601, 499, 299},
        {10, 10, 101, 51, 100, 50, 10, 10},
    };
    for (const auto& c : cases) {
        const WindowPosition at = centred_over(c.px, c.py, c.pw, c.ph, c.width, c.height);
        EXPECT_EQ(at.x, c.x) << c.pw << " " << c.width;
        EXPECT_EQ(at.y, c.y) << c.ph << " " << c.height;
    }
}

// Hotkeys are held while a cancel callback is set. Once it is cleared, they are held for 500 ms
// after ended_by_key: at 499 ms they are still held, and at exactly 500 ms they are not.
TEST(HotkeyRecordingGate, HoldsHotkeysWhileRecordingAndJustAfterAKeyEndedIt) {
    using Clock = HotkeyRecording::Clock;
    using std::chrono::milliseconds;
    const Clock::time_point now = Clock::now();
    HotkeyRecording recording;
    EXPECT_FALSE(recording.holds_hotkeys(now));
    recording.cancel = [] {};
    EXPECT_TRUE(recording.holds_hotkeys(now));
    recording.cancel = nullptr;
    recording.ended_by_key = now;
    EXPECT_TRUE(recording.holds_hotkeys(now + milliseconds(499)));
    EXPECT_FALSE(recording.holds_hotkeys(now + milliseconds(500)));
}

}  // namespace
}  // namespace vistrel::ui
