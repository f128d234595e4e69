// Every interface language in the control window, drawn with the fonts
// installed here (DejaVu Sans for the Latin and Cyrillic texts, Noto CJK,
// TLWG for Thai): the texts that sit in fixed-width widgets show in full,
// and the window, which grows with its texts, stays on a 1920x1080 screen
// in each state that changes a button's text.
//
// One language per test: Tk allows one main window per process, and CTest
// starts each test on its own. The widths are printed for comparison.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "support/app_steps.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using testing::Step;
using testing::widgets_of_class;

class LanguageInControlWindow : public testing::InProcessProgramTest,
                                public ::testing::WithParamInterface<std::string> {
  protected:
    const std::string& code() const { return GetParam(); }
};

int text_width(DoruVuvuziduzApp& app, const std::string& font, const std::string& text) {
    return app.tk.call({"font", "measure", font, text}).as_int();
}

int dimension(DoruVuvuziduzApp& app, const char* which, const std::string& widget) {
    return app.tk.call({"winfo", which, widget}).as_int();
}

// The window grows with its texts: once it has taken the size it asks for,
// it must lie on the screen, and every button and label that shows must
// have got the width its text needs (a window kept from growing would cut
// its widest row off instead).
void add_state(std::vector<Step>& steps, const std::string& code, const std::string& state,
               std::function<void(DoruVuvuziduzApp&)> change) {
    steps.push_back({"the window takes the size it asks for " + state,
                     change,
                     [](DoruVuvuziduzApp& app) {
                         app.tk.call({"update", "idletasks"});
                         return dimension(app, "width", app.ctrl_win) ==
                                    dimension(app, "reqwidth", app.ctrl_win) &&
                                dimension(app, "height", app.ctrl_win) ==
                                    dimension(app, "reqheight", app.ctrl_win);
                     },
                     {}});
    steps.push_back(
        {"the window shows its texts in full " + state,
         [code, state](DoruVuvuziduzApp& app) {
             const int width = dimension(app, "width", app.ctrl_win);
             const int height = dimension(app, "height", app.ctrl_win);
             std::cout << code << ": control window " << width << "x" << height << " " << state
                       << "\n";
             EXPECT_LE(width, 1920);
             EXPECT_LE(height, 1080);
             for (const char* kind : {"Button", "Label"}) {
                 for (const std::string& widget : widgets_of_class(app, app.ctrl_win, kind)) {
                     if (!app.tk.call({"winfo", "ismapped", widget}).as_bool()) {
                         continue;
                     }
                     EXPECT_GE(dimension(app, "width", widget), dimension(app, "reqwidth", widget))
                         << widget << " \"" << app.tk.call({widget, "cget", "-text"}).str() << "\"";
                 }
             }
         },
         {}});
}

TEST_P(LanguageInControlWindow, ShowsItsTextsInFullAndFitsTheScreenInEveryState) {
    program_.write_settings({{"language", code()}});
    std::vector<Step> steps = {
        {"the language's own table is in use",
         [this](DoruVuvuziduzApp&) { EXPECT_EQ(get_language(), code()); },
         {}},
        // A read-only box is as wide as its -width in "0"s of its font and
        // cuts longer texts off at the right.
        {"the monitor box shows its fixed choices in full",
         [](DoruVuvuziduzApp& app) {
             const std::string font = app.tk.call({app.monitor_combo, "cget", "-font"}).str();
             const int room = app.tk.call({app.monitor_combo, "cget", "-width"}).as_int() *
                              text_width(app, font, "0");
             for (const char* key : {"primary_monitor", "span_all_monitors"}) {
                 EXPECT_LE(text_width(app, font, t(key)), room) << key << ": " << t(key);
             }
         },
         {}},
    };
    const struct {
        const char* state;
        std::function<void(DoruVuvuziduzApp&)> change;
    } states[] = {
        {"as built", {}},
        {"muted", [](DoruVuvuziduzApp& app) { app.toggle_mute(); }},
        {"with shuffle switched", [](DoruVuvuziduzApp& app) { app.toggle_shuffle(); }},
        {"at the next repeat mode", [](DoruVuvuziduzApp& app) { app.cycle_repeat_mode(); }},
        {"at the repeat mode after that", [](DoruVuvuziduzApp& app) { app.cycle_repeat_mode(); }},
        {"with the effects panel open", [](DoruVuvuziduzApp& app) { app.toggle_effects_panel(); }},
        {"in full screen", [](DoruVuvuziduzApp& app) { app.toggle_fullscreen(); }},
        {"back from full screen", [](DoruVuvuziduzApp& app) { app.toggle_fullscreen(); }},
        {"in resize mode", [](DoruVuvuziduzApp& app) { app.toggle_resize_mode(); }},
        {"back from resize mode", [](DoruVuvuziduzApp& app) { app.toggle_resize_mode(); }},
    };
    for (const auto& s : states) {
        add_state(steps, code(), s.state, s.change);
    }
    EXPECT_EQ(run_steps(std::move(steps)), 0);
}

std::vector<std::string> language_codes() {
    std::vector<std::string> codes;
    for (const Language& language : SUPPORTED_LANGUAGES) {
        codes.emplace_back(language.code);
    }
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageInControlWindow, ::testing::ValuesIn(language_codes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace vistrel
