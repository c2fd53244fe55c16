// Expectations of a scenario: log lines, notices, the host's log, drawing,
// files, native calls and the state of the world.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "sim/scenario_runner.h"

namespace wk::sim::scn {

namespace {

// How many matches an expectation wants.
struct Want {
    // These defaults are the plain form: with neither "no" nor a count on the line, one match or
    // more is enough.
    bool exact = false;
    uint64_t n = 1;
    // With n = 2, an exact want passes on 2 alone, while an open one passes on 2, 3 and up. An
    // exact want of 0 is how "no" is expressed.
    bool met(uint64_t seen) const { return exact ? seen == n : seen >= n; }
    std::string text(const char* things) const { return (exact ? "" : "at least ") + std::to_string(n) + " " + things; }
};

// Reads the optional count that ends an expectation, so callers take their own words first. "no"
// starts from exactly zero, and a "count N" or "at-least N" that follows replaces that start. With
// none of them the result is at least one.
Want read_want(Words& w, bool negated) {
    Want want;
    if (negated) want = Want{true, 0};
    if (w.take("count")) {
        want = Want{true, read_u64(w.next("a count"))};
    } else if (w.take("at-least")) {
        want = Want{false, read_u64(w.next("a count"))};
    }
    return want;
}

// Cuts at the first space and skips the whole run of spaces after it, so "12:00:01  INFO x"
// becomes "INFO x". A line without a space has nothing to cut and comes back whole.
std::string trimmed_after_timestamp(const std::string& line) {
    size_t sp = line.find(' ');
    if (sp == std::string::npos) return line;
    size_t i = sp;
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

// Quotes a text for the report. Line feeds, quotes and backslashes are escaped, so a text of
// several lines still prints as part of one PASS or FAIL line.
std::string shown(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out.push_back(c);
    }
    return out + "\"";
}

// Makes the label printed after PASS or FAIL: the source line behind its first "expect", with
// outer blanks removed. "expect no notice" gives "no notice". The source has to contain that word,
// since the cut is counted from where it is found.
std::string what_of(const std::string& source) {
    std::string s = source;
    // The first occurrence is the command itself, so the same word later in the line, in a quoted
    // message for instance, stays in the label.
    size_t at = s.find("expect");
    s = s.substr(at + 6);
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// One slot pattern of "args": any value, or an exact slot value.
struct SlotPattern {
    // A default pattern is the "*" of "args". The value is looked at only when this is false.
    bool any = true;
    uint64_t value = 0;
};

// Uses the exception of read_float as the answer, so that "near" can tell a point from a name
// without consuming the token. An entity name that reads as a number is therefore taken for a
// coordinate.
bool is_number(const Token& t) {
    try {
        read_float(t);
        return true;
    } catch (const Unreadable&) {
        return false;
    }
}

// Tells where optional words end and the count begins. The end of the line (null) stops too. A
// quoted "count" does not, which lets a scenario look for that very word as a text.
bool is_stop_word(const Token* t) {
    return t == nullptr || (!t->quoted && (t->text == "count" || t->text == "at-least"));
}

// The picture a texture was made from, by its file name without ".png".
std::string picture_name(const std::vector<std::string>& texture_paths, int32_t texture) {
    // Drawing calls refer to textures by index. A negative index or one past the list yields "?"
    // instead of reading outside the vector.
    if (texture < 0 || size_t(texture) >= texture_paths.size()) return "?";
    const std::string& path = texture_paths[size_t(texture)];
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The length test leaves a file called just ".png" with its name. "icons/sword.png" ends up as
    // "sword", while other extensions are kept, so they have to be written in the scenario.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    return name;
}

// One check of a single frame (for "every-frame"): what it wants, and
// whether a frame holds it, with what that frame showed when it does not.
struct FrameTest {
    // Completes the "expected" part of the report, where the caller adds "in each of the N frames
    // watched".
    std::string wants;
    // Fills saw only when it returns false; the caller reads it just in that case.
    std::function<bool(const FrameRecord&, std::string& saw)> holds;
};

// Reads the words of an "every-frame" check once and packs them into a closure, which the caller
// then runs on each watched frame. Unreadable words throw here, before a frame is looked at.
FrameTest frame_test(Words& w, const std::vector<std::string>& texture_paths) {
    const Token& kind = w.next("drawn, image, draws, block-input or disabled-controls");
    if (kind.text == "drawn") {
        std::optional<std::string> text;
        if (!w.done()) text = w.next("a drawn text").text;
        return {text ? "the text " + shown(*text) + " drawn" : "some text drawn",
                [text](const FrameRecord& f, std::string& saw) {
                    // Counts the texts passed over. When the search fails without a wanted text,
                    // this count is necessarily 0; with one, it tells how many different texts the
                    // frame had.
                    uint64_t texts = 0;
                    for (const DrawCall& d : f.draws) {
                        if (d.kind != DrawCall::Kind::Text) continue;
                        ++texts;
                        if (!text || d.text == *text) return true;
                    }
                    saw = std::to_string(texts) + " other texts";
                    return false;
                }};
    }
    if (kind.text == "image") {
        std::string name = w.next("a picture's name").text;
        // The name is copied into the closure but the path list is held by reference, so the
        // caller's vector must outlive the FrameTest.
        return {"the picture " + name + " drawn", [name, &texture_paths](const FrameRecord& f, std::string& saw) {
                    for (const DrawCall& d : f.draws)
                        if (d.kind == DrawCall::Kind::Image && picture_name(texture_paths, d.texture) == name)
                            return true;
                    saw = std::to_string(f.draws.size()) + " drawing calls without it";
                    return false;
                }};
    }
    if (kind.text == "draws") {
        uint64_t n = read_u64(w.next("a count"));
        return {std::to_string(n) + " drawing calls", [n](const FrameRecord& f, std::string& saw) {
                    saw = std::to_string(f.draws.size());
                    return f.draws.size() == n;
                }};
    }
    if (kind.text == "block-input" || kind.text == "disabled-controls") {
        // Both kinds compare one per-frame counter with an exact number, so they share a branch
        // and differ in the counter read and the wording.
        const bool block = kind.text == "block-input";
        uint64_t n = read_u64(w.next("a count"));
        return {std::to_string(n) + (block ? " blockGameInput(3) calls" : " controls disabled"),
                [n, block](const FrameRecord& f, std::string& saw) {
                    uint64_t seen = block ? f.block_input : f.disabled_controls;
                    saw = std::to_string(seen);
                    return seen == n;
                }};
    }
    throw Unreadable("drawn, image, draws, block-input or disabled-controls", kind.text);
}

}  // namespace

// Handles one "expect" line. It takes an optional "no" and the kind, then the branch for that kind
// reads its own words, asks the target or the world, calls report once and returns. Words that
// make no sense throw Unreadable instead of reporting a failure.
void Runner::expect(const Command& c, Words& w) {
    std::string what = what_of(c.source);
    bool negated = w.take("no");
    const Token& kind = w.next("what to expect");
    const std::string& k = kind.text;

    // near: lines worth showing when the count is off (those close to the wanted one).
    auto count_lines = [&](auto&& matches, const char* things, auto&& near) {
        // The count stands at the end of the line, so this helper may run only after the branch
        // has read its level, message, fields or text.
        Want want = read_want(w, negated);
        w.finish();
        uint64_t seen = 0;
        std::string close;
        std::vector<std::string> lines = target_.log_lines();
        // Each line is put to two tests: matches decides the count, and near, which is usually
        // looser, collects lines that help to explain a failure.
        for (const std::string& line : lines) {
            if (matches(line)) ++seen;
            // The length is tested before a line is added, so the last one may carry the text past
            // 600 characters, but nothing is added after that.
            if (near(line) && close.size() < 600) close += (close.empty() ? "" : " | ") + trimmed_after_timestamp(line);
        }
        // With no near line at all, the newest log line at least shows how far the run had come.
        if (close.empty() && !lines.empty()) close = "last line: " + trimmed_after_timestamp(lines.back());
        bool ok = want.met(seen);
        // The collected lines are printed on failure only; a pass shows the bare number.
        report(what, ok, want.text(things), std::to_string(seen) + (ok || close.empty() ? "" : " (" + close + ")"));
    };

    if (k == "log") {
        // Level, target and message are each compared whole, and "*" accepts anything in that
        // place.
        std::string level = w.next("a level or *").text;
        std::string target = w.next("a target or *").text;
        std::string message = substitute(w.next("a message or *").text);
        std::vector<std::pair<std::string, std::string>> fields;
        // Fields run up to the end of the line or an unquoted "count" or "at-least". Their order
        // does not matter, because each is looked up by name in the log line.
        while (!w.done() && !is_stop_word(w.peek())) {
            const Token& f = w.next("name=value");
            // Only the first "=" separates, so "path=a=b" asks for a field "path" with the value
            // "a=b".
            size_t eq = f.text.find('=');
            if (eq == std::string::npos) throw Unreadable("name=value", f.text);
            fields.emplace_back(f.text.substr(0, eq), substitute(f.text.substr(eq + 1)));
        }
        count_lines(
            [&](const std::string& line) {
                // A line that does not parse as a log line counts as no match; it is not an error.
                std::optional<LogLine> l = parse_log_line(line);
                if (!l) return false;
                if (level != "*" && l->level != level) return false;
                if (target != "*" && l->target != target) return false;
                if (message != "*" && l->message != message) return false;
                for (auto& [name, value] : fields) {
                    const std::string* v = l->field(name);
                    // The field has to be present even when its value is given as "*". The logged
                    // value is unquoted first, so the scenario gives the bare text. Fields of the
                    // line that the scenario does not name are ignored.
                    if (v == nullptr || (value != "*" && unquote(*v) != value)) return false;
                }
                return true;
            },
            "matching lines",
            [&](const std::string& line) {
                // Looks at the message alone, so a line with the right message but a different
                // level, target or field value turns up in the failure text.
                std::optional<LogLine> l = parse_log_line(line);
                return l && (message == "*" || l->message == message);
            });
        return;
    }
    if (k == "log-line") {
        std::string text = substitute(w.next("the line after its timestamp").text);
        // The rest of the line must be equal in full, spaces included. The near test refuses every
        // line, so a failure shows the last log line.
        count_lines([&](const std::string& line) { return trimmed_after_timestamp(line) == text; }, "such lines",
                    [](const std::string&) { return false; });
        return;
    }
    if (k == "notice") {
        std::optional<std::string> text;
        // Without a text, every notice counts, and a stop word directly after "notice" begins the
        // count.
        if (!w.done() && !is_stop_word(w.peek())) text = substitute(w.next("a notice text").text);
        count_lines(
            [&](const std::string& line) {
                std::optional<LogLine> l = parse_log_line(line);
                // A notice is recognised by its trace in the log: an INFO line of this target with
                // the message "wardkeep", whose "words" field carries the text.
                if (!l || l->level != "INFO" || l->target != "wardkeep::mods" || l->message != "wardkeep") return false;
                const std::string* words = l->field("words");
                return words != nullptr && (!text || unquote(*words) == *text);
            },
            "notices",
            [&](const std::string& line) {
                std::optional<LogLine> l = parse_log_line(line);
                // Drops the tests of level and words, so notices with another text are listed when
                // the wanted one is not found.
                return l && l->message == "wardkeep" && l->target == "wardkeep::mods";
            });
        return;
    }
    if (k == "host-log") {
        std::string text = substitute(w.next("a line of the host's log").text);
        Want want = read_want(w, negated);
        w.finish();
        std::vector<std::string> lines = target_.host_log();
        // Counts lines equal to the text from end to end; a line that merely contains it does not
        // count.
        uint64_t seen = uint64_t(std::count(lines.begin(), lines.end(), text));
        report(what, want.met(seen), want.text("such lines"), std::to_string(seen));
        return;
    }
    if (k == "drawn") {
        std::optional<std::string> text;
        if (!w.done() && !is_stop_word(w.peek())) text = substitute(w.next("a drawn text").text);
        Want want = read_want(w, negated);
        w.finish();
        uint64_t seen = 0;
        std::string texts;
        // Every text call goes into the list for the report, and only the matching ones are
        // counted. The same text drawn twice counts as two.
        for (const DrawCall& d : target_.draws()) {
            if (d.kind != DrawCall::Kind::Text) continue;
            texts += (texts.empty() ? "" : ", ") + shown(d.text);
            if (!text || d.text == *text) ++seen;
        }
        report(what, want.met(seen), want.text("such texts drawn"),
               std::to_string(seen) + (texts.empty() ? "" : " (drawn: " + texts + ")"));
        return;
    }
    if (k == "image") {
        std::string name = w.next("a picture's name").text;
        Want want = read_want(w, negated);
        w.finish();
        // Fetched once before the loop, since each image call carries only an index into this
        // list.
        std::vector<std::string> paths = target_.texture_paths();
        uint64_t seen = 0;
        for (const DrawCall& d : target_.draws())
            if (d.kind == DrawCall::Kind::Image && picture_name(paths, d.texture) == name) ++seen;
        report(what, want.met(seen), want.text("such pictures drawn"), std::to_string(seen));
        return;
    }
    if (k == "every-frame") {
        // Refused because "no" could be read in two ways here: in no frame, or not in every frame.
        if (negated) throw Unreadable("expect every-frame without no", "no");
        // Frames are recorded only under a watch, so a line without one is treated as unreadable,
        // not as a failed check.
        if (!target_.watching()) throw Unreadable("a watch line before it", "none");
        // The image test keeps a reference to this vector, so it has to be declared before the
        // test and live as long.
        std::vector<std::string> paths = target_.texture_paths();
        FrameTest test = frame_test(w, paths);
        w.finish();
        const std::vector<FrameRecord>& frames = target_.watched_frames();
        uint64_t failing = 0;
        std::string first;
        for (size_t i = 0; i < frames.size(); ++i) {
            std::string saw;
            if (test.holds(frames[i], saw)) continue;
            // The increment inside the condition keeps the detail of the first failing frame and
            // still counts the rest. Frames are numbered from 1 in the report.
            if (failing++ == 0) first = "frame " + std::to_string(i + 1) + ": " + saw;
        }
        // An empty recording fails. Otherwise a watch that caught no frame would pass any test.
        report(what, !frames.empty() && failing == 0,
               test.wants + " in each of the " + std::to_string(frames.size()) + " frames watched",
               frames.empty() ? "no frame" : std::to_string(failing) + " frames without it (first " + first + ")");
        return;
    }
    if (k == "draws") {
        // Stays empty when no kind is named, and then all drawing calls count.
        std::optional<DrawCall::Kind> only;
        if (w.take("rect"))
            only = DrawCall::Kind::Rect;
        else if (w.take("text"))
            only = DrawCall::Kind::Text;
        else if (w.take("image"))
            only = DrawCall::Kind::Image;
        // The number is required and exact here, without "at-least". After "no" none is read, as
        // the want is already exactly zero.
        Want want = negated ? Want{true, 0} : Want{true, read_u64(w.next("a count"))};
        w.finish();
        uint64_t seen = 0;
        for (const DrawCall& d : target_.draws())
            if (!only || d.kind == *only) ++seen;
        report(what, want.met(seen), want.text("drawing calls"), std::to_string(seen));
        return;
    }
    if (k == "finite-draws") {
        w.finish();
        // Every number handed to the host's drawing: positions, sizes, text
        // sizes and opacities.
        uint64_t bad = 0;
        // Adds one for each bad value, not for each call: a call whose x and y are both NaN
        // contributes 2.
        for (const DrawCall& d : target_.draws())
            for (float v : {d.x, d.y, d.w, d.h, d.size, d.opacity}) bad += !std::isfinite(v);
        report(what, (bad == 0) != negated, "no number that is not finite", std::to_string(bad) + " such numbers");
        return;
    }
    if (k == "sounds") {
        Want want = negated ? Want{true, 0} : Want{true, read_u64(w.next("a count"))};
        w.finish();
        // Empty means that the target cannot count sounds, which differs from zero sounds, so it
        // ends in Unreadable even for "no sounds".
        std::optional<uint64_t> seen = target_.sounds_played();
        if (!seen) throw Unreadable("a target that counts sounds (the native one)", "sounds");
        report(what, want.met(*seen), want.text("sounds played"), std::to_string(*seen));
        return;
    }
    if (k == "block-input") {
        uint64_t n = read_u64(w.next("a count"));
        w.finish();
        uint64_t seen = target_.block_input_calls();
        report(what, seen == n, std::to_string(n) + " calls", std::to_string(seen));
        return;
    }
    if (k == "file") {
        std::string name = w.next("a file name").text;
        // Read once, before the form of the check is known, so the test and the report speak of
        // the same contents. Empty stands for a file that is not there, unlike an empty string,
        // which is a file of no bytes.
        std::optional<std::string> now = target_.read_data_file(name);
        if (w.take("missing")) {
            w.finish();
            // Comparing with negated flips the result when "no" was given. For an absent file,
            // "missing" is true and passes, while with "no" it becomes false and fails. The other
            // file checks flip in the same way.
            report(what, !now.has_value() != negated, negated ? "the file" : "no file",
                   now ? "one of " + std::to_string(now->size()) + " bytes" : "none");
            return;
        }
        if (w.take("lines")) {
            uint64_t n = read_u64(w.next("a count"));
            w.finish();
            // Counts line feeds, so a last line without one is not included: "a\nb" has 1 line
            // here. An absent file does not pass as one with 0 lines, because the report also
            // requires the file to exist.
            uint64_t seen = now ? uint64_t(std::count(now->begin(), now->end(), '\n')) : 0;
            report(what, (now && seen == n) != negated, std::to_string(n) + " lines",
                   now ? std::to_string(seen) : std::string("no file"));
            return;
        }
        if (w.take("contains")) {
            std::string part = substitute(w.next("a text").text);
            w.finish();
            // An absent file contains nothing, so "contains" fails for it and the form with "no"
            // passes.
            bool has = now && now->find(part) != std::string::npos;
            report(what, has != negated, (negated ? "no " : "") + shown(part),
                   now ? shown(*now) : std::string("no file"));
            return;
        }
        std::string text;
        // The text on the line is tried first and the <<END body second. Either way the file must
        // equal it byte for byte, final line feed included.
        if (w.take("text"))
            text = w.next("the file's text").text;
        else if (c.body)
            text = *c.body;
        else
            throw Unreadable("<<END, text \"...\", contains \"...\" or missing",
                             w.done() ? "the end of the line" : w.peek()->text);
        w.finish();
        // Done after the choice, so that both forms go through the same substitution.
        text = substitute(text);
        report(what, (now && *now == text) != negated, shown(text), now ? shown(*now) : std::string("no file"));
        return;
    }
    if (k == "disk-calls") {
        if (!c.body)
            throw Unreadable("<<END with one disk call a line", w.done() ? "the end of the line" : w.peek()->text);
        w.finish();
        // Both sides are written as one string, each call followed by "; ", and compared whole.
        // Order, number and wording of the calls all matter, and the report can print both strings
        // as they are.
        std::string want, seen;
        size_t from = 0;
        // Takes the body line by line and skips blank ones. "open a\n\nread b" adds "open a; "
        // here and leaves "read b" to the statement after the loop.
        for (size_t lf; (lf = c.body->find('\n', from)) != std::string::npos; from = lf + 1)
            if (lf > from) want += c.body->substr(from, lf - from) + "; ";
        // A last line without a line feed is not seen by the loop and is added here.
        if (from < c.body->size()) want += c.body->substr(from) + "; ";
        for (const std::string& call : target_.disk_calls()) seen += call + "; ";
        report(what, (want == seen) != negated, want, seen);
        return;
    }
    if (k == "calls") {
        // Stays empty for "any" or when no native is named, and then calls to every native are
        // considered.
        std::optional<Native> native;
        if (!w.done() && !is_stop_word(w.peek()) && w.peek()->text != "args") {
            if (!w.take("any")) native = read_native(w.next("a native"));
        }
        // Patterns stand for slots from the first one on, so a slot in the middle is reached by
        // writing "*" for those before it.
        std::vector<SlotPattern> slots;
        if (w.take("args")) {
            while (!w.done() && !is_stop_word(w.peek())) {
                const Token& a = w.next("a slot value");
                if (a.text == "*") {
                    slots.push_back({});
                } else if (a.text.size() > 1 && a.text[0] == '@') {
                    // An entity takes two slots, the low half and then the high half, so a pattern
                    // after "@name" describes the slot two places further on.
                    EntityHandle h = entity(Token{a.text.substr(1), false});
                    slots.push_back({false, h.lo});
                    slots.push_back({false, h.hi});
                } else if (a.text.size() > 1 && a.text[0] == '#') {
                    slots.push_back({false, game_hash(a.text.substr(1))});
                } else if (a.text.find('.') != std::string::npos) {
                    // The point decides the type: "1.0" is compared as the bits of a float,
                    // 1065353216, while "1" falls through to the integer 1. A float argument must
                    // therefore be written with a point.
                    float f = read_float(a);
                    uint32_t bits;
                    // Copies the bit pattern; a conversion would turn 1.5 into 1.
                    std::memcpy(&bits, &f, 4);
                    slots.push_back({false, bits});
                } else if (a.text.rfind("hire", 0) == 0) {
                    slots.push_back({false, read_model(a)});
                } else {
                    int64_t v = read_int(a);
                    // Negative numbers are cut to 32 bits and widened with zeros, so -1 is
                    // compared as 4294967295 and not as 64 set bits. Other values keep their full
                    // width.
                    slots.push_back({false, v < 0 ? uint64_t(uint32_t(int32_t(v))) : uint64_t(v)});
                }
            }
        }
        Want want = read_want(w, negated);
        w.finish();
        uint64_t seen = 0;
        for (const RecordedCall& rc : target_.calls()) {
            if (native && rc.native != *native) continue;
            bool ok = true;
            // Patterns cover the leading arguments, and further ones in the call are ignored. A
            // fixed value needs a real argument in its place: "args * 5" does not match a call
            // with one argument, because slot 1 is not below arg_count.
            for (size_t i = 0; i < slots.size() && ok; ++i)
                ok = slots[i].any || (i < kArgSlots && int32_t(i) < rc.arg_count && rc.slots[i] == slots[i].value);
            if (ok) ++seen;
        }
        report(what, want.met(seen), want.text("such calls"), std::to_string(seen));
        return;
    }
    if (k == "bad-calls") {
        uint64_t n = read_u64(w.next("a count"));
        w.finish();
        std::string names;
        // Lists the natives by name in the order recorded, so a failing count also tells which
        // calls were bad.
        for (Native b : world().bad_calls()) names += std::string(names.empty() ? "" : ", ") + native_entry(b).name;
        uint64_t seen = world().bad_calls().size();
        report(what, seen == n, std::to_string(n), std::to_string(seen) + (names.empty() ? "" : " (" + names + ")"));
        return;
    }
    if (k == "disabled-controls") {
        uint64_t n = read_u64(w.next("a count"));
        w.finish();
        uint64_t seen = world().disabled_controls().size();
        report(what, seen == n, std::to_string(n) + " controls disabled this frame", std::to_string(seen));
        return;
    }
    if (k == "spawn-calls") {
        uint64_t n = read_u64(w.next("a count"));
        w.finish();
        report(what, world().spawn_calls() == n, std::to_string(n), std::to_string(world().spawn_calls()));
        return;
    }
    if (k == "ped") {
        const Token& name = w.next("a ped's name");
        World& wd = world();
        // "player" is reserved for the player's ped. For another name the pointer may be null,
        // which "exists" and "gone" test directly and the other states reach through need().
        const Ped* p = name.text == "player" ? &wd.player_ped() : wd.ped_named(name.text);
        EntityHandle player_group = wd.player_ped().group;
        std::string expected, saw;
        bool pass = true;
        auto check = [&](bool ok, std::string want, std::string got) {
            // Keeps the first state that fails and ignores later ones, so the report names one
            // clear cause even if several are wrong.
            if (pass && !ok) pass = false, expected = std::move(want), saw = std::move(got);
        };
        auto need = [&]() -> const Ped& {
            // A state of a ped that is not there can be neither true nor false, so it throws
            // instead of counting as a failed check.
            if (p == nullptr) throw Unreadable("a ped named " + name.text, "none");
            return *p;
        };
        auto position_of = [&](EntityHandle h) -> Vec3 {
            if (const Ped* q = wd.ped(h)) return q->pos;
            return wd.vehicle(h)->pos;  // entity() names only peds and vehicles
        };
        // Several states may follow one name, and all must hold, as in "ped guard alive on-foot
        // health 200".
        while (!w.done()) {
            if (w.take("exists")) {
                check(p != nullptr, "it to exist", "no ped named " + name.text);
            } else if (w.take("gone")) {
                check(p == nullptr, "it gone", "it still there");
            } else if (w.take("dead")) {
                check(need().dead(), "it dead", "health " + std::to_string(need().health));
            } else if (w.take("alive")) {
                check(!need().dead(), "it alive", "it dead");
            } else if (w.take("health")) {
                int64_t h = read_int(w.next("a health"));
                check(need().health == h, "health " + std::to_string(h), "health " + std::to_string(need().health));
            } else if (w.take("in-vehicle")) {
                EntityHandle v = entity(w.next("a vehicle"));
                check(need().vehicle == v, "it in that vehicle", need().in_vehicle() ? "it in another" : "it on foot");
            } else if (w.take("seat")) {
                int64_t s = read_int(w.next("a seat"));
                // The seat number is compared only while the ped sits in a vehicle; on foot the
                // check fails whatever the field holds.
                check(need().in_vehicle() && need().seat == s, "seat " + std::to_string(s),
                      need().in_vehicle() ? "seat " + std::to_string(need().seat) : "it on foot");
            } else if (w.take("on-foot")) {
                check(!need().in_vehicle(), "it on foot", "it in a vehicle");
            } else if (w.take("in-group")) {
                // The test for an empty group comes first, since a ped without a group would
                // otherwise equal a player without one. The player is not counted as a member.
                check(!player_group.empty() && need().group == player_group && !need().is_player,
                      "it in the player's group", need().group.empty() ? "no group" : "another group");
            } else if (w.take("no-group")) {
                check(need().group.empty(), "no group", "a group");
            } else if (w.take("task")) {
                Native n = read_native(w.next("a task native"));
                // Looks at the latest task alone; an earlier task with the wanted native does not
                // pass.
                const TaskRecord* t = need().last_task();
                check(t != nullptr && t->native == n, std::string("last task ") + native_entry(n).name,
                      t != nullptr ? native_entry(t->native).name : "no task");
            } else if (w.take("near")) {
                // near X Y Z R, or near NAME R (another ped or a vehicle)
                bool of_point = !w.done() && is_number(*w.peek());
                // A number begins three coordinates, anything else is one name. The distance is
                // read after either form, so this must run first.
                Vec3 at = of_point ? w.vec3() : position_of(entity(w.next("a point or a name")));
                float r = read_float(w.next("a distance"));
                float d = distance(need().pos, at);
                std::ostringstream s;
                s << "distance " << d << " (at " << need().pos.x << " " << need().pos.y << " " << need().pos.z << ")";
                // The limit belongs to "near": at exactly R this passes and "apart-from" fails, so
                // the two are opposites for the same R.
                check(d <= r, "within " + std::to_string(r), s.str());
            } else if (w.take("apart-from")) {
                Vec3 at = position_of(entity(w.next("a name")));
                float r = read_float(w.next("a distance"));
                float d = distance(need().pos, at);
                check(d > r, "farther than " + std::to_string(r), "distance " + std::to_string(d));
            } else if (w.take("armed")) {
                // Only the Gun kind counts as armed; a ped holding a weapon of any other kind is
                // "unarmed".
                check(weapon_kind(need().current_weapon) == WeaponKind::Gun, "a gun in hand", "none");
            } else if (w.take("unarmed")) {
                check(weapon_kind(need().current_weapon) != WeaponKind::Gun, "no gun in hand", "a gun");
            } else if (w.take("mission")) {
                check(need().mission, "a mission entity", "none");
            } else if (w.take("relationship")) {
                uint32_t r = read_hash(w.next("a relationship group"));
                check(need().relationship == r, std::to_string(r), std::to_string(need().relationship));
            } else if (w.take("heading")) {
                float h = read_float(w.next("a heading"));
                // Allows for rounding by less than half a degree: for a wanted 90, a heading of
                // 90.4 passes and 90.5 does not.
                check(std::abs(need().heading - h) < 0.5f, "heading " + std::to_string(h),
                      "heading " + std::to_string(need().heading));
            } else if (w.take("in-combat-with")) {
                EntityHandle o = entity(w.next("a name"));
                check(need().in_combat_with_ped(o), "it in combat with them", "not");
            } else {
                throw Unreadable("a ped state (exists, gone, dead, alive, health N, in-vehicle V, ...)",
                                 w.peek()->text);
            }
        }
        // "no" turns around the whole list, not each state: "no ped guard alive on-foot" passes if
        // the guard is dead or in a vehicle. The texts collected by check belong to the plain
        // reading, so they are cleared or replaced.
        if (negated) {
            pass = !pass;
            if (pass)
                expected.clear(), saw.clear();
            else
                expected = "not all of it", saw = "all of it";
        }
        report(what, pass, expected, saw);
        return;
    }
    if (k == "peds") {
        World& wd = world();
        // Starts with everyone but the player, and each filter word then removes those that do not
        // fit.
        std::vector<const Ped*> peds;
        for (const Ped* p : wd.peds())
            if (!p->is_player) peds.push_back(p);
        EntityHandle player_group = wd.player_ped().group;
        // Because every filter works on what the previous one left, the words combine as "and",
        // and their order does not change the final count.
        auto keep = [&](auto&& pred) {
            peds.erase(std::remove_if(peds.begin(), peds.end(), [&](const Ped* p) { return !pred(*p); }), peds.end());
        };
        while (!w.done() && !is_stop_word(w.peek())) {
            if (w.take("model")) {
                uint64_t m = read_model(w.next("a model"));
                keep([&](const Ped& p) { return p.model == m; });
            } else if (w.take("alive")) {
                keep([](const Ped& p) { return !p.dead(); });
            } else if (w.take("dead")) {
                keep([](const Ped& p) { return p.dead(); });
            } else if (w.take("in-vehicle")) {
                EntityHandle v = entity(w.next("a vehicle"));
                keep([&](const Ped& p) { return p.vehicle == v; });
            } else if (w.take("on-foot")) {
                keep([](const Ped& p) { return !p.in_vehicle(); });
            } else if (w.take("in-group")) {
                // As for a single ped, an empty player group matches nobody. The player needs no
                // test here, having been left out at the start.
                keep([&](const Ped& p) { return !player_group.empty() && p.group == player_group; });
            } else if (w.take("mission")) {
                keep([](const Ped& p) { return p.mission; });
            } else if (w.take("spawned")) {
                const auto& made = wd.spawned();
                // Keeps the peds whose handle is in the world's list of spawned entities; those
                // placed by other means drop out.
                keep([&](const Ped& p) { return std::find(made.begin(), made.end(), p.handle) != made.end(); });
            } else if (w.take("task")) {
                Native n = read_native(w.next("a task native"));
                keep([&](const Ped& p) { return p.last_task() != nullptr && p.last_task()->native == n; });
            } else if (w.take("near")) {
                // Takes a point only, unlike the "near" of a single ped, which also accepts a
                // name.
                Vec3 at = w.vec3();
                float r = read_float(w.next("a distance"));
                keep([&](const Ped& p) { return distance(p.pos, at) <= r; });
            } else {
                throw Unreadable("a ped filter (model, alive, dead, in-vehicle, in-group, ...) or count",
                                 w.peek()->text);
            }
        }
        // Without a count, one remaining ped is enough, and "no" demands that the filters leave
        // none.
        Want want = read_want(w, negated);
        w.finish();
        report(what, want.met(peds.size()), want.text("such peds"), std::to_string(peds.size()));
        return;
    }
    // Reached when no branch knew the word after "expect"; the message lists words that can stand
    // there.
    throw Unreadable(
        "log, log-line, notice, host-log, drawn, image, every-frame, draws, finite-draws, sounds, block-input, "
        "file, calls, bad-calls, disabled-controls, spawn-calls, ped or peds",
        k);
}

}  // namespace wk::sim::scn
