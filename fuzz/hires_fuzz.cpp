// Any bytes as bodyguards.txt, read from disk in pieces: exactly the records
// of its valid lines come back, in order (also from the temporary that
// stands in for a missing save file); no more records than lines; and every
// record reads back from its written line exactly (all its fields are
// integers).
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
    std::vector<HireRecord> hires = parse_hires(text);
    std::vector<HireRecord> loaded = fuzz::check_save_file<HireRecord>(
        text, hires_path(), parse_hire_line, [](People& p) { return load_hires(p); }, format_hires,
        "hires: the file read in pieces gives every valid line, in order",
        "hires: the temporary read in pieces gives every whole valid line, in order");
    require(loaded == hires, "hires: file and text read the same");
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
