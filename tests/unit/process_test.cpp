// The child-process helpers that display and program tests rely on. A fault
// here shows up elsewhere as a hung test, a stray process or a wrong
// verdict, so the edges are pinned down on their own. No display needed.

#include "support/process.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;

// status is what run_tool returns: the exit status, or -1 when no status is available.
struct ToolCase {
    const char* name;
    std::vector<std::string> argv;
    int status;
};

// A bare name is searched on PATH and a path is used as given. A program that is not found and an
// empty argv both give -1.
TEST(RunTool, ReturnsTheExitStatusOrMinusOne) {
    const std::vector<ToolCase> cases = {
        {"success", {"true"}, 0},
        {"failure", {"false"}, 1},
        {"a path instead of a name", {"/bin/false"}, 1},
        {"a program that does not exist", {"vistrel-no-such-program"}, -1},
        {"no program at all", {}, -1},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_tool(c.argv), c.status);
    }
}

// Running out of the 100 ms timeout returns -1 and must end the child instead of waiting for it.
TEST(RunTool, EndsAToolThatOutlivesItsTimeout) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_tool({"sleep", "30"}, 100ms), -1);
    // Far below the tool's own 30 s, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// stdout and stderr end up in one output string. ls exits 2 for the missing operand, and LC_ALL=C
// makes its output independent of the runner's locale.
TEST(RunToolOutput, KeepsStdoutAndStderrAndReadsNothingFromStdin) {
    const ToolResult listed = run_tool_output({"ls", "-d", "/", "/vistrel-no-such-path"}, 10s,
                                              environment_with("LC_ALL", "C"));
    EXPECT_EQ(listed.status, 2);
    EXPECT_NE(listed.output.find("/\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("/vistrel-no-such-path"), std::string::npos) << listed.output;

    // cat would wait for input forever if stdin were the test runner's.
    const ToolResult cat = run_tool_output({"cat"}, 5s);
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.output, "");
}

// The given list replaces the whole environment: printenv shows only ONLY=1, a value containing
// "=" is kept, and with HOME removed printenv exits 1.
TEST(RunToolOutput, ChildGetsExactlyTheGivenEnvironment) {
    // The name is still found on this process's PATH.
    EXPECT_EQ(run_tool_output({"printenv"}, 10s, {"ONLY=1"}).output, "ONLY=1\n");
    EXPECT_EQ(run_tool_output({"printenv", "VISTREL_T"}, 10s, environment_with("VISTREL_T", "a=b"))
                  .output,
              "a=b\n");
    EXPECT_EQ(run_tool_output({"printenv", "HOME"}, 10s, environment_without("HOME")).status, 1);
}

// Only the exact name matches, so VISTREL_TX survives, and every entry with the name goes, even an
// empty one. "with" appends the new entry at the end. An empty name, or one containing "=",
// throws.
TEST(Environment, WithAndWithoutTouchOnlyTheExactName) {
    const std::vector<std::string> base = {"A=1", "VISTREL_T=old", "VISTREL_TX=keep", "VISTREL_T="};
    EXPECT_EQ(environment_without("VISTREL_T", base),
              (std::vector<std::string>{"A=1", "VISTREL_TX=keep"}));
    EXPECT_EQ(environment_with("VISTREL_T", "x=y", base),
              (std::vector<std::string>{"A=1", "VISTREL_TX=keep", "VISTREL_T=x=y"}));
    EXPECT_EQ(environment_with("NEW", "", {}), (std::vector<std::string>{"NEW="}));

    for (const char* bad : {"", "A=B"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(environment_without(bad, base), std::invalid_argument);
        EXPECT_THROW(environment_with(bad, "v", base), std::invalid_argument);
    }
}

// Once running() has seen the child end, wait must still return the same status, and terminate
// must return it without sending a signal.
TEST(ChildProcess, StatusSeenByRunningIsStillReturnedByWait) {
    ChildProcess child({"false"}, current_environment());
    ASSERT_TRUE(child.started());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (child.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const std::optional<int> status = child.wait(0ms);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(child.terminate(), status) << "an ended child is not signalled";
}

// A timed-out wait returns nullopt and leaves the child running. The output file is truncated when
// the child starts, and terminate ends it with SIGTERM.
TEST(ChildProcess, WaitTimesOutWhileRunningAndTerminateEndsIt) {
    TempDir dir;
    const std::filesystem::path output = dir.write("output.txt", "old content");
    ChildProcess child({"sleep", "30"}, current_environment(), output);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(50ms), std::nullopt);
    EXPECT_TRUE(child.running());
    EXPECT_EQ(TempDir::read(output), "") << "the output file is truncated";

    const std::optional<int> status = child.terminate();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_FALSE(child.running());
}

// An ignored disposition is kept by the child across exec, so unless the child resets it, SIGTERM
// would have no effect.
TEST(ChildProcess, StartsWithDefaultSignalActionsWhateverTheTestIgnores) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &saved), 0);
    std::optional<int> status;
    {
        ChildProcess child({"sleep", "30"}, current_environment());
        status = child.terminate();
    }
    // Restored after the child's scope, so that the terminate above ran while SIGTERM was ignored
    // in this process.
    sigaction(SIGTERM, &saved, nullptr);

    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM) << "SIGTERM was ignored and SIGKILL needed";
}

// A program that cannot start reports not started and not running, and both wait and terminate
// return nullopt.
TEST(ChildProcess, ProgramThatCannotStartIsReportedAndHarmless) {
    ChildProcess child({"vistrel-no-such-program"}, current_environment());
    EXPECT_FALSE(child.started());
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.wait(0ms), std::nullopt);
    EXPECT_EQ(child.terminate(), std::nullopt);
}

}  // namespace
}  // namespace vistrel::testing
