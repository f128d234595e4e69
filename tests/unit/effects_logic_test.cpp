/*
 * Table-driven tests of the effect helpers: clamp_effects turning a parsed `filters` group into
 * four floats or refusing it, effects_cooldown_ms, filters_enabled, and apply_effects driving an
 * AdjustFilter. Each test loops over a local array of cases and tags failures with the input, so
 * one bad row does not hide the others. RecordingFilter turns each filter call into text, so the
 * order and count of apply_effects' calls can be compared as one vector.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/effects_logic.hpp"

namespace vistrel {
namespace {

using vlc::AdjustOption;

// The rows give the ranges: brightness and contrast 0.5 to 1.5, saturation 0 to 2, hue -180 to
// 180, with 1, 1, 1, 0 for a missing member. Clamping happens after parsing: "1e-1" gives 0.1,
// below the brightness floor, so 0.5; "1e400" overflows and saturation ends at 2.0.
TEST(ClampEffects, BringsEachStoredValueIntoItsRange) {
    const struct {
        const char* filters;
        float brightness, contrast, saturation, hue;
    } cases[] = {
        {R"({})", 1.0f, 1.0f, 1.0f, 0.0f},
        {R"({"brightness": 2.0, "contrast": 0.1, "saturation": -1, "hue": 200})", 1.5f, 0.5f, 0.0f,
         180.0f},
        {R"({"brightness": 0.2, "contrast": 7, "saturation": 3.5, "hue": -200.5})", 0.5f, 1.5f,
         2.0f, -180.0f},
        {R"({"brightness": 0.75, "contrast": 1.25, "saturation": 0, "hue": 0})", 0.75f, 1.25f, 0.0f,
         0.0f},
        // Texts holding a number, as hand-edited files have them.
        {R"({"brightness": "1.2", "contrast": " 0.7 ", "saturation": "+1.5", "hue": "-90"})", 1.2f,
         0.7f, 1.5f, -90.0f},
        {R"({"brightness": "1e-1", "contrast": ".9", "saturation": "2.", "hue": "1E2"})", 0.5f,
         0.9f, 2.0f, 100.0f},
        // NaN ends at the upper end, infinities and overflows at theirs.
        {R"({"brightness": "nan", "contrast": "NaN", "saturation": "nan", "hue": "nan"})", 1.5f,
         1.5f, 2.0f, 180.0f},
        {R"({"brightness": "inf", "contrast": "-inf", "saturation": "1e400", "hue": "-1e400"})",
         1.5f, 0.5f, 2.0f, -180.0f},
        {R"({"brightness": "1e-400", "saturation": "-1e-400", "hue": "0.00000001e-99999"})", 0.5f,
         1.0f, 0.0f, 0.0f},
        {R"({"brightness": "123456789012345678901234567890e300", "hue": "0.1e99999999999999999999"})",
         1.5f, 1.0f, 1.0f, 180.0f},
        // Booleans count as numbers.
        {R"({"brightness": false, "saturation": true})", 0.5f, 1.0f, 1.0f, 0.0f},
        // Unknown members are ignored.
        {R"({"gamma": "x", "enabled": false})", 1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters);
        const ClampedEffects e = clamp_effects(Json::parse(c.filters));
        // EXPECT_FLOAT_EQ allows a few units in the last place, so text such as "0.7" need not
        // become exactly 0.7f.
        EXPECT_FLOAT_EQ(e.brightness, c.brightness);
        EXPECT_FLOAT_EQ(e.contrast, c.contrast);
        EXPECT_FLOAT_EQ(e.saturation, c.saturation);
        EXPECT_FLOAT_EQ(e.hue, c.hue);
    }
}

// Each refusal must be std::invalid_argument whose message contains the member's name; a top-level
// value that is no object names "filters" instead. Any other exception type escapes the catch and
// fails the test.
TEST(ClampEffects, RefusesValuesThatHoldNoNumberNamingTheMember) {
    const struct {
        const char* filters;
        const char* named;  // in the message
    } cases[] = {
        {R"({"brightness": "abc"})", "brightness"},
        {R"({"contrast": ""})", "contrast"},
        {R"({"contrast": "   "})", "contrast"},
        {R"({"saturation": "1.2.3"})", "saturation"},
        {R"({"saturation": "0x10"})", "saturation"},
        {R"({"hue": "+-1"})", "hue"},
        {R"({"hue": "1e"})", "hue"},
        {R"({"hue": "1,5"})", "hue"},
        {R"({"brightness": null})", "brightness"},
        {R"({"brightness": [1.0]})", "brightness"},
        {R"({"brightness": {"v": 1}})", "brightness"},
        {R"([1, 1, 1, 0])", "filters"},
        {R"(null)", "filters"},
        {R"("bright")", "filters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters);
        try {
            clamp_effects(Json::parse(c.filters));
            // Reached only when clamp_effects returned normally; the failure is recorded and the
            // loop goes on.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// The settling time is 0.8 s, and the wait is what is left of it in whole milliseconds plus 10:
// 0.42 s elapsed leaves 380 ms, so 390; 0.7999 s leaves less than a millisecond, so just 10. From
// 0.8 s on, however large, the wait is 0, never negative.
TEST(EffectsCooldown, WaitsForTheRestOfTheSettlingTimePlusTenMilliseconds) {
    const struct {
        double elapsed;
        int wait_ms;
    } cases[] = {
        {0.3, 510}, {0.42, 390}, {0.7999, 10}, {0.0, 810}, {0.1, 710},
        {0.8, 0},   {0.8001, 0}, {5.0, 0},     {1e9, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effects_cooldown_ms(c.elapsed), c.wait_ms) << c.elapsed;
    }
}

// Only false, 0, 0.0, null and empty text under the exact key "enabled" switch the effects off;
// the text "false", an empty array, a differently cased or missing key, or a group that is no
// object leave them on.
TEST(FiltersEnabled, OnlyFalseLikeStoredValuesSwitchTheEffectsOff) {
    const struct {
        const char* filters;
        bool enabled;
    } cases[] = {
        {R"({"enabled": false})", false},
        {R"({"enabled": 0})", false},
        {R"({"enabled": 0.0})", false},
        {R"({"enabled": null})", false},
        {R"({"enabled": ""})", false},
        {R"({"enabled": true})", true},
        {R"({"enabled": 1})", true},
        {R"({"enabled": -0.5})", true},
        {R"({"enabled": "no"})", true},
        {R"({"enabled": "false"})", true},
        {R"({"enabled": []})", true},
        {R"({})", true},
        {R"({"Enabled": false})", true},
        {R"([])", true},
        {R"(null)", true},
        {R"("off")", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filters_enabled(Json::parse(c.filters)), c.enabled) << c.filters;
    }
}

// Records the calls as libVLC would receive them: "enable 1", "brightness 1.5".
class RecordingFilter final : public AdjustFilter {
  public:
    void set_enabled(bool on) override { calls.push_back(on ? "enable 1" : "enable 0"); }
    void set_value(AdjustOption option, float value) override {
        // Any other enumerator is recorded as "?", which no expected row contains.
        const char* name = option == AdjustOption::Brightness   ? "brightness"
                           : option == AdjustOption::Contrast   ? "contrast"
                           : option == AdjustOption::Saturation ? "saturation"
                           : option == AdjustOption::Hue        ? "hue"
                                                                : "?";
        // std::to_string writes six decimals, e.g. 1.5 as "1.500000"; trailing zeros are cut to
        // "1.5", and for 1.0 the remaining "1." loses its point to read "1".
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
        calls.push_back(std::string(name) + " " + text);
    }
    // Calls in arrival order; the whole vector is compared, so an extra or missing call fails too.
    std::vector<std::string> calls;
};

// When all four clamped values are neutral (1, 1, 1, 0) or enabled is false-like, only "enable 0"
// is sent; otherwise "enable 1" comes first, then all four values as brightness, contrast,
// saturation, hue, whatever the key order. A value that does not convert throws after the
// switch-on but before any value is set.
TEST(ApplyEffects, SwitchesTheFilterAndSetsAllValuesOnlyWhenEveryOneConverts) {
    using Calls = std::vector<std::string>;
    const struct {
        const char* name;
        const char* filters;
        Calls calls;
        bool fails;
    } cases[] = {
        {"no stored values: the neutral defaults leave the filter off",
         R"({})",
         {"enable 0"},
         false},
        {"neutral values stored as text and integers leave it off too",
         R"({"brightness": "1", "contrast": 1, "saturation": 1.0, "hue": 0, "enabled": true})",
         {"enable 0"},
         false},
        {"one value off neutral switches it on with all four",
         R"({"hue": 0.5})",
         {"enable 1", "brightness 1", "contrast 1", "saturation 1", "hue 0.5"},
         false},
        {"clamped, in libVLC's order",
         R"({"hue": 200, "saturation": -1, "contrast": "0.75", "brightness": 2.0, "enabled": 1})",
         {"enable 1", "brightness 1.5", "contrast 0.75", "saturation 0", "hue 180"},
         false},
        {"switched off: no value is set, not even a bad one",
         R"({"brightness": "abc", "saturation": 0.0, "enabled": false})",
         {"enable 0"},
         false},
        {"a value without a number fails after the switch-on, before any value",
         R"({"brightness": 1.2, "contrast": 1.0, "saturation": "abc", "enabled": true})",
         {"enable 1"},
         true},
        {"filters that are no object fail before anything", R"([1, 2])", {}, true},
        {"a stored null fails before anything", R"(null)", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFilter filter;
        bool failed = false;
        try {
            // Only std::invalid_argument counts as failure; the calls are still compared
            // afterwards, so the part sent before a throw is checked as well.
            apply_effects(Json::parse(c.filters), filter);
        } catch (const std::invalid_argument&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(filter.calls, c.calls);
    }
}

}  // namespace
}  // namespace vistrel
