// The scenario runner: reading commands, set-up lines and actions. World
// lines are in scenario_world.cpp, expectations in scenario_expect.cpp.
#include "sim/scenario.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/scenario_runner.h"
#include "sim/screenshot.h"
#include "src/platform/platform.h"

namespace wk::sim {

namespace scn {

namespace {

// UTF-8 text as a UTF-16 file, byte order mark first, the way a Windows
// editor saves "Unicode".
std::string utf16_file(std::string_view utf8, bool big) {
    // Turns each code point into one or two 16-bit units. It does not check that the input is
    // well-formed UTF-8: continuation bytes are masked without a test, and a sequence cut off at
    // the end gives whatever bits were there.
    std::string out;
    // Appends one 16-bit unit in the chosen byte order. For 0xFEFF, big gives FE FF and little
    // gives FF FE, which is how a reader tells the two apart.
    auto unit = [&](uint32_t u) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    unit(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        // The lead byte alone gives the sequence's length, and the masks below keep only its
        // payload bits. The euro sign E2 82 AC has n = 3: c goes 0x02, then 0x82, then 0x20AC.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            // Code points past 0xFFFF need a surrogate pair. For U+1F600 the rest after
            // subtracting 0x10000 is 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 +
            // 0x200 = 0xDE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// Lower-case hex without padding, so 5368709120 becomes 0x140000000.
std::string to_hex(uint64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The controller's buttons as XInput reports them; the triggers are travel.
struct PadButtonBit {
    const char* name;
    uint16_t bit;  // 0: a trigger
};
// Scenario lines must spell a button exactly as here, capitals included. pad_command tells a
// trigger from a button by its zero bit, so a new entry with bit 0 would be handled as a trigger.
constexpr PadButtonBit kPadButtonBits[] = {
    {"DPAD_UP", 0x0001}, {"DPAD_DOWN", 0x0002}, {"DPAD_LEFT", 0x0004}, {"DPAD_RIGHT", 0x0008}, {"START", 0x0010},
    {"BACK", 0x0020},    {"LS", 0x0040},        {"RS", 0x0080},        {"LB", 0x0100},         {"RB", 0x0200},
    {"A", 0x1000},       {"B", 0x2000},         {"X", 0x4000},         {"Y", 0x8000},          {"LT", 0},
    {"RT", 0},
};

// Larger shots would take gigabytes of memory to render.
constexpr int64_t kMaxWindowSide = 16384;

// Image options may be set after "image none", so this makes a default image when there is none.
// An image that is already there keeps its earlier options.
ImageOptions& image_of(GameSetup& setup) {
    if (!setup.image) setup.image = ImageOptions{};
    return *setup.image;
}

}  // namespace

Runner::Runner(ScenarioTarget& target, std::ostream& out, const ScenarioOptions& options)
    : target_(target), out_(out), options_(options) {}

// Splits the text into lines first, then into commands, because a here-document takes up lines
// that must not be tokenized. Nothing runs here and no error is thrown for an unreadable line: it
// becomes a command that fails when run() reaches it, so the lines before it still take effect.
std::vector<Runner::Command> Runner::read_commands(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string line(text.substr(0, nl));
        // Files saved with CRLF read the same as LF ones. Here-document bodies are built from
        // these lines too, so they end up with LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // The last line may lack its newline. When the text does end in one, the remainder is
        // empty and the outer loop stops without adding an empty line.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    std::vector<Command> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        Command c;
        // Counted from 1, as editors do. A here-document's command keeps the number of its opening
        // line.
        c.line = i + 1;
        c.source = lines[i];
        try {
            c.tokens = tokenize(lines[i]);
        } catch (const Unreadable& e) {
            c.tokens.clear();
            // Reported when it is run, with what was seen.
            c.tokens.push_back(Token{"\x01" + e.expected, false});
            // The first token carries the \x01 mark and what was expected, the second what was
            // seen. run() takes them apart again in that order.
            c.tokens.push_back(Token{e.saw, false});
            out.push_back(std::move(c));
            continue;
        }
        if (c.tokens.empty()) continue;
        const Token& last = c.tokens.back();
        // Only an unquoted last word of more than two characters opens a here-document, so a
        // quoted "<<END" and a bare << stay ordinary words.
        if (!last.quoted && last.text.size() > 2 && last.text.compare(0, 2, "<<") == 0) {
            std::string marker = last.text.substr(2);
            c.tokens.pop_back();
            std::string body;
            size_t j = i + 1;
            // The closing line must equal the marker exactly, so an indented END is part of the
            // body. Each body line gets its newline back, the last one included; a marker right on
            // the next line gives an empty body, which is not the same as no body.
            for (; j < lines.size() && lines[j] != marker; ++j) body += lines[j] + "\n";
            if (j == lines.size()) {
                // Without its closing line the here-document has swallowed the rest of the file.
                // The command is replaced by an error with no second token, for which run() says
                // "the end of the line".
                c.tokens = {Token{"\x01the line " + marker + " that ends the text", false}};
            } else {
                c.body = std::move(body);
            }
            // Goes on after the closing line: i lands on it and the loop's ++i steps past it. For
            // an unclosed body i is already at the end, so the loop stops.
            i = j;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Runs the commands in order and stops at the first one that throws, since later lines build on
// the state the earlier ones left. The closing steps run after such a stop as well, and the totals
// come last so that a failed log copy is still counted.
ScenarioResult Runner::run(std::string_view text) {
    // Applied before the first command, so a "window" line in the file overrides the size given in
    // the options. Unless both sides are positive the target keeps its own size.
    if (options_.window_width > 0 && options_.window_height > 0)
        set_window(options_.window_width, options_.window_height);
    for (const Command& c : read_commands(text)) {
        try {
            // A command that read_commands could not read. It is thrown here so that it is
            // reported by the same handler as errors found while running.
            if (!c.tokens.empty() && !c.tokens[0].text.empty() && c.tokens[0].text[0] == '\x01')
                throw Unreadable(c.tokens[0].text.substr(1),
                                 c.tokens.size() > 1 ? c.tokens[1].text : std::string("the end of the line"));
            execute(c);
        } catch (const Unreadable& e) {
            report("line " + std::to_string(c.line) + " (" + c.source + ")", false, e.expected, e.saw);
            break;
        } catch (const std::exception& e) {
            report("line " + std::to_string(c.line) + " (" + c.source + ")", false, "it to run", e.what());
            break;
        }
    }
    report_at_end();
    copy_log();
    out_ << result_.passed << " passed, " << result_.failed << " failed\n";
    out_.flush();
    return result_;
}

void Runner::set_window(int32_t width, int32_t height) {
    // The size is kept here as well as passed on, because {window} and the "shot" action need it
    // later.
    window_width_ = width;
    window_height_ = height;
    target_.set_window(width, height);
}

// The log as the run left it, for reading after the game folder is gone.
void Runner::copy_log() {
    // Nothing is written for a run that never started the game, so an older copy at that path
    // stays as it was.
    if (options_.log_copy.empty() || !started_) return;
    std::string text;
    for (const std::string& line : target_.log_lines()) text += line + "\n";
    std::ofstream f(options_.log_copy, std::ios::binary | std::ios::trunc);
    f.write(text.data(), std::streamsize(text.size()));
    f.close();
    // The stream is checked only after close(), because buffered bytes may fail to reach the disk
    // as late as that.
    if (!f) report("Wardkeep.log copied to " + options_.log_copy, false, "the file written", "an error");
}

void Runner::report(const std::string& what, bool pass, const std::string& expected, const std::string& saw) {
    if (pass) {
        ++result_.passed;
        out_ << "PASS " << what << "\n";
    } else {
        ++result_.failed;
        out_ << "FAIL " << what << ": expected " << expected << ", saw " << saw << "\n";
    }
}

// The report key pressed once the file's own lines are done: the module
// writes a report of the whole run (said as a comment line, which counts
// neither way).
void Runner::report_at_end() {
    // The key is bound only when start() wrote the ini file itself; otherwise pressing it could
    // mean something else to the module, or nothing.
    if (!report_key_bound_ || !started_) return;
    // Counts the report lines in the log. Comparing counts, rather than looking for one line,
    // keeps reports made during the scenario from passing for this one.
    auto reports = [&] {
        size_t n = 0;
        for (const std::string& line : target_.log_lines()) n += line.find(" INFO wardkeep: report ") != std::string::npos;
        return n;
    };
    const size_t before = reports();
    constexpr uint8_t kReportKey = 0x06;  // M5
    target_.key(kReportKey, false);
    // One frame passes between down and up, so the module gets to run while the key is held.
    target_.frame();
    target_.key(kReportKey, true);
    // Waits frame by frame for the new log line, at most 240 frames, and ends at once when it
    // shows up.
    for (int i = 0; i < 240 && reports() == before; ++i) target_.frame();
    out_ << "# report at the end: " << (reports() > before ? "written" : "none") << "\n";
}

// Starts the game on the first call and does nothing on later ones, so each command that needs a
// running game may call it. From here on setup_ has been handed over, and set-up lines that call
// before_start() are refused.
void Runner::start() {
    if (started_) return;
    started_ = true;
    // The ini file is added only when there is a data folder and the scenario has no entry of that
    // name. An entry counts even when it says the file is missing, so a scenario that wants no ini
    // file gets none.
    if (options_.report_at_end && setup_.data_folder && setup_.data_files.count("Wardkeep.ini") == 0) {
        setup_.data_files["Wardkeep.ini"] = "report = M5\n";
        report_key_bound_ = true;
    }
    target_.start(setup_);
}

// Starts the game when needed. Any command that reaches the world through this, even just to look
// up a name, therefore ends the set-up part of the file.
World& Runner::world() {
    start();
    return target_.world();
}

// Looks for the player first, then peds, then vehicles: a ped hides a vehicle of the same name,
// and neither can be reached under the name "player".
EntityHandle Runner::entity(const Token& name) {
    World& w = world();
    if (name.text == "player") return w.player();
    if (Ped* p = w.ped_named(name.text)) return p->handle;
    if (Vehicle* v = w.vehicle_named(name.text)) return v->handle;
    throw Unreadable("the name of a ped or vehicle", name.text);
}

Ped& Runner::ped(const Token& name) {
    Ped* p = name.text == "player" ? &world().player_ped() : world().ped_named(name.text);
    if (p == nullptr) throw Unreadable("the name of a ped", name.text);
    return *p;
}

// Fills in the placeholders in one pass from left to right. The inserted text is not searched
// again, so a folder name that contains braces stays as it is, and so does an unknown placeholder.
std::string Runner::substitute(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto at = [&](std::string_view word) { return text.substr(i, word.size()) == word; };
        if (at("{game}")) {
            // Adds the placeholder's length less one, as the loop's ++i takes the last character:
            // {game} has six characters, so 5, and {window} has eight, so 7.
            out += target_.game_folder(), i += 5;
        } else if (at("{data}")) {
            out += target_.data_folder(), i += 5;
        } else if (at("{base}")) {
            out += to_hex(target_.game_base()), i += 5;
        } else if (at("{window}")) {
            out += std::to_string(window_width_) + "x" + std::to_string(window_height_), i += 7;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The placeholders allowed in file contents, which differ from those of substitute(). A "{ped:"
// with no closing brace is copied as plain text.
std::string Runner::fill_in_file(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 5) == "{pid}") {
            out += std::to_string(platform::current_process_id());
            i += 4;
        } else if (text.substr(i, 5) == "{ped:" && text.find('}', i) != std::string_view::npos) {
            size_t end = text.find('}', i);
            // Peds have handles only once the game runs. Without this check entity() would start
            // the game in the middle of a set-up line, before that line's file had been added.
            if (!started_) throw Unreadable("{ped:NAME} after the start", std::string(text.substr(i, end + 1 - i)));
            Token name{std::string(text.substr(i + 5, end - i - 5)), false};
            EntityHandle h = entity(name);
            char buf[40];
            // The low half comes first, then the high half, 16 digits each. With the space and the
            // closing zero that is 34 characters, which fits the buffer.
            std::snprintf(buf, sizeof buf, "%016llx %016llx", (unsigned long long)h.lo, (unsigned long long)h.hi);
            out += buf;
            i = end;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Offers the command to the set-up, world and action handlers in turn; the first that returns true
// has taken it. setup_command and action_command return false without reading a word, so a verb
// they don't know leaves w at its first argument.
void Runner::execute(const Command& c) {
    Words w(c.tokens, 1);
    const std::string& verb = c.tokens[0].text;
    if (verb == "expect") {
        expect(c, w);
        return;
    }
    if (setup_command(verb, w, c) || world_command(verb, w) || action_command(verb, w)) {
        w.finish();
        return;
    }
    throw Unreadable("a command", verb);
}

// --- set-up ---------------------------------------------------------------------------

bool Runner::setup_command(const std::string& verb, Words& w, const Command& c) {
    // Called first by the verbs whose values are used just once, when the target starts. "file"
    // and "world" don't call it, as they also work on a running game.
    auto before_start = [&] {
        if (started_) throw Unreadable("set-up lines before the game starts", verb);
    };
    if (verb == "image") {
        before_start();
        while (!w.done()) {
            if (w.take("good")) {
                // Puts back the default image, dropping options given earlier, on this line or a
                // previous one. In "image stamp 5 good" the stamp is lost; "image good stamp 5"
                // keeps it.
                setup_.image = ImageOptions{};
            } else if (w.take("none")) {
                setup_.image.reset();
            } else if (w.take("stamp")) {
                image_of(setup_).stamp = uint32_t(read_u64(w.next("a stamp")));
            } else if (w.take("size")) {
                image_of(setup_).size_of_image = uint32_t(read_u64(w.next("a size")));
            } else if (w.take("e_lfanew")) {
                image_of(setup_).e_lfanew = uint32_t(read_u64(w.next("an offset")));
            } else if (w.take("reserve")) {
                image_of(setup_).reserve = read_u64(w.next("a size"));
            } else if (w.take("readiness")) {
                image_of(setup_).readiness = read_u64(w.next("a value"));
            } else if (const Token* t = w.peek(); t != nullptr && (t->text == "wrong-hash" || t->text == "moved")) {
                // Every native named after the word gets that shape.
                bool moved = w.next("wrong-hash or moved").text == "moved";
                // Takes all the remaining words as native names, so wrong-hash or moved has to be
                // the last option on its line. The do loop asks for a name even when the line has
                // ended.
                do {
                    HandlerShape shape;
                    shape.kind = moved ? HandlerShape::Kind::Moved : HandlerShape::Kind::WrongHash;
                    image_of(setup_).shapes[read_native(w.next("a native's name"))] = shape;
                } while (!w.done());
            } else {
                throw Unreadable("good, none, stamp, size, e_lfanew, reserve, readiness, wrong-hash or moved",
                                 w.peek()->text);
            }
        }
        return true;
    }
    if (verb == "host") {
        before_start();
        while (!w.done()) {
            if (w.take("missing")) {
                while (!w.done() && w.peek()->text != "version" && w.peek()->text != "base")
                    setup_.missing_exports.insert(w.next("an export").text);
            } else if (w.take("version")) {
                setup_.hook_version = uint32_t(read_u64(w.next("a version")));
            } else if (w.take("base")) {
                setup_.game_base = read_u64(w.next("an address"));
            } else {
                throw Unreadable("missing, version or base", w.peek()->text);
            }
        }
        return true;
    }
    if (verb == "xinput") {
        before_start();
        // The line replaces the list instead of adding to it, so "xinput none" leaves no library
        // at all.
        setup_.xinput_libraries.clear();
        if (w.take("none")) return true;
        while (!w.done()) setup_.xinput_libraries.push_back(w.next("an XInput library's file name").text);
        return true;
    }
    if (verb == "assets") {
        before_start();
        setup_.copy_assets = read_switch(w.next("on or off"));
        return true;
    }
    if (verb == "data-folder") {
        before_start();
        setup_.data_folder = read_switch(w.next("on or off"));
        return true;
    }
    if (verb == "frame-time") {
        before_start();
        setup_.frame_time = read_duration(w.next("a frame time"));
        return true;
    }
    if (verb == "gamefile") {
        before_start();
        std::string name = w.next("a file name").text;
        // The body was cut from the tokens by read_commands, so a missing here-document shows up
        // only as an empty c.body.
        if (!c.body) throw Unreadable("a here-document (<<END ... END)", "none");
        setup_.game_files[name] = *c.body;
        return true;
    }
    if (verb == "file") {
        std::string name = w.next("a file name").text;
        // Only looks at the next word without taking it, since it may belong to one of the forms
        // further down. It is empty for a here-document, whose <<END word is already gone from the
        // tokens.
        const std::string& how = w.done() ? std::string() : w.peek()->text;
        if (how == "locked" || how == "unlocked" || how == "held" || how == "free") {
            w.next("locked, unlocked, held or free");
            bool lock = how == "locked" || how == "unlocked";
            bool on = how == "locked" || how == "held";
            // Before the start the wish is kept in a set that goes along with setup_, and
            // "unlocked" or "free" takes the name out again. Once the game runs the target is told
            // directly.
            std::set<std::string>& before = lock ? setup_.locked_files : setup_.held_files;
            if (!started_) {
                if (on)
                    before.insert(name);
                else
                    before.erase(name);
            } else if (lock) {
                target_.lock_data_file(name, on);
            } else {
                target_.hold_data_file(name, on);
            }
            return true;
        }
        if (w.take("age")) {
            Duration d = read_duration(w.next("how much older"));
            if (!started_)
                setup_.aged_files[name] = d;
            else
                target_.age_data_file(name, d);
            return true;
        }
        // No value means that the file is missing, while an empty string is a file of zero bytes.
        // The two must stay apart down to the end of this branch.
        std::optional<std::string> text;
        bool utf16 = false, big = false;  // written as UTF-16 with its byte order mark
        if (w.take("missing")) {
        } else if (w.take("text")) {
            text = w.next("the file's text").text;
        } else if (const Token* t = w.peek(); t != nullptr && (t->text == "utf16le" || t->text == "utf16be")) {
            utf16 = true;
            big = w.next("utf16le or utf16be").text == "utf16be";
            text = w.next("the file's text").text;
        } else if (w.take("repeat")) {
            uint64_t times = read_u64(w.next("a count"));
            std::string unit = w.next("the text to repeat").text;
            text = std::string();
            text->reserve(size_t(times) * unit.size());
            // For example, repeat 3 "ab" gives ababab. Placeholders in the repeated text are
            // filled in afterwards, at each place where they occur.
            for (uint64_t i = 0; i < times; ++i) *text += unit;
        } else if (c.body) {
            text = *c.body;
        } else {
            throw Unreadable(
                "<<END, text \"...\", utf16le \"...\", utf16be \"...\", repeat N \"...\", age D, locked, "
                "unlocked, held, free or missing",
                w.done() ? "the end of the line" : w.peek()->text);
        }
        // Placeholders are filled in before the conversion: in UTF-16 each of their letters takes
        // two bytes, and {pid} would no longer be found.
        if (text) text = fill_in_file(*text);
        if (text && utf16) text = utf16_file(*text, big);
        if (!started_) {
            // A missing file is stored too, as an entry without text. start() counts on such
            // entries when it decides whether to add its own ini file.
            setup_.data_files[name] = text;
        } else if (text) {
            target_.write_data_file(name, *text);
        } else {
            target_.remove_data_file(name);
        }
        return true;
    }
    if (verb == "world") {
        while (!w.done()) {
            // Options go to the running world once there is one, and to the set-up before that.
            // Asking target_ directly, not world(), keeps a "world" line from starting the game.
            WorldOptions& o = started_ ? target_.world().options() : setup_.world;
            if (w.take("spawn-needs-load")) {
                o.spawn_requires_loaded = read_switch(w.next("on or off"));
            } else if (w.take("leave-frames")) {
                o.leave_vehicle_frames = uint32_t(read_u64(w.next("a frame count")));
            } else if (w.take("delete-clears")) {
                o.delete_clears_handle = read_switch(w.next("on or off"));
            } else if (w.take("player-group")) {
                bool on = read_switch(w.next("on or off"));
                // A running world may have been made without a group for the player, so the option
                // alone would not be enough. The check for an empty group keeps a repeated "on"
                // from adding a second one.
                if (started_ && on && target_.world().group_of(target_.world().player()).empty())
                    target_.world().add_group(target_.world().player());
                o.player_has_group = on;
            } else {
                throw Unreadable("a world option", w.peek()->text);
            }
        }
        return true;
    }
    return false;
}

// --- actions ------------------------------------------------------------------------------

bool Runner::action_command(const std::string& verb, Words& w) {
    if (verb == "start") {
        start();
    } else if (verb == "frame") {
        start();
        target_.frame();
    } else if (verb == "frames") {
        // Arguments are read before start() here and in the actions below, so a line that can't be
        // read does not start the game just to fail.
        uint64_t n = read_u64(w.next("a frame count"));
        start();
        for (uint64_t i = 0; i < n; ++i) target_.frame();
    } else if (verb == "wait") {
        Duration d = read_duration(w.next("a time"));
        start();
        target_.run_for(d);
    } else if (verb == "wait-spawned") {
        // Real time under Wine: a busy machine may need longer than the file's
        // waits before the module has made its peds.
        uint64_t n = read_u64(w.next("a count"));
        // Ten seconds unless the line says otherwise. Running out of time is no failure here: the
        // script goes on, and a later "expect" has to check the count.
        Duration most = w.done() ? seconds(10) : read_duration(w.next("a time"));
        start();
        constexpr Duration kStep = ms(100);
        // The count is checked before each step, so nothing runs when enough peds are there
        // already. Time passes in whole steps: a limit of 250 ms allows three, 300 ms in all.
        for (Duration waited = 0; world().spawned().size() < n && waited < most; waited += kStep)
            target_.run_for(kStep);
    } else if (verb == "watch") {
        start();
        target_.watch_frames();
    } else if (verb == "press" || verb == "release" || verb == "tap" || verb == "flick") {
        uint8_t vk = read_key(w.next("a key"));
        start();
        // tap: down, a frame, up, a frame; flick: down and up before the next
        // frame (a tap shorter than a frame).
        if (verb != "release") target_.key(vk, false);
        if (verb == "tap") target_.frame();
        if (verb != "press") target_.key(vk, true);
        if (verb == "tap") target_.frame();
    } else if (verb == "async") {
        uint8_t vk = read_key(w.next("a key"));
        const Token& state = w.next("down or up");
        if (state.text != "down" && state.text != "up") throw Unreadable("down or up", state.text);
        start();
        target_.async_key(vk, state.text == "down");
    } else if (verb == "pad" && w.peek() != nullptr && !w.peek()->text.empty() &&
               (std::isalpha(static_cast<unsigned char>(w.peek()->text[0])) != 0)) {
        // A word that starts with a letter means the controller form, such as "pad press A". A
        // number, with or without a minus sign, falls through to the getPadState form further
        // down.
        start();
        pad_command(w);
    } else if (verb == "foreground") {
        const std::string& who = w.next("game, other or none").text;
        if (who != "game" && who != "other" && who != "none") throw Unreadable("game, other or none", who);
        start();
        target_.foreground(who == "game" ? Foreground::game : who == "other" ? Foreground::other : Foreground::none);
    } else if (verb == "pad") {
        int32_t r = int32_t(read_int(w.next("getPadState's result")));
        // Only byte 2 is set and the other eleven are zero, so "pad 1 200" means result 1 with the
        // left trigger at 200.
        std::array<uint8_t, 12> bytes{};
        bytes[2] = uint8_t(read_u64(w.next("the left trigger (byte 2)")));
        start();
        target_.pad(r, bytes);
    } else if (verb == "unload") {
        start();
        target_.unload();
    } else if (verb == "load") {
        start();
        target_.load_again();
    } else if (verb == "restart-script") {
        start();
        target_.restart_script();
    } else if (verb == "readiness") {
        uint64_t v = read_u64(w.next("a readiness value"));
        start();
        target_.set_readiness(v);
    } else if (verb == "forget") {
        // "disk-calls" is tried first and "calls" only when that fails, so exactly one of the two
        // lists is cleared per line.
        const bool disk = w.take("disk-calls");
        if (!disk && !w.take("calls"))
            throw Unreadable("calls or disk-calls", w.done() ? "the end of the line" : w.peek()->text);
        start();
        if (disk)
            target_.clear_disk_calls();
        else
            target_.clear_calls();
    } else if (verb == "window") {
        // Read as 64-bit numbers and checked before they are narrowed, so a huge value can't wrap
        // round into the allowed range. The game is not started, so this line may stand among the
        // set-up lines.
        int64_t width = read_int(w.next("a width in pixels"));
        int64_t height = read_int(w.next("a height in pixels"));
        if (width < 1 || width > kMaxWindowSide || height < 1 || height > kMaxWindowSide)
            throw Unreadable("a window size from 1 x 1 to 16384 x 16384",
                             std::to_string(width) + " x " + std::to_string(height));
        set_window(int32_t(width), int32_t(height));
    } else if (verb == "shot") {
        // Placeholders work in picture names: "menu-{window}" gives each window size a file of its
        // own, such as menu-1920x1080.png.
        std::string name = substitute(w.next("a picture name").text);
        start();
        // Without a shots folder the line still starts the game but draws nothing, so a scenario
        // runs the same commands whether or not pictures are wanted.
        if (!options_.shots_dir.empty()) {
            std::string path = options_.shots_dir + "/" + name + ".png";
            if (!write_screenshot(path, window_width_, window_height_, target_.draws(), target_.texture_paths()))
                throw Unreadable("a picture written to " + path, "an error");
        }
    } else {
        return false;
    }
    return true;
}

// pad connect|disconnect [slot N]; pad press|release|tap BUTTON... [slot N];
// pad lt|rt TRAVEL [slot N]. The left trigger also moves what the host's
// getPadState reports (its byte 2), as the same trigger would.
void Runner::pad_command(Words& w) {
    const std::string how = w.next("connect, disconnect, press, release, tap, lt or rt").text;
    std::vector<std::string> buttons;
    // Stays -1 for all but lt and rt. The choice of action at the end relies on this, as 0 is a
    // real travel: a trigger let go.
    int64_t travel = -1;
    if (how == "lt" || how == "rt") {
        travel = read_int(w.next("the trigger's travel, 0 to 255"));
        if (travel < 0 || travel > 255) throw Unreadable("the trigger's travel, 0 to 255", std::to_string(travel));
    } else if (how == "press" || how == "release" || how == "tap") {
        while (!w.done() && w.peek()->text != "slot") buttons.push_back(w.next("a button").text);
        if (buttons.empty()) throw Unreadable("a button", "the end of the line");
    } else if (how != "connect" && how != "disconnect") {
        throw Unreadable("connect, disconnect, press, release, tap, lt or rt", how);
    }
    // Slot 0 when the line names none. The slot comes after the button names, which is why the
    // loop above stops at the word "slot".
    uint32_t slot = 0;
    if (w.take("slot")) {
        slot = uint32_t(read_u64(w.next("a slot, 0 to 3")));
        if (slot > 3) throw Unreadable("a slot, 0 to 3", std::to_string(slot));
    }
    // The slot's state is kept between lines, so presses add up: after "pad press A" and "pad
    // press LB" the buttons are 0x1000 | 0x0100 = 0x1100, and releasing A leaves 0x0100.
    PadSlotState& s = pads_[slot];
    auto set_trigger = [&](bool left, uint8_t value) {
        (left ? s.left_trigger : s.right_trigger) = value;
        // Only the left trigger reaches getPadState, with result 1 and whichever slot it belongs
        // to. The slot's own state is not sent here, so callers must follow up with pad_slot().
        if (left) {
            std::array<uint8_t, 12> bytes{};
            bytes[2] = value;
            target_.pad(1, bytes);
        }
    };
    auto set_buttons = [&](bool down) {
        for (const std::string& name : buttons) {
            const PadButtonBit* found = nullptr;
            for (const PadButtonBit& b : kPadButtonBits)
                if (name == b.name) found = &b;
            // An unknown name throws before pad_slot() is called, so the target does not see the
            // buttons named before it on the line.
            if (found == nullptr) throw Unreadable("a button (A, LB, LT, DPAD_UP, ...)", name);
            if (found->bit == 0)
                set_trigger(name == "LT", down ? 255 : 0);
            else if (down)
                s.buttons = uint16_t(s.buttons | found->bit);
            else
                s.buttons = uint16_t(s.buttons & ~found->bit);
        }
        // Sent once after all names are handled, so buttons named together change together, in the
        // same frame.
        target_.pad_slot(slot, s);
    };
    if (how == "connect" || how == "disconnect") {
        // Both directions start from an empty state, so a controller that is connected again has
        // no buttons held from before.
        s = PadSlotState{};
        s.connected = how == "connect";
        target_.pad_slot(slot, s);
    } else if (travel >= 0) {
        set_trigger(how == "lt", uint8_t(travel));
        target_.pad_slot(slot, s);
    } else if (how == "tap") {
        set_buttons(true);
        // A frame runs after the press and another after the release, so the module gets a frame
        // in each state before the next command.
        target_.frame();
        set_buttons(false);
        target_.frame();
    } else {
        set_buttons(how == "press");
    }
}

}  // namespace scn

// Each call makes its own Runner, so counts, controller state and window size start afresh. The
// target is the caller's and keeps whatever earlier runs did to it.
ScenarioResult run_scenario(std::string_view text, ScenarioTarget& target, std::ostream& out,
                            const ScenarioOptions& options) {
    scn::Runner runner(target, out, options);
    return runner.run(text);
}

namespace {

// "1920x1080" into its two numbers, each from 1 to 16384.
bool read_window_size(const std::string& text, ScenarioOptions& options) {
    size_t x = text.find('x');
    // Both sides of the x must hold something, as in neither "x1080" nor "1920x"; std::stoll below
    // would throw on an empty string.
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    int64_t size[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        // Five digits are enough for 16384 and keep std::stoll well within range. A second x, as
        // in 10x20x3, ends up in the right-hand part and is refused there as a non-digit.
        if (parts[i].size() > 5 || parts[i].find_first_not_of("0123456789") != std::string::npos) return false;
        size[i] = std::stoll(parts[i]);
        if (size[i] < 1 || size[i] > scn::kMaxWindowSide) return false;
    }
    // Written only once both numbers have passed, so a refused size leaves the options untouched.
    options.window_width = int32_t(size[0]);
    options.window_height = int32_t(size[1]);
    return true;
}

}  // namespace

// Returns 0 when nothing failed, 1 when something did or the file can't be opened, and 2 for a
// wrong command line. The wrapper in runner_main.cpp takes out --report first and turns only a 0
// into 1 when its report can't be written.
int scenario_main(int argc, char** argv, ScenarioTarget& target) {
    const char* usage = "usage: wardkeep-scenario FILE.scn [--shots DIR] [--window WxH] [--log FILE]\n";
    std::string file;
    ScenarioOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--shots" && i + 1 < argc) {
            options.shots_dir = argv[++i];
        } else if (a == "--window" && i + 1 < argc) {
            if (!read_window_size(argv[++i], options)) {
                std::cerr << "wardkeep-scenario: --window wants WIDTHxHEIGHT (1 to 16384 each), not " << argv[i]
                          << "\n";
                return 2;
            }
        } else if (a == "--log" && i + 1 < argc) {
            options.log_copy = argv[++i];
        } else if (file.empty()) {
            file = a;
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    if (file.empty()) {
        std::cerr << usage;
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Says this in the form of an ordinary failed check with its totals line, so whoever reads
        // the output needs no special case for it.
        std::cout << "FAIL " << file << ": expected a scenario file, saw none\n0 passed, 1 failed\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Files that name the key file are left as they are.
    options.report_at_end = std::getenv("WK_SCENARIO_REPORT_KEY") != nullptr &&
                            text.str().find("Wardkeep.ini") == std::string::npos;
    ScenarioResult r = run_scenario(text.str(), target, std::cout, options);
    return r.failed == 0 ? 0 : 1;
}

}  // namespace wk::sim
