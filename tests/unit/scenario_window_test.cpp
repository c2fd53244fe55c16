// The scenario runner's game window against the real module: the module
// lays out for the size a scenario sets, shots are rendered at it, and the
// runner can keep the run's Wardkeep.log. Each test starts a game of its
// own, so each runs in its own process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/screenshot.h"

using namespace wk::sim;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/wk-window-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

ScenarioResult run(ScenarioTarget& target, const std::string& text, const ScenarioOptions& options,
                   std::string* out = nullptr) {
    std::ostringstream s;
    ScenarioResult r = run_scenario(text, target, s, options);
    if (out != nullptr) *out = s.str();
    return r;
}

// The banner (with its line that names the menu key) is all there is in the
// first frames: 48 units from the window's left edge, 460 units wide, a unit
// being H / 1013 pixels.
void expect_banner_laid_out_for(ScenarioTarget& target, float w, float h) {
    const std::vector<DrawCall> draws = target.draws();
    ASSERT_EQ(draws.size(), 3u);
    const DrawCall& banner = draws[0];
    ASSERT_EQ(banner.kind, DrawCall::Kind::Image);
    const float unit = h / 1013;
    EXPECT_NEAR(banner.x, 48 * unit / w, 1e-5f);
    EXPECT_NEAR(banner.w, 460 * unit / w, 1e-5f);
    EXPECT_NEAR(banner.h, 160 * unit / h, 1e-5f);
}

}  // namespace

TEST(ScenarioWindow, TheModuleLaysOutForTheWindowAndTheShotHasItsSize) {
    TempDir dir;
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    ScenarioOptions options;
    options.shots_dir = dir.path;
    std::string out;
    ScenarioResult r = run(*target, "window 2560 1080\nframes 2\nshot {window}-banner\n", options, &out);
    EXPECT_EQ(r.failed, 0u) << out;
    expect_banner_laid_out_for(*target, 2560, 1080);
    std::optional<Image> shot = read_png(dir.path + "/2560x1080-banner.png");
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width, 2560);
    EXPECT_EQ(shot->height, 1080);
}

TEST(ScenarioWindow, TheOptionSetsTheWindowBeforeTheFirstLine) {
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    ScenarioOptions options;
    options.window_width = 1280;
    options.window_height = 1024;
    std::string out;
    ScenarioResult r = run(*target, "frames 2\n", options, &out);
    EXPECT_EQ(r.failed, 0u) << out;
    expect_banner_laid_out_for(*target, 1280, 1024);
}

// The module looks for its window at most once a second, so a resize shows
// in the layout a second later, not at once.
TEST(ScenarioWindow, AResizeIsNotSeenWithinTheSameSecond) {
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    std::string out;
    ScenarioResult r = run(*target, "frames 2\nwindow 1280 1024\nframes 1\n", {}, &out);
    ASSERT_EQ(r.failed, 0u) << out;
    expect_banner_laid_out_for(*target, 1920, 1080);  // the module's own default before any window
}

TEST(ScenarioWindow, AResizeIsSeenASecondLater) {
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    std::string out;
    ScenarioResult r = run(*target, "frames 2\nwindow 1280 1024\nwait 1100ms\n", {}, &out);
    ASSERT_EQ(r.failed, 0u) << out;
    expect_banner_laid_out_for(*target, 1280, 1024);
}

TEST(ScenarioWindow, SizesOutsideTheRangeAreUnreadable) {
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    for (const char* line : {"window 0 1080\n", "window 1920\n", "window 20000 1080\n", "window 1920 -5\n"}) {
        std::string out;
        ScenarioResult r = run(*target, line, {}, &out);
        EXPECT_EQ(r.failed, 1u) << line;
        EXPECT_EQ(out.rfind("FAIL line 1 (", 0), 0u) << out;
    }
}

TEST(ScenarioWindow, TheLogIsCopiedWhenTheRunEnds) {
    TempDir dir;
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    ScenarioOptions options;
    options.log_copy = dir.path + "/run.log";
    std::string out;
    ScenarioResult r = run(*target, "frames 2\n", options, &out);
    EXPECT_EQ(r.failed, 0u) << out;
    std::ifstream f(options.log_copy, std::ios::binary);
    std::ostringstream copy;
    copy << f.rdbuf();
    std::string expected;
    for (const std::string& line : target->log_lines()) expected += line + "\n";
    EXPECT_NE(expected.find("wardkeep: ready"), std::string::npos);
    EXPECT_EQ(copy.str(), expected);
}

TEST(ScenarioWindow, TheCommandLineRefusesABadWindowSize) {
    std::unique_ptr<ScenarioTarget> target = make_sim_target();
    for (const char* size : {"1920", "x1080", "1920x", "0x1080", "1920x99999", "axb", "1920x1080x2", "+5x5"}) {
        char prog[] = "wardkeep-scenario", file[] = "none.scn", flag[] = "--window";
        std::string value = size;
        char* argv[] = {prog, file, flag, value.data(), nullptr};
        EXPECT_EQ(scenario_main(4, argv, *target), 2) << size;
    }
}
