#pragma once

// One application object kept for every test of a process, built the way
// the program's start-up builds it (Tk with an invisible root, Tk's timer
// queue, libVLC loaded) on a program folder of its own; the tests pump Tk's
// events themselves (tk_events.hpp). Tk allows one main window per process,
// so the object is never destroyed: the process ends with libVLC's threads
// still there, as the program does, but with the player stopped first, so
// that no libVLC thread draws into a window that exit is tearing down, and
// its program folder removed.
//
// Not here: the real start-up and event loop (app_steps.hpp), the built
// program as a child process (program_folder.hpp).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "support/program_folder.hpp"
#include "support/test_clips.hpp"
#include "tk/interpreter.hpp"

namespace vistrel::testing {

struct AppHarnessOptions {
    // An X server of the test's own, used instead of $DISPLAY: $DISPLAY is
    // pointed at it, so Tk, the monitor source and the X tools all follow.
    // It throws when there is none.
    std::function<std::string()> display;
    // Fills the program folder (settings, videos) before the object is built.
    std::function<void(ProgramFolder&)> prepare_folder;
    // Changes what the object is built with (facilities, monitor source);
    // the environment's Tk stands already.
    std::function<void(AppEnvironment&)> prepare;
    // Events pumped once the object stands, for its first timers.
    std::chrono::milliseconds settle{0};
};

struct AppHarness {
    explicit AppHarness(const AppHarnessOptions& options);

    // A new folder in the program folder holding `files`: names ending in
    // ".txt" get a line of text, names ending in '/' become sub-folders, all
    // others a copy of `clip`.
    std::filesystem::path folder(const std::string& name, const std::vector<std::string>& files,
                                 ClipKind clip = ClipKind::Short);

    ProgramFolder dir;
    tk::Interpreter* tk = nullptr;
    DoruVuvuziduzApp* app = nullptr;
    std::string failure;  // why there is no application object, "" when there is one
};

// Runs Tk's events until every timer the program has set for at most `ms`
// from now has run: Tcl runs timers due at the same time in the order they
// were made, so one made now for `ms` runs after them. False when that has
// not happened 20 s after it was due.
bool pump_past_timers(DoruVuvuziduzApp& app, int ms);

// The process's harness, built with `options` on the first call; later calls
// return that one and ignore theirs.
AppHarness& shared_app_harness(const AppHarnessOptions& options = {});

// A test on the process's harness. A fixture that sets up more starts with
// ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp()).
class AppHarnessTest : public ::testing::Test {
  protected:
    void SetUp() override;  // fails when there is no application object
    // What the harness is built with, should this test be the first.
    virtual AppHarnessOptions harness_options() const { return {}; }

    AppHarness* h = nullptr;
    DoruVuvuziduzApp* app = nullptr;
};

}  // namespace vistrel::testing
