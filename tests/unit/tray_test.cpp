// The tray icon without a display: the menu chosen by the flags and where
// it opens, the menu commands and flags of TrayIcon before it runs, the picture (icon files
// of several kinds, the fallback), the tray log and the tray settings.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "app/tray_settings.hpp"
#include "support/temp_dir.hpp"
#include "tray/tray.hpp"
#include "tray/tray_log.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_picture.hpp"

namespace vistrel {
namespace {

using testing::TempDir;

// Twelve entries with separators shown as "-": the pause flag picks the text at index 3, the
// hidden flag the one at index 5, and only the first entry is the default.
TEST(TrayMenu, FlagsChooseThePauseAndVideoTexts) {
    const struct {
        bool paused;
        bool hidden;
        const char* pause_key;
        const char* video_key;
    } cases[] = {
        {false, false, "tray_pause", "tray_hide_video"},
        {true, false, "tray_play", "tray_hide_video"},
        {false, true, "tray_pause", "tray_show_video"},
        {true, true, "tray_play", "tray_show_video"},
    };
    for (const auto& c : cases) {
        const auto entries = tray_menu_entries(c.paused, c.hidden);
        std::vector<std::string> keys;
        for (const auto& entry : entries) {
            keys.push_back(entry.separator ? "-" : entry.key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"tray_show_window", "tray_hide_window", "-",
                                                  c.pause_key, "tray_next_video", c.video_key, "-",
                                                  "tray_reset_position", "-", "tray_check_updates",
                                                  "-", "tray_quit"}))
            << c.paused << c.hidden;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].is_default, i == 0) << i;
        }
    }
}

// By default the menu opens one pixel right of and below the pointer, so no item lies under it.
// Without room it flips: at x 1919 the left edge becomes 1919 - 200 = 1719, at y 1079 the top
// becomes 1079 - 300 = 779. The flip starts at x 1720, where 1721 + 200 passes 1920. When neither
// side fits it is shifted inside, and one larger than the monitor takes its top-left corner.
TEST(TrayMenu, OpensBesideThePointerInsideItsMonitor) {
    const Rect full_hd{0, 0, 1920, 1080};
    const Rect right_of_it{1920, 0, 1280, 1024};
    const struct {
        const char* where;
        ScreenPoint pointer;
        int width, height;
        Rect monitor;
        ScreenPoint expected;
    } cases[] = {
        {"middle: right of and below", {960, 540}, 200, 300, full_hd, {961, 541}},
        {"top-left corner", {0, 0}, 200, 300, full_hd, {1, 1}},
        {"bottom-right corner: left of and above", {1919, 1079}, 200, 300, full_hd, {1719, 779}},
        {"right edge", {1919, 540}, 200, 300, full_hd, {1719, 541}},
        {"bottom edge", {960, 1079}, 200, 300, full_hd, {961, 779}},
        {"left edge", {0, 540}, 200, 300, full_hd, {1, 541}},
        {"top edge", {960, 0}, 200, 300, full_hd, {961, 1}},
        {"just room on the right", {1719, 540}, 200, 300, full_hd, {1720, 541}},
        {"one pixel short on the right", {1720, 540}, 200, 300, full_hd, {1520, 541}},
        {"second monitor, bottom-right", {3199, 1023}, 200, 300, right_of_it, {2999, 723}},
        {"second monitor, left edge: stays on it", {1920, 500}, 200, 300, right_of_it, {1921, 501}},
        {"taller than the room above and below: beside, shifted in",
         {960, 540},
         200,
         700,
         full_hd,
         {961, 0}},
        {"wider than the room on both sides: beside vertically, shifted in",
         {960, 1079},
         1200,
         300,
         full_hd,
         {0, 779}},
        {"larger than the monitor: its top-left corner", {960, 540}, 2000, 1200, full_hd, {0, 0}},
    };
    for (const auto& c : cases) {
        const ScreenPoint at = tray_menu_position(c.pointer, c.width, c.height, c.monitor);
        EXPECT_EQ(at, c.expected) << c.where << ": got " << at.x << "," << at.y;
        // The bounds and pointer checks apply only to menus that fit; the oversize case only pins
        // its corner.
        const bool fits = c.width <= c.monitor.width && c.height <= c.monitor.height;
        if (fits) {
            // Inside the monitor, and no item under the pointer.
            EXPECT_GE(at.x, c.monitor.x) << c.where;
            EXPECT_GE(at.y, c.monitor.y) << c.where;
            EXPECT_LE(at.x + c.width, c.monitor.x + c.monitor.width) << c.where;
            EXPECT_LE(at.y + c.height, c.monitor.y + c.monitor.height) << c.where;
            const bool under = c.pointer.x >= at.x && c.pointer.x < at.x + c.width &&
                               c.pointer.y >= at.y && c.pointer.y < at.y + c.height;
            EXPECT_FALSE(under) << c.where;
        }
    }
}

// Counts each callback's calls.
struct Calls {
    // One counter per callback, each raised by the lambda that callbacks() installs.
    int show = 0, hide = 0, quit = 0, pause = 0, next = 0, reset = 0, update = 0, video = 0;

    // With with_optional false the reset, update and video callbacks stay unset, as
    // OptionalCommandsDoNothingWhenNotGiven needs.
    TrayCallbacks callbacks(bool with_optional = true) {
        TrayCallbacks c;
        // The lambdas capture this, so a Calls object must outlive any TrayIcon holding them; each
        // test declares it first so it is destroyed last.
        c.on_show = [this] { ++show; };
        c.on_hide = [this] { ++hide; };
        c.on_quit = [this] { ++quit; };
        c.on_pause = [this] { ++pause; };
        c.on_next = [this] { ++next; };
        if (with_optional) {
            c.on_reset_position = [this] { ++reset; };
            c.on_check_update = [this] { ++update; };
            c.on_toggle_video = [this] { ++video; };
        }
        return c;
    }
};

// Each test gets its own temporary folder for the tray log and the assets folder, and a display
// name with no display behind it, so start cannot create an icon.
class TrayIconOffline : public ::testing::Test {
  protected:
    // The log target is set before any TrayIcon is built, so every line it writes lands in this
    // test's folder.
    void SetUp() override { set_tray_log_file(dir.path() / "tray_debug.log"); }
    std::string log() const { return TempDir::read(dir.path() / "tray_debug.log"); }
    TrayOptions options(bool available) const {
        TrayOptions o;
        o.available = available;
        o.assets_folder = dir.path() / "assets";
        o.display_name = ":no-such-display";
        return o;
    }
    TempDir dir;
};

TEST_F(TrayIconOffline, MenuCommandsRunTheirCallbacks) {
    Calls calls;
    // Seven actions, each once; pause is left for the checks below because it also changes the
    // icon's own state.
    TrayIcon icon("Doru Vuvuziduz", calls.callbacks(), options(true));
    for (const TrayAction action :
         {TrayAction::show, TrayAction::hide, TrayAction::quit, TrayAction::next,
          TrayAction::reset_position, TrayAction::check_update, TrayAction::toggle_video}) {
        icon.activate(action);
    }
    EXPECT_EQ(calls.show + calls.hide + calls.quit + calls.next + calls.reset + calls.update +
                  calls.video,
              7);
    EXPECT_EQ(calls.show, 1);
    EXPECT_EQ(calls.video, 1);
    // The video item waits for the application's report before its text changes.
    EXPECT_FALSE(icon.is_video_hidden());
    // Pause flips its flag before it calls back; the report of the same
    // state changes nothing, a different one corrects it.
    icon.activate(TrayAction::pause);
    EXPECT_EQ(calls.pause, 1);
    EXPECT_TRUE(icon.is_paused());
    // menu() follows the tray_menu_entries layout: index 3 is the pause entry and index 5 the
    // video entry.
    EXPECT_EQ(icon.menu()[3].key, "tray_play");
    // A report matching the flag keeps it; the false report that follows corrects it and the menu
    // text with it.
    icon.update_pause_state(true);
    EXPECT_TRUE(icon.is_paused());
    icon.update_pause_state(false);
    EXPECT_EQ(icon.menu()[3].key, "tray_pause");
    icon.update_video_hidden_state(true);
    EXPECT_EQ(icon.menu()[5].key, "tray_show_video");
}

// Activating a command whose callback was left unset neither throws nor calls anything.
TEST_F(TrayIconOffline, OptionalCommandsDoNothingWhenNotGiven) {
    Calls calls;
    TrayIcon icon("Doru Vuvuziduz", calls.callbacks(false), options(true));
    icon.activate(TrayAction::reset_position);
    icon.activate(TrayAction::check_update);
    icon.activate(TrayAction::toggle_video);
    EXPECT_EQ(calls.reset + calls.update + calls.video, 0);
}

// With available false there is no picture, state reports are ignored, start creates no icon, a
// second stop is harmless, nothing reaches the console callback and the skip is logged.
TEST_F(TrayIconOffline, WithoutTheTrayNothingStartsOrChanges) {
    Calls calls;
    std::vector<std::string> console;
    TrayOptions o = options(false);
    o.console = [&](const std::string& line) { console.push_back(line); };
    TrayIcon icon("Doru Vuvuziduz", calls.callbacks(), o);
    EXPECT_FALSE(icon.image().has_value());
    icon.update_pause_state(true);
    icon.update_video_hidden_state(true);
    EXPECT_FALSE(icon.is_paused());
    EXPECT_FALSE(icon.is_video_hidden());
    icon.start();
    EXPECT_FALSE(icon.has_icon());
    EXPECT_FALSE(icon.is_visible());
    icon.show_notification("title", "message");
    icon.stop();
    icon.stop();
    EXPECT_TRUE(console.empty());
    EXPECT_NE(log().find("start() skipped: TRAY_AVAILABLE=False, icon=None"), std::string::npos)
        << log();
}

// With the tray available but no display, start logs both the missing picture and the failed
// creation and must not start the thread; the pause flag set before start survives.
TEST_F(TrayIconOffline, AnIconThatCannotBeCreatedIsLoggedAndLeavesNoThread) {
    Calls calls;
    TrayIcon icon("Doru Vuvuziduz", calls.callbacks(), options(true));
    // Flags given before start are kept for the menu.
    icon.update_pause_state(true);
    icon.start();  // the display does not exist
    EXPECT_FALSE(icon.has_icon());
    EXPECT_FALSE(icon.is_visible());
    EXPECT_TRUE(icon.is_paused());
    icon.stop();
    const std::string text = log();
    EXPECT_NE(text.find("Could not load app icon ("), std::string::npos) << text;
    EXPECT_NE(text.find("creating the icon FAILED: "), std::string::npos) << text;
    EXPECT_EQ(text.find("tray thread started"), std::string::npos) << text;
}

// ---- the picture ----

constexpr std::uint32_t DARK = 0x1e1e2eff;
// Colours packed with red in the top byte down to alpha in the lowest, the layout entry_bytes
// unpacks.
constexpr std::uint32_t BLUE = 0x7aa2f7ff;

// Points on the triangle's edges: its left side is column 16 (15 is dark) from row 10 to 54 (row 9
// is dark), its tip is at 52,32 (53 is dark), and column 40 is dark at row 20 but blue at row 27.
TEST(TrayPicture, FallbackIsTheDarkSquareWithThePlayTriangle) {
    const RgbaImage picture = fallback_tray_picture();
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    const struct {
        int x, y;
        std::uint32_t rgba;
    } cases[] = {
        {0, 0, DARK},   {63, 63, DARK}, {15, 32, DARK}, {16, 10, BLUE},
        {16, 54, BLUE}, {52, 32, BLUE}, {53, 32, DARK}, {30, 32, BLUE},
        {16, 9, DARK},  {40, 20, DARK}, {40, 27, BLUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture.at(c.x, c.y), c.rgba) << c.x << "," << c.y;
    }
}

// One image of an .ico file: a PNG, or a 32-bit BMP (rows bottom-up, the
// height doubled for the AND mask that follows the pixels).
struct IcoEntry {
    int width;
    int height;
    // The one colour of every pixel, packed like DARK and BLUE.
    std::uint32_t rgba;
    bool png;
};

// Little-endian bytes, lowest first: le(0x0102, 2) gives "\x02\x01".
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

// The pixel bytes of one image. The BMP branch writes a 40-byte header (size, width, doubled
// height, one plane, 32 bits, six zero fields), then every pixel as B, G, R, A; one colour
// throughout makes the bottom-up row order irrelevant.
std::string entry_bytes(const IcoEntry& e) {
    const std::uint8_t r = e.rgba >> 24, g = (e.rgba >> 16) & 0xff, b = (e.rgba >> 8) & 0xff,
                       a = e.rgba & 0xff;
    if (e.png) {
        // Sized first, then overwritten by read from the raw RGBA buffer, before encoding as PNG
        // into a blob.
        Magick::Image image(Magick::Geometry(e.width, e.height), Magick::Color("black"));
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < e.width * e.height; ++i) {
            pixels.insert(pixels.end(), {r, g, b, a});
        }
        image.read(e.width, e.height, "RGBA", Magick::CharPixel, pixels.data());
        image.magick("PNG");
        Magick::Blob blob;
        image.write(&blob);
        return std::string(static_cast<const char*>(blob.data()), blob.length());
    }
    std::string out = le(40, 4) + le(e.width, 4) + le(e.height * 2, 4) + le(1, 2) + le(32, 2) +
                      le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4);
    for (int i = 0; i < e.width * e.height; ++i) {
        out += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r),
                static_cast<char>(a)};
    }
    // The AND mask: one bit a pixel, each row padded to 4 bytes, so 16 or 32 px take 4 bytes a row
    // and 48 or 64 take 8; every bit is zero.
    out += std::string(static_cast<std::size_t>((e.width + 31) / 32 * 4) * e.height, '\0');
    return out;
}

// An icon file: a 6-byte header (reserved 0, type 1, image count), 16 bytes of directory per
// image, then the images in order.
std::string ico_file(const std::vector<IcoEntry>& entries) {
    std::string header = le(0, 2) + le(1, 2) + le(static_cast<std::uint32_t>(entries.size()), 2);
    std::string data;
    // The first image starts after the header and the whole directory: two images give 6 + 32 =
    // 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const IcoEntry& e : entries) {
        const std::string bytes = entry_bytes(e);
        // A size byte of 0 stands for 256.
        header += le(e.width >= 256 ? 0 : e.width, 1) + le(e.height >= 256 ? 0 : e.height, 1) +
                  le(0, 1) + le(0, 1) + le(1, 2) + le(32, 2) +
                  le(static_cast<std::uint32_t>(bytes.size()), 4) + le(offset, 4);
        offset += static_cast<std::uint32_t>(bytes.size());
        data += bytes;
    }
    return header + data;
}

// The largest image wins whatever its place or format, and every result is scaled to 64 by 64; 64
// by 32 counts as larger than 16 by 16 and is stretched. An exception becomes a failure named
// after its case, so the remaining cases still run.
TEST(TrayPicture, TakesTheLargestImageOfAnIconFile) {
    // ImageMagick is initialised before entry_bytes encodes PNGs.
    Magick::InitializeMagick(nullptr);
    constexpr std::uint32_t RED = 0xff0000ff, GREEN = 0x00ff00ff, BLUE_ = 0x0000ffff;
    const struct {
        const char* name;
        std::vector<IcoEntry> entries;
        std::uint32_t expected;
    } cases[] = {
        {"256 PNG after a small BMP", {{16, 16, RED, false}, {256, 256, BLUE_, true}}, BLUE_},
        {"large BMP before a small PNG", {{48, 48, GREEN, false}, {32, 32, BLUE_, true}}, GREEN},
        {"BMP only, largest last", {{16, 16, RED, false}, {32, 32, GREEN, false}}, GREEN},
        {"non-square image stretched", {{64, 32, GREEN, false}, {16, 16, RED, false}}, GREEN},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.write("vistrel.ico", ico_file(c.entries));
        try {
            const RgbaImage picture = read_tray_picture(file);
            ASSERT_EQ(picture.width, 64) << c.name;
            ASSERT_EQ(picture.height, 64) << c.name;
            // Corners and centre all hold the one colour, so no part of the result came from
            // another entry.
            for (const auto& [x, y] : {std::pair{0, 0}, {32, 32}, {63, 63}, {0, 63}}) {
                EXPECT_EQ(picture.at(x, y), c.expected) << c.name << " at " << x << "," << y;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// Each unreadable source gives exactly the fallback pixels and exactly one log line, matched
// whole; the cut-off icon keeps 40 bytes, the 22 of header and directory and 18 of the bitmap
// header.
TEST(TrayPicture, UnreadableIconsGiveTheFallbackAndOneLogLine) {
    const struct {
        const char* name;
        std::string bytes;  // "" = no file at all
    } cases[] = {
        {"missing file", ""},
        {"not an icon", "just some text"},
        {"cut-off icon", ico_file({{32, 32, 0xff0000ff, false}}).substr(0, 40)},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Each case has its own folder, so the log is pointed at it anew and holds only that
        // case's line.
        set_tray_log_file(dir.path() / "tray_debug.log");
        if (!c.bytes.empty()) {
            dir.write("assets/vistrel.ico", c.bytes);
        }
        const RgbaImage picture = create_tray_picture(dir.path() / "assets");
        EXPECT_EQ(picture.pixels, fallback_tray_picture().pixels) << c.name;
        const std::string log = TempDir::read(dir.path() / "tray_debug.log");
        EXPECT_TRUE(std::regex_match(
            log,
            std::regex(
                R"(\[\d\d:\d\d:\d\d\] Could not load app icon \(.+\), using fallback triangle\n)")))
            << c.name << ": " << log;
    }
}

// ---- the log and the settings ----

TEST(TrayLog, AppendsTimeStampedLinesAndNeverFails) {
    // A tray log line is [HH:MM:SS], the message and a lone \n.
    EXPECT_TRUE(std::regex_match(format_tray_log_line(std::time(nullptr), "tray thread started"),
                                 std::regex(R"(\[\d\d:\d\d:\d\d\] tray thread started\n)")));
    TempDir dir;
    set_tray_log_file(dir.path() / "tray_debug.log");
    // Written after set_tray_log_file, so setting the target neither creates nor clears the file:
    // new lines follow "kept".
    dir.write("tray_debug.log", "kept\n");
    tray_log("one");
    tray_log("Ünïcode ✓");
    const std::string text = TempDir::read(dir.path() / "tray_debug.log");
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex("kept\n\\[\\d\\d:\\d\\d:\\d\\d\\] one\n\\[\\d\\d:\\d\\d:\\d\\d\\] Ünïcode ✓\n")))
        << text;
    // A folder where the file should be: the line is lost, nothing else.
    std::filesystem::create_directories(dir.path() / "blocked" / "tray_debug.log");
    set_tray_log_file(dir.path() / "blocked" / "tray_debug.log");
    // Must return quietly; nothing thrown is the whole check.
    tray_log("lost");
    // assets_dir appends assets to the folder it is given.
    EXPECT_EQ(assets_dir("/opt/vistrel"), std::filesystem::path("/opt/vistrel/assets"));
}

// A member counts only when the group is an object and the member is a JSON boolean; null, a
// string group, an empty object, 0 and "yes" all give the defaults, true and false.
TEST(TraySettings, MissingOrMistypedMembersTakeTheirDefaults) {
    const struct {
        const char* group;
        bool minimize_to_tray;
        bool start_minimized;
    } cases[] = {
        {"null", true, false},
        {"\"not a group\"", true, false},
        {"{}", true, false},
        {R"({"minimize_to_tray": false, "start_minimized": true})", false, true},
        {R"({"minimize_to_tray": 0, "start_minimized": "yes"})", true, false},
        {R"({"minimize_to_tray": true, "start_minimized": false})", true, false},
    };
    for (const auto& c : cases) {
        const Json group = Json::parse(c.group);
        EXPECT_EQ(tray_group_flag(group, "minimize_to_tray", true), c.minimize_to_tray) << c.group;
        EXPECT_EQ(tray_group_flag(group, "start_minimized", false), c.start_minimized) << c.group;
    }
}

}  // namespace
}  // namespace vistrel
