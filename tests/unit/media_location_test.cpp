// Which playlist entries go to libVLC as locations and which as local files.

#include <string>

#include <gtest/gtest.h>

#include "vlc/media_location.hpp"

namespace vistrel::vlc {
namespace {

struct LocationCase {
    std::string mrl;
    bool location;
};

TEST(MediaLocation, OnlySchemeFollowedBySlashesIsALocation) {
    const LocationCase cases[] = {
        {"http://x", true},
        {"rtsp://h", true},
        {"file:///a", true},
        {"git+ssh://h/p", true},
        {"a.b-c://h", true},
        {"Z9://h", true},
        // Local names may hold ':' anywhere; taken as locations they hang libVLC.
        {"/a/b:c.mp4", false},
        {"/a/http://b.mp4", false},
        {"C:\\x", false},
        {"C:/x.mp4", false},
        {"foo:bar", false},
        {"foo:/bar", false},
        {"1http://x", false},
        {"+http://x", false},
        {"ht tp://x", false},
        {"ht_tp://x", false},
        {"h\xC3\xA9://x", false},  // é: letters are ASCII only
        {"://x", false},
        {"", false},
        {"clip.mp4", false},
        {"clip 2.mp4", false},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(is_location(c.mrl), c.location) << '"' << c.mrl << '"';
    }
}

}  // namespace
}  // namespace vistrel::vlc
