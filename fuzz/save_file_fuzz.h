// The file layer under a fuzz input: the bytes go to disk as a save file (and
// as the temporary of a missing one) and are read back through the module's
// own loading, in pieces of a size the input picks, so a line, a field or a
// character may be cut anywhere. What comes back must be exactly what reading
// the whole text line by line gives: no valid line dropped, none made up.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/sim_platform.h"
#include "src/lib/module_folder.h"
#include "src/lib/text_fields.h"
#include "src/lib/utf16_text.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"

namespace wk::fuzz {

// A data folder of the fuzz run's own, made once.
inline void use_scratch_folder() {
    static const bool made = [] {
        char tmpl[] = "/tmp/wk-fuzz-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (dir == nullptr) broken("fuzz: cannot make a scratch folder");
        set_module_folder(dir);
        platform::create_folders(data_folder());
        return true;
    }();
    (void)made;
}

// The records of a whole text read the simple way: split at LF, a CR before
// the LF dropped, a byte order mark before the first line skipped, lines that
// are not UTF-8 skipped. whole_lines_only leaves out a last line without LF.
template <typename Record, typename ParseLine>
std::vector<Record> reference_records(std::string_view text, ParseLine parse, bool whole_lines_only) {
    std::string decoded;
    if (decode_utf16_file(text, decoded)) text = decoded;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<Record> out;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        bool ended = lf != std::string_view::npos;
        std::string_view line = text.substr(0, lf);
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if ((ended || !whole_lines_only) && is_utf8(line))
            if (auto record = parse(line)) out.push_back(*record);
        if (!ended) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

// Pieces from 1 byte up, and the real size, chosen by the input's length.
inline size_t piece_for(size_t size) { return size % 4 == 0 ? 65536 : 1 + size % 257; }

// Loads text through the module as the save file (or, with `as_temporary`,
// as the temporary of a missing save file) and returns the list.
template <typename Load>
auto load_through_files(std::string_view text, const std::string& path, bool as_temporary, Load load) {
    const std::string temporary = path + std::string(kTemporarySuffix);
    platform::remove_file(temporary);
    if (!platform::write_file(as_temporary ? temporary : path, text)) broken("fuzz: cannot write the save file");
    // The temporary stands in for a save file missing (a first save cut
    // between its moves), so that it is taken when whole.
    if (as_temporary) platform::remove_file(path);
    sim::FileFaults faults;
    faults.read_piece = piece_for(text.size());
    sim::set_file_faults(faults);
    People people;
    auto list = load(people);
    sim::set_file_faults({});
    return list;
}

// The whole check for one save file (after use_scratch_folder, which the
// path depends on); returns what loading the file gave.
// Formatted lines are compared, so that a NaN read from the file still
// compares equal to itself.
template <typename Record, typename ParseLine, typename Load, typename Format>
std::vector<Record> check_save_file(std::string_view text, const std::string& path, ParseLine parse, Load load,
                                    Format format, const char* file_is_read, const char* temporary_is_read) {
    std::vector<Record> loaded = load_through_files(text, path, false, load);
    require(format(loaded) == format(reference_records<Record>(text, parse, false)), file_is_read);

    // A temporary is taken only when its every line is whole; else it is
    // kept aside and nothing is loaded.
    std::string decoded(text);
    decode_utf16_file(text, decoded);
    const bool whole = decoded.empty() || decoded.back() == '\n';
    std::vector<Record> want = whole ? reference_records<Record>(text, parse, true) : std::vector<Record>{};
    std::vector<Record> from_temporary = load_through_files(text, path, true, load);
    require(format(from_temporary) == format(want), temporary_is_read);
    return loaded;
}

}  // namespace wk::fuzz
