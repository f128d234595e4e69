#pragma once

// The update check's decisions, apart from the network and Tk: reading the
// release document and comparing its tag with the running version.
//
// Does: take the tag out of a release document (a missing tag is the empty
// text; anything but a JSON object or a string tag is a failure), strip the
// leading lower-case "v"s, and compare dotted versions piece by piece as
// numbers of any length.
// Does not: throw. Pieces are compared as digit strings, so a tag of
// "99999999999999999999" is simply a large number.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The tag of a release document with its leading lower-case "v"s removed;
// "" when the object has no `tag_name`; nullopt when the body is not JSON,
// not an object, or its `tag_name` is not a string.
std::optional<std::string> latest_version_from_release(std::string_view body);

// Every leading lower-case 'v' removed; an upper-case 'V' stays.
std::string strip_version_prefix(std::string_view tag);

// The pieces of a dotted version, each one or more ASCII digits with its
// leading zeros removed ("0" stays "0"); empty when any piece is not.
std::vector<std::string> version_tuple(std::string_view version);

// True when `latest` is not empty and its tuple is greater than
// `current`'s: element by element as numbers, a longer tuple with an equal
// start is greater, the empty tuple is smaller than any other.
bool is_newer_version(std::string_view latest, std::string_view current);

}  // namespace vistrel
