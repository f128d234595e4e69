// Every interface language in the control window and the help window,
// drawn with the fonts installed here (DejaVu Sans for the Latin and
// Cyrillic texts, Noto CJK, TLWG for Thai): the texts that sit in
// fixed-width widgets show in full, and the control window, which grows
// with its texts, stays on a 1920x1080 screen in each state that changes a
// button's text. In the help window every text of both tabs shows whole,
// also the texts its key column shows only for a while (the prompt while
// recording, the conflict text naming each action).
//
// One language per test: Tk allows one main window per process, and CTest
// starts each test on its own. The widths are printed for comparison.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/hotkeys.hpp"
#include "core/i18n.hpp"
#include "support/app_steps.hpp"
#include "tk/interpreter.hpp"
#include "ui/binding_editor.hpp"
#include "ui/help_window.hpp"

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

// ---- the help window ----

class LanguageInHelpWindow : public LanguageInControlWindow {};

ui::HelpWindow& help(DoruVuvuziduzApp& app) {
    return *app.help_windows.back();
}

int option(DoruVuvuziduzApp& app, const std::string& widget, const char* name) {
    return app.tk.call({widget, "cget", name}).as_int();
}

// A text shows whole when its widget got the width it asks for; a widget
// given a width of its own (-width in characters) asks for that width
// whatever its text, so there the text itself is measured against the room
// inside the widget's padding and borders.
void expect_text_whole(DoruVuvuziduzApp& app, const std::string& widget) {
    const std::string text = app.tk.call({widget, "cget", "-text"}).str();
    const int width = dimension(app, "width", widget);
    EXPECT_GE(width, dimension(app, "reqwidth", widget)) << widget << " \"" << text << "\"";
    if (option(app, widget, "-width") != 0) {
        const std::string font = app.tk.call({widget, "cget", "-font"}).str();
        const int room =
            width - 2 * (option(app, widget, "-padx") + option(app, widget, "-borderwidth") +
                         option(app, widget, "-highlightthickness"));
        EXPECT_LE(text_width(app, font, text), room) << widget << " \"" << text << "\"";
    }
}

// Every button and label that shows in the help window.
void expect_shown_texts_whole(DoruVuvuziduzApp& app, const std::string& state) {
    SCOPED_TRACE(state);
    app.tk.call({"update", "idletasks"});
    int checked = 0;
    for (const char* kind : {"Button", "Label"}) {
        for (const std::string& widget : widgets_of_class(app, help(app).path(), kind)) {
            if (app.tk.call({"winfo", "ismapped", widget}).as_bool()) {
                expect_text_whole(app, widget);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_LE(dimension(app, "width", help(app).path()), 1920);
}

// The key that records each action's default combination, in table order.
constexpr const char* DEFAULT_KEYSYMS[] = {
    "m", "q", "Left", "Right", "h", "space", "f", "r", "s", "v", "bracketright", "bracketleft"};
constexpr unsigned CONTROL_SHIFT = 0x4 | 0x1;

TEST_P(LanguageInHelpWindow, ShowsEveryTextOfBothTabsWhole) {
    program_.write_settings({{"language", code()}});
    std::vector<Step> steps = {
        {"the help window is open", [](DoruVuvuziduzApp& app) { app.show_help(); },
         [](DoruVuvuziduzApp& app) {
             return !app.help_windows.empty() &&
                    app.tk.call({"winfo", "ismapped", help(app).path()}).as_bool();
         }},
        {"the Shortcuts tab shows its texts whole",
         [](DoruVuvuziduzApp& app) { expect_shown_texts_whole(app, "Shortcuts"); }},
        {"the Quick Start tab shows its texts whole",
         [](DoruVuvuziduzApp& app) {
             help(app).show_quick_start();
             expect_shown_texts_whole(app, "Quick Start");
             help(app).show_shortcuts();
         }},
        {"a recording row shows its prompt whole",
         [](DoruVuvuziduzApp& app) {
             help(app).editor().start_recording(0);
             expect_shown_texts_whole(app, "recording");
             help(app).editor().cancel_recording();
         }},
        // Each action named once: the first row records the others'
        // combinations, the second row the first's.
        {"the conflict text naming each action shows whole",
         [](DoruVuvuziduzApp& app) {
             ASSERT_EQ(std::size(DEFAULT_KEYSYMS), HOTKEY_ACTIONS.size());
             for (std::size_t named = 0; named < HOTKEY_ACTIONS.size(); ++named) {
                 ASSERT_EQ(tk_event_to_combo(DEFAULT_KEYSYMS[named], CONTROL_SHIFT),
                           std::string(HOTKEY_ACTIONS[named].default_combo));
                 const std::size_t row = named == 0 ? 1 : 0;
                 ui::BindingEditor& editor = help(app).editor();
                 editor.start_recording(row);
                 editor.on_key(DEFAULT_KEYSYMS[named], CONTROL_SHIFT);
                 const std::string label = editor.key_label(row);
                 EXPECT_EQ(app.tk.call({label, "cget", "-text"}).str(),
                           t("already_used_by", {{"label", t(HOTKEY_ACTIONS[named].label_key)}}));
                 expect_shown_texts_whole(app, "naming " + std::string(HOTKEY_ACTIONS[named].id));
             }
         }},
    };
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
INSTANTIATE_TEST_SUITE_P(Languages, LanguageInHelpWindow, ::testing::ValuesIn(language_codes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace vistrel
