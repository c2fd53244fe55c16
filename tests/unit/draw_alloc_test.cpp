// Drawing a frame with the menu open, the order hints and a notice allocates
// nothing once the pictures are known.
#include <atomic>

#include "tests/unit/draw_fixture.h"
#include "tests/unit/replaced_new.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void on_allocation(size_t) {
    if (g_counting.load()) g_allocations.fetch_add(1);
}

using namespace wk;
using namespace wk::test;

using DrawAllocations = DrawFixture;

TEST_F(DrawAllocations, NoneOnAFrameAfterTheFirst) {
    add_layout_pictures_except({});
    set_window(2560, 1080);
    auto draw_all = [&] {
        draw_status_hints(*context, true, false, true);
        draw_menu(*context, 1, 3);
        draw_notice(*context, "Next to hire", true);  // short enough for the host's own copy
    };
    size_t first = 0;
    for (int i = 0; i < 2; ++i) first = frame(draw_all).size();
    ASSERT_EQ(first, 6u + 16u + 3u);

    host.run_frame();
    g_allocations = 0;
    g_counting = true;
    draw_all();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0u);
    EXPECT_EQ(host.pending_draws().size(), first);
}
