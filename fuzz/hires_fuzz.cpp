// Any bytes as bodyguards.txt: exactly the records of its valid lines come
// back, in order; no more records than lines; and every record reads back
// from its written line exactly (all its fields are integers), alone and as
// part of the whole rewritten file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/save_file_fuzz.h"
#include "src/mods/people/save_files.h"

using namespace wk;
using wk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::vector<HireRecord> hires = parse_hires(text);
    require(hires == fuzz::reference_records<HireRecord>(text, parse_hire_line),
            "hires: every valid line is read, in order, and nothing else");
    require(hires.size() <= fuzz::line_count(text), "hires: more records than lines");

    const std::string file = format_hires(hires);
    require(parse_hires(file) == hires, "hires: rewritten file reads back whole");
    std::string_view lines = file;
    for (const HireRecord& hire : hires) {
        const size_t lf = lines.find('\n');
        require(lf != std::string_view::npos, "hires: written line ends in LF");
        require(parse_hire_line(lines.substr(0, lf)) == hire, "hires: a written line reads back alone");
        lines.remove_prefix(lf + 1);
    }
    return 0;
}
