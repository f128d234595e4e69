// The logo against a real Tk (needs $DISPLAY): the shipped icon and made-up
// icons become 20 x 20 photos with their colours and transparency intact.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/logo.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using testing::run_tool;
using testing::TempDir;

const std::filesystem::path SHIPPED_ICON = VISTREL_SOURCE_DIR "/assets/vistrel.ico";

// One interpreter for every test of the process; never deleted.
tk::Interpreter& shared_tk() {
    static tk::Interpreter* const interpreter = new tk::Interpreter("logo_tests");
    return *interpreter;
}

struct Pixel {
    std::array<int, 3> rgb;
    bool transparent;
};

Pixel pixel_at(const std::string& photo, int x, int y) {
    tk::Interpreter& tk = shared_tk();
    const std::vector<tk::Value> rgb = tk.call({photo, "get", x, y}).as_list();
    EXPECT_EQ(rgb.size(), 3u);
    Pixel pixel{{0, 0, 0}, tk.call({photo, "transparency", "get", x, y}).as_bool()};
    for (std::size_t i = 0; i < 3 && i < rgb.size(); ++i) {
        pixel.rgb[i] = rgb[i].as_int();
    }
    return pixel;
}

class Logo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test runner's X server";
        ASSERT_TRUE(imaging_available());
    }
    void TearDown() override {
        if (photo_) {
            shared_tk().call({"image", "delete", *photo_});
        }
    }

    // Loads `file`; the photo is deleted after the test.
    std::optional<std::string> load(const std::filesystem::path& file) {
        photo_ = load_logo(shared_tk(), file);
        return photo_;
    }

  private:
    std::optional<std::string> photo_;
};

TEST_F(Logo, ShippedIconBecomesA20x20PhotoWithRoundedTransparentCorners) {
    const std::optional<std::string> photo = load(SHIPPED_ICON);
    ASSERT_TRUE(photo);
    tk::Interpreter& tk = shared_tk();
    EXPECT_EQ(tk.call({"image", "type", *photo}).str(), "photo");
    EXPECT_EQ(tk.call({"image", "width", *photo}).as_int(), 20);
    EXPECT_EQ(tk.call({"image", "height", *photo}).as_int(), 20);

    // The icon is a white mark on a blue gradient: channels in the right
    // order and alpha kept, not flattened onto black.
    const Pixel middle = pixel_at(*photo, 10, 10);
    EXPECT_FALSE(middle.transparent);
    for (const int channel : middle.rgb) {
        EXPECT_GE(channel, 230);
    }
    const Pixel left_edge = pixel_at(*photo, 0, 10);
    EXPECT_FALSE(left_edge.transparent);
    EXPECT_GT(left_edge.rgb[2], left_edge.rgb[1]);
    EXPECT_GT(left_edge.rgb[1], left_edge.rgb[0]);
    for (const auto [x, y] : {std::array{0, 0}, {19, 0}, {0, 19}, {19, 19}}) {
        EXPECT_TRUE(pixel_at(*photo, x, y).transparent) << x << "," << y;
    }
}

// Frames of 16, 64 and 32 pixels: the largest is neither first nor last.
TEST_F(Logo, LargestFrameOfTheIconIsUsed) {
    TempDir dir;
    const auto icon = dir.path() / "frames.ico";
    ASSERT_EQ(run_tool({"convert", "-size", "16x16", "xc:red", "-size", "64x64", "xc:blue", "-size",
                        "32x32", "xc:lime", icon.string()}),
              0);
    const std::optional<std::string> photo = load(icon);
    ASSERT_TRUE(photo);
    for (const auto [x, y] : {std::array{0, 0}, {10, 10}, {19, 19}}) {
        const Pixel pixel = pixel_at(*photo, x, y);
        EXPECT_FALSE(pixel.transparent);
        EXPECT_EQ(pixel.rgb, (std::array{0, 0, 255})) << x << "," << y;
    }
}

// The file name is never parsed by the imaging library: "[3]" would
// otherwise select a frame or a different file.
TEST_F(Logo, FileNameWithImagingSyntaxIsReadAsItStands) {
    TempDir dir;
    const auto icon = dir.path() / "logo[3].ico";
    std::filesystem::copy_file(SHIPPED_ICON, icon);
    const std::optional<std::string> photo = load(icon);
    ASSERT_TRUE(photo);
    EXPECT_EQ(shared_tk().call({"image", "width", *photo}).as_int(), 20);
}

TEST_F(Logo, UnusableFilesGiveNoLogo) {
    TempDir dir;
    const std::filesystem::path png = dir.path() / "picture.ico";
    ASSERT_EQ(run_tool({"convert", "-size", "8x8", "xc:red", "png:" + png.string()}), 0);
    const std::vector<std::string> images_before =
        shared_tk().call({"image", "names"}).as_strings();
    for (const std::filesystem::path& file : {
             dir.path() / "missing.ico",
             dir.write("text.ico", "this is not an icon\n"),
             dir.write("empty.ico", ""),
             dir.write("truncated.ico", std::string("\0\0\1\0\7\0", 6)),
             png,
             dir.path(),
         }) {
        EXPECT_EQ(load_logo(shared_tk(), file), std::nullopt) << file;
    }
    // A failure leaves no half-made photo behind.
    EXPECT_EQ(shared_tk().call({"image", "names"}).as_strings().size(), images_before.size());
}

}  // namespace
}  // namespace vistrel
