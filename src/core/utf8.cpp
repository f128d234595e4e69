/*
 * Decodes strict UTF-8 one code point at a time. next_code_point uses the lead byte to choose a
 * sequence length and payload mask, adds six bits from each continuation byte, then rejects
 * overlong, surrogate and out-of-range results. is_valid_utf8 walks the string with it.
 */
#include "core/utf8.hpp"

namespace vistrel {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i,
                                        std::size_t* bad_byte) {
    const auto fail = [&](std::size_t at) -> std::optional<char32_t> {
        if (bad_byte != nullptr) {
            *bad_byte = at;
        }
        return std::nullopt;
    };
    // Reads text[i] without a bounds check, so callers must pass i < text.size().
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return fail(i);
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut short by the end blames its last byte: for "\xE2\x82" at 0, k=2 fails and
        // reports 1.
        if (i + k >= text.size()) {
            return fail(i + k - 1);
        }
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return fail(i + k);
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms are caught here: E0 80 80 decodes to 0, below the 0x800 minimum.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return fail(i);
    }
    i += length;
    return code;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!next_code_point(text, i)) {
            return false;
        }
    }
    return true;
}

}  // namespace vistrel
