// The autostart desktop entry: how the Exec line quotes odd paths, which
// paths are refused, what counts as on, how the entry is written, replaced
// and removed, and, with GLib as the reader, that a launcher really starts
// the file the entry was written for.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/autostart_entry.hpp"
#include "support/process.hpp"
#include "support/program_probe.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
namespace autostart = platform::autostart;
using namespace std::chrono_literals;
using testing::TempDir;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(dir)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

std::string expected_entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Vistrel_\nExec=" + exec + "\nTerminal=false\n";
}

TEST(AutostartExecLine, QuotesEveryPathSoItsCharactersStayLiteral) {
    struct Case {
        const char* what;
        std::string path;
        std::string exec;  // as it stands after "Exec=" in the file
    };
    for (const Case& c : {
             Case{"plain path, quoted all the same", "/usr/bin/vistrel", R"("/usr/bin/vistrel")"},
             Case{"blanks", "/opt/my apps/vis trel", R"("/opt/my apps/vis trel")"},
             Case{"double quote", R"(/opt/a"b)", R"("/opt/a\\"b")"},
             Case{"dollar", "/opt/$HOME/x", R"("/opt/\\$HOME/x")"},
             Case{"backquote", "/opt/`id`", R"("/opt/\\`id\\`")"},
             Case{"backslash, doubled twice", R"(/opt/a\nb)", R"("/opt/a\\\\nb")"},
             Case{"percent doubled, field codes too", "/opt/100%/%f %u", R"("/opt/100%%/%%f %%u")"},
             Case{"single quote needs nothing inside double quotes", "/home/it's/vistrel",
                  R"("/home/it's/vistrel")"},
             Case{"key-file and shell punctuation left alone", "/a;b=c#d[e]~f*g?h&i|j<k>l(m)",
                  R"x("/a;b=c#d[e]~f*g?h&i|j<k>l(m)")x"},
             Case{"non-ASCII kept as UTF-8", "/home/zoë/日本/😀", R"("/home/zoë/日本/😀")"},
             Case{"all of them together", R"(/x "$`\%'/y)", R"("/x \\"\\$\\`\\\\%%'/y")"},
             Case{"\" (deleted)\" inside the path is a name like any other",
                  "/opt/a (deleted)/vistrel", R"("/opt/a (deleted)/vistrel")"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(autostart::exec_line_for(c.path), c.exec);
    }
}

TEST(AutostartExecLine, RefusesPathsThatCannotBeWrittenSafelyAndSaysWhy) {
    struct Case {
        const char* what;
        std::string path;
        const char* reason;  // part of the message
    };
    for (const Case& c : {
             Case{"line break would add a key", "/opt/a\nExec=/bin/evil", "control character"},
             Case{"carriage return", "/opt/a\rb", "control character"},
             Case{"tab", "/opt/a\tb", "control character"},
             Case{"NUL", std::string("/opt/a\0b", 8), "control character"},
             Case{"DEL", "/opt/a\x7f", "control character"},
             Case{"C1 next line", "/opt/a\xc2\x85", "control character"},
             Case{"stray continuation byte", "/opt/\x80", "UTF-8"},
             Case{"Latin-1 byte", "/opt/zo\xeb", "UTF-8"},
             Case{"truncated sequence at the end", "/opt/\xc3", "UTF-8"},
             Case{"overlong slash", "/opt/\xc0\xaf", "UTF-8"},
             Case{"surrogate", "/opt/\xed\xa0\x80", "UTF-8"},
             Case{"past U+10FFFF", "/opt/\xf4\x90\x80\x80", "UTF-8"},
             Case{"executable replaced while running", "/opt/vistrel (deleted)",
                  "replaced or removed"},
             Case{"empty", "", "empty"},
             Case{"relative, looked up on PATH at log-in", "vistrel", "not absolute"},
         }) {
        SCOPED_TRACE(c.what);
        try {
            autostart::exec_line_for(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The entry is neither written nor its folder made.
        TempDir temp;
        const fs::path dir = temp.path() / "config" / "autostart";
        EXPECT_THROW(autostart::enable(dir, c.path), std::invalid_argument);
        EXPECT_FALSE(fs::exists(temp.path() / "config"));
    }
}

class AutostartFolder : public ::testing::Test {
  protected:
    TempDir temp_;
    fs::path dir_ = temp_.path() / "config" / "autostart";
    fs::path entry_ = dir_ / "Vistrel_.desktop";
};

TEST_F(AutostartFolder, EnableMakesTheFolderAndWritesTheExactEntryDisableRemovesIt) {
    EXPECT_FALSE(autostart::is_enabled(dir_));

    autostart::enable(dir_, "/opt/my apps/vistrel");
    EXPECT_TRUE(autostart::is_enabled(dir_));
    EXPECT_EQ(TempDir::read(entry_), expected_entry(R"("/opt/my apps/vistrel")"));
    EXPECT_EQ(mode_of(entry_), 0644u);
    EXPECT_EQ(mode_of(temp_.path() / "config"), 0700u);
    EXPECT_EQ(mode_of(dir_), 0700u);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"Vistrel_.desktop"});

    autostart::disable(dir_);
    EXPECT_FALSE(autostart::is_enabled(dir_));
    EXPECT_FALSE(fs::exists(entry_));
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_NO_THROW(autostart::disable(dir_));  // already off
}

TEST_F(AutostartFolder, ExistingFoldersKeepTheirMode) {
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms(0755));
    autostart::enable(dir_, "/opt/vistrel");
    EXPECT_EQ(mode_of(dir_), 0755u);
}

TEST_F(AutostartFolder, AnyExistingEntryReadsOnAndDisableRemovesIt) {
    struct Case {
        const char* what;
        std::string content;
    };
    for (const Case& c : {
             Case{"empty file", ""},
             Case{"another program's entry", expected_entry("/usr/bin/other")},
             Case{"an entry hidden by the desktop", expected_entry("x") + "Hidden=true\n"},
             Case{"not a desktop entry at all", "\x01\x02 garbage"},
         }) {
        SCOPED_TRACE(c.what);
        temp_.write("config/autostart/Vistrel_.desktop", c.content);
        EXPECT_TRUE(autostart::is_enabled(dir_));
        autostart::disable(dir_);
        EXPECT_FALSE(autostart::is_enabled(dir_));
    }
}

TEST_F(AutostartFolder, LinksCountAsOnAndAreNeverFollowed) {
    fs::create_directories(dir_);
    const fs::path target = temp_.write("elsewhere/target.desktop", "keep me");

    // A dangling link reads on; turning off removes the link.
    fs::create_symlink(temp_.path() / "missing.desktop", entry_);
    EXPECT_TRUE(autostart::is_enabled(dir_));
    autostart::disable(dir_);
    EXPECT_FALSE(autostart::is_enabled(dir_));
    EXPECT_FALSE(fs::is_symlink(entry_));

    // A link to a file: turning off removes the link, not the file.
    fs::create_symlink(target, entry_);
    autostart::disable(dir_);
    EXPECT_FALSE(fs::is_symlink(entry_));
    EXPECT_EQ(TempDir::read(target), "keep me");

    // Turning on replaces the link by an entry of our own and leaves its
    // target alone.
    fs::create_symlink(target, entry_);
    autostart::enable(dir_, "/opt/vistrel");
    EXPECT_FALSE(fs::is_symlink(entry_));
    EXPECT_EQ(TempDir::read(entry_), expected_entry(R"("/opt/vistrel")"));
    EXPECT_EQ(TempDir::read(target), "keep me");
}

TEST_F(AutostartFolder, ParentThatIsAFileFailsWithItsPathAndReadsOff) {
    const fs::path blocker = temp_.write("config", "a file where a folder belongs");

    try {
        autostart::enable(dir_, "/opt/vistrel");
        ADD_FAILURE() << "enable succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(blocker.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(autostart::is_enabled(dir_));
    EXPECT_NO_THROW(autostart::disable(dir_));
    EXPECT_EQ(TempDir::read(blocker), "a file where a folder belongs");
}

TEST_F(AutostartFolder, EnableReplacesAnExistingEntryInOneStep) {
    temp_.write("config/autostart/Vistrel_.desktop", "old entry");
    // A second name for the old file: written in place, it would change too.
    const fs::path old_link = dir_ / "old-link";
    fs::create_hard_link(entry_, old_link);

    autostart::enable(dir_, "/opt/new/vistrel");

    EXPECT_EQ(TempDir::read(entry_), expected_entry(R"("/opt/new/vistrel")"));
    EXPECT_EQ(TempDir::read(old_link), "old entry");
    EXPECT_EQ(mode_of(entry_), 0644u);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"Vistrel_.desktop", "old-link"}));
}

TEST_F(AutostartFolder, FailedReplaceLeavesNoTemporaryFileAndNamesTheEntry) {
    // A non-empty folder under the entry's name cannot be renamed over.
    temp_.write("config/autostart/Vistrel_.desktop/inside", "x");

    try {
        autostart::enable(dir_, "/opt/vistrel");
        ADD_FAILURE() << "enable succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(entry_.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"Vistrel_.desktop"});
    EXPECT_TRUE(autostart::is_enabled(dir_));  // something is there, so the switch reads on
    EXPECT_THROW(autostart::disable(dir_), std::runtime_error);
    EXPECT_TRUE(fs::exists(dir_ / "Vistrel_.desktop" / "inside"));
}

// GLib reads the entry as desktops do: the key file's unescaping, field-code
// expansion, then the shell-like quoting of the Exec line. Paths come in
// through argv; the script text is fixed.
constexpr const char* GLIB_READER = R"PY(
import json, sys
import gi
gi.require_version('GLib', '2.0')
gi.require_version('Gio', '2.0')
from gi.repository import GLib, Gio

entry, result = sys.argv[1], sys.argv[2]
keys = GLib.KeyFile()
keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
exec_value = keys.get_string('Desktop Entry', 'Exec')

# Field codes as launchers expand them with no files given: %% is a
# percent sign, any other code vanishes.
expanded, i = [], 0
while i < len(exec_value):
    if exec_value[i] == '%' and i + 1 < len(exec_value):
        if exec_value[i + 1] == '%':
            expanded.append('%')
        i += 2
    else:
        expanded.append(exec_value[i])
        i += 1
ok, argv = GLib.shell_parse_argv(''.join(expanded))

try:
    app = Gio.DesktopAppInfo.new_from_filename(entry)
except TypeError:  # the bindings' way of saying the entry was refused
    app = None
launched = app.launch([], None) if app is not None else False
with open(result, 'w') as out:
    json.dump({'argv': argv, 'loadable': app is not None, 'launched': launched}, out)
)PY";

constexpr const char* GLIB_IMPORT =
    "import gi; gi.require_version('GLib', '2.0'); gi.require_version('Gio', '2.0'); "
    "from gi.repository import GLib, Gio";

// Importing GLib's bindings may take seconds on a loaded machine; a Python
// that merely was slow must not pass for one that lacks them.
constexpr auto PYTHON_TIMEOUT = 60s;

// The Python that has GLib's bindings: the system one first, since a
// private Python earlier on PATH usually lacks them.
std::string python_with_glib() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (testing::run_tool({candidate, "-c", GLIB_IMPORT}, PYTHON_TIMEOUT) == 0) {
            return candidate;
        }
    }
    return {};
}

// Writes its own $0 to the file named by $VISTREL_LAUNCH_PROBE.
constexpr const char* PROBE_SCRIPT =
    "#!/bin/sh\nprintf '%s' \"$0\" > \"$VISTREL_LAUNCH_PROBE.part\" && "
    "mv \"$VISTREL_LAUNCH_PROBE.part\" \"$VISTREL_LAUNCH_PROBE\"\n";

TEST(AutostartGlibReader, StartsExactlyTheOddlyNamedExecutable) {
    const std::string python = python_with_glib();
    if (python.empty()) {
        GTEST_SKIP() << "python3 with GLib's bindings (python3-gi) is not installed";
    }
    TempDir temp;
    for (const std::string relative : {
             "with blanks/vis trel",
             R"(double"quote/vis"trel)",
             "single'quote/it's",
             "dollar $HOME/$PATH",
             "back`quote`/`id`",
             R"(back\slash/a\nb\)",
             "per%cent/%f %u %%",
             "semi;colon=equals#hash/[x] &y|z",
             "~tilde/*glob? (deleted) x",
             "unicode zoë 日本 😀/vidéo",
             R"(mix "$`\%' /  two  blanks )",
             "-dash/-e",
         }) {
        SCOPED_TRACE(relative);
        const fs::path exe = temp.write("programs/" + relative, PROBE_SCRIPT);
        fs::permissions(exe, fs::perms(0755));

        const fs::path dir = temp.path() / "autostart";
        autostart::enable(dir, exe.string());

        const fs::path result = temp.path() / "result.json";
        const fs::path probe = temp.path() / "probe";
        fs::remove(result);
        fs::remove(probe);
        const auto run = testing::run_tool_output(
            {python, "-c", GLIB_READER, autostart::entry_path(dir).string(), result.string()},
            PYTHON_TIMEOUT, testing::environment_with("VISTREL_LAUNCH_PROBE", probe.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        const nlohmann::json answer = nlohmann::json::parse(TempDir::read(result));

        EXPECT_EQ(answer["argv"], nlohmann::json::array({exe.string()}));
        // GIO checks the program before it expands %%, so it refuses an
        // entry whose path holds a percent sign; every other path must load
        // and really start the file.
        const bool has_percent = exe.string().find('%') != std::string::npos;
        if (!has_percent) {
            EXPECT_TRUE(answer["loadable"].get<bool>());
        }
        if (answer["loadable"].get<bool>()) {
            EXPECT_TRUE(answer["launched"].get<bool>());
            // The launched file runs on its own, after the launcher returned.
            testing::poll_until(30s, [&] { return fs::exists(probe); });
            EXPECT_EQ(TempDir::read(probe), exe.string());
        }
    }
}

}  // namespace
}  // namespace vistrel
