// The Tk layer against a real X server ($DISPLAY): commands and callbacks,
// strings, background errors, timers (beside the fake scheduler, on the same
// table), posting from threads, start-up, and the program's own start and
// close.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tcl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/scheduler.hpp"
#include "support/fake_scheduler.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/tk_events.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"
#include "tk/timer_queue.hpp"

// Last: Xlib's macros (None, Bool, Status...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::current_environment;
using testing::environment_without;
using testing::run_tool;
using testing::TempDir;

// ---- helpers ----

// One interpreter serves every test of a process (Tk is not known to work
// with several). It is never deleted: tests may leave events behind.
tk::Interpreter& shared_tk() {
    // Initialised on the first call only, under the language's rule for function-local statics. A
    // test that calls shared_tk() just for its effect thereby makes sure the interpreter exists
    // before it builds a timer queue or dispatcher.
    static tk::Interpreter* const interpreter = [] {
        auto* created = new tk::Interpreter("tk_tests");
        created->call({"wm", "title", ".", "tk layer tests"});
        return created;
    }();
    return *interpreter;
}

using testing::pump_for;
using testing::pump_until;

// Sends this process's stderr to a file while alive.
class StderrCapture {
  public:
    // Flushes first so text buffered before the redirect still reaches the real stderr. Keeps a
    // duplicate of descriptor 2 for the destructor, then points descriptor 2 at the file,
    // truncated and owner-only. The temporary descriptor is closed because dup2 already holds the
    // file open on 2.
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // Flushes stdio's buffer into the file before the saved descriptor goes back on 2, then
    // releases the duplicate.
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Reads the whole file on every call, so a pump_until predicate that polls it sees the text
    // grow. The flush makes lines still buffered in stdio visible first.
    std::string text() const {
        std::fflush(stderr);
        return TempDir::read(file_);
    }

  private:
    // Must stay declared before file_: members initialise in declaration order, and file_ is built
    // from dir_.path().
    TempDir dir_;
    std::filesystem::path file_ = dir_.path() / "stderr.txt";
    // -1 until the constructor stores the duplicate of descriptor 2.
    int saved_ = -1;
};

// The oracles read X directly. The test binary links only the Tk layer, and
// Xlib is already in the process through Tk, so the few calls are looked up.
class X11 {
  public:
    // Each load throws if the symbol is absent, so a constructed X11 has every pointer set. It
    // then opens a connection of its own from $DISPLAY (the nullptr argument), separate from Tk's.
    // It throws if that fails, so display_ is non-null for the whole lifetime of the object.
    X11() {
        load(open_display_, "XOpenDisplay");
        load(close_display_, "XCloseDisplay");
        load(default_root_, "XDefaultRootWindow");
        load(query_tree_, "XQueryTree");
        load(free_, "XFree");
        load(get_class_hint_, "XGetClassHint");
        load(fetch_name_, "XFetchName");
        load(intern_atom_, "XInternAtom");
        load(send_event_, "XSendEvent");
        load(flush_, "XFlush");
        load(get_window_attributes_, "XGetWindowAttributes");
        display_ = open_display_(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open $DISPLAY");
        }
    }
    // The deleted copy operations leave exactly one owner of the connection closed here.
    ~X11() { close_display_(display_); }
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    // XQueryTree returns zero on failure, and then the result is empty. On success the
    // Xlib-allocated array is copied into the vector and freed, so callers never hold Xlib memory.
    std::vector<Window> children(Window window) const {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (query_tree_(display_, window, &root, &parent, &list, &count) != 0) {
            result.assign(list, list + count);
            if (list != nullptr) {
                free_(list);
            }
        }
        return result;
    }
    // The program test takes two such snapshots of the root's children and compares them to find
    // the window that appeared in between.
    std::vector<Window> top_levels() const { return children(default_root_(display_)); }

    // Returns 0 when the query fails. 0 is None in X and never a real window, so callers test for
    // it. The child list is fetched only because XQueryTree fills it, and it is freed at once.
    Window parent(Window window) const {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (query_tree_(display_, window, &root, &parent, &list, &count) == 0) {
            return 0;
        }
        if (list != nullptr) {
            free_(list);
        }
        return parent;
    }

    // WM_CLASS as {name, class}; empty when the window has none.
    std::pair<std::string, std::string> class_of(Window window) const {
        // XGetClassHint returns zero when the window has no WM_CLASS. Otherwise each field is
        // copied, with a null read as empty, before the Xlib-owned strings are freed.
        XClassHint hint{nullptr, nullptr};
        if (get_class_hint_(display_, window, &hint) == 0) {
            return {};
        }
        std::pair<std::string, std::string> result(hint.res_name ? hint.res_name : "",
                                                   hint.res_class ? hint.res_class : "");
        free_(hint.res_name);
        free_(hint.res_class);
        return result;
    }

    // Reads WM_NAME. A zero status or a null name gives "", so callers can compare against a title
    // without a special case.
    std::string name_of(Window window) const {
        char* name = nullptr;
        if (fetch_name_(display_, window, &name) == 0 || name == nullptr) {
            return {};
        }
        std::string result(name);
        free_(name);
        return result;
    }

    // The && short-circuit means attributes is read only after a successful call. IsViewable
    // requires the window and all its ancestors to be mapped.
    bool viewable(Window window) const {
        XWindowAttributes attributes;
        return get_window_attributes_(display_, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // What a window manager sends when the user closes a window.
    void send_delete_window(Window window) const {
        // Zeroed so the unused parts of the union hold no garbage. Format 32 makes data.l the
        // payload: l[0] carries the WM_DELETE_WINDOW atom and l[1] the timestamp. With an empty
        // event mask, X delivers the event to the client that created the window. The flush pushes
        // the request out of Xlib's buffer; otherwise the child might never see it while the test
        // waits.
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = intern_atom_(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(intern_atom_(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        send_event_(display_, window, False, NoEventMask, &event);
        flush_(display_);
    }

  private:
    // F is one of the pointer types declared below. dlsym with RTLD_DEFAULT searches objects
    // already loaded into the process, so no Xlib library is opened or linked here.
    template <class F>
    static void load(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
        if (function == nullptr) {
            throw std::runtime_error(std::string("Xlib function missing: ") + name);
        }
    }

    // Each pointer has the exact type of the Xlib function it stands for, so calls through it are
    // type-checked like direct calls.
    decltype(&XOpenDisplay) open_display_ = nullptr;
    decltype(&XCloseDisplay) close_display_ = nullptr;
    decltype(&XDefaultRootWindow) default_root_ = nullptr;
    decltype(&XQueryTree) query_tree_ = nullptr;
    decltype(&XFree) free_ = nullptr;
    decltype(&XGetClassHint) get_class_hint_ = nullptr;
    decltype(&XFetchName) fetch_name_ = nullptr;
    decltype(&XInternAtom) intern_atom_ = nullptr;
    decltype(&XSendEvent) send_event_ = nullptr;
    decltype(&XFlush) flush_ = nullptr;
    decltype(&XGetWindowAttributes) get_window_attributes_ = nullptr;
    Display* display_ = nullptr;
};

// Tests that build widgets put them into the frame .t, gone afterwards.
class TkTest : public ::testing::Test {
  protected:
    // .t is packed to fill and expand in the root, so widgets put inside it can become mapped.
    // TearDown's destroy removes every child as well, which lets each test reuse names such as
    // .t.b.
    void SetUp() override {
        tk.call({"frame", ".t"});
        tk.call({"pack", ".t", "-fill", "both", "-expand", 1});
    }
    void TearDown() override { tk.call({"destroy", ".t"}); }

    // Every fixture instance binds the same interpreter, so state outside .t carries over between
    // tests.
    tk::Interpreter& tk = shared_tk();
};

// ---- commands and callbacks ----

using TkCallback = TkTest;

// The callback receives only the words after the command name. invoke passes none, so args is
// empty, and the returned string becomes the Tcl result of invoke.
TEST_F(TkCallback, ButtonInvokeCallsCppAndReturnsItsResult) {
    int calls = 0;
    const tk::Command command = tk.create_command([&](const std::vector<std::string>& args) {
        ++calls;
        EXPECT_TRUE(args.empty());
        return std::string("done");
    });
    tk.call({"button", ".t.b", "-text", "Go", "-command", command.name()});

    EXPECT_EQ(tk.call({".t.b", "invoke"}).str(), "done");
    EXPECT_EQ(calls, 1);
}

TEST_F(TkCallback, ClickBindingReceivesPointerPosition) {
    std::vector<std::vector<std::string>> clicks;
    const tk::Command command =
        tk.create_command([&](const std::vector<std::string>& args) { clicks.push_back(args); });
    // The fixed 200x100 size leaves room for the 17,23 offsets clicked later.
    tk.call({"frame", ".t.area", "-width", 200, "-height", 100, "-background", "red"});
    tk.call({"pack", ".t.area"});
    // script() appends %x %y to the command name. Tk replaces them with widget-relative
    // coordinates, which arrive as two string arguments.
    tk.call({"bind", ".t.area", "<Button-1>", command.script({"%x", "%y"})});
    tk.call({"raise", "."});
    // Both the generated event and the real click need the frame mapped, so the test waits until
    // Tk reports it viewable.
    ASSERT_TRUE(pump_until([&] { return tk.call({"winfo", "viewable", ".t.area"}).as_bool(); }));

    // Generated inside Tk ...
    tk.call({"event", "generate", ".t.area", "<Button-1>", "-x", 5, "-y", 6});
    // With no -when option, Tk handles a generated event immediately, so the binding has already
    // run at this point without pumping.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::vector<std::string>{"5", "6"}));

    // ... and a real click through the X server.
    const int x = tk.call({"winfo", "rootx", ".t.area"}).as_int() + 17;
    const int y = tk.call({"winfo", "rooty", ".t.area"}).as_int() + 23;
    // Clicked only once the server has the frame there on top.
    ASSERT_TRUE(pump_until([&] {
        return testing::on_top_at(tk, {x, y}, ".t.area");
    })) << tk.call({"winfo", "containing", x, y}).str();
    // xdotool moves the real pointer and clicks through the server, so the event arrives as
    // ordinary input that pump_until must process.
    ASSERT_EQ(
        run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[1], (std::vector<std::string>{"17", "23"}));
}

TEST_F(TkCallback, ExceptionBecomesTclErrorWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string message;  // "" = the generic text naming the command
    };
    const std::vector<Case> cases = {
        {"std::exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"nested Tk error", [this] { tk.call({"no_such_command"}); },
         "invalid command name \"no_such_command\""},
        {"not a std::exception", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh command per case. The handle is destroyed at the end of each iteration, which
        // deletes the command.
        const tk::Command command =
            tk.create_command([&](const std::vector<std::string>&) { c.thrower(); });
        // For a throw that is not a std::exception, the expected text contains the generated
        // command name, so it is computed after the command exists.
        const std::string expected =
            c.message.empty() ? "unknown C++ exception in " + command.name() : c.message;

        try {
            tk.call({command.name()});
            ADD_FAILURE() << "no TclError";
        } catch (const tk::TclError& e) {
            EXPECT_EQ(e.what(), expected);
        }
        // Script code sees an ordinary Tcl error.
        EXPECT_EQ(tk.call({"catch", command.script({}), "::vistrel_test_message"}).as_int(), 1);
        EXPECT_EQ(tk.call({"set", "::vistrel_test_message"}).str(), expected);
        // The interpreter goes on working.
        EXPECT_EQ(tk.call({"string", "length", "abc"}).as_int(), 3);
    }
}

TEST_F(TkCallback, CommandLivesExactlyAsLongAsItsHandle) {
    const auto exists = [this](const std::string& name) {
        return !tk.call({"info", "commands", name}).str().empty();
    };

    tk::Command first = tk.create_command([](const std::vector<std::string>&) {});
    const std::string first_name = first.name();
    // The moved-from handle no longer owns the command, yet the command itself stays registered.
    tk::Command moved = std::move(first);
    EXPECT_TRUE(exists(first_name)) << "a move keeps the command";

    // Move-assigning over a live handle removes the command that handle owned before taking the
    // new one.
    moved = tk.create_command([](const std::vector<std::string>&) {});
    EXPECT_FALSE(exists(first_name)) << "assigning over a handle deletes its command";
    EXPECT_NE(moved.name(), first_name);

    const std::string second_name = moved.name();
    // remove() deletes the command immediately, so calling the name afterwards is an
    // unknown-command TclError.
    moved.remove();
    EXPECT_FALSE(exists(second_name));
    EXPECT_THROW(tk.call({second_name}), tk::TclError);

    // Deleted from the Tcl side first, then the handle goes.
    {
        // The command is deleted inside Tcl by renaming it to "". The handle's destructor at the
        // closing brace then meets a command that is already gone, which must pass quietly.
        const tk::Command renamed = tk.create_command([](const std::vector<std::string>&) {});
        tk.call({"rename", renamed.name(), ""});
    }

    // A callback that drops its own handle while running still finishes,
    // its captures intact.
    tk::Command self;
    // self is captured by reference, the reply string by value. remove() deletes the very command
    // whose closure is running, and the "finished" result shows that the captured string is still
    // readable after that.
    self = tk.create_command([&self, reply = std::string("finished")](
                                 const std::vector<std::string>&) -> std::optional<std::string> {
        self.remove();
        return reply;
    });
    const std::string self_name = self.name();
    EXPECT_EQ(tk.call({self_name}).str(), "finished");
    EXPECT_FALSE(exists(self_name));
}

TEST_F(TkCallback, BindingScriptTakesOnlyPercentSubstitutions) {
    const tk::Command command = tk.create_command([](const std::vector<std::string>&) {});
    // Each accepted word is a percent sign followed by one character, as in %x or %#. The words
    // are joined to the name with single spaces; an empty list gives the bare name.
    EXPECT_EQ(command.script({"%x", "%y", "%W", "%#"}), command.name() + " %x %y %W %#");
    EXPECT_EQ(command.script({}), command.name());

    // Each rejected word breaks that form: brackets, an extra letter, no percent sign, nothing
    // after it, a digit, a space, empty, or a literal %%.
    for (const char* bad : {"[exit 3]", "%xx", "x", "%", "%1", "$a", "% ", "", "%%"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(command.script({"%x", bad}), std::invalid_argument);
    }
    // A default-constructed Command names nothing, so building a script from it is a logic_error
    // rather than an invalid_argument.
    EXPECT_THROW(tk::Command().script({}), std::logic_error);
}

// ---- strings and values ----

using TkStrings = TkTest;

TEST_F(TkStrings, TextRoundTripsUntouchedAndIsNeverEvaluated) {
    // Covers Tcl's special characters, unbalanced braces, multi-byte UTF-8 given as escaped bytes,
    // an embedded NUL (hence the explicit length of 10, since a plain literal would stop at the
    // NUL), percent signs and the empty string.
    const std::vector<std::string> texts = {
        "[set ::vistrel_injected 1]",
        "[exit 3]",
        "$::argv0 $env(HOME)",
        "{unbalanced",
        "}",
        "back\\slash\\",
        "\"quoted\"",
        "one; two",
        "  spaces  around  ",
        "emoji \xF0\x9F\x98\x80 beyond the BMP",
        "\xC3\xA9t\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
        "\xE6\x97\xA5\xE6\x9C\xAC",
        std::string("nul\0inside", 10),
        "%x %W",
        "",
    };
    std::vector<std::string> received;
    // Stores its arguments for the separate check below and returns the first, so both the result
    // path and the argument path are compared.
    const tk::Command echo = tk.create_command([&](const std::vector<std::string>& args) {
        received = args;
        return args.empty() ? std::string() : args.front();
    });
    tk.call({"label", ".t.label"});
    tk.call({"entry", ".t.entry"});

    // Each text makes four trips: a widget option, an entry's contents, a C++ command's argument
    // and result, and a Tcl list. Any evaluation of [ ] or $ along the way would change the text
    // or set ::vistrel_injected.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        tk.call({".t.label", "configure", "-text", text});
        EXPECT_EQ(tk.call({".t.label", "cget", "-text"}).str(), text);

        tk.call({".t.entry", "delete", 0, "end"});
        tk.call({".t.entry", "insert", 0, text});
        EXPECT_EQ(tk.call({".t.entry", "get"}).str(), text);

        EXPECT_EQ(tk.call({echo.name(), text}).str(), text);
        EXPECT_EQ(received, std::vector<std::string>{text});

        // An Arg built from a vector is one Tcl list value, so lindex 1 must return the text as
        // one element even when it has spaces or braces.
        const tk::Arg list(std::vector<std::string>{"before", text, "after"});
        EXPECT_EQ(tk.call({"lindex", list, 1}).str(), text);
        EXPECT_EQ(tk.call({"list", "before", text, "after"}).as_strings(),
                  (std::vector<std::string>{"before", text, "after"}));
    }
    // Lets any script that an evaluation might have queued run before the variable is checked.
    pump_for(20ms);
    EXPECT_EQ(tk.call({"info", "exists", "::vistrel_injected"}).as_int(), 0);
}

TEST(TkValue, ReadsResultsInTheFormAsked) {
    tk::Interpreter& tk = shared_tk();
    // set returns the value it stores, so the Value holds exactly the given text before
    // conversion.
    const auto value = [&](const std::string& text) { return tk.call({"set", "::v", text}); };

    EXPECT_EQ(value("42").as_int(), 42);
    EXPECT_EQ(value("-7").as_int(), -7);
    EXPECT_EQ(value("0x10").as_int(), 16);  // Tk's window ids look like this
    EXPECT_DOUBLE_EQ(value("2.5").as_double(), 2.5);
    EXPECT_DOUBLE_EQ(value("1e3").as_double(), 1000.0);
    EXPECT_DOUBLE_EQ(value("3").as_double(), 3.0);
    EXPECT_TRUE(value("yes").as_bool());
    EXPECT_TRUE(value("1").as_bool());
    EXPECT_FALSE(value("false").as_bool());
    // The braced element stays one string and {} becomes an empty one, so there are four elements.
    EXPECT_EQ(value("a {b c} {} d").as_strings(), (std::vector<std::string>{"a", "b c", "", "d"}));
    EXPECT_TRUE(value("").as_list().empty());
    EXPECT_TRUE(tk::Value().as_strings().empty());
    EXPECT_EQ(tk::Value().str(), "");

    // Pairs each text with the conversion that must reject it. The error message must quote the
    // text; for example, reading "abc" as an integer must mention "abc" in double quotes.
    struct Bad {
        const char* text;
        std::function<void(const tk::Value&)> read;
    };
    const std::vector<Bad> bad = {
        {"abc", [](const tk::Value& v) { v.as_int(); }},
        {"4.5", [](const tk::Value& v) { v.as_int(); }},
        {"", [](const tk::Value& v) { v.as_int(); }},
        {"x1", [](const tk::Value& v) { v.as_double(); }},
        {"maybe", [](const tk::Value& v) { v.as_bool(); }},
        {"{unbalanced", [](const tk::Value& v) { v.as_list(); }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        try {
            b.read(value(b.text));
            ADD_FAILURE() << "no TclError";
        } catch (const tk::TclError& e) {
            EXPECT_NE(std::string(e.what()).find('"' + std::string(b.text) + '"'),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(TkValue, ArgumentsBecomeSeparateTclWords) {
    tk::Interpreter& tk = shared_tk();
    const auto echo = [&](const tk::Arg& arg) { return tk.call({"set", "::v", arg}).str(); };

    EXPECT_EQ(echo(42), "42");
    EXPECT_EQ(echo(std::size_t{7}), "7");
    EXPECT_EQ(echo(-3L), "-3");
    EXPECT_EQ(echo(0.25), "0.25");
    // A double keeps its decimal point, so 1.0 stays distinct from the integer 1 in Tcl text.
    EXPECT_EQ(echo(1.0), "1.0");
    EXPECT_EQ(echo(std::string_view("view")), "view");
    EXPECT_EQ(echo(std::vector<std::string>{}), "");
    // "b c" is braced as a list element, and the inner list gets a further pair of braces as an
    // element of the outer one, which gives a {{b c} 2} 0.5.
    EXPECT_EQ(echo(tk::Arg::list({"a", tk::Arg::list({"b c", 2}), 0.5})), "a {{b c} 2} 0.5");
    // The throw happens when the Arg is constructed, before any call, for a value too large for
    // Arg, here the largest unsigned long long.
    EXPECT_THROW((void)tk::Arg(std::numeric_limits<unsigned long long>::max()), std::out_of_range);

    // A Value passes through as the same object.
    const tk::Value list = tk.call({"list", "x", "y z"});
    EXPECT_EQ(tk.call({"llength", list}).as_int(), 2);
    // An empty argument list names no command, so call reports a TclError rather than doing
    // nothing.
    EXPECT_THROW(tk.call(std::span<const tk::Arg>()), tk::TclError);
}

// ---- background errors ----

TEST(TkBackgroundError, IsLoggedAsOneLineInsteadOfADialog) {
    tk::Interpreter& tk = shared_tk();
    const tk::Command failing = tk.create_command(
        [](const std::vector<std::string>&) { throw std::runtime_error("boom\nsecond line"); });
    // Tk's dialog would wait for a click inside the event loop: close it, so
    // that the test fails instead of hanging.
    tk::TimerQueue timers;
    // The queue is a local of this test, so the guard timer dies with it at the end of the test
    // and cannot close a dialog in a later one.
    timers.schedule_after(2s, [&] { tk.call({"destroy", ".bgerrorDialog"}); });
    // The capture starts before the failing script is queued, so the log line lands in the file.
    StderrCapture captured;
    // after 0 runs the failing command from the event loop. The exception therefore becomes a
    // background error rather than reaching call().
    tk.call({"after", 0, failing.name()});
    ASSERT_TRUE(pump_until([&] { return captured.text().find("boom") != std::string::npos; }));
    // Extra pumping gives a second log line or a dialog time to appear before the exact checks.
    pump_for(50ms);

    // The newline inside the message is replaced by a space, keeping each error to one log line.
    EXPECT_EQ(captured.text(), "vistrel: background error: boom second line\n");
    EXPECT_EQ(tk.call({"winfo", "exists", ".bgerrorDialog"}).as_int(), 0);
}

// ---- timers: the program's queue and the fake, on one table ----

struct TimerPlan {
    std::string label;
    // May be negative. It is passed unchanged to schedule_after.
    int delay_ms;
    // Cancelled right after all timers of the case are scheduled, before any waiting.
    bool cancelled_at_once = false;
    std::string cancels = {};  // label of the timer this one cancels when it runs
    std::string spawns = {};   // label of a zero-delay timer this one schedules when it runs
};

struct TimerCase {
    const char* name;
    std::vector<TimerPlan> timers;
    // Expected labels, in firing order.
    std::vector<std::string> fired;
};

// The real queue and the fake scheduler both run this table, so they must agree on every ordering.
// In the equal-delays case, d (0 ms) fires first, then a, b and c in scheduling order because
// their due times tie.
const std::vector<TimerCase> kTimerCases = {
    {"timers fire in due order", {{"a", 30}, {"b", 10}, {"c", 20}}, {"b", "c", "a"}},
    {"equal delays fire in scheduling order",
     {{"a", 10}, {"b", 10}, {"c", 10}, {"d", 0}},
     {"d", "a", "b", "c"}},
    {"a negative delay counts as zero", {{"a", 5}, {"b", -20}}, {"b", "a"}},
    {"a cancelled timer never fires", {{"a", 10}, {"b", 20, true}, {"c", 30}}, {"a", "c"}},
    {"a callback cancels a later timer", {{"a", 10, false, "b"}, {"b", 20}, {"c", 30}}, {"a", "c"}},
    {"a callback cancels itself harmlessly", {{"a", 10, false, "a"}, {"b", 20}}, {"a", "b"}},
    {"a zero-delay timer from a callback runs before later ones",
     {{"a", 10, false, "", "x"}, {"b", 40}},
     {"a", "x", "b"}},
};

// For each case: schedule every timer, cancel the marked ones, wait, then compare the firing
// order. Each callback also checks, on the scheduler's own clock, that it did not run before its
// delay.
void check_timer_cases(Scheduler& scheduler,
                       const std::function<void(std::chrono::milliseconds)>& wait) {
    for (const TimerCase& c : kTimerCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> fired;
        // operator[] stores each handle under its label. A callback reaches the handle of another
        // timer, or its own, through the same map.
        std::map<std::string, TimerHandle> handles;
        const auto start = scheduler.now();
        for (const TimerPlan& plan : c.timers) {
            const auto delay = std::chrono::milliseconds(plan.delay_ms);
            handles[plan.label] =
                TimerHandle(scheduler, scheduler.schedule_after(delay, [&, plan, delay] {
                    fired.push_back(plan.label);
                    // For the -20 ms plan the bound is negative, so the check holds as soon as the
                    // timer runs.
                    EXPECT_GE(scheduler.now() - start, delay) << plan.label << " ran early";
                    if (!plan.cancels.empty()) {
                        // In the self-cancel case this cancels the timer that is already running.
                        // The expected list shows b still fires afterwards.
                        handles[plan.cancels].cancel();
                    }
                    if (!plan.spawns.empty()) {
                        // The spawned timer gets no handle, so only its place in the firing order
                        // is checked: due at once, ahead of b at 40 ms.
                        scheduler.schedule_after(
                            0ms, [&fired, label = plan.spawns] { fired.push_back(label); });
                    }
                }));
        }
        for (const TimerPlan& plan : c.timers) {
            if (plan.cancelled_at_once) {
                handles[plan.label].cancel();
            }
        }
        // 100 ms is past the largest delay in the table, 40 ms.
        wait(100ms);
        EXPECT_EQ(fired, c.fired);

        // Cancelling what already ran, or was never handed out, touches
        // nothing, in particular not a newer timer.
        bool newer_ran = false;
        scheduler.schedule_after(10ms, [&] { newer_ran = true; });
        // Both cancel routes run for every handle, including ones already fired or cancelled.
        // cancel(0) covers an id never handed out. The 10 ms timer scheduled just before must
        // still fire.
        for (auto& [label, handle] : handles) {
            scheduler.cancel(handle.id());
            handle.cancel();
        }
        scheduler.cancel(0);
        wait(50ms);
        EXPECT_EQ(fired, c.fired);
        EXPECT_TRUE(newer_ran);
    }
}

// Lets `duration` pass on the real clock, then handles every event due by
// then: a thread that a loaded machine left waiting still runs every timer
// that fell due meanwhile.
void pump_past(std::chrono::milliseconds duration) {
    // pump_for handles events for the duration. The loop then drains everything already ready
    // without blocking, and stops when Tcl_DoOneEvent returns 0 because nothing was handled.
    pump_for(duration);
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
    }
}

TEST(TimerQueue, FiresAndCancelsLikeTheTable) {
    // Called only for its effect: the interpreter exists before the queue does.
    shared_tk();
    tk::TimerQueue timers;
    check_timer_cases(timers, pump_past);
}

TEST(FakeScheduler, FiresAndCancelsLikeTheTable) {
    testing::FakeScheduler fake;
    // The fake's clock moves only inside advance, so the waits of the table cost no real time.
    check_timer_cases(fake, [&](std::chrono::milliseconds step) { fake.advance(step); });
    // Every timer of every case has fired or been cancelled, so nothing stays queued.
    EXPECT_EQ(fake.pending(), 0u);
}

TEST(FakeScheduler, ClockMovesOnlyThroughAdvance) {
    testing::FakeScheduler fake;
    const auto start = fake.now();
    std::vector<std::chrono::milliseconds> seen;
    fake.schedule_after(250ms, [&] {
        seen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(fake.now() - start));
    });
    fake.schedule_after(100ms, [&] { throw std::runtime_error("from a timer"); });

    fake.advance(99ms);
    EXPECT_EQ(fake.now() - start, 99ms);
    // The exception reaches the test; the clock stands at the thrower's time.
    EXPECT_THROW(fake.advance(1000ms), std::runtime_error);
    EXPECT_EQ(fake.now() - start, 100ms);
    EXPECT_EQ(fake.pending(), 1u);
    // Moving from 100 ms to 1100 ms runs the 250 ms timer once; now() reads 250 ms inside it.
    fake.advance(1000ms);
    EXPECT_EQ(seen, std::vector<std::chrono::milliseconds>{250ms});
    EXPECT_EQ(fake.now() - start, 1100ms);
}

TEST(TimerQueue, ThrowingCallbackIsLoggedAndLaterTimersStillRun) {
    shared_tk();
    tk::TimerQueue timers;
    bool later_ran = false;
    StderrCapture captured;
    // The throwing timer at 5 ms is due before the one at 10 ms. Seeing later_ran therefore means
    // the exception was already logged.
    timers.schedule_after(5ms, [] { throw std::runtime_error("timer broke"); });
    timers.schedule_after(10ms, [&] { later_ran = true; });
    ASSERT_TRUE(pump_until([&] { return later_ran; }));

    EXPECT_EQ(captured.text(), "vistrel: timer callback failed: timer broke\n");
}

TEST(TimerQueue, DestroyedQueueNeverRunsItsTimers) {
    shared_tk();
    bool ran = false;
    {
        tk::TimerQueue timers;
        // The queue is destroyed at the closing brace, before the 5 ms timer is due. pump_past
        // then runs well beyond that due time.
        timers.schedule_after(5ms, [&] { ran = true; });
    }
    pump_past(50ms);
    EXPECT_FALSE(ran);
}

// ---- posting from other threads ----

TEST(Dispatcher, PostsFromFourThreadsRunOnTheTkThreadInPostingOrder) {
    shared_tk();
    tk::Dispatcher dispatcher;
    constexpr int kThreads = 4;
    constexpr int kPosts = 1000;
    const auto tk_thread = std::this_thread::get_id();
    // Only the posted callbacks touch ran and off_thread, so they need no atomics as long as the
    // callbacks run on the Tk thread, which off_thread checks. refused is atomic because the
    // posting threads update it.
    std::vector<std::pair<int, int>> ran;  // (thread, sequence number); Tk thread only
    int off_thread = 0;
    std::atomic<int> refused{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t and i are copied into each posted callback, so each one records its own origin.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                const bool accepted = dispatcher.post([&, t, i] {
                    if (std::this_thread::get_id() != tk_thread) {
                        ++off_thread;
                    }
                    ran.emplace_back(t, i);
                });
                if (!accepted) {
                    ++refused;
                }
            }
        });
    }
    // This thread pumps while the four posters are still running. The 20 s limit bounds the wait.
    const bool all_ran =
        pump_until([&] { return ran.size() == std::size_t{kThreads * kPosts}; }, 20s);
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(all_ran) << ran.size() << " ran";
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(off_thread, 0);
    // next[t] is the sequence number expected next from thread t. After (2,0) and (2,1), next[2]
    // is 2, so a following (2,3) fails. Interleaving between threads is unconstrained.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, sequence] : ran) {
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
        ++next[thread];
    }
}

TEST(Dispatcher, PostWakesALoopWaitingForEvents) {
    shared_tk();
    tk::Dispatcher dispatcher;
    bool ran = false;
    // Keeps the blocking wait below finite if the wake-up is lost: a lost
    // one shows as the guard's 10 s, far beyond what a loaded machine adds
    // to the poster's 50 ms.
    Tcl_TimerToken guard = Tcl_CreateTimerHandler(
        10000, [](void*) {}, nullptr);
    // Handles whatever is pending, so the blocking call below waits for the post alone.
    pump_for(20ms);  // nothing else pending
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        dispatcher.post([&] { ran = true; });
    });
    // Without TCL_DONT_WAIT, each Tcl_DoOneEvent sleeps until an event arrives, so the post itself
    // must wake it.
    while (!ran && std::chrono::steady_clock::now() - start < 10s) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);  // blocks until something happens
    }
    poster.join();
    // Removed so the guard does not stay in Tk's timer list for later tests in this process.
    Tcl_DeleteTimerHandler(guard);

    EXPECT_TRUE(ran);
    // 5 s lies between the poster's 50 ms and the guard's 10 s, so passing means the post, not the
    // guard, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Dispatcher, ThrowingCallbackIsLoggedAndLaterPostsStillRun) {
    shared_tk();
    tk::Dispatcher dispatcher;
    bool later_ran = false;
    StderrCapture captured;
    // post returns true when it accepts the callback.
    ASSERT_TRUE(dispatcher.post([] { throw std::runtime_error("post broke"); }));
    ASSERT_TRUE(dispatcher.post([&] { later_ran = true; }));
    ASSERT_TRUE(pump_until([&] { return later_ran; }));

    EXPECT_EQ(captured.text(), "vistrel: posted callback failed: post broke\n");
}

TEST(Dispatcher, AfterShutdownPostsAreRefusedAndQueuedWorkIsFreedUnrun) {
    shared_tk();
    tk::Dispatcher dispatcher;
    // use_count counts the copies of token: the one held here plus one per callback still stored.
    const auto token = std::make_shared<int>(0);
    bool ran = false;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(dispatcher.post([&ran, token] { ran = true; }));
    }
    // 11 = this token + the 10 queued callbacks.
    EXPECT_EQ(token.use_count(), 11);

    dispatcher.shutdown();
    // shutdown destroys the queued callbacks without running them, which drops the count back to
    // 1.
    EXPECT_EQ(token.use_count(), 1) << "queued callbacks are freed at shutdown";
    // After shutdown, post returns false, and the callback's copy of token is released at once.
    EXPECT_FALSE(dispatcher.post([&ran, token] { ran = true; }));
    EXPECT_EQ(token.use_count(), 1) << "a refused callback is not kept";
    pump_for(50ms);
    EXPECT_FALSE(ran);

    // A second dispatcher is unaffected.
    tk::Dispatcher other;
    bool other_ran = false;
    ASSERT_TRUE(other.post([&] { other_ran = true; }));
    EXPECT_TRUE(pump_until([&] { return other_ran; }));
}

// ---- start-up and the event loop (own processes: they end Tk) ----

// The scenario of TkEventLoop.EndsWhenRootIsDestroyedAndRefusesLaterPosts,
// run in a fresh process; returns its exit status.
int run_loop_until_root_is_destroyed() {
    // Under the threadsafe death-test style the test binary is run again for this test alone, so
    // this is the only interpreter in that process.
    tk::Interpreter tk(nullptr);
    tk::Dispatcher dispatcher;
    tk::TimerQueue timers;
    const auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    std::atomic<bool> worker_refused{false};
    bool late_timer_ran = false;

    // Posts every 100 µs until post returns false, which happens once the loop has ended. Each
    // callback holds a copy of token, so any callback kept alive would show in use_count.
    std::thread worker([&dispatcher, &ran, &worker_refused, token] {
        while (dispatcher.post([&ran, token] { ++ran; })) {
            std::this_thread::sleep_for(100us);
        }
        worker_refused = true;
    });
    // At 200 ms, destroying the root ends run_event_loop. The 300 ms timer must then never run.
    timers.schedule_after(200ms, [&] { tk.call({"destroy", "."}); });
    timers.schedule_after(300ms, [&] { late_timer_ran = true; });
    tk::run_event_loop(dispatcher);
    worker.join();

    // A post after the loop has returned must also be refused.
    const bool refused_after = !dispatcher.post([&ran, token] { ++ran; });
    // Printed for reading a failure; the empty pattern of EXPECT_EXIT accepts any output.
    std::fprintf(stderr, "ran %d, worker refused %d, refused after %d, late timer %d, token %ld\n",
                 ran.load(), int(worker_refused.load()), int(refused_after), int(late_timer_ran),
                 token.use_count());
    // use_count 1 means no copy of token survives: every accepted callback has either run and been
    // freed, or been freed unrun.
    const bool ok =
        ran > 0 && worker_refused && refused_after && !late_timer_ran && token.use_count() == 1;
    return ok ? 0 : 1;
}

TEST(TkEventLoop, EndsWhenRootIsDestroyedAndRefusesLaterPosts) {
    // The threadsafe style re-executes the test binary for the death test rather than only
    // forking. The child therefore starts without the shared interpreter or threads from earlier
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit passes on the helper's status, so ExitedWithCode(0) means every check in the child
    // held.
    EXPECT_EXIT(std::exit(run_loop_until_root_is_destroyed()), ::testing::ExitedWithCode(0), "");
}

TEST(TkStart, WithoutDisplayThrowsTclsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            try {
                // Construction must throw. Reaching the next line means Tk started, which is
                // reported as status 2.
                tk::Interpreter tk(nullptr);
                std::fputs("Tk started without a display\n", stderr);
                std::exit(2);
            } catch (const tk::TclError& e) {
                // EXPECT_EXIT matches the child's stderr against the pattern below, where $ is
                // escaped because it would otherwise be a regex anchor.
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(0);
            }
        },
        ::testing::ExitedWithCode(0), "no display name and no \\$DISPLAY environment variable");
}

TEST(TkStart, RootWindowCarriesTheApplicationClass) {
    tk::Interpreter& tk = shared_tk();
    // The class and X checks run only once the root is mapped.
    ASSERT_TRUE(pump_until([&] { return tk.call({"winfo", "ismapped", "."}).as_bool(); }));
    EXPECT_EQ(tk.call({"winfo", "class", "."}).str(), "Vistrel");
    // No `send`: other clients of the display cannot run code here.
    EXPECT_EQ(tk.call({"info", "commands", "send"}).str(), "");
    // winfo interps lists the application names registered on the display; vistrel must not be
    // among them.
    const std::vector<std::string> registered = tk.call({"winfo", "interps"}).as_strings();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "vistrel"), 0);

    // The class is on Tk's wrapper, the X parent of the root's own window.
    const X11 x;
    // winfo id returns a hex string, which as_int reads, as the 0x10 case above shows.
    const Window inner = static_cast<Window>(tk.call({"winfo", "id", "."}).as_int());
    const Window wrapper = x.parent(inner);
    ASSERT_NE(wrapper, 0u);
    EXPECT_EQ(x.class_of(wrapper), (std::pair<std::string, std::string>{"vistrel", "Vistrel"}));
}

// ---- the program ----

const std::filesystem::path kProgram = std::filesystem::path(VISTREL_APP_DIR) / "vistrel";

TEST(VistrelProgram, ClosingItsWindowEndsItWithStatusZero) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << ": build the vistrel target";
    // Another application named vistrel on the display must not rename it.
    shared_tk();
    const X11 x;
    TempDir dir;
    // Snapshot of the existing top levels, so that windows already present before the program
    // starts are ignored by the search below.
    const std::vector<Window> before = x.top_levels();
    // A copy of its own: the program keeps its settings and log beside itself.
    const std::filesystem::path copy = dir.path() / "vistrel";
    std::filesystem::copy_file(kProgram, copy);
    // The child's output goes to output.txt, which the failure messages read back.
    ChildProcess program({copy.string()}, current_environment(), dir.path() / "output.txt");
    ASSERT_TRUE(program.started());

    // Its window: a new top level named "Doru Vuvuziduz" of class vistrel/Vistrel.
    Window window = 0;
    // Polls every 20 ms for up to 10 s, stopping early if the program exits. A match must be a
    // window absent from the snapshot, with the expected title, and viewable.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (window == 0 && std::chrono::steady_clock::now() < deadline && program.running()) {
        for (const Window w : x.top_levels()) {
            if (std::find(before.begin(), before.end(), w) == before.end() &&
                x.name_of(w) == "Doru Vuvuziduz" && x.viewable(w)) {
                window = w;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(window, 0u) << TempDir::read(dir.path() / "output.txt");
    EXPECT_EQ(x.class_of(window), (std::pair<std::string, std::string>{"vistrel", "Vistrel"}));

    x.send_delete_window(window);
    // wait gives nullopt if the program is still running after 10 s. Otherwise it gives the raw
    // wait status, decoded with WIFEXITED and WEXITSTATUS.
    const std::optional<int> status = program.wait(10s);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << TempDir::read(dir.path() / "output.txt");
}

TEST(VistrelProgram, WithoutDisplayEndsWithStatusOneAndTheReason) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << ": build the vistrel target";
    TempDir dir;
    const std::filesystem::path copy = dir.path() / "vistrel";
    std::filesystem::copy_file(kProgram, copy);
    // Only the child's environment lacks DISPLAY; this process keeps its own.
    ChildProcess program({copy.string()}, environment_without("DISPLAY"),
                         dir.path() / "output.txt");
    ASSERT_TRUE(program.started());
    const std::optional<int> status = program.wait(10s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    // The whole output is exactly one line, the program's prefix followed by Tcl's message, so
    // nothing else may be written.
    EXPECT_EQ(TempDir::read(dir.path() / "output.txt"),
              "vistrel: no display name and no $DISPLAY environment variable\n");
}

}  // namespace
}  // namespace vistrel
