// Snapshot file names, the snapshot folder and the PNG writer, read back with
// libpng's own decoder.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <png.h>

#include "app/snapshot_file.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds a time_t from local calendar fields. mktime needs the year counted from 1900 and the
// month from 0. tm_isdst = -1 lets mktime decide daylight saving, so the hour given stays the hour
// named.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// Each field is zero-padded to a fixed width, so for example 14:05:09 becomes 14-05-09.
TEST(SnapshotFileName, IsTheLocalTimeWithZeroPaddedFields) {
    const struct {
        int year, month, day, hour, minute, second;
        const char* name;
    } cases[] = {
        {2026, 3, 1, 14, 5, 9, "Vistrel_2026-03-01_14-05-09.png"},
        {1999, 12, 31, 23, 59, 59, "Vistrel_1999-12-31_23-59-59.png"},
        {2030, 1, 2, 0, 0, 0, "Vistrel_2030-01-02_00-00-00.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            snapshot_file_name(local_time(c.year, c.month, c.day, c.hour, c.minute, c.second)),
            c.name);
    }
}

// Looks up the home folder of the real user id in the password database, or returns an empty
// string when there is no entry or no folder.
std::string password_database_home() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The snapshot folder is Pictures/Vistrel_ Snapshots under the home folder. A trailing slash on
// the home folder does not double, and spaces in it are kept.
TEST(SnapshotFolder, IsPicturesBelowAnAbsoluteHome) {
    EXPECT_EQ(snapshot_folder(home_folder(std::string("/home/ann"))),
              fs::path("/home/ann/Pictures/Vistrel_ Snapshots"));
    EXPECT_EQ(snapshot_folder(home_folder(std::string("/home/ann/"))),
              fs::path("/home/ann/Pictures/Vistrel_ Snapshots"));
    EXPECT_EQ(snapshot_folder(home_folder(std::string("/srv/my home"))),
              fs::path("/srv/my home/Pictures/Vistrel_ Snapshots"));
}

// An unset, empty or relative home value, including "~", is replaced by the password database
// entry.
TEST(SnapshotFolder, FallsBackToThePasswordDatabaseWithoutAnAbsoluteHome) {
    const std::string expected = password_database_home();
    ASSERT_FALSE(expected.empty()) << "this user has no home folder entry";
    const std::optional<std::string> variables[] = {std::nullopt, std::string(),
                                                    std::string("relative/home"), std::string("~")};
    for (const auto& variable : variables) {
        EXPECT_EQ(home_folder(variable), fs::path(expected)) << variable.value_or("(unset)");
    }
}

// ---- the PNG writer ----

struct DecodedPng {
    // Both dimensions start at 0 and color_type at -1, which is no real PNG colour type, until the
    // header has been read.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = -1;
    // Records whether the file has a tRNS chunk, which would declare a transparent colour for an
    // RGB image.
    bool has_transparency_chunk = false;
    std::vector<std::uint8_t> rgb;
};

// Reads the file with libpng without any transformation, so what the file
// declares is what is checked.
std::optional<DecodedPng> read_png(const fs::path& file) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    // No error handlers are passed, so libpng's defaults report an error by longjmp-ing to the
    // jump buffer set below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On the heap and reached through a pointer that is never changed after setjmp, so its
    // contents stay valid after a longjmp back here. Automatic variables changed after setjmp
    // would have indeterminate values.
    auto* decoded = new DecodedPng;
    // setjmp returns nonzero only when libpng jumps back after an error. The cleanup then frees
    // everything and reports no result.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        delete decoded;
        return std::nullopt;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    decoded->width = png_get_image_width(png, info);
    decoded->height = png_get_image_height(png, info);
    decoded->bit_depth = png_get_bit_depth(png, info);
    decoded->color_type = png_get_color_type(png, info);
    decoded->has_transparency_chunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // With no transformations set, a row is stored exactly as the file declares it. For 8-bit RGB
    // at width 257 that is 771 bytes, so the rows can be compared byte for byte with the input.
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    decoded->rgb.resize(row_bytes * decoded->height);
    for (png_uint_32 y = 0; y < decoded->height; ++y) {
        png_read_row(png, decoded->rgb.data() + y * row_bytes, nullptr);
    }
    // Reads the chunks after the image data as well, so an error there also ends in the setjmp
    // branch.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    DecodedPng result = std::move(*decoded);
    delete decoded;
    return result;
}

// Every pixel different and every channel varying, so a swapped channel,
// a wrong row length or a flipped picture shows.
std::vector<std::uint8_t> test_pattern(int width, int height) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red depends on x and y, green on y only, and blue on x^y. Each channel is truncated
            // to 8 bits.
            rgb.push_back(static_cast<std::uint8_t>(x * 7 + y));
            rgb.push_back(static_cast<std::uint8_t>(y * 13 + 3));
            rgb.push_back(static_cast<std::uint8_t>((x ^ y) * 29 + 200));
        }
    }
    return rgb;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so the comparisons do not depend on the order the directory listing returns.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PngWriter, WritesAnEightBitRgbPictureThatDecodesToTheSamePixels) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {3, 2}, {257, 3}, {2, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TempDir dir;
        const fs::path file = dir.path() / "shot.png";
        const std::vector<std::uint8_t> rgb = test_pattern(size.width, size.height);
        write_png(file, size.width, size.height, rgb);

        const auto decoded = read_png(file);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, static_cast<png_uint_32>(size.width));
        EXPECT_EQ(decoded->height, static_cast<png_uint_32>(size.height));
        EXPECT_EQ(decoded->bit_depth, 8);
        EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGB);
        EXPECT_FALSE(decoded->has_transparency_chunk);
        EXPECT_EQ(decoded->rgb, rgb);
        // The folder holds exactly the one file after a write, so nothing else, such as a
        // temporary file, is left behind.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"shot.png"});
    }
}

TEST(PngWriter, ReplacesAnExistingFileOfTheSameName) {
    TempDir dir;
    // The existing file holds text, not a PNG, so the decoded pixels prove it was replaced. The
    // single entry shows no second file appeared.
    const fs::path file = dir.write("Vistrel_2026-03-01_14-05-09.png", "an older snapshot");
    const std::vector<std::uint8_t> rgb = test_pattern(4, 4);
    write_png(file, 4, 4, rgb);
    const auto decoded = read_png(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rgb, rgb);
    EXPECT_EQ(folder_entries(dir.path()),
              std::vector<std::string>{"Vistrel_2026-03-01_14-05-09.png"});
}

TEST(PngWriter, FailureThrowsAndLeavesTheFolderAsItWas) {
    const std::vector<std::uint8_t> small = test_pattern(2, 2);
    // Past libpng's width limit: only its own error path refuses it.
    const std::vector<std::uint8_t> too_wide(std::size_t{1'000'001} * 3);
    const struct {
        const char* what;
        std::string target;  // below the test folder
        int width;
        int height;
        const std::vector<std::uint8_t>* rgb;
    } cases[] = {
        {"a folder that does not exist", "missing/shot.png", 2, 2, &small},
        {"a folder that is a file", "file/shot.png", 2, 2, &small},
        {"a target that is a folder", "folder", 2, 2, &small},
        {"too few bytes for the size", "shot.png", 3, 2, &small},
        {"no pixels", "shot.png", 0, 2, &small},
        {"refused by the encoder", "shot.png", 1'000'001, 1, &too_wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, with a plain file and a folder holding a file, gives the
        // failures something they could overwrite or add to.
        TempDir dir;
        dir.write("file", "not a folder");
        fs::create_directory(dir.path() / "folder");
        dir.write("folder/inside", "kept");
        const std::vector<std::string> before = folder_entries(dir.path());

        EXPECT_THROW(write_png(dir.path() / c.target, c.width, c.height, *c.rgb), SnapshotError);

        // After the failure the same entries exist, the folder keeps its content and the file
        // keeps its text.
        EXPECT_EQ(folder_entries(dir.path()), before);
        EXPECT_EQ(folder_entries(dir.path() / "folder"), std::vector<std::string>{"inside"});
        EXPECT_EQ(TempDir::read(dir.path() / "file"), "not a folder");
    }
}

TEST(PngWriter, FailureDescriptionNamesTheCause) {
    TempDir dir;
    try {
        write_png(dir.path() / "missing" / "shot.png", 2, 2, test_pattern(2, 2));
        FAIL() << "no exception";
    } catch (const SnapshotError& e) {
        const std::string text = e.what();
        // The message must name the folder that is missing, not just the target file, along with
        // the system's description of ENOENT.
        EXPECT_NE(text.find((dir.path() / "missing").string()), std::string::npos) << text;
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace vistrel
