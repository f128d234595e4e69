#pragma once

// Strict UTF-8, the one rule every part of the program applies to text that
// reaches the settings file, file names and the autostart entry: no stray
// continuation bytes, no overlong forms, no surrogates, nothing beyond
// U+10FFFF.
//
// Not here: conversion to other encodings, normalisation, character classes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vistrel {

// Decodes the code point starting at byte `i` and moves `i` past it. On a
// broken sequence returns nothing, leaves `i` alone and, when `bad_byte` is
// given, stores there the index of the first byte that breaks the rule.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i,
                                        std::size_t* bad_byte = nullptr);

bool is_valid_utf8(std::string_view text);

}  // namespace vistrel
