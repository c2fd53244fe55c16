// The start-up choice between a save file and its temporary, as rows run
// through real files: natively against the OS stand-in (people_save_test)
// and under Wine against the real Windows seam (tests/wine/save_choice_check).
// Each row lays out the disk the way runs of the module and the player's own
// hands leave it, then a start loads: what it loads, what the disk holds
// after it and what it warns of. Times are moved around in rows where they
// once decided; they decide nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"

namespace wk::choice {

// What another program or the player does to a file of the data folder.
struct Hands {
    virtual ~Hands() = default;
    virtual std::string path(const std::string& name) = 0;             // the module's path of a data-folder file
    virtual void hold(const std::string& name, bool on) = 0;           // open, sharing reading and writing only
    virtual void lock(const std::string& name, bool on) = 0;           // open, sharing nothing
    virtual void set_time(const std::string& name, int64_t time) = 0;  // last-write time, 100 ns since 1601
};

inline std::string& logged() {
    static std::string text;
    return text;
}
inline bool capture(void*, const char* data, size_t len) {
    logged().append(data, len);
    return true;
}

inline std::vector<GuardPost> numbered(size_t n, uint64_t first) {
    std::vector<GuardPost> v;
    for (size_t i = 0; i < n; ++i) v.push_back({{float(i), 1, 2}, first + i, 1, 0});
    return v;
}

// Runs every row; `fail` is told of each row and what did not hold.
inline void run_rows(Hands& h, const std::function<void(const std::string&, const std::string&)>& fail) {
    const std::string save = "guard-posts.txt", tmp = save + ".tmp", aside = save + ".unused",
                      note = save + ".replaces";
    const std::string three = format_posts(numbered(3, 1)), four = format_posts(numbered(4, 1));
    const std::string backup = format_posts(numbered(1, 50));
    constexpr int64_t kDay = 864000000000;
    auto write = [&](const std::string& name, const std::string& text) { platform::write_file(h.path(name), text); };
    auto time_of = [&](const std::string& name) { return platform::last_write_time(h.path(name)).value_or(0); };
    // A run saved three posts; its last save (four) was refused: the
    // temporary and its note wait beside the file.
    auto refused_last_save = [&] {
        People p;
        p.posts = numbered(3, 1);
        save_posts(p);
        h.hold(save, true);
        p.posts = numbered(4, 1);
        save_posts(p);
        h.hold(save, false);
    };
    auto shift = [&](const std::string& name, int64_t by) { h.set_time(name, time_of(name) + by); };
    enum Warn { none, restored, kept_aside, unreadable };
    struct Row {
        const char* what;
        std::function<void()> lay_out;
        size_t loaded;                    // records the start loads
        std::optional<std::string> file;  // the save file after the start
        bool tmp_after, aside_after;
        Warn warn;
        std::vector<std::string> locked;  // by another program while the start loads
    } rows[] = {
        {"file missing, no temporary", [] {}, 0, std::nullopt, false, false, none, {}},
        {"the replaced file, no temporary", [&] { write(save, three); }, 3, three, false, false, none, {}},
        {"file unreadable, no temporary", [&] { write(save, three); }, 0, three, false, false, unreadable, {save}},
        {"the replaced file, whole temporary", refused_last_save, 4, four, false, false, restored, {}},
        {"the same, the clock ahead at the first save",
         [&] {
             refused_last_save();
             shift(save, +kDay);
         },
         4,
         four,
         false,
         false,
         restored,
         {}},
        {"the same, the clock behind at the first save",
         [&] {
             refused_last_save();
             shift(save, -kDay);
         },
         4,
         four,
         false,
         false,
         restored,
         {}},
        {"the same, the clock ahead at the refused save",
         [&] {
             refused_last_save();
             shift(tmp, +kDay);
         },
         4,
         four,
         false,
         false,
         restored,
         {}},
        {"file missing (deleted), whole temporary",
         [&] {
             refused_last_save();
             platform::remove_file(h.path(save));
         },
         4,
         four,
         false,
         false,
         restored,
         {}},
        {"backup copied back with an older time",
         [&] {
             refused_last_save();
             write(save, backup);
             h.set_time(save, time_of(tmp) - 7 * kDay);
         },
         1,
         backup,
         false,
         false,
         none,
         {}},
        {"file edited by the player",
         [&] {
             refused_last_save();
             write(save, three + backup);
         },
         4,
         three + backup,
         false,
         false,
         none,
         {}},
        {"file emptied by the player, the clock behind",
         [&] {
             refused_last_save();
             write(save, "");
             shift(save, -kDay);
         },
         0,
         "",
         false,
         false,
         none,
         {}},
        {"file unreadable, whole temporary", refused_last_save, 0, three, true, false, unreadable, {save}},
        {"temporary unreadable, file missing",
         [&] { write(tmp, three); },
         0,
         std::nullopt,
         true,
         false,
         unreadable,
         {tmp}},
        {"temporary unreadable beside the file",
         [&] {
             refused_last_save();
             shift(tmp, -kDay);
         },
         0,
         three,
         true,
         false,
         unreadable,
         {tmp}},
        {"temporary cut inside a line",
         [&] {
             write(save, three);
             write(tmp, four.substr(0, four.size() - 5));
         },
         3,
         three,
         false,
         true,
         kept_aside,
         {}},
        {"0.2.0's empty temporary beside the file",
         [&] {
             write(save, three);
             write(tmp, "");
         },
         3,
         three,
         false,
         true,
         kept_aside,
         {}},
        {"0.2.0's temporary cut at a line end beside the file",
         [&] {
             write(save, four);
             write(tmp, three);
             shift(save, -kDay);
         },
         4,
         four,
         false,
         true,
         kept_aside,
         {}},
        {"an earlier release's temporary, file missing",
         [&] { write(tmp, three); },
         3,
         three,
         false,
         false,
         restored,
         {}},
    };
    log::install_sink(capture, nullptr);
    platform::create_folders(directory_part(h.path(save)));
    for (const Row& row : rows) {
        logged().clear();
        for (const std::string& name : {save, tmp, aside, note}) platform::remove_file(h.path(name));
        row.lay_out();
        for (const std::string& name : row.locked) h.lock(name, true);
        People people;
        const size_t loaded = load_posts(people).size();
        for (const std::string& name : row.locked) h.lock(name, false);
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok) fail(row.what, what);
        };
        expect(loaded == row.loaded, "loaded " + std::to_string(loaded) + ", not " + std::to_string(row.loaded));
        expect(platform::read_file(h.path(save)) == row.file, "the save file after the start");
        expect(platform::is_file(h.path(tmp)) == row.tmp_after, "the temporary after the start");
        expect(platform::is_file(h.path(aside)) == row.aside_after, "the temporary kept aside");
        if (!row.tmp_after) expect(!platform::is_file(h.path(note)), "no note without its temporary");
        const std::string_view texts[] = {"", kRestoredText, kKeptAsideText, kUnreadableText};
        for (int w = restored; w <= unreadable; ++w)
            expect((logged().find(texts[w]) != std::string::npos) == (w == row.warn),
                   std::string(w == row.warn ? "no " : "a ") + "WARN \"" + std::string(texts[w]) + "\": " + logged());
    }
}

}  // namespace wk::choice
