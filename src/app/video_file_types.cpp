#include "app/video_file_types.hpp"

namespace vistrel {

std::vector<std::string> video_file_patterns(std::span<const std::string_view> extensions) {
    std::vector<std::string> patterns;
    patterns.reserve(2 * extensions.size());
    for (const std::string_view extension : extensions) {
        patterns.push_back("*" + std::string(extension));
    }
    for (const std::string_view extension : extensions) {
        std::string pattern = "*";
        for (const char c : extension) {
            // ASCII only: locale-independent, and never folds other letters.
            pattern += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        // An extension without lower-case letters is offered once.
        if (pattern.compare(1, std::string::npos, extension) != 0) {
            patterns.push_back(std::move(pattern));
        }
    }
    return patterns;
}

}  // namespace vistrel
