/*
 * Exercises MonitorManager through a scripted MonitorSource. The manager takes ownership of the
 * source and an output stream and detects monitors as it is built. It then answers for the primary
 * monitor, total bounds, index lookup, the work area and descriptions. FakeSource returns set
 * lists, sizes and areas, or throws set messages, and counts enumerations, so each test checks
 * both results and the exact text written to the stream. The cases cover layouts, empty and
 * failing enumerations, an unavailable or missing source, and how the first monitor is cut to the
 * published work area.
 */
#include "core/monitor.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vistrel {

// Readable failure messages.
void PrintTo(const Monitor& m, std::ostream* os) {
    *os << m.to_string();
}
// gtest finds these overloads by argument-dependent lookup, so they sit in namespace vistrel
// beside Monitor and Rect rather than in the unnamed namespace.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// Hands out whatever the test put in; the throwing cases say why.
class FakeSource : public MonitorSource {
  public:
    // When false, the manager never enumerates and falls back to screen_size.
    bool is_available = true;
    std::vector<SourceMonitor> listed;
    std::optional<Rect> work_area;  // none: no window manager
    // Used when enumeration fails or the source is unavailable. 2560 x 1440 differs from the 1920
    // x 1080 default, so tests can tell which one applied.
    std::optional<ScreenSize> size = ScreenSize{2560, 1440};
    // A non-null message makes the matching call throw std::runtime_error with that text, which
    // the manager prints after its own prefix.
    const char* enumerate_error = nullptr;
    const char* work_area_error = nullptr;
    const char* size_error = nullptr;
    // Counts every enumerate call, including those that throw; construction, detect_monitors and
    // get_work_area each ask.
    int enumerate_calls = 0;

    bool available() override { return is_available; }
    std::vector<SourceMonitor> enumerate() override {
        ++enumerate_calls;
        if (enumerate_error != nullptr) {
            throw std::runtime_error(enumerate_error);
        }
        return listed;
    }
    std::optional<Rect> desktop_work_area() override {
        if (work_area_error != nullptr) {
            throw std::runtime_error(work_area_error);
        }
        return work_area;
    }
    std::optional<ScreenSize> screen_size() override {
        if (size_error != nullptr) {
            throw std::runtime_error(size_error);
        }
        return size;
    }
};

const Rect kFullHd{0, 0, 1920, 1080};
const Rect kLeftOfOrigin{-1280, 0, 1280, 1024};
const Rect kRightOfFullHd{1920, 0, 1280, 1024};

class MonitorManagerTest : public ::testing::Test {
  protected:
    // The fake stays reachable after the manager took it over.
    std::unique_ptr<FakeSource> owned_ = std::make_unique<FakeSource>();
    // Declared after owned_, so it binds to the fake before make() moves the pointer away. It
    // stays valid because the manager then owns that same object.
    FakeSource& source_ = *owned_;
    // Collects everything the manager prints.
    std::ostringstream out_;

    // Usable once per test: afterwards owned_ is empty.
    MonitorManager make() { return MonitorManager(std::move(owned_), out_); }
};

// ---- detection and the primary monitor ------------------------------------

struct LayoutCase {
    const char* name;
    std::vector<SourceMonitor> listed;
    std::vector<Monitor> expected;
    // The smallest rectangle holding every monitor.
    Rect total_bounds;
    int primary_index;  // index of get_primary_monitor()
};

// The cases show the order of choice for the primary: a flagged monitor, else the one at the
// origin, else the first listed. Indices follow the source's order. For the unflagged pair (100,
// 50, 800, 600) and (900, 0, 800, 600), the bounds run x 100 to 1700 and y 0 to 650, giving (100,
// 0, 1600, 650).
TEST_F(MonitorManagerTest, LayoutsGiveRecordsBoundsAndPrimaryInEnumerationOrder) {
    const std::vector<LayoutCase> cases = {
        {"one monitor at the origin",
         {{kFullHd, false}},
         {{0, 0, 0, 1920, 1080, true}},
         {0, 0, 1920, 1080},
         0},
        {"primary at the origin, second monitor left of it",
         {{kFullHd, false}, {kLeftOfOrigin, false}},
         {{0, 0, 0, 1920, 1080, true}, {1, -1280, 0, 1280, 1024, false}},
         {-1280, 0, 3200, 1080},
         0},
        {"secondary listed first",
         {{kLeftOfOrigin, false}, {kFullHd, false}},
         {{0, -1280, 0, 1280, 1024, false}, {1, 0, 0, 1920, 1080, true}},
         {-1280, 0, 3200, 1080},
         1},
        {"flagged primary away from the origin wins over the origin test",
         {{kFullHd, false}, {kRightOfFullHd, true}},
         {{0, 0, 0, 1920, 1080, false}, {1, 1920, 0, 1280, 1024, true}},
         {0, 0, 3200, 1080},
         1},
        {"nothing flagged and nothing at the origin: the first one stands in",
         {{{100, 50, 800, 600}, false}, {{900, 0, 800, 600}, false}},
         {{0, 100, 50, 800, 600, false}, {1, 900, 0, 800, 600, false}},
         {100, 0, 1600, 650},
         0},
        {"monitors below and right of each other",
         {{{0, 1080, 1920, 1080}, false}, {kFullHd, false}, {{1920, 500, 1280, 1024}, false}},
         {{0, 0, 1080, 1920, 1080, false},
          {1, 0, 0, 1920, 1080, true},
          {2, 1920, 500, 1280, 1024, false}},
         {0, 0, 3200, 2160},
         1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake and manager per case, since the fixture's pair can be used only once.
        auto fake = std::make_unique<FakeSource>();
        fake->listed = c.listed;
        std::ostringstream out;
        MonitorManager manager(std::move(fake), out);

        EXPECT_EQ(manager.monitors, c.expected);
        EXPECT_EQ(manager.get_total_bounds(), c.total_bounds);
        EXPECT_EQ(manager.get_primary_monitor().index, c.primary_index);
        EXPECT_EQ(manager.get_monitor_count(), static_cast<int>(c.expected.size()));
        // A successful detection prints nothing.
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(MonitorManagerTest, IndexLookupFindsEachRecordAndNothingOutsideTheList) {
    source_.listed = {{kLeftOfOrigin, false}, {kFullHd, false}};
    const MonitorManager manager = make();

    // Lookup is by position in the list; -1 and the count itself both fall outside and give
    // nothing.
    ASSERT_TRUE(manager.get_monitor_by_index(0).has_value());
    EXPECT_EQ(manager.get_monitor_by_index(0)->x, -1280);
    ASSERT_TRUE(manager.get_monitor_by_index(1).has_value());
    EXPECT_EQ(manager.get_monitor_by_index(1)->x, 0);
    EXPECT_EQ(manager.get_monitor_by_index(-1), std::nullopt);
    EXPECT_EQ(manager.get_monitor_by_index(manager.get_monitor_count()), std::nullopt);
}

TEST_F(MonitorManagerTest, DetectingAgainReplacesTheWholeList) {
    source_.listed = {{kFullHd, false}, {kRightOfFullHd, false}};
    MonitorManager manager = make();
    const std::vector<Monitor> before = manager.monitors;

    source_.listed = {{kRightOfFullHd, true}};
    // Returns and stores the new list; the flagged monitor now takes index 0.
    const std::vector<Monitor> returned = manager.detect_monitors();

    const std::vector<Monitor> expected = {{0, 1920, 0, 1280, 1024, true}};
    EXPECT_EQ(returned, expected);
    EXPECT_EQ(manager.monitors, expected);
    EXPECT_EQ(before.size(), 2u);  // copies handed out earlier are untouched
    // Once at construction and once here.
    EXPECT_EQ(source_.enumerate_calls, 2);
}

// ---- an empty or failing enumeration --------------------------------------

TEST_F(MonitorManagerTest, EmptyEnumerationLeavesNoRecordsAndDefaultsEverywhere) {
    // The fake lists nothing by default.
    MonitorManager manager = make();

    EXPECT_TRUE(manager.monitors.empty());
    EXPECT_EQ(out_.str(), "");  // an empty list is no error

    // The fallback primary is a 1920 x 1080 record at the origin. It is returned but not added to
    // the list.
    EXPECT_EQ(manager.get_primary_monitor(), (Monitor{0, 0, 0, 1920, 1080, true}));
    EXPECT_TRUE(manager.monitors.empty());  // that record was not added
    EXPECT_EQ(manager.get_total_bounds(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(manager.get_monitor_by_index(0), std::nullopt);
    EXPECT_TRUE(manager.get_monitor_descriptions().empty());
    EXPECT_EQ(manager.get_monitor_count(), 0);

    // The work area is that fallback less 48 pixels at the bottom, 1080 - 48 = 1032, and the empty
    // list is reported as an error.
    EXPECT_EQ(manager.get_work_area(), (Rect{0, 0, 1920, 1032}));
    EXPECT_EQ(out_.str(), "Error getting work area: no monitor reported\n");
}

TEST_F(MonitorManagerTest, FailingEnumerationFallsBackToOneScreenSizedRecord) {
    source_.listed = {{kFullHd, false}, {kRightOfFullHd, false}};
    source_.enumerate_error = "connection lost";
    MonitorManager manager = make();

    // Enumeration throws, so the fake's 2560 x 1440 screen size becomes the only record, flagged
    // primary.
    EXPECT_EQ(manager.monitors, (std::vector<Monitor>{{0, 0, 0, 2560, 1440, true}}));
    EXPECT_EQ(out_.str(), "Error detecting monitors via RandR: connection lost\n");

    // Clears the stream so the next check sees only the work-area message.
    out_.str("");
    // get_work_area enumerates again and fails again; the fallback is the stored primary less 48:
    // 1440 - 48 = 1392.
    EXPECT_EQ(manager.get_work_area(), (Rect{0, 0, 2560, 1392}));
    EXPECT_EQ(out_.str(), "Error getting work area: connection lost\n");

    // Once the source recovers, the next detection sees the monitors again.
    source_.enumerate_error = nullptr;
    // Nothing was cached as a failure, so recovery needs no reset.
    EXPECT_EQ(manager.detect_monitors().size(), 2u);
}

TEST_F(MonitorManagerTest, FailingWorkAreaReadFallsBackToPrimaryLessPanel) {
    source_.listed = {{kLeftOfOrigin, false}, {kFullHd, false}};
    source_.work_area_error = "bad property";
    MonitorManager manager = make();

    // The fallback follows the primary at the origin, not the first-listed monitor left of it:
    // 1920 x (1080 - 48).
    EXPECT_EQ(manager.get_work_area(), (Rect{0, 0, 1920, 1032}));
    EXPECT_EQ(out_.str(), "Error getting work area: bad property\n");
}

// ---- the source's functions missing ---------------------------------------

struct UnavailableCase {
    const char* name;
    std::optional<ScreenSize> size;
    const char* size_error;
    Monitor expected;
    Rect work_area;
};

TEST_F(MonitorManagerTest, UnavailableSourceWarnsOnceAndUsesScreenSize) {
    // A readable size becomes the single record. An unreadable or throwing read falls back to 1920
    // x 1080. A 0 x 0 size is kept, giving the work area a height of 0 - 48 = -48.
    const std::vector<UnavailableCase> cases = {
        {"screen size readable",
         ScreenSize{2560, 1440},
         nullptr,
         {0, 0, 0, 2560, 1440, true},
         {0, 0, 2560, 1392}},
        {"screen size unreadable",
         std::nullopt,
         nullptr,
         {0, 0, 0, 1920, 1080, true},
         {0, 0, 1920, 1032}},
        {"screen size read fails",
         ScreenSize{2560, 1440},
         "gone",
         {0, 0, 0, 1920, 1080, true},
         {0, 0, 1920, 1032}},
        {"zero size taken as reported",
         ScreenSize{0, 0},
         nullptr,
         {0, 0, 0, 0, 0, true},
         {0, 0, 0, -48}},
    };
    const std::string warning =
        "Warning: X11 RandR not fully available - multi-monitor detection may be limited\n";
    for (const UnavailableCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeSource>();
        FakeSource& source = *fake;
        source.is_available = false;
        source.listed = {{kLeftOfOrigin, false}, {kFullHd, false}};  // must not be asked for
        source.size = c.size;
        source.size_error = c.size_error;
        std::ostringstream out;
        MonitorManager manager(std::move(fake), out);

        EXPECT_EQ(manager.monitors, std::vector<Monitor>{c.expected});
        // Detecting again without the source gives the same fallback, with no second warning.
        EXPECT_EQ(manager.detect_monitors(), std::vector<Monitor>{c.expected});
        EXPECT_EQ(manager.get_work_area(), c.work_area);
        EXPECT_EQ(source.enumerate_calls, 0);
        EXPECT_EQ(out.str(), warning);  // once, at construction; fallbacks stay silent
    }
}

TEST_F(MonitorManagerTest, MissingSourceBehavesLikeUnavailableFunctions) {
    std::ostringstream out;
    // A null source is accepted and handled as unavailable: the warning, a 1920 x 1080 record and
    // a work area 1032 high.
    MonitorManager manager(nullptr, out);

    EXPECT_EQ(manager.monitors, (std::vector<Monitor>{{0, 0, 0, 1920, 1080, true}}));
    EXPECT_EQ(manager.get_work_area(), (Rect{0, 0, 1920, 1032}));
    EXPECT_EQ(out.str(),
              "Warning: X11 RandR not fully available - multi-monitor detection may be limited\n");
}

// ---- the work area ---------------------------------------------------------

struct WorkAreaCase {
    const char* name;
    std::vector<SourceMonitor> listed;
    std::optional<Rect> desktop;
    Rect expected;
};

// The work area is the overlap of the first listed monitor with the published desktop area. With
// no area, an empty one or no overlap, the whole first monitor is used. The left monitor (-1280,
// 0, 1280, 1024) against (-1280, 0, 3200, 1000) gives (-1280, 0, 1280, 1000).
TEST_F(MonitorManagerTest, WorkAreaIsFirstMonitorCutToThePublishedArea) {
    const std::vector<WorkAreaCase> cases = {
        {"no window manager: the whole first monitor", {{kFullHd, false}}, std::nullopt, kFullHd},
        {"bottom panel", {{kFullHd, false}}, Rect{0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
        {"top and left panels", {{kFullHd, false}}, Rect{48, 30, 1872, 1050}, {48, 30, 1872, 1050}},
        {"secondary listed first gets its own part of a spanning area",
         {{kLeftOfOrigin, false}, {kFullHd, false}},
         Rect{-1280, 0, 3200, 1000},
         {-1280, 0, 1280, 1000}},
        {"first monitor not the primary even when flagged elsewhere",
         {{kFullHd, false}, {kRightOfFullHd, true}},
         Rect{0, 24, 3200, 1000},
         {0, 24, 1920, 1000}},
        {"area missing the first monitor: the whole monitor",
         {{kFullHd, false}, {kRightOfFullHd, false}},
         Rect{1920, 0, 1280, 1000},
         kFullHd},
        {"empty published area: the whole monitor", {{kFullHd, false}}, Rect{0, 0, 0, 0}, kFullHd},
        {"oversized area does not wrap",
         {{kFullHd, false}},
         Rect{0, 0, 2147483647, 2147483647},
         kFullHd},
    };
    for (const WorkAreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeSource>();
        fake->listed = c.listed;
        fake->work_area = c.desktop;
        std::ostringstream out;
        MonitorManager manager(std::move(fake), out);

        EXPECT_EQ(manager.get_work_area(), c.expected);
        // None of these cases counts as an error.
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(MonitorManagerTest, WorkAreaAsksTheSourceAfresh) {
    source_.listed = {{kFullHd, false}};
    MonitorManager manager = make();

    // Changed after construction: the work area follows the new first monitor, and with no
    // published area it is that whole monitor.
    source_.listed = {{kLeftOfOrigin, false}, {kFullHd, false}};
    EXPECT_EQ(manager.get_work_area(), kLeftOfOrigin);
    EXPECT_EQ(manager.monitors.size(), 1u);  // the stored list is not refreshed by it
}

// ---- texts -----------------------------------------------------------------

TEST_F(MonitorManagerTest, DescriptionsNumberFromOneAndMarkThePrimary) {
    source_.listed = {{kLeftOfOrigin, false}, {kFullHd, false}};
    const MonitorManager manager = make();

    // Numbering starts at 1 although indices start at 0; the primary, at index 1, is marked.
    EXPECT_EQ(manager.get_monitor_descriptions(),
              (std::vector<std::string>{"Monitor 1: 1280x1024", "Monitor 2: 1920x1080 (Primary)"}));
}

TEST(Monitor, TextFormNamesEveryField) {
    // The flag prints as True or False.
    EXPECT_EQ((Monitor{0, 0, 0, 1920, 1080, true}).to_string(),
              "Monitor(0, 1920x1080 @ 0,0, primary=True)");
    // The flag is left out here and prints as False.
    EXPECT_EQ((Monitor{1, -1280, -24, 1280, 1024}).to_string(),
              "Monitor(1, 1280x1024 @ -1280,-24, primary=False)");
}

TEST(Monitor, DictHoldsTheFieldsInOrder) {
    const MonitorDict expected = {{"index", 2},    {"x", -1280},     {"y", 7},
                                  {"width", 1280}, {"height", 1024}, {"is_primary", true}};
    // Negative coordinates and the flag come through unchanged.
    EXPECT_EQ((Monitor{2, -1280, 7, 1280, 1024, true}).to_dict(), expected);
}

}  // namespace
}  // namespace vistrel
