#pragma once

// The update check's one network request: HTTPS GET of the release service's
// document for the newest release, read and judged on the calling thread.
//
// Implemented:
//  [X] TLS with certificate and host verification; the CA file can be given
//      (tests use a CA of their own), else the system's
//  [X] https only, also for redirects (at most 5)
//  [X] `User-Agent: Vistrel_` as the only header the program adds
//  [X] a time-out for the whole request and a cap on the body's size
//  [X] an error status, a body that is not a release document or a
//      `tag_name` that is not a string fail the check
// Not implemented: proxies beyond libcurl's own environment handling,
// caching, retries.

#include <optional>
#include <string>

#include "app/release_service.hpp"

namespace vistrel {

struct ReleaseRequest {
    std::string api_base = RELEASE_API_BASE;  // scheme and host, no trailing slash
    std::string owner = RELEASE_OWNER;
    std::string ca_file;  // "" = the system's certificate store
    long timeout_ms = RELEASE_TIMEOUT_MS;
};

inline constexpr long RELEASE_BODY_LIMIT = 1024 * 1024;  // bytes; a release document is a few KiB

// Starts libcurl's process-wide state; call once before any thread runs a
// request (main does, before the event loop).
void init_release_requests();

// The newest release's version: its `tag_name` less the leading lower-case
// "v"s, "" when the document has none. nullopt on any failure; the reason is
// not kept, the user only learns that the check failed. Blocks for up to the
// time-out: call it on a worker thread.
std::optional<std::string> fetch_latest_version(const ReleaseRequest& request);

}  // namespace vistrel
