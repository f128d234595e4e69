#include "app/snapshot_file.hpp"

#include "core/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace vistrel {

namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) {
    return std::strerror(error);
}

// ---- the file ----

// A new file of our own beside the target, removed again unless it was
// renamed over the target.
class PartialFile {
  public:
    explicit PartialFile(const fs::path& target) : target_(target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = target;
            path_.replace_filename("." + target.filename().string() + "." +
                                   std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)) + ".partial");
            // 0666 and the umask: the permissions any new file of the user gets.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            throw SnapshotError("cannot create a file in " + target.parent_path().string() + ": " +
                                system_error_text(errno));
        }
    }
    ~PartialFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    int fd() const { return fd_; }

    // Makes the content durable, then puts it in the target's place.
    void commit() {
        if (::fsync(fd_) != 0) {
            fail("cannot write");
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            fail("cannot write");
        }
        if (std::rename(path_.c_str(), target_.c_str()) != 0) {
            fail("cannot save");
        }
        renamed_ = true;
    }

  private:
    [[noreturn]] void fail(const char* what) {
        const int error = errno;
        throw SnapshotError(std::string(what) + " " + target_.string() + ": " +
                            system_error_text(error));
    }

    fs::path target_;
    fs::path path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// ---- PNG encoding straight into the file ----
//
// libpng reports errors by longjmp out of its own frames, so the function
// that calls it holds no object with a destructor, and everything the
// callbacks touch is plain data. The output goes to the file in blocks, so
// no second copy of the picture is held in memory.

constexpr std::size_t kBlockSize = 256 * 1024;

struct PngSink {
    int fd = -1;
    std::size_t used = 0;
    int write_errno = 0;  // set when writing to the file failed
    char error[256] = {};
    unsigned char block[kBlockSize];
};

// False with sink.write_errno set when the file refuses the bytes.
bool flush_block(PngSink& sink) {
    const unsigned char* data = sink.block;
    std::size_t size = sink.used;
    while (size > 0) {
        const ssize_t written = ::write(sink.fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            sink.write_errno = errno;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    sink.used = 0;
    return true;
}

void on_png_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->error, sizeof sink->error, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void on_png_write(png_structp png, png_bytep bytes, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    while (length > 0) {
        if (sink->used == kBlockSize && !flush_block(*sink)) {
            png_error(png, "write failed");
        }
        const std::size_t part = std::min(length, kBlockSize - sink->used);
        std::memcpy(sink->block + sink->used, bytes, part);
        sink->used += part;
        bytes += part;
        length -= part;
    }
}

void on_png_flush(png_structp /*png*/) {}

// Writes the whole PNG to sink.fd; false with sink.error (and, for a failed
// write, sink.write_errno) set on failure.
bool encode_png(PngSink& sink, const std::uint8_t* rgb, int width, int height) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.error, sizeof sink.error, "the PNG encoder could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.error, sizeof sink.error, "the PNG encoder could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, on_png_write, on_png_flush);
    // Speed over size: a snapshot blocks the event loop while it is written.
    // Level 1 with run-length matching and the "up" filter, measured on a
    // 1080p screen: a sixth faster than plain level 1 on a video frame (for
    // 7 % more bytes), under half its size on flat panels, and over ten
    // times as fast as libpng's defaults.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (!flush_block(sink)) {
        std::snprintf(sink.error, sizeof sink.error, "write failed");
        return false;
    }
    return true;
}

}  // namespace

fs::path home_folder(const std::optional<std::string>& home_variable) {
    if (auto home = user_home_folder(home_variable)) {
        return *home;
    }
    throw SnapshotError("no home folder: $HOME is not an absolute path and user " +
                        std::to_string(::getuid()) + " has no home folder entry");
}

fs::path home_folder() {
    const char* home = std::getenv("HOME");
    return home_folder(home != nullptr ? std::optional<std::string>(home) : std::nullopt);
}

fs::path snapshot_folder(const fs::path& home) {
    return home / "Pictures" / "Vistrel_ Snapshots";
}

std::string snapshot_file_name(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        throw SnapshotError("the time " + std::to_string(when) + " cannot be shown");
    }
    char stamp[64] = {};
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local) == 0) {
        throw SnapshotError("the time " + std::to_string(when) + " cannot be shown");
    }
    return std::string("Vistrel_") + stamp + ".png";
}

void write_png(const fs::path& file, int width, int height, std::span<const std::uint8_t> rgb) {
    if (width < 1 || height < 1) {
        throw SnapshotError("a picture of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels cannot be saved");
    }
    const std::size_t expected =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (rgb.size() != expected) {
        throw SnapshotError("the picture holds " + std::to_string(rgb.size()) + " bytes, not the " +
                            std::to_string(expected) + " of " + std::to_string(width) + " x " +
                            std::to_string(height) + " RGB pixels");
    }
    PartialFile partial(file);
    // Not value-initialised: the block is filled before it is read.
    const std::unique_ptr<PngSink> sink(new PngSink);
    sink->fd = partial.fd();
    if (!encode_png(*sink, rgb.data(), width, height)) {
        if (sink->write_errno != 0) {
            throw SnapshotError("cannot write " + file.string() + ": " +
                                system_error_text(sink->write_errno));
        }
        throw SnapshotError(std::string("PNG encoding failed: ") + sink->error);
    }
    partial.commit();
}

}  // namespace vistrel
