// The playlist panel's rules without a display: shown names, wheel steps,
// row-menu states, the extension split, rename answers and the window of
// rows in view.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/playlist_panel_logic.hpp"

namespace vistrel::ui {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(PlaylistPanelLogic, DisplayNameKeepsThirtyCodePointsAndCutsLongerOnes) {
    const std::string thirty = repeat("a", 26) + ".mp4";  // 30
    const std::string e_acute = "\xC3\xA9";               // 2 bytes, 1 code point
    const std::string kanji = "\xE5\x8B\x95";             // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";         // 4 bytes
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/videos/" + thirty, thirty},
        {"/videos/" + repeat("a", 27) + ".mp4", repeat("a", 27) + "..."},
        {"/videos/" + repeat(e_acute, 26) + ".mp4", repeat(e_acute, 26) + ".mp4"},
        {"/videos/" + repeat(e_acute, 27) + ".mp4", repeat(e_acute, 27) + "..."},
        {"/videos/" + repeat(kanji, 40), repeat(kanji, 27) + "..."},
        {"/videos/" + repeat(emoji, 31), repeat(emoji, 27) + "..."},
        // Only the last component shows; a folder alone shows nothing.
        {"/a/very/long/folder/name/that/is/not/shown/clip.mp4", "clip.mp4"},
        {"clip.mp4", "clip.mp4"},
        {"/videos/", ""},
        // A stray byte counts as one.
        {"/v/" + repeat("\xFF", 31), repeat("\xFF", 27) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(display_name(c.path), c.shown);
    }
}

TEST(PlaylistPanelLogic, WheelScrollsWholeNotchesTowardTheTopForPositiveDeltas) {
    const struct {
        int delta;
        int steps;
    } cases[] = {
        {120, -1},
        {-120, 1},
        {240, -2},
        {180, -1},
        {-180, 1},
        {119, 0},
        {-119, 0},
        {0, 0},
        {WHEEL_UP_DELTA, -1},
        {WHEEL_DOWN_DELTA, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wheel_steps(c.delta), c.steps) << "delta " << c.delta;
    }
}

TEST(PlaylistPanelLogic, MoveEntriesAreEnabledOnlyWhereTheRowCanMove) {
    const struct {
        int index;
        int length;
        RowMenuStates states;
    } cases[] = {
        {0, 1, {false, false}},                         // a single entry moves nowhere
        {0, 3, {false, true}},                          // first row
        {1, 3, {true, true}},   {2, 3, {true, false}},  // last row
        {0, 0, {false, false}},                         // no playlist
        {5, 3, {true, false}},                          // stale index past the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_menu_states(c.index, c.length), c.states)
            << "index " << c.index << " of " << c.length;
    }
}

TEST(PlaylistPanelLogic, ExtensionStartsAtTheLastDotUnlessOnlyDotsComeBefore) {
    const struct {
        const char* name;
        NameParts parts;
    } cases[] = {
        {"clip", {"clip", ""}},         {".mp4", {".mp4", ""}},
        {"a.b.mp4", {"a.b", ".mp4"}},   {"..mp4", {"..mp4", ""}},
        {"clip.mp4", {"clip", ".mp4"}}, {"clip.", {"clip", "."}},
        {"...", {"...", ""}},           {".hidden.mkv", {".hidden", ".mkv"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_ext(c.name), c.parts) << c.name;
    }
}

TEST(PlaylistPanelLogic, RenameAnswerKeepsTheExtensionAndTheFolder) {
    using Kind = RenamePlan::Kind;
    const std::string path = "/v/My clips/clip.mp4";
    const struct {
        std::optional<std::string> answer;
        Kind kind;
        std::string new_name;
    } cases[] = {
        {std::nullopt, Kind::nothing, ""},  // cancelled
        {"", Kind::nothing, ""},
        {"clip", Kind::nothing, ""},  // the prefilled stem unchanged
        {"Clip", Kind::rename, "Clip.mp4"},
        {"clip.mkv", Kind::rename, "clip.mkv.mp4"},
        {" ", Kind::rename, " .mp4"},  // not trimmed
        {"..", Kind::rename, "...mp4"},
        {"a/b", Kind::refused, "a/b.mp4"},
        {"../../outside", Kind::refused, "../../outside.mp4"},
        {std::string("a\0b", 3), Kind::refused, std::string("a\0b.mp4", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancelled>"));
        const RenamePlan plan = plan_rename(path, c.answer);
        EXPECT_EQ(plan.kind, c.kind);
        if (c.kind != Kind::nothing) {
            EXPECT_EQ(plan.new_name, c.new_name);
        }
        if (c.kind == Kind::rename) {
            EXPECT_EQ(plan.new_path, "/v/My clips/" + c.new_name);
        } else {
            EXPECT_EQ(plan.new_path, "");
        }
    }
    // A name without extension takes none.
    EXPECT_EQ(plan_rename("/v/clip", std::string("new")).new_path, "/v/new");
}

TEST(PlaylistPanelLogic, EveryRowOfALongListCanBeScrolledTo) {
    RowWindow rows;
    rows.resize(10000, 25);
    EXPECT_EQ(rows.top(), 0);
    EXPECT_DOUBLE_EQ(rows.first_fraction(), 0.0);
    EXPECT_DOUBLE_EQ(rows.last_fraction(), 25.0 / 10000);

    // The scroll bar dragged to its end shows the last row as the last one.
    rows.move_to(1.0);
    EXPECT_EQ(rows.top(), 9975);
    EXPECT_EQ(rows.top() + rows.page() - 1, 9999);
    EXPECT_DOUBLE_EQ(rows.last_fraction(), 1.0);

    rows.scroll(1);  // nothing past the end
    EXPECT_EQ(rows.top(), 9975);
    rows.scroll(-3);
    EXPECT_EQ(rows.top(), 9972);
    rows.scroll(-1'000'000'000);
    EXPECT_EQ(rows.top(), 0);
    rows.scroll(2'000'000'000);
    EXPECT_EQ(rows.top(), 9975);
    rows.move_to(0.5);
    EXPECT_EQ(rows.top(), 5000);

    // A shorter list keeps the view inside it; one that fits does not scroll.
    rows.resize(5010, 25);
    EXPECT_EQ(rows.top(), 4985);
    rows.resize(10, 25);
    EXPECT_EQ(rows.top(), 0);
    rows.scroll(5);
    EXPECT_EQ(rows.top(), 0);
    EXPECT_DOUBLE_EQ(rows.last_fraction(), 1.0);

    rows.resize(0, 25);
    EXPECT_EQ(rows.top(), 0);
    EXPECT_DOUBLE_EQ(rows.first_fraction(), 0.0);
    EXPECT_DOUBLE_EQ(rows.last_fraction(), 1.0);
}

}  // namespace
}  // namespace vistrel::ui
