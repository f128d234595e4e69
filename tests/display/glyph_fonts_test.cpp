// Every character the program shows beyond ASCII is drawn from an installed
// font that holds it, so that no symbol (the mini bar's camera, the help
// window's tab symbols) and no translated text turns into empty boxes.
//
// Tk picks, for each character, the first font of its fallback list that
// holds it, and the base font when none does: the check asks Tk which font
// it draws the character with (`font actual ... -- char`) and fontconfig
// whether that font's character set holds it. Removing the symbol font
// (fonts-symbola) makes it fail.
//
// What is checked: the texts of every button and label of the program's
// windows (control window, mini bar, help window with both tabs, effects
// and playlist panels, settings pop-up), each in its own font, and every
// text of the ten language tables (menus and messages show these too) in
// the interface font.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "core/json_format.hpp"
#include "core/utf8.hpp"
#include "support/app_harness.hpp"
#include "support/app_steps.hpp"
#include "support/process.hpp"
#include "tk/interpreter.hpp"
#include "ui/palette.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::widgets_of_class;

// The code points a font family holds, from fontconfig's character sets of
// all its files ("20-7e a0-17f 2010 ..." in hexadecimal).
class FamilyCharsets {
  public:
    bool holds(const std::string& family, char32_t code_point) {
        auto it = ranges_.find(family);
        if (it == ranges_.end()) {
            it = ranges_.emplace(family, read(family)).first;
        }
        for (const auto& [first, last] : it->second) {
            if (code_point >= first && code_point <= last) {
                return true;
            }
        }
        return false;
    }

  private:
    using Ranges = std::vector<std::pair<char32_t, char32_t>>;

    static Ranges read(const std::string& family) {
        // Characters with a meaning in fontconfig's pattern syntax are
        // escaped in the name.
        std::string escaped;
        for (const char c : family) {
            if (c == '\\' || c == '-' || c == ':' || c == ',') {
                escaped += '\\';
            }
            escaped += c;
        }
        const testing::ToolResult listed =
            testing::run_tool_output({"fc-list", "-f", "%{charset}\n", ":family=" + escaped});
        EXPECT_EQ(listed.status, 0) << "fc-list for " << family;
        Ranges ranges;
        std::istringstream words(listed.output);
        std::string word;
        while (words >> word) {
            const auto dash = word.find('-');
            const char32_t first = std::stoul(word.substr(0, dash), nullptr, 16);
            const char32_t last =
                dash == std::string::npos ? first : std::stoul(word.substr(dash + 1), nullptr, 16);
            ranges.emplace_back(first, last);
        }
        return ranges;
    }

    std::map<std::string, Ranges> ranges_;
};

struct Shown {
    std::string font;  // a Tk font description
    std::string text;
    std::string where;  // a widget path or a language table's key
};

class GlyphFonts : public testing::AppHarnessTest {
  protected:
    tk::Interpreter& tk() { return app->tk; }

    // Opens every window whose texts are fixed in the program rather than
    // taken from a language table.
    void open_every_window() {
        app->minimize_controls();
        app->expand_controls();
        app->show_help();
        if (!app->effects_visible) {
            app->toggle_effects_panel();
        }
        if (!app->playlist_visible) {
            app->toggle_playlist_panel();
        }
        app->show_theme_picker();
        tk().call({"update", "idletasks"});
    }

    std::vector<Shown> widget_texts() {
        std::vector<Shown> shown;
        for (const char* kind : {"Button", "Label", "Checkbutton", "Radiobutton", "Menubutton"}) {
            for (const std::string& widget : widgets_of_class(*app, ".", kind)) {
                shown.push_back({tk().call({widget, "cget", "-font"}).str(),
                                 tk().call({widget, "cget", "-text"}).str(), widget});
            }
        }
        return shown;
    }

    std::vector<Shown> table_texts() {
        const std::string interface_font = tk().call({"list", FONT, 9}).str();
        std::vector<Shown> shown;
        for (const Language& language : SUPPORTED_LANGUAGES) {
            const fs::path file =
                h->dir.path() / "locales" / (std::string(language.code) + ".json");
            std::ifstream in(file);
            const Json table = Json::parse(in, nullptr, false);
            EXPECT_TRUE(table.is_object()) << file;
            if (!table.is_object()) {
                continue;
            }
            for (const auto& [key, value] : table.items()) {
                if (value.is_string()) {
                    shown.push_back({interface_font, value.get<std::string>(),
                                     std::string(language.code) + ":" + key});
                }
            }
        }
        return shown;
    }
};

std::string hex(char32_t code_point) {
    std::ostringstream out;
    out << std::hex << static_cast<unsigned long>(code_point);
    return out.str();
}

TEST_F(GlyphFonts, EveryCharacterShownHasAnInstalledFontThatHoldsIt) {
    open_every_window();
    std::vector<Shown> shown = widget_texts();
    for (Shown& text : table_texts()) {
        shown.push_back(std::move(text));
    }

    FamilyCharsets charsets;
    std::set<std::pair<std::string, char32_t>> checked;
    std::set<char32_t> seen;
    for (const Shown& text : shown) {
        for (std::size_t i = 0; i < text.text.size();) {
            const std::size_t start = i;
            const auto code_point = next_code_point(text.text, i);
            ASSERT_TRUE(code_point) << text.where << ": broken UTF-8";
            if (*code_point < 0x80 || !checked.insert({text.font, *code_point}).second) {
                continue;
            }
            seen.insert(*code_point);
            const std::string character = text.text.substr(start, i - start);
            const std::string family = tk().call({"font", "actual", text.font, "-displayof", ".",
                                                  "-family", "--", character})
                                           .str();
            EXPECT_TRUE(charsets.holds(family, *code_point))
                << "U+" << hex(*code_point) << " \"" << character << "\" in " << text.where
                << " (font " << text.font << ") has no font; Tk draws it with " << family;
        }
    }
    // The walk reached the windows with the program's own symbols.
    for (const char32_t symbol : {U'\U0001F4F7', U'\U0001F680', U'\u2328', U'\u21BA'}) {
        EXPECT_TRUE(seen.count(symbol)) << "U+" << hex(symbol) << " was not among the texts";
    }
}

}  // namespace
}  // namespace vistrel
