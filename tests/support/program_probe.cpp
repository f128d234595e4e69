/*
 * Reads what the running program leaves behind: the start-up log split into messages without time
 * stamps, and the window ids xdotool finds; split serves both.
 */
#include "support/program_probe.hpp"

#include <cctype>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace vistrel::testing {

namespace {

// Splits at `separator`; a trailing separator gives no empty last piece.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "a\r\nb\r\n" gives "a" and "b"; empty text gives no pieces, while two separators in a row
    // still give an empty piece between them.
    while (start < text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return pieces;
}

}  // namespace

std::vector<std::string> startup_log_messages(const std::filesystem::path& log) {
    std::vector<std::string> messages;
    for (const std::string& line : split(TempDir::read(log), "\r\n")) {
        // "[YYYY-MM-DD HH:MM:SS] " is 22 characters.
        messages.push_back(line.size() > 22 && line[0] == '[' ? line.substr(22) : line);
    }
    return messages;
}

std::vector<unsigned long> find_windows(const std::vector<std::string>& search) {
    std::vector<std::string> argv = {"xdotool", "search"};
    argv.insert(argv.end(), search.begin(), search.end());
    std::vector<unsigned long> ids;
    for (const std::string& word : split(run_tool_output(argv).output, "\n")) {
        // Only lines beginning with a digit are taken as ids, which skips empty lines and any
        // message text in the output.
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
            ids.push_back(std::stoul(word));
        }
    }
    return ids;
}

}  // namespace vistrel::testing
