#include "vlc/media_location.hpp"

namespace vistrel::vlc {
namespace {

// ASCII only: the locale must not widen what counts as a scheme.
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool is_location(std::string_view mrl) {
    const std::size_t colon = mrl.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(mrl[0])) {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = mrl[i];
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '.' && c != '-') {
            return false;
        }
    }
    return mrl.substr(colon).starts_with("://");
}

}  // namespace vistrel::vlc
