// A save of a large list is formatted and written a piece at a time: no
// buffer of the file's size is ever asked for, so saving a file needs far
// less heap than the file's size on top of the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "sim/sim_platform.h"
#include "src/lib/module_folder.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"
#include "tests/unit/replaced_new.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<size_t> g_largest{0};

}  // namespace

void on_allocation(std::size_t size) {
    if (!g_counting.load()) return;
    size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}

using namespace wk;

namespace {

TEST(SaveHeap, NoBufferOfTheFilesSize) {
    char tmpl[] = "/tmp/wk-heap-XXXXXX";
    set_module_folder(mkdtemp(tmpl));
    sim::set_file_faults({});
    People people;
    people.posts = std::vector<GuardPost>(100000, GuardPost{{1234.56f, -2345.67f, 34.5f}, 0x338c29cb996d7d58, 2, 90});
    people.hires = std::vector<HireRecord>(100000, HireRecord{{1, 2}, 0x338c29cb996d7d58, 1, 4242});
    const size_t posts_bytes = format_posts(*people.posts).size(), hires_bytes = format_hires(*people.hires).size();
    ASSERT_GT(posts_bytes, size_t(4) << 20);
    g_counting = true;
    save_posts(people);
    save_hires(people);
    g_counting = false;
    EXPECT_LT(g_largest.load(), std::min(posts_bytes, hires_bytes) / 16)
        << "a save asked for a buffer near the file's size";
    EXPECT_EQ(platform::read_file(posts_path())->size(), posts_bytes);
    EXPECT_EQ(platform::read_file(hires_path())->size(), hires_bytes);
}

}  // namespace
