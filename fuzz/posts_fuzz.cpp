// Any bytes as guard-posts.txt: no more records than lines, and every record
// survives a write and a second read unchanged in its written form, alone and
// as part of the whole rewritten file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/mods/people/save_files.h"

using namespace wk;
using wk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::vector<GuardPost> posts = parse_posts(text);
    require(posts.size() <= fuzz::line_count(text), "posts: more records than lines");

    for (const GuardPost& post : posts) {
        std::string line = format_post_line(post);
        require(!line.empty() && line.back() == '\n', "posts: written line ends in LF");
        std::optional<GuardPost> again = parse_post_line(std::string_view(line).substr(0, line.size() - 1));
        require(again.has_value(), "posts: written line reads back");
        require(format_post_line(*again) == line, "posts: re-read record writes the same line");
        require(again->model == post.model && again->loadout == post.loadout, "posts: model and loadout exact");
    }

    std::string file = format_posts(posts);
    std::vector<GuardPost> reread = parse_posts(file);
    require(reread.size() == posts.size(), "posts: rewritten file keeps every record");
    require(format_posts(reread) == file, "posts: rewritten file is stable");
    return 0;
}
