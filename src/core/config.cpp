#include "core/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/file_read.hpp"
#include "core/utf8.hpp"

namespace vistrel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One whole line per call, so a line from the worker never splits one from
// the Tk thread.
void print_line(const std::string& line) {
    std::cout << (line + "\n") << std::flush;
}

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// A key for a console line, with any byte that is not printable ASCII
// written as \xHH.
std::string format_key(std::string_view key) {
    std::string text;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

// ---- reading ----

Json parse_settings(const std::string& bytes) {
    // nlohmann skips a byte-order mark silently; an editor that adds one has
    // changed the file into something this program does not write.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw std::runtime_error("the file starts with a UTF-8 byte-order mark");
    }
    Json document = Json::parse(bytes);
    if (!document.is_object()) {
        throw std::runtime_error("the top-level value is not an object");
    }
    return document;
}

// ---- writing ----

void write_all(int fd, std::string_view text, const fs::path& file) {
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw_errno("cannot write " + file.string());
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

// The permission bits a new settings file gets: those of the file it
// replaces, so a user's choice survives the rename, else rw-r--r--.
mode_t permissions_for(const fs::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return 0644;
}

// Writes `text` to a temporary file of this writer's own in the same folder
// (`<target>.XXXXXX`, made by mkstemp), syncs it and renames it over
// `target`: readers and a crash at any point see either the old file or the
// new one, never a truncated one, and another copy of the program writing at
// the same time never touches this writer's file. The last complete rename
// wins. On failure the temporary file is removed and the target is untouched.
void replace_file(const fs::path& folder, const fs::path& target, std::string_view text,
                  const std::function<void(const fs::path&)>& hook) {
    fs::create_directories(folder);
    std::string name = target.string() + ".XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        throw_errno("cannot create a temporary file beside " + target.string());
    }
    const fs::path temporary = name;
    try {
        if (::fchmod(fd, permissions_for(target)) != 0) {
            throw_errno("cannot set the permissions of " + temporary.string());
        }
        write_all(fd, text, temporary);
        if (hook) {
            hook(temporary);
        }
        if (::fsync(fd) != 0) {
            throw_errno("cannot flush " + temporary.string());
        }
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            throw_errno("cannot close " + temporary.string());
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            throw_errno("cannot replace " + target.string());
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; the file is complete either way.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

// ---- loading ----

const Json& member_or(const Json& object, const std::string& key, const Json& fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : *found;
}

// Adds every default the document lacks, recursively, in the defaults'
// order; whatever the document holds wins, whatever its type.
void merge_defaults(Json& document, const Json& defaults) {
    for (const auto& [key, default_value] : defaults.items()) {
        const auto found = document.find(key);
        if (found == document.end()) {
            document[key] = default_value;
        } else if (default_value.is_object() && found->is_object()) {
            merge_defaults(*found, default_value);
        }
    }
}

std::string version_text(const Json& version) {
    if (version.is_string()) {
        return version.get<std::string>();
    }
    return format_settings_json(version);
}

// Whether a value counts as set: not null, false, zero or empty.
bool is_set(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        default:
            return true;
    }
}

// Builds a current document from an older (already merged) one, keeping the
// user's values. Throws when a value it must interpret cannot be.
Json migrate(const Json& old) {
    const Json old_version = member_or(old, "version", "1.0");

    Json fresh = ConfigManager::DEFAULT_CONFIG();
    fresh["video_folder"] = member_or(old, "video_folder", nullptr);
    fresh["volume"] = member_or(old, "volume", 50);
    fresh["is_muted"] = member_or(old, "is_muted", false);

    // Older versions defaulted to an almost opaque wallpaper; anything that
    // high is taken as that old default rather than a choice.
    const Json opacity = member_or(old, "opacity", 0.95);  // a copy: the fallback is a temporary
    double level = 0.0;
    if (opacity.is_boolean()) {
        level = opacity.get<bool>() ? 1.0 : 0.0;
    } else if (opacity.is_number()) {
        level = opacity.get<double>();
    } else {
        throw std::runtime_error("opacity " + format_settings_json(opacity) +
                                 " cannot be compared with a number");
    }
    fresh["opacity"] = level >= 0.94 ? Json(0.3) : opacity;

    for (const char* group : {"playlists", "monitors", "tray", "filters"}) {
        const auto found = old.find(group);
        if (found != old.end() && found->is_object()) {
            for (const auto& [key, value] : found->items()) {
                fresh[group][key] = value;
            }
        }
    }

    static constexpr std::string_view kRebuiltKeys[] = {"version",  "video_folder", "volume",
                                                        "is_muted", "opacity",      "playlists",
                                                        "monitors", "tray",         "filters"};
    for (const auto& [key, value] : old.items()) {
        bool rebuilt = false;
        for (const std::string_view name : kRebuiltKeys) {
            rebuilt = rebuilt || key == name;
        }
        if (!rebuilt) {
            fresh[key] = value;
        }
    }

    // Version 1 played the chosen folder without a stored playlist; give it
    // one so the folder still plays after the upgrade.
    if (!old_version.is_string()) {
        throw std::runtime_error("version " + version_text(old_version) + " is not text");
    }
    if (old_version.get_ref<const std::string&>().starts_with("1") &&
        is_set(member_or(old, "video_folder", nullptr))) {
        Json& saved = fresh["playlists"]["saved_playlists"];
        if (!is_set(saved)) {
            saved = Json::object();
            saved["default"] = Json::object();
            saved["default"]["name"] = "Default Playlist";
            saved["default"]["videos"] = Json::array();
            saved["default"]["type"] = "folder";
        }
    }
    return fresh;
}

// Plain ASCII, the common case, needs no decoding.
bool is_valid_text(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || is_valid_utf8(text);
}

// Throws std::invalid_argument for what format_settings_json cannot write:
// text (a string or a member name) that is not valid UTF-8, a binary value.
// A walk rather than a trial formatting: a 10 000-entry playlist is
// checked on every change.
void check_writable(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            if (!is_valid_text(value.get_ref<const std::string&>())) {
                throw std::invalid_argument("text that is not valid UTF-8");
            }
            return;
        case Json::value_t::object:
            for (const auto& [key, member] : value.items()) {
                if (!is_valid_text(key)) {
                    throw std::invalid_argument("a member name that is not valid UTF-8");
                }
                check_writable(member);
            }
            return;
        case Json::value_t::array:
            for (const Json& element : value) {
                check_writable(element);
            }
            return;
        case Json::value_t::binary:
            throw std::invalid_argument("a binary value");
        default:
            return;
    }
}

// Whether `key` and `value` have a form in the settings file; when not,
// says so on the console. One such value in the document would fail every
// later write of the whole file.
bool writable(std::initializer_list<std::string> keys, const Json& value) {
    try {
        for (const std::string& key : keys) {
            if (!is_valid_utf8(key)) {
                throw std::invalid_argument("the key is not valid UTF-8");
            }
        }
        check_writable(value);
        return true;
    } catch (const std::exception& error) {
        std::string path;
        for (const std::string& key : keys) {
            path += (path.empty() ? "" : ".") + format_key(key);
        }
        print_line("Error saving config: not storing " + path + ": " + error.what());
        return false;
    }
}

void replace_non_finite(Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        value = nullptr;
    } else if (value.is_structured()) {
        for (Json& element : value) {
            replace_non_finite(element);
        }
    }
}

}  // namespace

constexpr std::chrono::milliseconds kShortestRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{30000};

// Locks, in the order they may nest: write_mutex, then timer_mutex or
// document_mutex. set() never waits for the disk: it takes document_mutex
// (held only for a copy) and timer_mutex.
struct ConfigManager::Private {
    Private(fs::path folder_in, fs::path file_in, std::chrono::milliseconds delay_in)
        : folder(std::move(folder_in)), file(std::move(file_in)), delay(delay_in) {}

    const fs::path folder;
    const fs::path file;
    const std::chrono::milliseconds delay;  // from the last save() to the write

    mutable std::mutex document_mutex;
    Json document = Json::object();  // guarded by document_mutex

    std::mutex write_mutex;                          // held for a whole write of the file
    std::function<void(const fs::path&)> test_hook;  // guarded by write_mutex
    // The file is there but could not be read: writing would replace the
    // user's settings with defaults, so nothing is written this run.
    std::atomic<bool> saving_off{false};

    std::mutex timer_mutex;
    std::condition_variable timer_wake;
    std::optional<Clock::time_point> deadline;  // pending debounced write
    std::uint64_t generation = 0;               // bumped by save_now
    bool stopping = false;
    // The wait before retrying a failed debounced write: the save delay
    // (at least kShortestRetry) at first, doubled after each failure in a
    // row up to kLongestRetry, so a full disk does not fill the console.
    std::chrono::milliseconds retry_wait{0};

    std::atomic<int> writes{0};
    std::thread worker;

    void load();
    void replace_document(Json fresh) {
        std::lock_guard lock(document_mutex);
        document = std::move(fresh);
    }
    // Writes the document as it is now; reports a failure and returns false.
    bool write_document();
    bool write_document_locked();
    bool keep_bad_copy(const std::string& bytes);
    // A settings file that is there but cannot be read: defaults, with
    // saving off for the run, and one line saying so.
    void refuse_unreadable(const std::string& why);
    void run_worker();

    template <typename Reader>
    auto read_member(const std::string& key, Reader reader) const {
        std::lock_guard lock(document_mutex);
        const auto found = document.find(key);
        return reader(found == document.end() ? nullptr : &*found);
    }
};

void ConfigManager::Private::load() {
    std::optional<std::string> bytes;
    std::exception_ptr failure;
    try {
        std::error_code status_error;
        const fs::file_status status = fs::status(file, status_error);
        if (status_error && status.type() != fs::file_type::not_found) {
            refuse_unreadable("cannot read " + file.string() + ": " + status_error.message());
            return;
        }
        if (status.type() != fs::file_type::not_found) {
            try {
                bytes = read_regular_file(file);
            } catch (const std::exception& error) {
                refuse_unreadable(error.what());
                return;
            }
            Json loaded = parse_settings(*bytes);
            merge_defaults(loaded, DEFAULT_CONFIG());
            const Json& version = loaded["version"];
            if (version.is_string() && version.get_ref<const std::string&>() == VERSION) {
                // Defaults the merge added reach the file with the next write.
                replace_document(std::move(loaded));
            } else {
                print_line("Migrating config from version " + version_text(version) + " to " +
                           VERSION);
                replace_document(migrate(loaded));
                write_document();
            }
        } else {
            print_line("No settings file found — creating " + file.string());
            replace_document(DEFAULT_CONFIG());
            write_document();
        }
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    print_line("Error loading config: " + describe(failure) + " — using defaults");
    replace_document(DEFAULT_CONFIG());
    if (bytes && !keep_bad_copy(*bytes)) {
        return;  // never replace settings that could not be kept aside
    }
    write_document();
}

void ConfigManager::Private::refuse_unreadable(const std::string& why) {
    saving_off = true;
    print_line("Error loading config: " + why +
               " — using defaults; settings will not be saved this run");
    replace_document(DEFAULT_CONFIG());
}

bool ConfigManager::Private::keep_bad_copy(const std::string& bytes) {
    fs::path bad = file;
    bad += ".bad";
    try {
        replace_file(folder, bad, bytes, nullptr);
        return true;
    } catch (...) {
        print_line("Error saving config: cannot keep the unusable file as " + bad.string() + ": " +
                   describe(std::current_exception()));
        return false;
    }
}

bool ConfigManager::Private::write_document() {
    std::lock_guard lock(write_mutex);
    return write_document_locked();
}

bool ConfigManager::Private::write_document_locked() {
    if (saving_off) {
        return false;
    }
    try {
        Json snapshot;
        {
            std::lock_guard lock(document_mutex);
            snapshot = document;
        }
        replace_file(folder, file, format_settings_json(snapshot), test_hook);
        ++writes;
        return true;
    } catch (...) {
        // The document stays as it is; the next save writes it again.
        print_line("Error saving config: " + describe(std::current_exception()));
        return false;
    }
}

void ConfigManager::Private::run_worker() {
    std::unique_lock lock(timer_mutex);
    while (!stopping) {
        if (!deadline) {
            timer_wake.wait(lock);
            continue;
        }
        const Clock::time_point due = *deadline;
        if (Clock::now() < due) {
            timer_wake.wait_until(lock, due);
            continue;
        }
        deadline.reset();
        const std::uint64_t fired = generation;
        lock.unlock();
        {
            std::lock_guard write_lock(write_mutex);
            bool superseded = false;
            {
                std::lock_guard timer_lock(timer_mutex);
                // A save_now since the timer fired has written a state at
                // least as new as this one would be.
                superseded = generation != fired || stopping;
            }
            if (!superseded && !write_document_locked() && !saving_off) {
                // Tried again later, unless a change or save_now came first:
                // another copy of the program or a full disk may be gone by then.
                std::lock_guard timer_lock(timer_mutex);
                retry_wait = std::min(
                    retry_wait.count() == 0 ? std::max(delay, kShortestRetry) : retry_wait * 2,
                    kLongestRetry);
                if (!deadline && generation == fired && !stopping) {
                    deadline = Clock::now() + retry_wait;
                }
            } else if (!superseded) {
                std::lock_guard timer_lock(timer_mutex);
                retry_wait = std::chrono::milliseconds(0);
            }
        }
        lock.lock();
    }
}

const Json& ConfigManager::DEFAULT_CONFIG() {
    static const Json defaults = [] {
        Json playlists = Json::object();
        playlists["current_playlist"] = "default";
        playlists["saved_playlists"] = Json::object();
        playlists["shuffle_enabled"] = false;
        playlists["repeat_mode"] = "all";

        Json monitors = Json::object();
        monitors["mode"] = "primary";
        monitors["selected_monitors"] = Json::array({0});
        monitors["per_monitor_videos"] = Json::object();

        Json tray = Json::object();
        tray["start_minimized"] = false;
        tray["minimize_to_tray"] = true;
        tray["show_notifications"] = true;

        Json filters = Json::object();
        filters["brightness"] = 1.0;
        filters["contrast"] = 1.0;
        filters["saturation"] = 1.0;
        filters["hue"] = 0;  // an integer here; the effects panel later stores a real
        filters["enabled"] = true;

        Json document = Json::object();
        document["version"] = VERSION;
        document["video_folder"] = nullptr;
        document["volume"] = 50;
        document["is_muted"] = false;
        document["opacity"] = 0.3;
        document["playlists"] = std::move(playlists);
        document["monitors"] = std::move(monitors);
        document["tray"] = std::move(tray);
        document["filters"] = std::move(filters);
        return document;
    }();
    return defaults;
}

ConfigManager::ConfigManager(const fs::path& program_dir, std::chrono::milliseconds save_delay)
    : config_dir_(program_dir / "config"), config_file_(config_dir_ / "settings.json") {
    impl_ = std::make_unique<Private>(config_dir_, config_file_, save_delay);
    impl_->load();
    impl_->worker = std::thread([this] { impl_->run_worker(); });
}

ConfigManager::~ConfigManager() {
    {
        std::lock_guard lock(impl_->timer_mutex);
        impl_->stopping = true;
        impl_->deadline.reset();  // a pending write is dropped, as at process exit
    }
    impl_->timer_wake.notify_all();
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
}

Json ConfigManager::get(const std::string& key, const Json& default_value) const {
    return impl_->read_member(key,
                              [&](const Json* value) { return value ? *value : default_value; });
}

bool ConfigManager::set(const std::string& key, Json value) {
    replace_non_finite(value);
    if (!writable({key}, value)) {
        return false;
    }
    {
        std::lock_guard lock(impl_->document_mutex);
        impl_->document[key] = std::move(value);
    }
    save();
    return true;
}

bool ConfigManager::get_bool(const std::string& key, bool fallback) const {
    return impl_->read_member(key, [&](const Json* value) {
        return value && value->is_boolean() ? value->get<bool>() : fallback;
    });
}

std::int64_t ConfigManager::get_int(const std::string& key, std::int64_t fallback) const {
    return impl_->read_member(key, [&](const Json* value) -> std::int64_t {
        if (value == nullptr) {
            return fallback;
        }
        if (value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            return number <= static_cast<std::uint64_t>(INT64_MAX)
                       ? static_cast<std::int64_t>(number)
                       : fallback;
        }
        if (value->is_number_integer()) {
            return value->get<std::int64_t>();
        }
        if (value->is_number_float()) {
            // 2^63 is exact as a double; the range is [-2^63, 2^63).
            constexpr double kLimit = 9223372036854775808.0;
            const double number = value->get<double>();
            if (std::trunc(number) == number && number >= -kLimit && number < kLimit) {
                return static_cast<std::int64_t>(number);
            }
        }
        return fallback;
    });
}

double ConfigManager::get_real(const std::string& key, double fallback) const {
    return impl_->read_member(key, [&](const Json* value) {
        return value && value->is_number() ? value->get<double>() : fallback;
    });
}

std::string ConfigManager::get_string(const std::string& key, const std::string& fallback) const {
    return impl_->read_member(key, [&](const Json* value) {
        return value && value->is_string() ? value->get<std::string>() : fallback;
    });
}

Json ConfigManager::get_object(const std::string& key) const {
    return impl_->read_member(key, [](const Json* value) {
        return value && value->is_object() ? *value : Json::object();
    });
}

void ConfigManager::save() {
    {
        std::lock_guard lock(impl_->timer_mutex);
        impl_->deadline = Clock::now() + impl_->delay;
    }
    impl_->timer_wake.notify_one();
}

void ConfigManager::save_now() {
    {
        std::lock_guard lock(impl_->timer_mutex);
        impl_->deadline.reset();
        ++impl_->generation;
    }
    impl_->write_document();
}

Json ConfigManager::get_nested(std::initializer_list<std::string> keys,
                               const Json& default_value) const {
    std::lock_guard lock(impl_->document_mutex);
    const Json* current = &impl_->document;
    for (const std::string& key : keys) {
        if (!current->is_object()) {
            return default_value;
        }
        const auto found = current->find(key);
        if (found == current->end()) {
            return default_value;
        }
        current = &*found;
    }
    return current->is_null() ? default_value : *current;
}

bool ConfigManager::set_nested(std::initializer_list<std::string> keys, Json value) {
    if (keys.size() == 0) {
        return false;
    }
    replace_non_finite(value);
    if (!writable(keys, value)) {
        return false;
    }
    {
        std::lock_guard lock(impl_->document_mutex);
        Json* current = &impl_->document;
        const std::string* last = keys.end() - 1;
        for (const std::string* key = keys.begin(); key != last; ++key) {
            Json& member = (*current)[*key];
            if (!member.is_object()) {
                member = Json::object();
            }
            current = &member;
        }
        (*current)[*last] = std::move(value);
    }
    save();
    return true;
}

int ConfigManager::write_count() const {
    return impl_->writes.load();
}

void ConfigManager::set_write_hook_for_testing(std::function<void(const fs::path&)> hook) {
    std::lock_guard lock(impl_->write_mutex);
    impl_->test_hook = std::move(hook);
}

}  // namespace vistrel
