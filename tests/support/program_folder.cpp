#include "support/program_folder.hpp"

#include <algorithm>

#include "support/program_probe.hpp"

namespace vistrel::testing {

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder() {
    for (const char* sub : {"locales", "assets", "templates"}) {
        fs::copy(fs::path(VISTREL_APP_DIR) / sub, path() / sub, fs::copy_options::recursive);
    }
    // A hard link where the file system allows one: the program finds its
    // files beside its own path, so a symbolic link would not do, and a copy
    // of the executable per test costs tens of megabytes and a moment each.
    std::error_code not_linked;
    fs::create_hard_link(fs::path(VISTREL_APP_DIR) / "vistrel", exe(), not_linked);
    if (not_linked) {
        fs::copy_file(fs::path(VISTREL_APP_DIR) / "vistrel", exe());
    }
}

void ProgramFolder::write_settings(nlohmann::ordered_json values) const {
    values["version"] = "2.1";
    dir_.write("config/settings.json", values.dump(4));
}

nlohmann::ordered_json ProgramFolder::settings() const {
    return nlohmann::ordered_json::parse(TempDir::read(settings_file()), nullptr, false);
}

fs::path ProgramFolder::add_video(const std::string& name, ClipKind kind) const {
    const fs::path file = videos() / name;
    fs::create_directories(file.parent_path());
    fs::copy_file(test_clip(kind), file, fs::copy_options::overwrite_existing);
    return file;
}

ChildProcess& ProgramFolder::start(const std::vector<std::string>& env) {
    process_.reset();
    process_.emplace(std::vector<std::string>{exe().string()}, env, path() / "output.txt");
    return *process_;
}

std::string ProgramFolder::output() const {
    return TempDir::read(path() / "output.txt");
}

std::string ProgramFolder::tk_errors() const {
    std::string errors;
    const std::string text = output();
    for (auto pos = text.find("vistrel: "); pos != std::string::npos;
         pos = text.find("vistrel: ", pos + 1)) {
        errors += text.substr(pos, text.find('\n', pos) - pos) + "\n";
    }
    return errors;
}

std::vector<std::string> ProgramFolder::log_messages() const {
    return startup_log_messages(log_file());
}

bool ProgramFolder::log_has(const std::string& message) const {
    const auto messages = log_messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace vistrel::testing
