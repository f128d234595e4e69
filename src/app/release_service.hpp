#pragma once

// Where the update check asks for the newest release and where the user is
// sent to get it. One place, so that a move of the repository or the page
// is one edit.

namespace vistrel {

// The code-hosting service's REST API (no trailing slash); the release
// document is <base>/repos/<owner>/<repository>/releases/latest.
inline constexpr const char* RELEASE_API_BASE = "https://api.github.com";
inline constexpr const char* RELEASE_OWNER = "doru-vuvuziduz";
inline constexpr const char* RELEASE_REPOSITORY = "vistrel";
// Opened in the browser when the user accepts a newer release.
inline constexpr const char* PRODUCT_PAGE =
    "https://github.com/doru-vuvuziduz/vistrel/releases/latest";
// The only header the request sets.
inline constexpr const char* RELEASE_USER_AGENT = "Vistrel_";
inline constexpr long RELEASE_TIMEOUT_MS = 8000;

}  // namespace vistrel
