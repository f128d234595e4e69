#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vistrel {

using Json = nlohmann::ordered_json;

// The settings file's text layout, written by hand because nlohmann's own
// number output is not always the shortest text that reads back as the same
// double (1e15 comes out as "1e+15", 4945.400000000001 with one digit too
// many). Everything else matches `dump(4, ' ', true)` byte for byte:
// - members in document order, 4 spaces per level, `"key": value`, one member
//   or element per line, `{}` and `[]` inline, LF line ends, no final newline;
// - pure ASCII: everything from DEL upwards becomes \uxxxx (lower-case hex,
//   a surrogate pair beyond U+FFFF), control characters use the short
//   escapes where JSON has one, `/` stays as it is.
// Not done here: parsing, byte-order marks, file access.

// The document as file text. Integers are written without a point, reals
// with `format_real`; a NaN or infinity (which JSON cannot hold) is written
// as null. Throws std::invalid_argument for a string that is not valid UTF-8
// or a binary value, so a bad name is never written half-mangled.
std::string format_settings_json(const Json& document);

// The shortest decimal text that reads back as exactly `value`, always with a
// point or an exponent so it reads back as a real: "1.0", "0.3", "-0.0",
// "1000000000000000.0". Fixed notation while the decimal point falls within
// 4 places before and 16 after the first digit, else d.ddde±XX with at least
// two exponent digits ("1e-05", "1e+16", "5e-324"). Gives "null" for NaN and
// infinity.
std::string format_real(double value);

}  // namespace vistrel
