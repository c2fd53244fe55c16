// Any bytes as guard-posts.txt: exactly the records of its valid lines come
// back, in order; no more records than lines; and the records written out as
// a file read back to records that write the same file again (each line alone
// too), with model and loadout exact.
#include <bit>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/save_file_fuzz.h"
#include "src/mods/people/save_files.h"

using namespace wk;
using wk::fuzz::require;

namespace {

// Floats by their bits, so that a NaN read from the text equals itself.
bool same_float(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool same_post(const GuardPost& a, const GuardPost& b) {
    return a.model == b.model && a.loadout == b.loadout && same_float(a.pos.x, b.pos.x) &&
           same_float(a.pos.y, b.pos.y) && same_float(a.pos.z, b.pos.z) && same_float(a.heading, b.heading);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::vector<GuardPost> posts = parse_posts(text);
    const std::vector<GuardPost> want = fuzz::reference_records<GuardPost>(text, parse_post_line);
    require(posts.size() == want.size(), "posts: every valid line is read, and nothing else");
    for (size_t i = 0; i < posts.size(); ++i) require(same_post(posts[i], want[i]), "posts: records in file order");
    require(posts.size() <= fuzz::line_count(text), "posts: more records than lines");

    const std::string file = format_posts(posts);
    const std::vector<GuardPost> reread = parse_posts(file);
    require(reread.size() == posts.size(), "posts: rewritten file keeps every record");
    std::string_view lines = file;
    for (size_t i = 0; i < reread.size(); ++i) {
        const std::string line = format_post_line(reread[i]);
        require(lines.starts_with(line), "posts: a re-read record writes its line again");
        require(parse_post_line(std::string_view(line).substr(0, line.size() - 1)).has_value(),
                "posts: a written line reads back alone");
        lines.remove_prefix(line.size());
        require(reread[i].model == posts[i].model && reread[i].loadout == posts[i].loadout,
                "posts: model and loadout exact");
    }
    require(lines.empty(), "posts: the rewritten file is stable");
    return 0;
}
