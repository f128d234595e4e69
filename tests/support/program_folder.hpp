#pragma once

// The built program in a folder of the test's own: the executable and its
// shipped files copied into a temporary folder (settings, logs and the
// start-up log live beside the executable), a settings file written before
// the start, and the program run from there with its output kept.
//
// Not here: waiting for windows (program_probe.hpp), X properties, input.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_clips.hpp"

namespace vistrel::testing {

class ProgramFolder {
  public:
    // Copies VISTREL_APP_DIR's executable, locales, assets and templates.
    ProgramFolder();

    const std::filesystem::path& path() const { return dir_.path(); }
    // Writes `content` to `relative` inside the folder (parents made).
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        return dir_.write(relative, content);
    }
    std::filesystem::path exe() const { return path() / "vistrel"; }
    std::filesystem::path log_file() const { return path() / "startup.log"; }
    std::filesystem::path settings_file() const { return path() / "config" / "settings.json"; }

    // Writes config/settings.json from `values` (the current settings version
    // is added).
    void write_settings(nlohmann::ordered_json values) const;
    // The settings file as written; null when it is missing or unreadable.
    nlohmann::ordered_json settings() const;

    // Copies a test clip to videos/<name> (folders made) and returns its path.
    std::filesystem::path add_video(const std::string& name, ClipKind kind = ClipKind::Short) const;
    std::filesystem::path videos() const { return path() / "videos"; }

    // Starts the program with `env` (default: this process's environment);
    // its stdout and stderr go to output.txt.
    ChildProcess& start(const std::vector<std::string>& env = current_environment());
    ChildProcess& process() { return *process_; }
    // Ends a running program (SIGTERM, then SIGKILL) and forgets it.
    void stop() { process_.reset(); }
    bool running() { return process_ && process_->running(); }

    // What the program printed so far.
    std::string output() const;
    // The lines of failures that reached the event loop (Tcl background
    // errors, callback exceptions), which the program only prints.
    std::string tk_errors() const;
    // The start-up log's messages without their time stamps.
    std::vector<std::string> log_messages() const;
    bool log_has(const std::string& message) const;

  private:
    TempDir dir_;
    std::optional<ChildProcess> process_;
};

}  // namespace vistrel::testing
