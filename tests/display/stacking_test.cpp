// The program's window order on the X server in $DISPLAY, in process: the
// real application object with another program's window below it, Tk's own
// dialogs opened by xdotool clicks and answered by a click or a key as a
// user would, and
// lists and panels kept open across video changes. scripts/run-tests runs
// these on the bare server and again under openbox with and without a
// compositor, where a window manager keeps every managed window (each
// dialog) below all override-redirect ones (the wallpaper, the panels).
//
// A click is the real check: it lands on whatever lies on top at that
// point. The X stacking order is read as well, to say what covered what.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/desktop_notification.hpp"
#include "platform/x11_window.hpp"
#include "support/app_harness.hpp"
#include "support/app_steps.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_past_timers;
using testing::pump_until;
using testing::run_tool;

// Whether a window manager runs on this tier (scripts/run-tests says so).
bool has_window_manager() {
    const char* wm = std::getenv("VISTREL_TEST_WM");
    return wm != nullptr && *wm != '\0';
}

// Waits until the X server's window order has stayed the same for
// `quiet`: a window manager frames, places, focuses and raises a window it
// has just mapped in steps of its own, at its own pace.
bool stacking_settles(_XDisplay* display, std::chrono::milliseconds quiet = 500ms) {
    std::vector<platform::WindowId> last = platform::root_stacking_order(display);
    auto unchanged_since = std::chrono::steady_clock::now();
    const auto deadline = unchanged_since + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        pump_for(20ms);
        std::vector<platform::WindowId> order = platform::root_stacking_order(display);
        if (order != last) {
            last = std::move(order);
            unchanged_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - unchanged_since >= quiet) {
            return true;
        }
    }
    return false;
}

// A window of another program: a client of its own on the same server,
// which a window manager frames and manages. It counts the presses and
// keys that reach it.
class OtherProgramWindow {
  public:
    explicit OtherProgramWindow(const Rect& r) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        window_ = XCreateSimpleWindow(
            display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.width),
            static_cast<unsigned>(r.height), 0, 0, WhitePixel(display_, DefaultScreen(display_)));
        // Where the user put it: a window manager keeps the position.
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = r.x;
        hints.y = r.y;
        hints.width = r.width;
        hints.height = r.height;
        XSetWMNormalHints(display_, window_, &hints);
        XStoreName(display_, window_, "another program");
        XSelectInput(display_, window_, ButtonPressMask | KeyPressMask);
        XMapWindow(display_, window_);
        XFlush(display_);
    }
    ~OtherProgramWindow() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    bool viewable() const {
        return display_ != nullptr && platform::is_viewable(display_, window_);
    }
    // Shown and, under a window manager, taken over by it (it sets WM_STATE
    // once it manages the window).
    bool shown_and_managed() const {
        if (!viewable()) {
            return false;
        }
        if (!has_window_manager()) {
            return true;
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long rest = 0;
        unsigned char* data = nullptr;
        const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
        const bool managed = XGetWindowProperty(display_, window_, wm_state, 0, 2, False, wm_state,
                                                &type, &format, &count, &rest, &data) == Success &&
                             type == wm_state && count > 0;
        if (data != nullptr) {
            XFree(data);
        }
        return managed;
    }
    platform::WindowId top() const { return platform::toplevel_of(display_, window_); }
    // The middle of its own area (inside the frame, if it has one).
    std::pair<int, int> centre() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x + attributes.width / 2, y + attributes.height / 2};
    }
    // As when the user was typing in it.
    void take_focus() {
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    int presses() {
        read_events();
        return presses_;
    }
    int keys() {
        read_events();
        return keys_;
    }

  private:
    void read_events() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            presses_ += event.type == ButtonPress ? 1 : 0;
            keys_ += event.type == KeyPress ? 1 : 0;
        }
    }

    Display* display_;
    Window window_ = 0;
    int presses_ = 0;
    int keys_ = 0;
};

std::string tier() {
    const char* compositor = std::getenv("VISTREL_TEST_COMPOSITOR");
    std::string text = has_window_manager() ? std::getenv("VISTREL_TEST_WM") : "no window manager";
    text += compositor != nullptr && *compositor != '\0' ? std::string(", ") + compositor
                                                         : ", no compositor";
    return text;
}

bool click(int x, int y) {
    return run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}) ==
           0;
}

class ProgramStacking : public testing::AppHarnessTest {
  protected:
    // With the window functions, as the program starts on any X server with
    // SHAPE: click-through and the program's window order.
    testing::AppHarnessOptions harness_options() const override {
        testing::AppHarnessOptions options;
        options.prepare = [](AppEnvironment& environment) {
            environment.facilities.window_effects = true;
        };
        options.settle = 300ms;
        return options;
    }

    void open_and_answer_every_dialog(const std::function<bool(const std::string& button)>& answer,
                                      bool typed = false);

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        tk = h->tk;
        // The full control window, shown and in its place over the
        // wallpaper, the effects window closed, the pointer out of the way.
        if (app->effects_visible) {
            app->toggle_effects_panel();
        }
        app->show_controls();
        app->make_click_through();
        run_tool({"xdotool", "mousemove", "5", "5"});
        ASSERT_TRUE(pump_past_timers(*app, 100));
    }

    std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('.')); }

    bool shows(const std::string& path) {
        return tk->call({"winfo", "exists", path}).as_bool() &&
               tk->call({"winfo", "ismapped", path}).as_bool() &&
               platform::is_viewable(app->display(), app->toplevel_xid(path));
    }

    // The middle of a widget on the screen.
    std::pair<int, int> centre(const std::string& path) {
        return {tk->call({"winfo", "rootx", path}).as_int() +
                    tk->call({"winfo", "width", path}).as_int() / 2,
                tk->call({"winfo", "rooty", path}).as_int() +
                    tk->call({"winfo", "height", path}).as_int() / 2};
    }
    bool click_widget(const std::string& path) {
        const auto [x, y] = centre(path);
        return click(x, y);
    }
    // Clicks row `row` of a listbox (a combobox list).
    bool click_row(const std::string& listbox, int row) {
        const std::vector<tk::Value> box = tk->call({listbox, "bbox", row}).as_list();
        if (box.size() != 4) {
            return false;
        }
        return click(
            tk->call({"winfo", "rootx", listbox}).as_int() + box[0].as_int() + 10,
            tk->call({"winfo", "rooty", listbox}).as_int() + box[1].as_int() + box[3].as_int() / 2);
    }
    // Clicks entry `index` of a posted menu.
    bool click_entry(const std::string& menu, int index) {
        const int top = tk->call({menu, "yposition", index}).as_int();
        const int bottom = index + 1 < tk->call({menu, "index", "end"}).as_int() + 1
                               ? tk->call({menu, "yposition", index + 1}).as_int()
                               : tk->call({"winfo", "height", menu}).as_int();
        return click(tk->call({"winfo", "rootx", menu}).as_int() + 20,
                     tk->call({"winfo", "rooty", menu}).as_int() + (top + bottom) / 2);
    }

    // `paths` as they stand among the root's children, bottom first,
    // separated by blanks.
    std::string stacking_of(std::vector<std::string> paths) {
        const std::vector<platform::WindowId> order = platform::root_stacking_order(app->display());
        auto position = [&](const std::string& path) {
            return std::find(order.begin(), order.end(), app->toplevel_xid(path)) - order.begin();
        };
        std::stable_sort(paths.begin(), paths.end(),
                         [&](const auto& a, const auto& b) { return position(a) < position(b); });
        std::string text;
        for (const std::string& path : paths) {
            text += (text.empty() ? "" : " ") + path;
        }
        return text;
    }

    tk::Interpreter* tk = nullptr;
};

TEST_F(ProgramStacking, AClickThroughTheWallpaperReachesTheProgramBelow) {
    SCOPED_TRACE(tier());
    OtherProgramWindow other({60, 80, 320, 240});
    ASSERT_TRUE(pump_until([&] { return other.shown_and_managed(); }, 20s));
    // A window manager may still be placing and raising it: the re-assertion
    // must come after the last of that, or it would be undone.
    ASSERT_TRUE(stacking_settles(app->display())) << "the window order never settled";
    // Mapping it put it on top; the next re-assertion puts the wallpaper
    // back over it.
    app->make_click_through();
    ASSERT_TRUE(pump_past_timers(*app, 100));
    const std::vector<platform::WindowId> order = platform::root_stacking_order(app->display());
    const auto position = [&](platform::WindowId id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    EXPECT_GT(position(app->toplevel_xid(app->root)), position(other.top()));

    const auto [x, y] = other.centre();
    const Rect wallpaper = app->root_rect();
    ASSERT_TRUE(x > wallpaper.x && x < wallpaper.x + wallpaper.width && y > wallpaper.y &&
                y < wallpaper.y + wallpaper.height)
        << "the wallpaper must cover the other program's window";
    ASSERT_TRUE(click(x, y));
    EXPECT_TRUE(pump_until([&] { return other.presses() > 0; }));
}

// Plays the user's part in a modal dialog: the command that opens it waits
// in Tk's nested event loop, where these timers still run. Once the dialog
// shows above `below`, a click-through re-assertion (as after a video
// change) and a raise of the control window (as on focus) must leave it
// there; then `answer` (an xdotool click on `button`, or a key) answers
// it. A dialog that never gets there or ignores the answer is closed
// through Tk, so that the test never hangs.
class DialogAnswer {
  public:
    DialogAnswer(DoruVuvuziduzApp& app, std::string dialog, std::string button,
                 std::vector<std::string> below,
                 std::function<std::string(std::vector<std::string>)> stacking_of,
                 std::function<bool(const std::string&)> shows,
                 std::function<bool(const std::string&)> answer)
        : state_(std::make_shared<State>()) {
        State& s = *state_;
        s.app = &app;
        s.dialog = std::move(dialog);
        s.button = std::move(button);
        s.below = std::move(below);
        s.stacking_of = std::move(stacking_of);
        s.shows = std::move(shows);
        s.answer = std::move(answer);
        s.started = std::chrono::steady_clock::now();
        poll_later(state_);
    }
    ~DialogAnswer() { state_->stopped = true; }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    bool done() const { return state_->done; }
    bool showed() const { return state_->showed; }
    bool answered_by_user() const { return state_->answered_by_user; }
    // The order last seen, bottom first, and the one wanted.
    const std::string& seen() const { return state_->seen; }
    std::string wanted() const {
        std::string text;
        for (const std::string& path : state_->below) {
            text += path + " ";
        }
        return text + state_->dialog;
    }

  private:
    struct State {
        DoruVuvuziduzApp* app = nullptr;
        std::string dialog;
        std::string button;
        std::vector<std::string> below;
        std::function<std::string(std::vector<std::string>)> stacking_of;
        std::function<bool(const std::string&)> shows;
        std::function<bool(const std::string&)> answer;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point answered_at;
        int stage = 0;  // 0 waiting for its place, 1 re-asserted, 2 answered
        bool showed = false;
        bool answered_by_user = false;
        bool done = false;
        bool stopped = false;
        std::string seen;
    };

    static void poll_later(const std::shared_ptr<State>& state) {
        state->app->after(50, [state] { poll(state); });
    }

    static bool in_place(State& s) {
        std::vector<std::string> all = s.below;
        all.push_back(s.dialog);
        s.seen = s.stacking_of(all);
        std::string wanted;
        for (const std::string& path : all) {
            wanted += (wanted.empty() ? "" : " ") + path;
        }
        return s.seen == wanted;
    }

    static void give_up(State& s, const std::string& why) {
        ADD_FAILURE() << s.dialog << ": " << why << " (stacking, bottom first: " << s.seen << ")";
        if (s.app->tk.call({"winfo", "exists", s.button}).as_bool()) {
            s.app->tk.call({s.button, "invoke"});
        }
        s.done = true;
    }

    static void poll(const std::shared_ptr<State>& state) {
        State& s = *state;
        if (s.stopped || s.done) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const bool shows = s.shows(s.dialog);
        s.showed = s.showed || shows;
        if (s.stage == 2) {
            if (!shows) {
                s.answered_by_user = true;
                s.done = true;
            } else if (now - s.answered_at > 10s) {
                give_up(s, "the answer did not close it");
            }
        } else if (!shows || !in_place(s)) {
            if (now - s.started > 20s) {
                give_up(s, shows ? "never above the program's windows" : "never showed");
            }
        } else if (s.stage == 0) {
            // What a video change and a click into the control window do.
            s.app->make_click_through();
            s.app->tk.call({"event", "generate", s.app->ctrl_win, "<FocusIn>"});
            s.stage = 1;
        } else {
            s.stage = 2;
            s.answered_at = now;
            if (!s.answer(s.button)) {
                give_up(s, "xdotool failed");
            }
        }
        if (!s.done) {
            poll_later(state);
        }
    }

    std::shared_ptr<State> state_;
};

// Opens each dialog the program has above the other program's window and
// the effects window, and has `answer` answer it once it is in place. When
// the answer is `typed`, the other program has the keyboard focus before
// each dialog opens, as when the user was typing there.
void ProgramStacking::open_and_answer_every_dialog(
    const std::function<bool(const std::string& button)>& answer, bool typed) {
    SCOPED_TRACE(tier());
    OtherProgramWindow other({60, 80, 320, 240});
    ASSERT_TRUE(pump_until([&] { return other.shown_and_managed(); }, 20s));
    ASSERT_TRUE(stacking_settles(app->display())) << "the window order never settled";
    // The effects window is open too: dialogs go above every panel.
    app->toggle_effects_panel();
    ASSERT_TRUE(pump_until([&] { return shows(app->effects_panel); }, 20s));

    const std::string language_list = app->language_combo + ".popdown.f.l";
    const std::string add_menu = app->ctrl_win + ".add_menu";
    const struct {
        const char* what;
        // Clicks that come before the one that opens the dialog (e.g. into
        // a list or a menu), each done once `ready` shows.
        std::function<bool()> prepare;
        std::string ready;
        std::function<bool()> open;
        std::string dialog;
        std::string button;
    } cases[] = {
        {"restart box of the display row",
         {},
         "",
         [&] { return click_widget(parent_of(app->monitor_combo) + ".apply"); },
         ".__tk__messagebox",
         ".__tk__messagebox.ok"},
        {"language box", [&] { return click_widget(app->language_combo); }, language_list,
         [&] { return click_row(language_list, 0); }, app->ctrl_win + ".__tk__messagebox",
         app->ctrl_win + ".__tk__messagebox.ok"},
        {"folder chooser",
         {},
         "",
         [&] { return click_widget(parent_of(app->video_label) + ".select"); },
         ".__tk_choosedir",
         ".__tk_choosedir.contents.f2.cancel"},
        {"file chooser", [&] { return click_widget(parent_of(app->shuffle_button) + ".add"); },
         add_menu, [&] { return click_entry(add_menu, 0); }, ".__tk_filedialog",
         ".__tk_filedialog.contents.f2.cancel"},
        {"colour chooser",
         {},
         "",
         [&] { return click_widget(parent_of(app->menu_color_indicator) + ".custom"); },
         ".__tk__color",
         ".__tk__color.bot.cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) {
            ASSERT_TRUE(c.prepare());
            ASSERT_TRUE(pump_until([&] { return shows(c.ready); }, 20s));
            ASSERT_TRUE(pump_past_timers(*app, 100));
        }
        DialogAnswer dialog(
            *app, c.dialog, c.button, {app->root, app->ctrl_win, app->effects_panel},
            [this](std::vector<std::string> paths) { return stacking_of(std::move(paths)); },
            [this](const std::string& path) { return shows(path); }, answer);
        if (typed) {
            other.take_focus();
        }
        ASSERT_TRUE(c.open());
        // Longer than the answer's own limits, which end a stuck dialog.
        EXPECT_TRUE(pump_until([&] { return dialog.done(); }, 40s));
        EXPECT_TRUE(dialog.showed());
        EXPECT_TRUE(dialog.answered_by_user()) << "wanted " << dialog.wanted();
        // The program's own windows are back over the other program.
        app->make_click_through();
        ASSERT_TRUE(pump_past_timers(*app, 100));
    }
    EXPECT_EQ(other.presses(), 0) << "a click went through to the window below";
    EXPECT_EQ(other.keys(), 0) << "a key meant for a dialog went to the other program";
}

TEST_F(ProgramStacking, EveryDialogOpensAboveTheProgramAndAnswersAClick) {
    open_and_answer_every_dialog(
        [this](const std::string& button) { return click_widget(button); });
}

// Every one of these dialogs takes Escape as its cancel (or, for a message
// box, its only) button: the key reaches it only if it has the focus.
TEST_F(ProgramStacking, EveryDialogOpensAboveTheProgramAndAnswersTheKeyboard) {
    open_and_answer_every_dialog(
        [](const std::string&) {
            return run_tool({"xdotool", "key", "Escape"}) == 0;
        },
        true);
}

TEST_F(ProgramStacking, AnOpenListAndTheEffectsWindowStayAboveAcrossVideoChanges) {
    SCOPED_TRACE(tier());
    app->load_video_folder(h->folder("three", {"a.mp4", "b.mp4", "c.mp4"}).string());
    ASSERT_TRUE(pump_until([&] { return app->player->is_playing(); }, 20s));
    ASSERT_TRUE(click_widget(app->effects_toggle));
    ASSERT_TRUE(pump_until([&] { return shows(app->effects_panel); }, 20s));
    const std::string list = app->monitor_combo + ".popdown";
    ASSERT_TRUE(click_widget(app->monitor_combo));
    ASSERT_TRUE(pump_until([&] { return shows(list); }, 20s));

    for (int change = 0; change < 2; ++change) {
        const auto before = app->last_video_transition_time;
        app->next_video();
        ASSERT_NE(app->last_video_transition_time, before);
        // The change's click-through re-assertion (after 500 ms) has run.
        ASSERT_TRUE(pump_past_timers(*app, 700));
    }
    ASSERT_TRUE(shows(list));
    EXPECT_EQ(stacking_of({list, app->effects_panel, app->ctrl_win, app->root}),
              app->root + " " + app->ctrl_win + " " + app->effects_panel + " " + list);

    // The list still takes the user's click.
    const int before = tk->call({app->monitor_combo, "current"}).as_int();
    const int row = before == 0 ? 1 : 0;
    ASSERT_TRUE(click_row(list + ".f.l", row));
    EXPECT_TRUE(pump_until([&] { return !shows(list); }));
    EXPECT_EQ(tk->call({app->monitor_combo, "current"}).as_int(), row);
    EXPECT_TRUE(shows(app->effects_panel));
}

// A real notification server (dunst) on a session bus of the test's own,
// showing its pop-ups on the test's X server.
class NotificationServer {
  public:
    NotificationServer()
        : address_("unix:path=" + (dir_.path() / "bus").string()),
          bus_({"dbus-daemon",
                "--config-file=" VISTREL_SOURCE_DIR "/tests/support/private-session-bus.conf",
                "--address=" + address_, "--nofork"},
               testing::current_environment(), dir_.path() / "bus.log") {
        // dunst needs the bus to listen already.
        pump_until([&] { return std::filesystem::exists(dir_.path() / "bus"); }, 20s);
        dunst_.emplace(std::vector<std::string>{"dunst"},
                       testing::environment_with("DBUS_SESSION_BUS_ADDRESS", address_),
                       dir_.path() / "dunst.log");
    }

    bool started() const { return bus_.started() && dunst_ && dunst_->started(); }
    // Sends one through the program's own notification call; the reason
    // when the server did not take it (it may still be starting).
    std::optional<std::string> notify(const std::string& summary, const std::string& body) {
        testing::ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", address_);
        return platform::send_desktop_notification("Vistrel", summary, body);
    }
    std::string log() const { return testing::TempDir::read(dir_.path() / "dunst.log"); }

  private:
    testing::TempDir dir_;
    std::string address_;
    testing::ChildProcess bus_;
    std::optional<testing::ChildProcess> dunst_;
};

// The pixels of a rectangle of the screen, as the user sees it.
std::vector<char> screen_pixels(_XDisplay* display, const Rect& r) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                  static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
    return pixels;
}

TEST_F(ProgramStacking, ANotificationStaysAboveTheWallpaperAcrossVideoChanges) {
    SCOPED_TRACE(tier());
    NotificationServer server;
    ASSERT_TRUE(server.started());
    std::optional<std::string> failure = "not sent";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (failure && std::chrono::steady_clock::now() < deadline) {
        failure = server.notify("Snapshot saved", "snapshot.png");
        if (failure) {
            pump_for(100ms);
        }
    }
    ASSERT_FALSE(failure) << *failure << "\n" << server.log();
    _XDisplay* const d = app->display();
    std::vector<platform::WindowId> shown;
    ASSERT_TRUE(pump_until(
        [&] {
            shown = platform::notification_windows(d);
            return !shown.empty();
        },
        20s))
        << server.log();
    const platform::WindowId popup = shown.back();

    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(d, popup, &attributes), 0);
    const Rect area{attributes.x, attributes.y, attributes.width, attributes.height};
    const Rect wallpaper = app->root_rect();
    ASSERT_TRUE(area.x >= wallpaper.x && area.y >= wallpaper.y &&
                area.x + area.width <= wallpaper.x + wallpaper.width &&
                area.y + area.height <= wallpaper.y + wallpaper.height)
        << "the wallpaper must cover the notification's place";
    // Drawn: dunst (and a compositor after it) paints the pop-up after it
    // shows, so the picture counts once two looks in a row agree.
    std::vector<char> before = screen_pixels(d, area);
    ASSERT_TRUE(pump_until(
        [&] {
            pump_for(200ms);
            std::vector<char> again = screen_pixels(d, area);
            const bool same = !again.empty() && again == before;
            before = std::move(again);
            return same;
        },
        20s))
        << "the notification's picture never settled";

    // What a video change does to the window order, twice.
    for (int change = 0; change < 2; ++change) {
        app->make_click_through();
        ASSERT_TRUE(pump_past_timers(*app, 200));
    }
    const std::vector<platform::WindowId> order = platform::root_stacking_order(d);
    const auto position = [&](platform::WindowId id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    EXPECT_GT(position(popup), position(app->toplevel_xid(app->root)));
    EXPECT_GT(position(popup), position(app->toplevel_xid(app->ctrl_win)));
    // A compositor paints the new order when it gets to it.
    EXPECT_TRUE(pump_until([&] { return screen_pixels(d, area) == before; }))
        << "the notification is covered";
}

}  // namespace
}  // namespace vistrel
