// The script main: start line, pad aim flag, and a loop that keeps yielding
// frames when the game check failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sim/host.h"
#include "sim/native_dispatch.h"
#include "sim/sim_platform.h"
#include "src/lib/start_up.h"
#include "src/mods/menu_controller.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

// Only its address matters: set_module_file_name and on_dll_main must get the same handle, so that
// the module finds the path set for it.
char g_module;

struct Loop : ::testing::Test {
    sim::SimHost host{sim::HostOptions{}};  // no game: getGameBase answers null
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it has to be writable.
        char tmpl[] = "/tmp/wk-loop-XXXXXX";
        std::string folder = mkdtemp(tmpl);
        std::u16string path;
        for (char c : folder + "/Wardkeep.dll") path.push_back(char16_t(c));
        sim::set_module_file_name(&g_module, path);
        host.install();
        // The path and the host have to be in place by now, as the attach looks up both.
        ASSERT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    }
};

}  // namespace

TEST_F(Loop, NoGameStillLogsTheStartLineOnceAndYieldsEveryFrame) {
    for (int i = 0; i < 5; ++i) host.run_frame();
    // The whole list is compared, so a second start line in frames 2 to 5 would fail as well.
    EXPECT_EQ(host.log_lines(), std::vector<std::string>{"Wardkeep: started (Wardkeep.log has the details)"});
    EXPECT_FALSE(host.script_returned());
    EXPECT_TRUE(host.draws().empty());
    EXPECT_EQ(host.block_input_calls(), 0u);
    EXPECT_EQ(sim::recorded_call_count(), 0u);
}

TEST_F(Loop, PadAimFlagFollowsTheLeftTrigger) {
    struct Case {
        int32_t result;
        uint8_t trigger;
        // Aiming needs result 1 and a trigger above 40: 40 is off, 41 is on. With result 0 even
        // 200 counts as released.
        bool aiming;
    } cases[] = {{1, 40, false}, {1, 41, true}, {0, 200, false}, {1, 255, true}, {1, 0, false}};
    for (const Case& c : cases) {
        std::array<uint8_t, 12> pad{};
        pad[2] = c.trigger;
        host.set_pad(c.result, pad);
        host.run_frame();
        EXPECT_EQ(pad_aim(), c.aiming) << "result " << c.result << " trigger " << int(c.trigger);
    }
}
