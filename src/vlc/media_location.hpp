#pragma once

// Whether a playlist entry is a network location (handed to libVLC as an
// MRL) or a local file. Only "scheme://" counts: a local name may contain
// ':' anywhere ("/v/clip:2.mp4", "foo:bar"), and libVLC hangs on such a name
// taken as a location, then crashes on the next media.
//
// Pure; no libVLC.

#include <string_view>

namespace vistrel::vlc {

// True for ^[A-Za-z][A-Za-z0-9+.-]*:// and nothing else.
bool is_location(std::string_view mrl);

}  // namespace vistrel::vlc
