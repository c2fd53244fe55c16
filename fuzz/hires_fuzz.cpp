// Any bytes as bodyguards.txt: no more records than lines, and every record
// reads back from its written line exactly (all its fields are integers).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/mods/people/save_files.h"

using namespace wk;
using wk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::vector<HireRecord> hires = parse_hires(text);
    require(hires.size() <= fuzz::line_count(text), "hires: more records than lines");

    for (const HireRecord& hire : hires) {
        std::string line = format_hire_line(hire);
        require(!line.empty() && line.back() == '\n', "hires: written line ends in LF");
        std::optional<HireRecord> again = parse_hire_line(std::string_view(line).substr(0, line.size() - 1));
        require(again.has_value(), "hires: written line reads back");
        require(*again == hire, "hires: re-read record is the same record");
        require(format_hire_line(*again) == line, "hires: re-read record writes the same line");
    }

    std::string file = format_hires(hires);
    std::vector<HireRecord> reread = parse_hires(file);
    require(reread == hires, "hires: rewritten file reads back whole");
    return 0;
}
