/*
 * Turns the release service's JSON answer into a version string and decides whether that version
 * is newer than the running one. latest_version_from_release parses without exceptions and hands
 * the tag to strip_version_prefix. is_newer_version splits both versions with version_tuple into
 * digit pieces without leading zeros. compare_numbers then orders the pieces by length first and
 * text second, so no piece is ever converted to an integer and none can overflow.
 */
#include "app/update_check_logic.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vistrel {

std::optional<std::string> latest_version_from_release(std::string_view body) {
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    const auto tag = document.find("tag_name");
    if (tag == document.end()) {
        // A document without a tag is a successful read with an empty version, which
        // is_newer_version never counts as newer.
        return std::string();
    }
    if (!tag->is_string()) {
        return std::nullopt;
    }
    return strip_version_prefix(tag->get_ref<const std::string&>());
}

std::string strip_version_prefix(std::string_view tag) {
    // Example: "vv1.2" gives "1.2"; "vvv" has no other character, so it gives the empty string.
    const auto first = tag.find_first_not_of('v');
    return first == std::string_view::npos ? std::string() : std::string(tag.substr(first));
}

std::vector<std::string> version_tuple(std::string_view version) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        const std::string_view piece = version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Any empty or non-digit piece rejects the whole version: "1..2", "1.2a", "" and
            // "V1.0" all give an empty tuple.
            return {};
        }
        // The min keeps one digit of an all-zero piece: "007" gives "7", while "000" finds no
        // non-zero, so npos is clamped to index 2 and gives "0".
        const std::size_t significant = std::min(piece.find_first_not_of('0'), piece.size() - 1);
        pieces.emplace_back(piece.substr(significant));
        if (dot == std::string_view::npos) {
            return pieces;
        }
        start = dot + 1;
    }
}

namespace {

// Compares two pieces without leading zeros as numbers.
int compare_numbers(const std::string& a, const std::string& b) {
    // Without leading zeros, a longer digit string is the larger number: "10" beats "9" although
    // '1' < '9'.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

bool is_newer_version(std::string_view latest, std::string_view current) {
    // An empty tag from a document without `tag_name` is never newer, whatever the running version
    // is.
    if (latest.empty()) {
        return false;
    }
    const std::vector<std::string> a = version_tuple(latest);
    const std::vector<std::string> b = version_tuple(current);
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int order = compare_numbers(a[i], b[i]); order != 0) {
            return order > 0;
        }
    }
    // An equal start decides by length: "1.2.1" against "1.2" is newer, "1.2" against "1.2.0" is
    // not. An unreadable `latest` gives an empty tuple and so is never newer. An unreadable
    // `current` makes any readable `latest` newer.
    return a.size() > b.size();
}

}  // namespace vistrel
