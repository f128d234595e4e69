#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/json_format.hpp"

namespace vistrel {

// The settings store: one JSON document kept in memory and in
// <program folder>/config/settings.json.
//
// - Loading fills in missing defaults, migrates older formats and replaces an
//   unusable file (kept aside as settings.json.bad) with the defaults. A file
//   that is there but cannot be read (no permission, an I/O error, no
//   regular file) is never replaced: the run goes on with the defaults and
//   writes nothing, and says so once.
// - `set` schedules one write 300 ms after the last change; `save_now` writes
//   at once. A failed debounced write is tried again later, waiting longer
//   after each failure in a row. Writes go through a temporary file of the
//   writer's own and a rename, so a crash mid-write never leaves a truncated
//   file and two copies of the program never spoil each other's writes: the
//   last complete write wins.
// - All calls come from the Tk thread; the debounced write runs on one worker
//   thread owned by the store, which is joined by the destructor. A write
//   still pending then is dropped, so shutdown calls `save_now` last.
// - Values go in and come out as copies: changing an object returned by `get`
//   changes nothing until it is handed back to `set`.
// - NaN and infinity have no JSON form: `set` and `set_nested` store them
//   as null, wherever they sit in the value.
// - A value with no form in the file (text that is not valid UTF-8) is
//   refused by `set` and `set_nested`, with a console line, so that it
//   cannot fail every later write of the document.
// - Failures never leave the store; they are reported as one line on
//   standard output ("Error loading config: …", "Error saving config: …").
class ConfigManager {
  public:
    // Settings format version, unrelated to the application version.
    static constexpr const char* VERSION = "2.1";
    // The defaults tree, in file order. Never handed out except as a copy.
    static const Json& DEFAULT_CONFIG();

    explicit ConfigManager(const std::filesystem::path& program_dir,
                           std::chrono::milliseconds save_delay = std::chrono::milliseconds(300));
    ~ConfigManager();
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    // A copy of the stored value of a top-level key, or `default_value` when
    // the key is missing. A stored null is returned as null.
    Json get(const std::string& key, const Json& default_value = nullptr) const;
    // Stores the value (a new key goes to the end) and schedules a write.
    // False, with nothing stored, for a value the file cannot hold.
    bool set(const std::string& key, Json value);

    // Typed readers: the stored value when it has the expected type, else
    // `fallback`. A wrongly typed value in a hand-edited file then costs
    // that one setting instead of every later start. Booleans are not
    // numbers here. `get_int` also takes a real with a whole value that fits
    // (50.0 → 50) but not 50.7, which is more likely a different setting
    // than a rounding slip.
    bool get_bool(const std::string& key, bool fallback) const;
    std::int64_t get_int(const std::string& key, std::int64_t fallback) const;
    double get_real(const std::string& key, double fallback) const;  // any number
    std::string get_string(const std::string& key, const std::string& fallback) const;
    Json get_object(const std::string& key) const;  // empty object when not an object

    // Schedules the debounced write (restarting the delay).
    void save();
    // Drops a pending write and writes at once on the calling thread.
    void save_now();

    // The value along a path of keys; `default_value` when a step is not an
    // object or the value reached is null. No keys: the whole document.
    Json get_nested(std::initializer_list<std::string> keys,
                    const Json& default_value = nullptr) const;
    // Stores the value along a path of keys, turning missing or non-object
    // members on the way into objects, and schedules a write. No keys, or a
    // key or value the file cannot hold: false, nothing changes.
    bool set_nested(std::initializer_list<std::string> keys, Json value);

    const std::filesystem::path& config_dir() const { return config_dir_; }
    const std::filesystem::path& config_file() const { return config_file_; }
    // Completed writes of the file since construction (for tests and benchmarks).
    int write_count() const;

    // Test only: called in every write of the settings file with the
    // temporary file that holds the new text, before that file replaces
    // settings.json. An exception thrown from it fails the write at that
    // point. Empty: no hook.
    void set_write_hook_for_testing(std::function<void(const std::filesystem::path&)> hook);

  private:
    // Implementation details are private to config.cpp.
    struct Private;
    std::unique_ptr<Private> impl_;

    std::filesystem::path config_dir_;
    std::filesystem::path config_file_;
};

}  // namespace vistrel
