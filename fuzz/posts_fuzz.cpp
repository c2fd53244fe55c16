// Any bytes as guard-posts.txt, read from disk in pieces: exactly the records
// of its valid lines come back, in order (also from the temporary that
// stands in for a missing save file); no more records than lines; and every
// record survives a write and a second read unchanged in its written form,
// alone and as part of the whole rewritten file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/save_file_fuzz.h"
#include "src/mods/people/save_files.h"

using namespace wk;
using wk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::use_scratch_folder();
    std::string_view text = fuzz::as_text(data, size);
    std::vector<GuardPost> posts = parse_posts(text);
    std::vector<GuardPost> loaded = fuzz::check_save_file<GuardPost>(
        text, posts_path(), parse_post_line, [](People& p) { return load_posts(p); }, format_posts,
        "posts: the file read in pieces gives every valid line, in order",
        "posts: the temporary read in pieces gives every whole valid line, in order");
    require(format_posts(loaded) == format_posts(posts), "posts: file and text read the same");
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
