// The effects panel without a display: reading a stored `filters` group, the
// value texts, the model's notifications and the window's placement rule.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/effects_panel.hpp"

namespace vistrel::ui {
namespace {

// Field order is brightness, contrast, saturation, hue, enabled; the rows show EffectValues{}
// equal to with(1.0, 1.0, 1.0, 0.0, true).
EffectValues with(double brightness, double contrast, double saturation, double hue, bool enabled) {
    return EffectValues{brightness, contrast, saturation, hue, enabled};
}

// ---- effect_values_from_json ----

struct FiltersCase {
    const char* name;
    Json filters;
    EffectValues expected;
};

// Unlike clamp_effects, this reader never throws and keeps out-of-range numbers such as 3.0 or
// 720: each member that is missing, non-numeric, non-finite, boolean, null or a container falls
// back to its own default, and a group that is no object gives all defaults. Text counts only when
// it holds exactly one finite number, blanks around it allowed.
TEST(EffectValuesFromJson, TakesNumbersAndNumericTextAndDefaultsEverythingElse) {
    // NaN and infinities cannot be written in JSON text, so those rows build Json values directly.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const FiltersCase cases[] = {
        {"empty group", Json::object(), EffectValues{}},
        {"not an object", Json::array({1.2, 1.3}), EffectValues{}},
        {"null group", Json(nullptr), EffectValues{}},
        {"text group", Json("brightness"), EffectValues{}},
        {"only hue", Json{{"hue", 90}}, with(1.0, 1.0, 1.0, 90.0, true)},
        {"whole numbers", Json{{"brightness", 1}, {"saturation", 0}, {"hue", -180}},
         with(1.0, 1.0, 0.0, -180.0, true)},
        {"outside the slider ranges",
         Json{{"brightness", 3.0}, {"contrast", -2.5}, {"saturation", 9}, {"hue", 720}},
         with(3.0, -2.5, 9.0, 720.0, true)},
        {"numeric text",
         Json{{"brightness", "1.25"},
              {"contrast", " 0.7\t"},
              {"saturation", "+1.5"},
              {"hue", "-45"}},
         with(1.25, 0.7, 1.5, -45.0, true)},
        {"exponent text", Json{{"hue", "1e2"}, {"contrast", ".5"}},
         with(1.0, 0.5, 1.0, 100.0, true)},
        {"text that is not one number",
         Json{{"brightness", "abc"}, {"contrast", ""}, {"saturation", "1.2x"}, {"hue", "+-1"}},
         EffectValues{}},
        {"two numbers in one text", Json{{"brightness", "1.2 1.3"}, {"hue", "1,5"}},
         EffectValues{}},
        {"non-finite text", Json{{"brightness", "nan"}, {"contrast", "inf"}, {"hue", "1e400"}},
         EffectValues{}},
        {"non-finite numbers", Json{{"brightness", nan}, {"contrast", inf}, {"hue", -inf}},
         EffectValues{}},
        {"booleans are not numbers", Json{{"hue", true}, {"saturation", false}}, EffectValues{}},
        {"null and containers",
         Json{{"brightness", nullptr}, {"contrast", Json::array({1.2})}, {"hue", Json{{"v", 5}}}},
         EffectValues{}},
        {"unknown keys", Json{{"gamma", 2.2}, {"Hue", 45}, {"brightness", 1.1}},
         with(1.1, 1.0, 1.0, 0.0, true)},
        // enabled: false-like values switch the effects off.
        {"enabled false", Json{{"enabled", false}}, with(1.0, 1.0, 1.0, 0.0, false)},
        {"enabled 0", Json{{"enabled", 0}}, with(1.0, 1.0, 1.0, 0.0, false)},
        {"enabled 0.0", Json{{"enabled", 0.0}}, with(1.0, 1.0, 1.0, 0.0, false)},
        {"enabled null", Json{{"enabled", nullptr}}, with(1.0, 1.0, 1.0, 0.0, false)},
        {"enabled empty text", Json{{"enabled", ""}}, with(1.0, 1.0, 1.0, 0.0, false)},
        {"enabled true", Json{{"enabled", true}}, EffectValues{}},
        {"enabled 1", Json{{"enabled", 1}}, EffectValues{}},
        {"enabled text false", Json{{"enabled", "false"}}, EffectValues{}},
        {"enabled text 0", Json{{"enabled", "0"}}, EffectValues{}},
    };
    for (const FiltersCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effect_values_from_json(c.filters), c.expected);
    }
}

// The group is rebuilt from the read values, not copied: unknown keys vanish, the text "12.5"
// becomes 12.5, integer 1 becomes 1.0 and enabled 0 becomes false. Comparing dump text checks the
// key order as well.
TEST(EffectValuesFromJson, StoredGroupKeepsExactlyTheFiveKeysInOrder) {
    const Json stored = Json::parse(
        R"({"enabled": 0, "gamma": 2.2, "hue": "12.5", "brightness": 1, "extra": {"a": 1}})");
    EXPECT_EQ(to_json(effect_values_from_json(stored)).dump(),
              R"({"brightness":1.0,"contrast":1.0,"saturation":1.0,"hue":12.5,"enabled":false})");
}

TEST(EffectValuesToJson, WritesRealsAndTheSwitchInPanelOrder) {
    const Json filters = to_json(with(0.5, 1.25, 2.0, -45.0, true));
    EXPECT_EQ(filters.dump(),
              R"({"brightness":0.5,"contrast":1.25,"saturation":2.0,"hue":-45.0,"enabled":true})");
    // Each slider key must hold a float even for whole values such as 2.0, and reading the written
    // group back must give the same values.
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        EXPECT_TRUE(filters.at(slider.key).is_number_float()) << slider.key;
    }
    EXPECT_EQ(effect_values_from_json(filters), with(0.5, 1.25, 2.0, -45.0, true));
}

// ---- value texts ----

TEST(FormatEffectValue, HueRoundsHalfToEvenAndOthersShowTwoDecimals) {
    // Hue is rounded to a whole number, ties to even, and given a fixed two-byte suffix: 12.5
    // gives 12, 13.5 gives 14, and -0.5 and -0.4 give 0 without a minus sign. The others show two
    // decimals, also ties to even: 0.125 is exact and gives 0.12, while 1.005 is stored slightly
    // below and gives 1.00.
    const struct {
        Effect effect;
        double value;
        const char* text;
    } cases[] = {
        {Effect::hue, 0.0, "0\xC2\xB0"},
        {Effect::hue, 90.0, "90\xC2\xB0"},
        {Effect::hue, -45.0, "-45\xC2\xB0"},
        {Effect::hue, 180.0, "180\xC2\xB0"},
        {Effect::hue, 12.5, "12\xC2\xB0"},
        {Effect::hue, 13.5, "14\xC2\xB0"},
        {Effect::hue, -12.5, "-12\xC2\xB0"},
        {Effect::hue, 0.5, "0\xC2\xB0"},
        {Effect::hue, -0.5, "0\xC2\xB0"},
        {Effect::hue, -0.4, "0\xC2\xB0"},
        {Effect::hue, -0.6, "-1\xC2\xB0"},
        {Effect::hue, 44.7, "45\xC2\xB0"},
        {Effect::hue, 1e20, "100000000000000000000\xC2\xB0"},
        {Effect::brightness, 1.0, "1.00"},
        {Effect::brightness, 0.5, "0.50"},
        {Effect::brightness, 1.37, "1.37"},
        {Effect::contrast, 1.25, "1.25"},
        {Effect::saturation, 0.0, "0.00"},
        {Effect::saturation, 2.0, "2.00"},
        // The double nearest to 1.005 lies below it; 0.125 is an exact tie.
        {Effect::contrast, 1.005, "1.00"},
        {Effect::contrast, 0.125, "0.12"},
        {Effect::brightness, 0.999, "1.00"},
        {Effect::brightness, -2.5, "-2.50"},
        {Effect::saturation, 1e20, "100000000000000000000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_effect_value(c.effect, c.value), c.text) << c.value;
    }
}

TEST(FormatEffectValue, LargestDoubleStillFormats) {
    const double largest = std::numeric_limits<double>::max();
    // The largest double has 309 integer digits; with the point and two decimals the text is 312
    // characters long.
    EXPECT_EQ(format_effect_value(Effect::brightness, largest).size(), 309u + 3u);
    EXPECT_EQ(format_effect_value(Effect::hue, -largest).substr(0, 4), "-179");
}

// ---- EffectsModel ----

// Records every notification as its own copy.
struct Recorder {
    // Each notification is stored by value, so later model changes leave earlier entries as they
    // were.
    std::vector<EffectValues> seen;
    EffectsModel::ChangeFn fn() {
        // The callback captures this, so the Recorder must outlive every call the model makes
        // through it.
        return [this](const EffectValues& values) { seen.push_back(values); };
    }
};

// Constructing the model sends nothing; each setter sends exactly one notification holding all
// five values with just that field changed, and set_enabled(true) notifies even though it only
// restores the earlier state.
TEST(EffectsModel, EachChangeSendsTheWholeSetOnceWithOnlyThatChange) {
    const EffectValues start = with(0.7, 1.3, 0.4, 90.0, true);
    Recorder recorder;
    EffectsModel model(start, recorder.fn());
    EXPECT_TRUE(recorder.seen.empty());

    model.set_value(Effect::contrast, 1.25);
    model.set_value(Effect::hue, -45.0);
    model.set_enabled(false);
    model.set_enabled(true);

    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_EQ(recorder.seen[0], with(0.7, 1.25, 0.4, 90.0, true));
    EXPECT_EQ(recorder.seen[1], with(0.7, 1.25, 0.4, -45.0, true));
    EXPECT_EQ(recorder.seen[2], with(0.7, 1.25, 0.4, -45.0, false));
    EXPECT_EQ(recorder.seen[3], with(0.7, 1.25, 0.4, -45.0, true));
    EXPECT_EQ(model.values(), recorder.seen[3]);
}

// reset returns the four sliders to 1, 1, 1, 0 but keeps enabled as it was, here false, with one
// notification.
TEST(EffectsModel, ResetWhileSwitchedOffNotifiesOnceAndKeepsItOff) {
    Recorder recorder;
    EffectsModel model(with(0.7, 1.3, 0.4, 90.0, false), recorder.fn());
    model.reset();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], with(1.0, 1.0, 1.0, 0.0, false));
    EXPECT_EQ(model.values(), recorder.seen[0]);
}

TEST(EffectsModel, ReceiverGetsACopyThatItsOwnChangesDoNotReach) {
    // A receiver that moves another value while handling a notification
    // (as a re-entrant Tk command could) must not see its argument change.
    EffectsModel* model_ptr = nullptr;
    std::vector<EffectValues> arguments_after;
    // depth lets only the outermost notification re-enter the model; the nested one caused by
    // set_value sees depth 1 and does nothing.
    int depth = 0;
    EffectsModel model(EffectValues{}, [&](const EffectValues& values) {
        if (depth++ == 0) {
            model_ptr->set_value(Effect::brightness, 0.6);
            arguments_after.push_back(values);
        }
        --depth;
    });
    // Set after construction, because the callback exists before the model; the constructor sends
    // no notification, so it is never read while still null.
    model_ptr = &model;
    model.set_value(Effect::contrast, 1.4);
    ASSERT_EQ(arguments_after.size(), 1u);
    // The argument still holds brightness 1.0 from before the nested change, while the model has
    // moved on to 0.6.
    EXPECT_EQ(arguments_after[0], with(1.0, 1.4, 1.0, 0.0, true));
    EXPECT_EQ(model.values(), with(0.6, 1.4, 1.0, 0.0, true));
}

TEST(EffectsModel, WorksWithoutAReceiver) {
    // A null ChangeFn is accepted: setters and reset still change the values, and reset brings
    // back the defaults.
    EffectsModel model(EffectValues{}, nullptr);
    model.set_value(Effect::saturation, 0.0);
    model.reset();
    EXPECT_EQ(model.values(), EffectValues{});
}

// ---- placement ----

TEST(EffectsWindowGeometry, OpensLeftOfTheControlWindowUnlessThatIsNegative) {
    // The rows fit x = cx - reqwidth - 4 when that is at least 0, else x = cx + cw + 4: 600 - 280
    // - 4 = 316 on the left, while 150 gives -134 and so 150 + 420 + 4 = 574 on the right. A
    // reqwidth of 0 is taken as 260, and y is copied as is.
    const struct {
        int cx, cy, cw, reqwidth;
        const char* geometry;
    } cases[] = {
        {600, 200, 420, 280, "+316+200"},  // left side
        {150, 200, 420, 280, "+574+200"},  // left would be negative: right side
        {284, 200, 420, 280, "+0+200"},    // exactly 0 stays left
        {283, 200, 420, 280, "+707+200"},  // -1 goes right
        {600, -10, 420, 280, "+316+-10"},  // y passed on unchanged
        {600, 200, 420, 0, "+336+200"},    // no requested width yet: 260
        {200, 200, 420, 0, "+624+200"},
        {-1000, 50, 420, 280, "+-576+50"},  // monitor left of the primary: always right
    };
    for (const auto& c : cases) {
        // The inputs are streamed so that a failing row can be identified.
        EXPECT_EQ(effects_window_geometry(c.cx, c.cy, c.cw, c.reqwidth), c.geometry)
            << c.cx << "," << c.cy << " " << c.cw << " " << c.reqwidth;
    }
}

}  // namespace
}  // namespace vistrel::ui
