// Showing a file in the file manager, on a private session bus (the binary
// runs under dbus-run-session): a small fake FileManager1 service, a fake
// xdg-open on PATH, and neither. Names hold ',', '%', '#', blanks and
// non-ASCII, which must arrive as one intact URI or argument.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_manager.hpp"
#include "support/temp_dir.hpp"

namespace vistrel::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TempDir;

// An awkward folder and file name.
const std::string FOLDER = "a, b %41 #c \xC3\xA9t\xC3\xA9";
const std::string FILE_NAME = "clip, 1 %20#x \xE5\x8B\x95.mp4";

// Owns org.freedesktop.FileManager1 on the session bus and records the
// items of each ShowItems call, on a thread of its own.
class FakeFileManager {
  public:
    // Waits until the name is owned (or taking it failed); a loaded machine
    // may take seconds to connect to the bus.
    FakeFileManager() {
        thread_ = std::thread([this] { run(); });
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::unique_lock lock(mutex_);
        while (!ready_ && !failed_ && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            std::this_thread::sleep_for(10ms);
            lock.lock();
        }
    }
    ~FakeFileManager() {
        stop_ = true;
        thread_.join();
    }

    bool ready() {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    std::vector<std::vector<std::string>> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    static int show_items(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeFileManager*>(data);
        char** uris = nullptr;
        int r = sd_bus_message_read_strv(m, &uris);
        if (r < 0) {
            return r;
        }
        std::vector<std::string> items;
        for (char** u = uris; u != nullptr && *u != nullptr; ++u) {
            items.emplace_back(*u);
            free(*u);
        }
        free(uris);
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(items);
        }
        return sd_bus_reply_method_return(m, "");
    }

    void run() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowItems", "ass", "", show_items, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        sd_bus_slot* slot = nullptr;
        if (sd_bus_open_user(&bus) < 0 ||
            sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", vtable, this) < 0 ||
            sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) < 0) {
            std::lock_guard lock(mutex_);
            failed_ = true;
        } else {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        while (!stop_ && !failed_) {
            const int r = sd_bus_process(bus, nullptr);
            if (r == 0) {
                sd_bus_wait(bus, 20'000);  // microseconds
            } else if (r < 0) {
                break;
            }
        }
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }

    std::thread thread_;
    std::mutex mutex_;
    bool ready_ = false;
    bool failed_ = false;
    std::atomic<bool> stop_{false};
    std::vector<std::vector<std::string>> calls_;
};

class ShowInFileManager : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VISTREL_PRIVATE_BUS") == nullptr) {
            GTEST_SKIP() << "needs the private session bus of with-private-session-bus";
        }
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        video_ = dir.write(FOLDER + "/" + FILE_NAME, "video").string();
        fake_bin_ = dir.path() / "bin";
        fs::create_directory(fake_bin_);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

    // A fake xdg-open that writes its arguments, one a line, to a file.
    fs::path install_fake_xdg_open() {
        const fs::path log = dir.path() / "xdg-open.log";
        const fs::path script = fake_bin_ / "xdg-open";
        // Builtins only: PATH holds nothing but the fakes.
        dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log.string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return log;
    }
    // Only the fake programs' folder is searched for xdg-open.
    void path_with_fakes_only() { setenv("PATH", fake_bin_.string().c_str(), 1); }

    FileManagerOutcome show(const std::string& path) {
        return show_in_file_manager(path, [this](const std::string& line) { log.push_back(line); });
    }

    TempDir dir;
    std::string video_;
    fs::path fake_bin_;
    std::vector<std::string> log;
    std::string saved_path_;
};

TEST(FileUri, PercentEncodesAllButUnreservedCharactersAndSlashes) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/v/clip.mp4", "file:///v/clip.mp4"},
        {"/v/a,b.mp4", "file:///v/a%2Cb.mp4"},
        {"/v/100% #1 ~x_y-z.mp4", "file:///v/100%25%20%231%20~x_y-z.mp4"},
        {"/v/\xC3\xA9.mp4", "file:///v/%C3%A9.mp4"},
        {"/v/?&=+;'\"[].mp4", "file:///v/%3F%26%3D%2B%3B%27%22%5B%5D.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
    }
}

TEST_F(ShowInFileManager, FileManagerGetsTheFileAsOneEncodedUri) {
    FakeFileManager fake;
    ASSERT_TRUE(fake.ready());
    path_with_fakes_only();
    const fs::path xdg_log = install_fake_xdg_open();

    // The path as a playlist may hold it: repeated and "." parts resolved.
    const std::string messy = dir.path().string() + "//" + FOLDER + "/./" + FILE_NAME;
    EXPECT_EQ(show(messy), FileManagerOutcome::shown);

    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0], std::vector<std::string>{file_uri(video_)});
    EXPECT_NE(file_uri(video_).find("a%2C%20b%20%2541%20%23c%20%C3%A9t%C3%A9/clip%2C%201"),
              std::string::npos);
    EXPECT_TRUE(log.empty());
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(xdg_log));
}

TEST_F(ShowInFileManager, WithoutAFileManagerTheFolderIsOpenedByArgumentVector) {
    const fs::path xdg_log = install_fake_xdg_open();
    path_with_fakes_only();

    EXPECT_EQ(show(video_), FileManagerOutcome::folder_opened);

    // xdg-open runs detached: its log is complete once the line has ended.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!TempDir::read(xdg_log).ends_with("\n") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // One argument, the folder as it is.
    EXPECT_EQ(TempDir::read(xdg_log), (dir.path() / FOLDER).string() + "\n");
    EXPECT_TRUE(log.empty());
}

TEST_F(ShowInFileManager, WithNeitherOnlyOneLineIsLogged) {
    path_with_fakes_only();  // no xdg-open there

    EXPECT_EQ(show(video_), FileManagerOutcome::unavailable);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(FILE_NAME), std::string::npos) << log[0];
}

TEST_F(ShowInFileManager, MissingFolderDoesNothing) {
    FakeFileManager fake;
    ASSERT_TRUE(fake.ready());
    const fs::path xdg_log = install_fake_xdg_open();
    path_with_fakes_only();

    EXPECT_EQ(show((dir.path() / "gone" / "clip.mp4").string()),
              FileManagerOutcome::folder_missing);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(log.empty());
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(xdg_log));
}

}  // namespace
}  // namespace vistrel::platform
