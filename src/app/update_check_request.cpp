/*
 * Performs the update check's one HTTPS request with libcurl and passes the body to
 * latest_version_from_release. fetch_latest_version first makes sure init_release_requests has
 * run. It then creates an easy handle owned by a unique_ptr with CurlDeleter, so every return path
 * frees it. collect_body gathers the answer into a stack Body that lives for the whole
 * curl_easy_perform call. Any failed option, transfer error, HTTP error status or oversized body
 * yields nullopt.
 */
#include "app/update_check_request.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app/update_check_logic.hpp"

namespace vistrel {
namespace {

// too_large tells the size cap apart from other reasons the transfer stopped.
struct Body {
    std::string bytes;
    bool too_large = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t length = size * count;
    // The cap covers the bytes gathered so far. With 1,048,000 bytes held, a 1,000-byte chunk
    // would pass 1,048,576 and stops the transfer, while a body of exactly the limit is kept.
    if (body->bytes.size() + length > static_cast<size_t>(RELEASE_BODY_LIMIT)) {
        body->too_large = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    body->bytes.append(data, length);
    return length;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

void init_release_requests() {
    static std::once_flag once;
    // call_once runs curl_global_init a single time, even when several threads make their first
    // call together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> fetch_latest_version(const ReleaseRequest& request) {
    init_release_requests();
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return std::nullopt;
    }
    CURL* handle = curl.get();
    const std::string url = request.api_base + "/repos/" + request.owner + "/" +
                            RELEASE_REPOSITORY + "/releases/latest";
    Body body;
    // libcurl's own "Accept: */*" is the client's default, not a header of
    // ours; the user agent is the only one the program sets.
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_USERAGENT, RELEASE_USER_AGENT) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeout_ms) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(RELEASE_BODY_LIMIT)) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    // An empty ca_file leaves libcurl's default certificate store in place.
    if (ok && !request.ca_file.empty()) {
        ok = curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    }
    if (!ok || curl_easy_perform(handle) != CURLE_OK || body.too_large) {
        return std::nullopt;
    }
    return latest_version_from_release(body.bytes);
}

}  // namespace vistrel
