/*
 * Turns an ordered JSON document into indented text by recursive descent. format_settings_json
 * starts append_value at depth 0, which writes containers through newline_indent and recursion.
 * Strings go through append_string, which decodes UTF-8 one code point at a time with
 * next_code_point and escapes everything outside printable ASCII. Integers go through to_chars,
 * and reals through format_real. Invalid UTF-8 and binary or discarded values throw
 * std::invalid_argument.
 */
#include "core/json_format.hpp"

#include "core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vistrel {

namespace {

constexpr int kIndent = 4;
constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

// The message names the position and the byte in two hex digits, for example "invalid UTF-8 byte
// at index 3: 0xff".
[[noreturn]] void throw_bad_utf8(std::size_t index, unsigned char byte) {
    std::string message = "invalid UTF-8 byte at index " + std::to_string(index) + ": 0x";
    message += kHex[byte >> 4];
    message += kHex[byte & 0xF];
    throw std::invalid_argument(message);
}

// Moves `i` past one code point. On failure, the byte at the index next_code_point put in `bad`
// goes into the error message.
std::uint32_t decode_utf8(std::string_view text, std::size_t& i) {
    std::size_t bad = 0;
    const auto code = next_code_point(text, i, &bad);
    if (!code) {
        throw_bad_utf8(bad, static_cast<unsigned char>(text[bad]));
    }
    return *code;
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t code = decode_utf8(text, i);
        switch (code) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (code < 0x20 || (code >= 0x7F && code <= 0xFFFF)) {
                    append_u_escape(out, code);
                } else if (code > 0xFFFF) {
                    const std::uint32_t offset = code - 0x10000;
                    append_u_escape(out, 0xD800 + (offset >> 10));
                    append_u_escape(out, 0xDC00 + (offset & 0x3FF));
                } else {
                    out += static_cast<char>(code);
                }
        }
    }
    out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // 32 bytes hold any 64-bit integer: at most 20 digits plus a sign.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_value(std::string& out, const Json& value, int depth) {
    // A newline followed by level * 4 spaces, so depth 2 indents by 8 spaces.
    const auto newline_indent = [&out](int level) {
        out += '\n';
        out.append(static_cast<std::size_t>(level * kIndent), ' ');
    };
    switch (value.type()) {
        case Json::value_t::object: {
            // Empty containers stay inline, with no newline between the brackets.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            // ordered_json keeps insertion order. The comma goes before every member except the
            // first, so there is never a trailing comma.
            for (const auto& [key, member] : value.items()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                newline_indent(depth + 1);
                append_string(out, key);
                out += ": ";
                append_value(out, member, depth + 1);
            }
            // The closing bracket lines up with the parent's indentation, not the members'.
            newline_indent(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) {
                    out += ',';
                }
                first = false;
                newline_indent(depth + 1);
                append_value(out, element, depth + 1);
            }
            newline_indent(depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            append_integer(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            append_integer(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += format_real(value.get<double>());
            return;
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    // Binary and discarded values leave the switch and throw.
    throw std::invalid_argument("a binary or discarded value has no JSON text");
}

}  // namespace

std::string format_real(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // to_chars gives the shortest round-trip digits; only their placement
    // is ours to choose.
    char buffer[64];
    // Scientific notation gives the shortest round-trip digits together with the exponent, for
    // example 4945.4 becomes "4.9454e+03".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    std::string_view exponent_text = text.substr(e + 1);
    // from_chars does not accept a leading '+', so the '+' is removed before the exponent is
    // parsed.
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // The mantissa without its point: "4.9454" becomes "49454", so count = 5 and point = 4.
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    const int count = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point

    // Fixed notation is used for point -3..16. For 1.2e-04, point -3 gives "0." + "000" + "12" =
    // "0.00012". For 4945.4 the point falls inside the digits: "4945.4". For 1e15, point 16 gives
    // "1" + 15 zeros + ".0".
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point < count) {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits, static_cast<std::size_t>(point));
        } else {
            out += digits;
            out.append(static_cast<std::size_t>(point - count), '0');
            out += ".0";
        }
        return out;
    }

    // For 1e16 the digit "1" and exponent 16 give "1e+16". A single-digit magnitude is padded to
    // two digits ("1e-05"), and larger magnitudes stay as they are ("5e-324").
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) {
        out += '0';
    }
    append_integer(out, magnitude);
    return out;
}

// The text is built in a local string, so when a bad value throws, the caller gets no partial
// output.
std::string format_settings_json(const Json& document) {
    std::string out;
    append_value(out, document, 0);
    return out;
}

}  // namespace vistrel
