/*
 * Checks how PlaylistManager moves through the current playlist: next_video, previous_video and
 * play_index return the path at the reached position, or nothing, and write current_index. A
 * one-shot play-next position set by set_next_override is taken before repeat and shuffle. Without
 * shuffle the repeat mode decides what happens at the ends; with shuffle a step picks uniformly
 * among the other positions and pushes the position it leaves onto a history that previous_video
 * pops. The fixture seeds the generator so draws repeat from run to run, and edits public fields
 * directly to set up stale or negative positions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/playlist.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// A manager over the list v0 … v(n-1) with a fixed seed, so every shuffle in
// these tests is repeatable.
class PlaylistNavigation : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir must come before config, which takes its
    // path, and config before manager, which takes config.
    PlaylistNavigation() : config(dir.path(), 10ms), manager(config, std::mt19937(12345)) {}

    // Replaces the list and sets current_index with no bounds check and no reset of the shuffle
    // history or the play-next choice.
    void use_list(int count, int current_index) {
        std::vector<std::string> videos;
        for (int i = 0; i < count; ++i) {
            videos.push_back(path(i));
        }
        manager.get_current_playlist()->videos = videos;
        manager.current_index = current_index;
    }
    static std::string path(int index) { return "v" + std::to_string(index); }
    static std::optional<std::string> at(int index) { return path(index); }

    void mark_unsaved() { config.set("playlists", "unsaved"); }
    // Any write to "playlists" after mark_unsaved replaces the marker, so this tells whether a
    // save happened since.
    bool saved() const { return config.get("playlists") != Json("unsaved"); }

    testing::TempDir dir;
    ConfigManager config;
    PlaylistManager manager;
};

// Also checks that current_index stays 0 and the shuffle history stays empty after the shuffled
// attempts.
TEST_F(PlaylistNavigation, NoOrEmptyPlaylistGivesNothingAndKeepsPlayNextPending) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "no current playlist" : "empty list");
        use_list(0, 0);
        if (missing) {
            manager.current_playlist_name = "gone";
        }
        manager.set_next_override(0);
        for (bool shuffle : {false, true}) {
            manager.shuffle_enabled = shuffle;
            EXPECT_EQ(manager.next_video(), std::nullopt);
            EXPECT_EQ(manager.previous_video(), std::nullopt);
            EXPECT_EQ(manager.play_index(0), std::nullopt);
        }
        EXPECT_EQ(manager.next_override_index(), 0);
        EXPECT_EQ(manager.current_index, 0);
        EXPECT_TRUE(manager.shuffle_history().empty());
        // Back to the existing playlist's name, so the second pass's use_list edits that playlist
        // again.
        manager.current_playlist_name = "default";
    }
}

// Taking the play-next position moves current_index to it, clears it and pushes nothing onto the
// shuffle history.
TEST_F(PlaylistNavigation, PlayNextIsTakenBeforeRepeatOneAndShuffle) {
    use_list(5, 0);
    manager.repeat_mode = RepeatMode::ONE;
    manager.shuffle_enabled = true;
    manager.set_next_override(2);

    EXPECT_EQ(manager.next_video(), at(2));
    EXPECT_EQ(manager.current_index, 2);
    EXPECT_EQ(manager.next_override_index(), std::nullopt);
    EXPECT_TRUE(manager.shuffle_history().empty());
    EXPECT_EQ(manager.next_video(), at(2));  // repeat one again
}

TEST_F(PlaylistNavigation, PlayNextOutsideTheListIsUsedUpWithoutMoving) {
    // Nine and five lie past the end of the five-entry list and -1 before it; each is consumed
    // with no move and no path.
    for (int pending : {9, 5, -1}) {
        SCOPED_TRACE(pending);
        use_list(5, 1);
        manager.set_next_override(pending);
        EXPECT_EQ(manager.next_video(), std::nullopt);
        EXPECT_EQ(manager.current_index, 1);
        EXPECT_EQ(manager.next_override_index(), std::nullopt);
        EXPECT_EQ(manager.next_video(), at(2));  // the ordinary rules again
    }
}

TEST_F(PlaylistNavigation, PlayNextSurvivesEverythingButTheNextStep) {
    use_list(4, 0);
    manager.set_next_override(3);
    manager.set_next_override(2);  // replaces the earlier choice
    manager.previous_video();
    manager.play_index(1);
    manager.set_shuffle(true);
    manager.set_repeat_mode(RepeatMode::NONE);
    // The override is kept as a position, not a path, so removing an earlier row changes which
    // video it names.
    manager.remove_video_from_current(0);
    EXPECT_EQ(manager.next_override_index(), 2);
    EXPECT_EQ(manager.next_video(), at(3));  // position 2 of v1, v2, v3
}

TEST_F(PlaylistNavigation, StepsForwardWithoutShuffleFollowTheRepeatMode) {
    struct Case {
        RepeatMode repeat;
        int current;
        std::optional<int> expected;  // position whose path is returned
        int expected_current;         // on a list of three
    };
    // Read from the table: past the end NONE stops on the last row, ALL wraps to 0 and ONE keeps
    // the stale position; a step from -3 writes -2 before giving nothing.
    const Case cases[] = {
        {RepeatMode::NONE, 1, 2, 2},
        {RepeatMode::NONE, 2, std::nullopt, 2},  // the end: nothing, stays on the last
        {RepeatMode::NONE, 7, std::nullopt, 2},  // a stale position ends too
        {RepeatMode::ALL, 0, 1, 1},
        {RepeatMode::ALL, 2, 0, 0},  // wraps
        {RepeatMode::ALL, 7, 0, 0},
        {RepeatMode::ONE, 1, 1, 1},               // replays
        {RepeatMode::ONE, 7, std::nullopt, 7},    // nothing to replay
        {RepeatMode::ALL, -3, std::nullopt, -2},  // bounds tested on the way out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << stored_value(c.repeat) << " from " << c.current);
        use_list(3, c.current);
        manager.repeat_mode = c.repeat;
        const auto expected = c.expected ? at(*c.expected) : std::nullopt;
        EXPECT_EQ(manager.next_video(), expected);
        EXPECT_EQ(manager.current_index, c.expected_current);
    }
}

TEST_F(PlaylistNavigation, StepBackWithoutShuffleWrapsUnderEveryRepeatMode) {
    struct Case {
        int current;
        int expected;  // on a list of three
    };
    // The table matches (current - 1) taken modulo 3 with a non-negative result: 7 gives 0, 3
    // gives 2, and -1 gives -2, which wraps to 1.
    const Case cases[] = {{0, 2}, {2, 1}, {1, 0}, {7, 0}, {3, 2}, {-1, 1}};
    for (RepeatMode repeat : {RepeatMode::NONE, RepeatMode::ONE, RepeatMode::ALL}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << stored_value(repeat) << " from " << c.current);
            use_list(3, c.current);
            manager.repeat_mode = repeat;
            EXPECT_EQ(manager.previous_video(), at(c.expected));
            EXPECT_EQ(manager.current_index, c.expected);
        }
    }
}

// With no other position to pick, both steps stay on 0 and neither touches the history.
TEST_F(PlaylistNavigation, ShuffleOverOneVideoStaysAndPushesNothing) {
    use_list(1, 0);
    manager.shuffle_enabled = true;
    EXPECT_EQ(manager.next_video(), at(0));
    EXPECT_EQ(manager.previous_video(), at(0));
    EXPECT_EQ(manager.current_index, 0);
    EXPECT_TRUE(manager.shuffle_history().empty());
}

TEST_F(PlaylistNavigation, ShuffleOverTwoVideosAlternatesAndRemembersEachStep) {
    use_list(2, 0);
    manager.shuffle_enabled = true;
    for (int step = 1; step <= 6; ++step) {
        EXPECT_EQ(manager.next_video(), at(step % 2));
    }
    // Each entry is the position left behind, so six steps from 0 push 0, 1, 0, 1, 0, 1.
    EXPECT_EQ(manager.shuffle_history(), (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

TEST_F(PlaylistNavigation, ShuffleStepsBackInReverseThenPicksWithoutPushing) {
    use_list(5, 0);
    manager.shuffle_enabled = true;
    std::vector<int> reached;
    for (int step = 0; step < 3; ++step) {
        const auto result = manager.next_video();
        reached.push_back(manager.current_index);
        EXPECT_EQ(result, at(reached.back()));
    }
    EXPECT_EQ(manager.shuffle_history(), (std::vector<int>{0, reached[0], reached[1]}));

    EXPECT_EQ(manager.previous_video(), at(reached[1]));
    EXPECT_EQ(manager.previous_video(), at(reached[0]));
    EXPECT_EQ(manager.previous_video(), at(0));
    EXPECT_TRUE(manager.shuffle_history().empty());

    // With the history empty, previous picks a random other position and, unlike next, pushes
    // nothing.
    const auto random_step = manager.previous_video();
    EXPECT_NE(manager.current_index, 0);
    EXPECT_GE(manager.current_index, 0);
    EXPECT_LT(manager.current_index, 5);
    EXPECT_EQ(random_step, at(manager.current_index));
    EXPECT_TRUE(manager.shuffle_history().empty());
}

// Under shuffle NONE does not end the list: each of the 200 steps returns a path at a new
// position.
TEST_F(PlaylistNavigation, ShuffleNeverEndsAndNeverRepeatsTheCurrentVideo) {
    for (RepeatMode repeat : {RepeatMode::NONE, RepeatMode::ALL}) {
        SCOPED_TRACE(stored_value(repeat));
        use_list(3, 2);
        manager.repeat_mode = repeat;
        manager.shuffle_enabled = true;
        for (int step = 0; step < 200; ++step) {
            const int before = manager.current_index;
            const auto result = manager.next_video();
            ASSERT_TRUE(result) << "step " << step;
            EXPECT_NE(manager.current_index, before);
            EXPECT_EQ(result, at(manager.current_index));
        }
    }
}

TEST_F(PlaylistNavigation, StalePositionsGiveNothingOnceThenShuffleLandsInTheList) {
    use_list(5, 4);
    manager.shuffle_enabled = true;
    manager.next_video();  // remembers position 4
    const int landed = manager.current_index;
    manager.get_current_playlist()->videos.resize(2);  // position 4 is gone now
    // Keeps the current position inside the two-entry list, so only the remembered 4 is stale.
    manager.current_index = landed < 2 ? landed : 0;

    EXPECT_EQ(manager.previous_video(), std::nullopt);  // pops the stale 4
    // current_index takes the popped value even though the shortened list cannot serve it.
    EXPECT_EQ(manager.current_index, 4);

    // From a position outside the list every position of the list is new,
    // stepping forward or back with an empty history.
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "next" : "previous");
        // set_shuffle empties the history, so every previous call here takes the random branch
        // instead of popping.
        manager.set_shuffle(true);
        std::map<int, int> seen;
        for (int draw = 0; draw < 200; ++draw) {
            // Reset before each draw: from the stale 4 both 0 and 1 count as other positions and
            // must both turn up.
            manager.current_index = 4;
            const auto result = forward ? manager.next_video() : manager.previous_video();
            ASSERT_TRUE(result);
            ++seen[manager.current_index];
        }
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[1], 0);
    }
}

// Forward steps, and previous steps with an empty history, must both spread evenly over the
// positions other than the current one.
TEST_F(PlaylistNavigation, ShuffledPicksAreUniformOverTheOtherPositions) {
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "next" : "previous with an empty history");
        use_list(4, 1);
        manager.set_shuffle(true);
        constexpr int DRAWS = 40000;
        int counts[4] = {0, 0, 0, 0};
        for (int draw = 0; draw < DRAWS; ++draw) {
            // Reset so every draw starts from position 1 and must never land on it.
            manager.current_index = 1;
            if (forward) {
                manager.next_video();
            } else {
                manager.previous_video();
            }
            ASSERT_GE(manager.current_index, 0);
            ASSERT_LT(manager.current_index, 4);
            ++counts[manager.current_index];
        }
        EXPECT_EQ(counts[1], 0);
        // Expected 13333 each with a margin of 1333, while one standard deviation is about
        // sqrt(40000 × 1/3 × 2/3) ≈ 94, so the margin spans about 14 of them.
        for (int position : {0, 2, 3}) {
            // One third each; the margin is many standard deviations wide.
            EXPECT_NEAR(counts[position], DRAWS / 3, DRAWS / 30) << "position " << position;
        }
    }
}

// Only 0 to size - 1 are accepted; a jump, taken or refused, leaves the one history entry and the
// play-next position 1 as they were.
TEST_F(PlaylistNavigation, PlayIndexJumpsOnlyInsideTheList) {
    struct Case {
        int index;
        std::optional<int> expected;
    };
    const Case cases[] = {{-1, std::nullopt}, {4, std::nullopt}, {0, 0}, {3, 3}};
    use_list(4, 2);
    manager.shuffle_enabled = true;
    manager.next_video();  // one position on the history
    manager.set_next_override(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        manager.current_index = 2;
        EXPECT_EQ(manager.play_index(c.index), c.expected ? at(*c.expected) : std::nullopt);
        EXPECT_EQ(manager.current_index, c.expected.value_or(2));
        EXPECT_EQ(manager.shuffle_history().size(), 1u);
        EXPECT_EQ(manager.next_override_index(), 1);
    }
}

// Navigation and set_next_override leave the config untouched; set_repeat_mode saves without
// clearing the history or the override, while set_shuffle saves and empties the history.
TEST_F(PlaylistNavigation, OnlyTheSettersSave) {
    use_list(4, 1);
    manager.set_shuffle(true);
    manager.next_video();
    manager.next_video();
    // ASSERT because the later size checks compare against these two entries.
    ASSERT_EQ(manager.shuffle_history().size(), 2u);

    mark_unsaved();
    manager.next_video();
    manager.previous_video();
    manager.play_index(0);
    manager.set_next_override(3);
    EXPECT_FALSE(saved());

    manager.set_repeat_mode(RepeatMode::ONE);
    EXPECT_TRUE(saved());
    EXPECT_EQ(config.get("playlists")["repeat_mode"], "one");
    EXPECT_EQ(manager.shuffle_history().size(), 2u);
    EXPECT_EQ(manager.next_override_index(), 3);

    // The same value still empties the history and saves.
    mark_unsaved();
    manager.set_shuffle(true);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(manager.shuffle_history().empty());
    EXPECT_EQ(config.get("playlists")["shuffle_enabled"], true);
    EXPECT_EQ(manager.get_current_playlist()->videos.front(), path(0));  // never reordered
}

}  // namespace
}  // namespace vistrel
