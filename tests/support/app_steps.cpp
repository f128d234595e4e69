/*
 * Runs the application through its real start-up and drives it with a list of steps fired from its
 * own scheduler's timers. run_steps gives run_program a make_app callback that builds the object
 * and schedules the first step. Each step runs its action, then polls its condition from timers
 * until the condition holds or a deadline passes, and then starts the next step. After the last
 * step, on_closing ends the event loop so that run_program returns. Also here are a $DISPLAY check
 * for the fixture, an environment-variable guard that restores the earlier value, and a
 * depth-first widget search.
 */
#include "support/app_steps.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "app/startup.hpp"
#include "core/scheduler.hpp"
#include "tk/interpreter.hpp"

namespace vistrel::testing {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the steps one after the other from timers. It lives on the stack of
// run_steps, which returns only once the event loop has ended.
class StepRunner {
  public:
    StepRunner(std::vector<Step> steps, StepsOptions options)
        : steps_(std::move(steps)), options_(std::move(options)) {}

    void start(Scheduler& scheduler, DoruVuvuziduzApp& app) {
        // Because of the 0 ms delay, the first step runs from the event loop, after make_app has
        // handed the object back to run_program.
        scheduler.schedule_after(0ms, [this, &scheduler, &app] { start_step(scheduler, app, 0); });
    }

  private:
    void start_step(Scheduler& scheduler, DoruVuvuziduzApp& app, std::size_t index) {
        // start calls this with 0 and poll_step with index + 1; with an empty list, the first call
        // closes the application at once.
        if (index == steps_.size()) {
            app.on_closing();
            return;
        }
        const Step& step = steps_[index];
        try {
            if (step.action) {
                step.action(app);
            }
        } catch (const std::exception& e) {
            // A throwing action is reported, but the step still waits on its condition and the run
            // goes on.
            ADD_FAILURE() << step.what << ": " << e.what();
        }
        // For example, a settle of 500 ms gives a first check at 600 ms and a deadline 20.5 s
        // after the action.
        const auto deadline = scheduler.now() + step.settle + 20s;
        scheduler.schedule_after(step.settle + 100ms, [this, &scheduler, &app, index, deadline] {
            poll_step(scheduler, app, index, deadline);
        });
    }

    void poll_step(Scheduler& scheduler, DoruVuvuziduzApp& app, std::size_t index,
                   Scheduler::Clock::time_point deadline) {
        const Step& step = steps_[index];
        // Because done starts true, a throwing condition ends the step with its own failure
        // instead of polling until the deadline.
        bool done = true;
        try {
            done = !step.until || step.until(app);
        } catch (const std::exception& e) {
            ADD_FAILURE() << step.what << ": " << e.what();
        }
        if (!done && scheduler.now() < deadline) {
            scheduler.schedule_after(options_.poll_every,
                                     [this, &scheduler, &app, index, deadline] {
                                         poll_step(scheduler, app, index, deadline);
                                     });
            return;
        }
        if (!done) {
            ADD_FAILURE() << "not reached in time: " << step.what
                          << (options_.last_seen ? " (" + options_.last_seen() + ")" : "");
        }
        // The next step starts whether or not this one was reached.
        start_step(scheduler, app, index + 1);
    }

    std::vector<Step> steps_;
    StepsOptions options_;
};

}  // namespace

int run_steps(const fs::path& program_dir, std::vector<Step> steps, StepsOptions options) {
    // The runner gets its own copy of options, because make_app still reads options.prepare
    // afterwards.
    StepRunner runner(std::move(steps), options);
    StartupOptions startup;
    startup.program_dir = program_dir;
    startup.make_app = [&runner, &options](AppEnvironment environment) {
        if (options.prepare) {
            options.prepare(environment);
        }
        // The reference is taken before environment is moved into the object; it points at the
        // scheduler the environment holds.
        Scheduler& scheduler = *environment.scheduler;
        auto app = std::make_unique<DoruVuvuziduzApp>(std::move(environment));
        runner.start(scheduler, *app);
        return app;
    };
    static const std::string test_program = fs::read_symlink("/proc/self/exe").string();
    return run_program(test_program.c_str(), startup);
}

void InProcessProgramTest::SetUp() {
    // Failing here stops the test before its body starts the program.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "display tests need $DISPLAY";
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // If the variable was unset, saved_ stays empty, so the destructor removes the variable
        // instead of leaving it set to an empty value.
        saved_ = old;
    }
    set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (saved_) {
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void ScopedEnvironmentVariable::set(const std::string& value) {
    ::setenv(name_.c_str(), value.c_str(), 1);
}

std::vector<std::string> widgets_of_class(DoruVuvuziduzApp& app, const std::string& top,
                                          const std::string& kind) {
    std::vector<std::string> found;
    // Depth-first walk with an explicit stack. Every child is pushed whether it matches or not, so
    // matches below non-matching widgets are found too; top itself is never tested.
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string widget = pending.back();
        pending.pop_back();
        for (const std::string& child : app.tk.call({"winfo", "children", widget}).as_strings()) {
            if (app.tk.call({"winfo", "class", child}).str() == kind) {
                found.push_back(child);
            }
            pending.push_back(child);
        }
    }
    return found;
}

}  // namespace vistrel::testing
