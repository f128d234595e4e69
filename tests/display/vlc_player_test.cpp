// libVLC loaded at run time and the player wrapper, playing generated clips
// into a Tk canvas on the X server in $DISPLAY.
//
// The instance uses the program's own options. Its default audio output
// keeps the volume readable even without a sound card (a dummy output would
// read 0 whatever was set); the clips carry no audio, so nothing tries to
// open a device.

#include <dlfcn.h>

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_clips.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "vlc/libvlc_api.hpp"
#include "vlc/player.hpp"

namespace vistrel::vlc {
namespace {

using namespace std::chrono_literals;
using testing::ClipKind;
using testing::TempDir;
using testing::test_clip;

// ---- helpers ----

// Services Tk events until `done` or the timeout; false on timeout.
using testing::pump_for;
using testing::pump_until;

// One interpreter and one video canvas serve every test of the process (Tk
// is not known to work with several interpreters). Never deleted.
struct Screen {
    tk::Interpreter tk{"vlc_player_tests"};
    std::uint32_t canvas_id = 0;

    Screen() {
        // Tk counts a window as mapped once it asked for it; the server
        // shows it, and lets us read it back, only at the first Expose.
        bool exposed = false;
        const tk::Command on_expose =
            tk.create_command([&](const tk::CommandArgs&) { exposed = true; });
        tk.call({"wm", "geometry", ".", "320x240+0+0"});
        tk.call({"canvas", ".video", "-background", "black", "-highlightthickness", 0, "-width",
                 320, "-height", 240});
        tk.call({"bind", ".video", "<Expose>", on_expose.name()});
        tk.call({"pack", ".video", "-fill", "both", "-expand", 1});
        if (!pump_until([&] { return exposed; })) {
            throw std::runtime_error("the video canvas was never shown");
        }
        tk.call({"bind", ".video", "<Expose>", ""});
        canvas_id = static_cast<std::uint32_t>(tk.call({"winfo", "id", ".video"}).as_int());
    }
};

Screen& screen() {
    static Screen* const shared = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            throw std::runtime_error("needs the test runner's X server in $DISPLAY");
        }
        return new Screen;
    }();
    return *shared;
}

// The system's libVLC with the program's options, shared like the screen:
// starting libVLC scans its plugins, which takes a while.
Instance& instance() {
    static Instance* const shared = [] {
        const TempDir no_copy;
        return new Instance(load_libvlc(no_copy.path()).api, default_instance_options());
    }();
    return *shared;
}

// A player drawing into the shared canvas, stopped before the test ends.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen();
        player_.emplace(instance());
        player_->set_xwindow(screen().canvas_id);
    }
    void TearDown() override {
        player_->stop();
        player_.reset();
        pump_for(50ms);  // let the canvas repaint black
    }

    Player& player() { return *player_; }

    bool wait_for_state(PlayerState wanted) {
        return pump_until([&] { return player().state() == wanted; });
    }

  private:
    std::optional<Player> player_;
};

// Mean HSL saturation and lightness of the canvas as the X server holds it,
// both in 0..1.
struct Colour {
    double saturation = 0;
    double lightness = 0;
};

Colour capture_canvas() {
    const TempDir folder;
    const std::filesystem::path shot = folder.path() / "shot.ppm";
    const testing::ToolResult result = testing::run_tool_output({"import", "-silent", "-window",
                                                                 std::to_string(screen().canvas_id),
                                                                 "-depth", "8", shot.string()});
    if (result.status != 0) {
        throw std::runtime_error("import failed with status " + std::to_string(result.status) +
                                 ": " + result.output);
    }
    // Binary PPM: "P6", width, height, maximum, one white-space byte, RGB.
    std::ifstream in(shot, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (!in || magic != "P6" || width <= 0 || height <= 0 || maximum != 255) {
        throw std::runtime_error("import wrote no 8-bit PPM image");
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    if (!in) {
        throw std::runtime_error("the captured image is cut short");
    }
    Colour sum;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const double r = pixels[i] / 255.0;
        const double g = pixels[i + 1] / 255.0;
        const double b = pixels[i + 2] / 255.0;
        const double high = std::max({r, g, b});
        const double low = std::min({r, g, b});
        const double lightness = (high + low) / 2;
        const double spread = high - low;
        sum.lightness += lightness;
        if (spread > 0) {
            sum.saturation += spread / (1 - std::abs(2 * lightness - 1));
        }
    }
    const double count = static_cast<double>(pixels.size() / 3);
    return {sum.saturation / count, sum.lightness / count};
}

// ---- loading ----

TEST(LibVlcLoading, SystemLibraryIsUsedWhenNoCopyIsBesideTheProgram) {
    const TempDir program_dir;
    const LoadedLibVlc loaded = load_libvlc(program_dir.path());
    ASSERT_NE(loaded.api, nullptr);
    EXPECT_EQ(loaded.path, "libvlc.so.5");
    EXPECT_TRUE(loaded.api->has_adjust_float);  // libVLC 3.0 has it
    EXPECT_NE(loaded.api->video_set_adjust_float, nullptr);
}

TEST(LibVlcLoading, CopyBesideTheProgramIsLoadedByItsFullPath) {
    const TempDir program_dir;
    const std::filesystem::path copy = bundled_libvlc_path(program_dir.path());
    EXPECT_EQ(copy, program_dir.path() / "libvlc.so.5");
    // A link to the system's library stands in for a shipped copy.
    const TempDir no_copy;
    const LoadedLibVlc system = load_libvlc(no_copy.path());
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(system.api->new_instance), &info), 0);
    std::filesystem::create_symlink(info.dli_fname, copy);

    const LoadedLibVlc loaded = load_libvlc(program_dir.path());
    EXPECT_EQ(loaded.path, copy.string());
    ASSERT_NE(loaded.api, nullptr);
    EXPECT_NE(loaded.api->new_instance, nullptr);
}

TEST(LibVlcLoading, BrokenCopyBesideTheProgramFailsWithoutFallingBackToTheSystem) {
    const TempDir program_dir;
    const std::filesystem::path copy = program_dir.write("libvlc.so.5", "not a library\n");
    try {
        load_libvlc(program_dir.path());
        FAIL() << "a file that is no library loaded";
    } catch (const LibVlcLoadError& e) {
        EXPECT_NE(std::string(e.what()).find(copy.string()), std::string::npos) << e.what();
    }
}

TEST(LibVlcInstance, UnknownOptionIsRefusedWithAnError) {
    const TempDir no_copy;
    const LoadedLibVlc loaded = load_libvlc(no_copy.path());
    EXPECT_THROW(Instance(loaded.api, {"--quiet", "--no-such-option-anywhere"}),
                 std::runtime_error);
}

TEST(LibVlcInstance, TextIsTheHandleAsAPointer) {
    const std::string text = instance().text();
    EXPECT_TRUE(text.starts_with("0x")) << text;
    EXPECT_GT(text.size(), 2U);
}

// ---- playback ----

TEST_F(PlayerTest, ClipPlaysThroughToEnded) {
    const std::filesystem::path& clip = test_clip(ClipKind::Short);
    player().set_media(clip.string());
    const auto started = std::chrono::steady_clock::now();
    player().play();

    ASSERT_TRUE(wait_for_state(PlayerState::Playing)) << static_cast<int>(player().state());
    EXPECT_TRUE(player().is_playing());
    ASSERT_TRUE(pump_until([&] { return player().time_ms() >= 500; })) << player().time_ms();
    EXPECT_NEAR(static_cast<double>(player().length_ms()), 2000.0, 200.0);

    ASSERT_TRUE(wait_for_state(PlayerState::Ended)) << static_cast<int>(player().state());
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 1500ms);
    EXPECT_FALSE(player().is_playing());
}

TEST_F(PlayerTest, PauseTogglesAndSetPauseHolds) {
    player().set_media(test_clip(ClipKind::Short).string());
    player().set_rate(0.5F);  // room for the steps below within the clip
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));

    player().pause();
    ASSERT_TRUE(wait_for_state(PlayerState::Paused));
    // libVLC may still report the position its threads reached just before
    // the pause: the held time is the one that two readings agree on.
    std::int64_t held = player().time_ms();
    ASSERT_TRUE(pump_until([&] {
        pump_for(100ms);
        const std::int64_t now = player().time_ms();
        const bool agreed = now == held;
        held = now;
        return agreed;
    }));
    pump_for(300ms);
    EXPECT_EQ(player().time_ms(), held);
    player().set_pause(true);  // already paused: stays so
    pump_for(100ms);
    EXPECT_EQ(player().state(), PlayerState::Paused);

    player().pause();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    player().set_pause(true);
    ASSERT_TRUE(wait_for_state(PlayerState::Paused));
    player().set_pause(false);
    EXPECT_TRUE(wait_for_state(PlayerState::Playing));

    player().stop();
    EXPECT_EQ(player().state(), PlayerState::Stopped);  // stop is synchronous
}

TEST_F(PlayerTest, SeekLandsWhereAsked) {
    player().set_media(test_clip(ClipKind::Short).string());
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    ASSERT_TRUE(pump_until([&] { return player().length_ms() > 0; }));

    player().set_time_ms(1500);
    // The first reading at or past the asked time is where the seek landed;
    // a later one would also count the playing since.
    std::int64_t landed = -1;
    ASSERT_TRUE(pump_until([&] {
        landed = player().time_ms();
        return landed >= 1500;
    })) << landed;
    EXPECT_LT(landed, 1900);
    // From there half a second remains, not the whole clip: on the way to
    // the end the player's own clock never goes back towards the start (it
    // may land a frame or so before the asked time).
    std::int64_t lowest = landed;
    EXPECT_TRUE(pump_until([&] {
        if (player().state() == PlayerState::Ended) {
            return true;
        }
        const std::int64_t now = player().time_ms();
        if (now > 0) {  // 0 (or -1) while the input stops at the end
            lowest = std::min(lowest, now);
        }
        return false;
    }));
    EXPECT_GT(lowest, 1000);
}

TEST_F(PlayerTest, LocalNameWithColonsAndSpacesPlaysAndTheNextMediaStillOpens) {
    const TempDir folder;
    const std::filesystem::path odd = folder.path() / "a:b" / "clip:2 with spaces.mp4";
    std::filesystem::create_directories(odd.parent_path());
    std::filesystem::copy_file(test_clip(ClipKind::Short), odd);

    player().set_media(odd.string());
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing)) << static_cast<int>(player().state());
    ASSERT_TRUE(pump_until([&] { return player().length_ms() > 0; }));
    EXPECT_NEAR(static_cast<double>(player().length_ms()), 2000.0, 200.0);

    // Taken as a location the name would hang in Opening and the next
    // media would crash libVLC.
    player().set_media(test_clip(ClipKind::Short).string());
    player().play();
    EXPECT_TRUE(wait_for_state(PlayerState::Playing)) << static_cast<int>(player().state());
}

TEST_F(PlayerTest, MissingFileEndsQuicklyWithoutLength) {
    const TempDir folder;
    player().set_media((folder.path() / "gone.mp4").string());
    player().play();
    // Quick means on its own, without a stop: a hang in Opening never ends.
    ASSERT_TRUE(wait_for_state(PlayerState::Ended)) << static_cast<int>(player().state());
    EXPECT_EQ(player().length_ms(), 0);

    // The player stays usable.
    player().set_media(test_clip(ClipKind::Short).string());
    player().play();
    EXPECT_TRUE(wait_for_state(PlayerState::Playing));
}

TEST_F(PlayerTest, RateSetBeforeAnyMediaCarriesOverToEveryMedia) {
    player().set_rate(1.5F);
    EXPECT_FLOAT_EQ(player().rate(), 1.5F);

    const std::filesystem::path& clip = test_clip(ClipKind::Short);
    player().set_media(clip.string());
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    EXPECT_FLOAT_EQ(player().rate(), 1.5F);
    // Timed from the first moving position, so that opening the file and
    // starting the output, which a loaded machine slows down, do not count.
    std::int64_t first = 0;
    ASSERT_TRUE(pump_until([&] {
        first = player().time_ms();
        return first > 0;
    }));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_state(PlayerState::Ended));
    // What remained of the clip at 1.5x: two thirds of the time a normal
    // rate takes, which can never play it faster than the clip's own time.
    const std::chrono::milliseconds remaining(player().length_ms() - first);
    EXPECT_LT(std::chrono::steady_clock::now() - started, remaining)
        << "from " << first << " ms of " << player().length_ms();

    player().set_media(clip.string());
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    EXPECT_FLOAT_EQ(player().rate(), 1.5F);
}

TEST_F(PlayerTest, VolumeAndMuteReadBackBeforeAndDuringPlayback) {
    player().set_volume(40);
    EXPECT_EQ(player().volume(), 40);
    EXPECT_FALSE(player().muted());

    player().set_media(test_clip(ClipKind::Short).string());
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    EXPECT_EQ(player().volume(), 40);

    player().set_volume(0);
    EXPECT_EQ(player().volume(), 0);
    player().set_volume(100);
    player().set_mute(true);
    EXPECT_TRUE(player().muted());
    EXPECT_EQ(player().volume(), 100);  // muting keeps the level
    player().set_mute(false);
    EXPECT_FALSE(player().muted());
}

TEST_F(PlayerTest, ZeroSaturationTurnsThePictureGrey) {
    ASSERT_TRUE(player().has_adjust_float());
    // The canvas repaints black once the last test's video output is gone,
    // which the server shows when Tk and libVLC have got round to it.
    Colour before;
    EXPECT_TRUE(pump_until([&] {
        before = capture_canvas();
        return before.lightness < 0.05;
    })) << "the canvas should start black, lightness "
        << before.lightness;

    player().set_adjust_int(AdjustOption::Enable, 1);
    player().set_adjust_float(AdjustOption::Saturation, 1.0F);
    player().set_media(test_clip(ClipKind::EightSecond).string());
    player().set_rate(0.5F);  // 16 s of picture for the captures, however slow
    player().play();
    ASSERT_TRUE(wait_for_state(PlayerState::Playing));
    // The first frames reach the window some time after Playing.
    Colour coloured;
    pump_until([&] {
        coloured = capture_canvas();
        return coloured.saturation > 0.4 && coloured.lightness > 0.2;
    });
    EXPECT_GT(coloured.saturation, 0.4);
    EXPECT_GT(coloured.lightness, 0.2);

    player().set_adjust_float(AdjustOption::Saturation, 0.0F);  // live, while playing
    Colour grey;
    pump_until([&] {
        grey = capture_canvas();
        return grey.saturation < 0.05;
    });
    EXPECT_LT(grey.saturation, 0.05);
    EXPECT_GT(grey.lightness, 0.2) << "a grey picture, not a black window";
    EXPECT_NE(player().state(), PlayerState::Ended) << "the captures came too late";
}

}  // namespace
}  // namespace vistrel::vlc
