/*
 * Feeds key-file texts to the parser and compares the bindings, the exact log lines and the
 * displayed forms with what each text should give. A text goes through parse_keys to a result,
 * which log_keys turns into WARN lines followed by one INFO line for the keys and one for the pad;
 * a sink shared by the whole process collects these, and each check takes them out. The last tests
 * go through bound_keys() with a file in a temporary folder. That load happens once per process,
 * so folder, file and faults must be in place before the first call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/keys/key_file.h"
#include "src/keys/key_names.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"

using namespace wk;

namespace {

// Log lines as written, without the timestamp and its blank.
struct Capture {
    // Guards lines, since the loading test calls bound_keys() from four threads and the sink may
    // run on whichever of them does the load.
    std::mutex lock;
    std::vector<std::string> lines;
} g_capture;

// The context is the Capture given to install_sink. The line is copied and trimmed before the lock
// is taken, so the lock covers just the push.
bool capture(void* context, const char* data, size_t len) {
    auto* c = static_cast<Capture*>(context);
    std::string line(data, len);
    // Date 10, T 1, time 8, fraction 7, Z 1 and the blank 1 make 28. The blank that still leads
    // the expected lines belongs to the level column (" WARN", " INFO"), so it must survive the
    // cut.
    constexpr size_t kTimestamp = 28;  // "2026-12-19T02:13:47.051200Z "
    if (line.size() >= kTimestamp) line.erase(0, kTimestamp);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::lock_guard<std::mutex> hold(c->lock);
    c->lines.push_back(std::move(line));
    return true;
}

// The first call in a process installs the sink, so a test calls this once before the code it
// watches; that call also drops whatever was logged earlier.
std::vector<std::string> take_lines() {
    static const bool installed = log::install_sink(capture, &g_capture);
    (void)installed;
    std::lock_guard<std::mutex> hold(g_capture.lock);
    // Leaves an empty list behind, so the next call returns just what was logged in between.
    return std::exchange(g_capture.lines, {});
}

// The key is quoted as the file spells it ("Menu" stays "Menu"). The value comes without its
// comment and outer blanks: "weapon = ; comment" gives an empty value, while the inner blank of "F
// 3" stays.
std::string not_a_key(const std::string& key, const std::string& value) {
    return " WARN wardkeep::keys: keys: not a key name, default kept key=\"" + key + "\" value=\"" + value + "\"";
}

// The two actions come in the order of the action list, not of the file: "pad_choose = LB"
// followed by "pad_up = LB+X" names pad_up first. For a chord against a plain button, key is the
// plain button, here LB.
std::string twice(const std::string& first, const std::string& second, const std::string& key) {
    return " WARN wardkeep::keys: keys: same key twice, both back to defaults first=\"" + first + "\" second=\"" +
           second + "\" key=\"" + key + "\"";
}

// One line stands for all such lines of a file, with their number, so a file in another code page
// does not fill the log.
std::string not_utf8(int lines) {
    return " WARN wardkeep::keys: keys: lines that are not UTF-8 skipped lines=" + std::to_string(lines);
}

std::string more(int problems) {
    return " WARN wardkeep::keys: keys: more problems, not listed more=" + std::to_string(problems);
}

std::string info_line(const Keys& keys) { return " INFO wardkeep::keys: keys keys=" + keys_display(keys); }

// The pad's defaults as the player's readme lists them.
const char kDefaultPadKeys[] =
    "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, down: DPAD_DOWN, left: DPAD_LEFT, right: DPAD_RIGHT, choose: A, "
    "back: B, stay: LT+DPAD_LEFT, follow: LT+DPAD_RIGHT, weapon: LT+DPAD_DOWN, post: LT+RS }";

// This line comes last, after the keys line, and is written even when the text has no pad setting.
std::string pad_info_line(const std::string& shown = kDefaultPadKeys) {
    return " INFO wardkeep::keys: pad keys keys=" + shown;
}

// Compared byte for byte with default_keys_text() and with the file a first load writes, so a
// change to the default text has to be made here as well. The "report = F9" inside the last
// comment must not bind anything, and the bare "report =" must not warn.
const char kDefaultFile[] =
    "; Keys. Use a letter, a digit, F1 to F12, or ENTER BKSP SPACE TAB ESC UP DOWN LEFT RIGHT INS DEL HOME END\n"
    "; PGUP PGDN NUM0 to NUM9 LMB RMB MMB M4 M5. Two actions on one key: both go back to their defaults.\n"
    "menu = F3\n"
    "up = UP\n"
    "down = DOWN\n"
    "left = LEFT\n"
    "right = RIGHT\n"
    "choose = ENTER\n"
    "back = BKSP\n"
    "stay = T\n"
    "follow = G\n"
    "weapon = Y\n"
    "post = H\n"
    "; Pad: A B X Y LB RB LT RT BACK START LS RS DPAD_UP DPAD_DOWN DPAD_LEFT DPAD_RIGHT, or two joined by + (hold the "
    "first, press the second).\n"
    "pad_menu = RS+DPAD_UP\n"
    "pad_up = DPAD_UP\n"
    "pad_down = DPAD_DOWN\n"
    "pad_left = DPAD_LEFT\n"
    "pad_right = DPAD_RIGHT\n"
    "pad_choose = A\n"
    "pad_back = B\n"
    "pad_stay = LT+DPAD_LEFT\n"
    "pad_follow = LT+DPAD_RIGHT\n"
    "pad_weapon = LT+DPAD_DOWN\n"
    "pad_post = LT+RS\n"
    "; Report: a key that writes a report of the last minutes for the developers; none unless you name one here "
    "(report = F9).\n"
    "report =\n";

// ---------------------------------------------------------------------------
// Key names

TEST(KeyNames, TableNamesReadBothWays) {
    // These are the Windows virtual-key codes. Checking both directions catches a name with the
    // wrong code as well as a code that reads back under another name.
    const std::pair<const char*, uint8_t> names[] = {
        {"ENTER", 0x0D}, {"BKSP", 0x08},  {"SPACE", 0x20}, {"TAB", 0x09},  {"ESC", 0x1B},  {"UP", 0x26},
        {"DOWN", 0x28},  {"RIGHT", 0x27}, {"INS", 0x2D},   {"DEL", 0x2E},  {"HOME", 0x24}, {"END", 0x23},
        {"PGUP", 0x21},  {"PGDN", 0x22},  {"LEFT", 0x25},  {"LMB", 0x01},  {"RMB", 0x02},  {"MMB", 0x04},
        {"M4", 0x05},    {"M5", 0x06},    {"NUM0", 0x60},  {"NUM1", 0x61}, {"NUM2", 0x62}, {"NUM3", 0x63},
        {"NUM4", 0x64},  {"NUM5", 0x65},  {"NUM6", 0x66},  {"NUM7", 0x67}, {"NUM8", 0x68}, {"NUM9", 0x69},
        {"F1", 0x70},    {"F2", 0x71},    {"F3", 0x72},    {"F4", 0x73},   {"F5", 0x74},   {"F6", 0x75},
        {"F7", 0x76},    {"F8", 0x77},    {"F9", 0x78},    {"F10", 0x79},  {"F11", 0x7A},  {"F12", 0x7B},
    };
    for (auto [name, code] : names) {
        EXPECT_EQ(key_name(code), name);
        EXPECT_EQ(key_code(name), code) << name;
    }
    // Digits and capital letters have their ASCII value as key code, so T is 0x54, and the
    // character itself serves as the expected code.
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        EXPECT_EQ(key_name(uint8_t(c)), std::string(1, c));
        EXPECT_EQ(key_code(std::string(1, c)), uint8_t(c));
    }
}

TEST(KeyNames, UnnamedCodesAreQuestionMarks) {
    // Mostly the codes next to a named range, where a bound that is off by one would show: 0x2F
    // and 0x3A lie around the digits, 0x40 and 0x5B around the letters, 0x6A follows NUM9, and
    // 0x6F and 0x7C lie around F1 to F12.
    for (uint8_t code : {0x00, 0x03, 0x0A, 0x2F, 0x3A, 0x40, 0x5B, 0x6A, 0x6F, 0x7C, 0xA0, 0xFF})
        EXPECT_EQ(key_name(code), "?") << int(code);
}

// ---------------------------------------------------------------------------
// Parsing the file text

struct ParseCase {
    const char* name;
    std::string_view file;
    std::vector<std::pair<KeyAction, uint8_t>> bound;  // where the result differs from the defaults
    std::vector<std::string> warnings;                 // the WARN lines, in order
};

TEST(ParseKeys, Cases) {
    using A = KeyAction;
    // Function keys are 0x6F plus the number: "F+010" is F10, 0x79, so a plus sign and leading
    // zeros are accepted, while F0, F13 and F256 are refused. A clash resets both actions before
    // the next pair is looked at: with up, down and left all on X, up and down go back and left
    // keeps X, with one warning. With "up = Q", "up = W" and "back = W", up returns to UP and not
    // to the earlier Q.
    const ParseCase cases[] = {
        {"lower-case letter", "stay = Q\nstay = t\n", {}, {}},
        {"no blanks, upper-case action", "stay = Q\nSTAY=T", {}, {}},
        {"case of actions and names ignored",
         "MeNu = f5\nchoose = num5\npost = k\n",
         {{A::menu, 0x74}, {A::choose, 0x65}, {A::post, 0x4B}},
         {}},
        {"F12 and F+010", "menu = F12\nleft = F+010", {{A::menu, 0x7B}, {A::left, 0x79}}, {}},
        {"F13 keeps F3", "menu = F13", {}, {not_a_key("menu", "F13")}},
        {"bad function keys keep the current code",
         "menu = F5\nmenu = F13\nmenu = F0\nmenu = F-1\nmenu = f+\nmenu = F256\nmenu = F++3\nmenu = F 3\n",
         {{A::menu, 0x74}},
         {not_a_key("menu", "F13"), not_a_key("menu", "F0"), not_a_key("menu", "F-1"), not_a_key("menu", "f+"),
          not_a_key("menu", "F256"), not_a_key("menu", "F++3"), not_a_key("menu", "F 3")}},
        {"F+3 is F3", "menu = F5\nmenu = F+3", {}, {}},
        {"F03 is F3", "menu = F5\nmenu = F03", {}, {}},
        {"F alone is the letter", "menu = F", {{A::menu, 0x46}}, {}},
        {"empty key name", "weapon = ; comment", {}, {not_a_key("weapon", "")}},
        {"other names, as written",
         "Menu = AB\nmenu = NUM10\nmenu = \xC3\xA9\nmenu = == F5\n",
         {},
         {not_a_key("Menu", "AB"), not_a_key("menu", "NUM10"), not_a_key("menu", "\xC3\xA9"),
          not_a_key("menu", "== F5")}},
        {"menu key and order key may share", "stay = UP", {{A::stay, 0x26}}, {}},
        {"two menu keys clash", "back = UP", {}, {twice("up", "back", "UP")}},
        {"a clash goes to defaults, not earlier lines",
         "up = Q\nup = W\nback = E\nback = W",
         {},
         {twice("up", "back", "W")}},
        {"menu is in the order group", "stay = F3", {}, {twice("menu", "stay", "F3")}},
        {"order group clash", "follow = Z\nweapon = Z", {}, {twice("follow", "weapon", "Z")}},
        {"menu group is checked first",
         "menu = T\nup = ENTER",
         {},
         {twice("up", "choose", "ENTER"), twice("menu", "stay", "T")}},
        {"later pairs see the reset codes",
         "up = X\ndown = X\nleft = X",
         {{A::left, 0x58}},
         {twice("up", "down", "X")}},
        {"Windows line ends",
         "menu = F5\r\nstay = Q ; note\r\n\r\n[keys]\r\nweapon = bad\r\n",
         {{A::menu, 0x74}, {A::stay, 0x51}},
         {not_a_key("weapon", "bad")}},
        {"last valid line wins",
         "follow = J\nfollow = K\nfollow = nope\n",
         {{A::follow, 0x4B}},
         {not_a_key("follow", "nope")}},
        {"lines that set nothing", "[keys]\nmenu F5\njump = F5\n = F5\n; menu = F5\nmenu ; = F5\n\n", {}, {}},
        {"white space, ASCII and wider",
         "\t menu\t=\tF5 \v\nstay =\xC2\xA0Q\xE3\x80\x80\n",
         {{A::menu, 0x74}, {A::stay, 0x51}},
         {}},
        {"byte order mark", "\xEF\xBB\xBFmenu = F5", {{A::menu, 0x74}}, {}},
        // A reset can make a clash with a pair already looked at: the check
        // goes round until none is left, so menu goes back to F3 and stay
        // keeps T, its own default.
        {"clash chain",
         "menu = T\nstay = Y\nweapon = Y\n",
         {},
         {twice("stay", "weapon", "Y"), twice("menu", "stay", "T")}},
        {"a comment saved in another code page",
         "menu = F5\n; caf\xE9 au lait\nstay = Q\n",
         {{A::menu, 0x74}, {A::stay, 0x51}},
         {not_utf8(1)}},
        {"a setting in another code page",
         "menu = F5\n\xFF\xFEstay = Q\nfollow = \xC9\n",
         {{A::menu, 0x74}},
         {not_utf8(2)}},
        {"empty file", "", {}, {}},
    };
    // Installs the sink before the first log_keys and empties it, so the first case starts with no
    // lines.
    take_lines();
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Keys want = default_keys();
        // Starting from the defaults means an action missing from bound must still have its
        // default code, so a line that changes the wrong action fails too.
        for (auto [action, code] : c.bound) want.code[size_t(action)] = code;

        KeysResult got = parse_keys(c.file);
        // Compared as text, so a failure prints the codes of all actions together.
        EXPECT_EQ(keys_display(got.keys), keys_display(want));

        log_keys(got);
        std::vector<std::string> lines = c.warnings;
        lines.push_back(info_line(want));
        // None of these texts has a pad line, so the pad must show its defaults whatever happens
        // to the keys.
        lines.push_back(pad_info_line());
        EXPECT_EQ(take_lines(), lines);
    }
}

// A file of thousands of bad lines writes 20 WARN lines and a count.
TEST(ParseKeys, ProblemsPastTwentyAreCountedInOneLine) {
    // The byte E9 alone is not valid UTF-8. This line's warning takes one of the twenty places,
    // which leaves 19 for the bad key names below.
    std::string file = "; caf\xE9\n";
    for (int i = 0; i < 5000; ++i) file += "menu = bad" + std::to_string(i) + "\n";
    // A good line after the 5000 bad ones must still count: reaching the limit stops the listing,
    // not the reading.
    file += "stay = Q\n";
    take_lines();
    KeysResult got = parse_keys(file);
    // The limit holds for the stored result too, not just for the log, so a huge bad file does not
    // build a huge list.
    EXPECT_LE(got.warnings.size(), kListedWarnings);
    log_keys(got);
    std::vector<std::string> want = {not_utf8(1)};
    for (int i = 0; i < 19; ++i) want.push_back(not_a_key("menu", "bad" + std::to_string(i)));
    // 5000 bad names less the 19 listed gives more=4981; the UTF-8 line is listed and so is not
    // counted here.
    want.push_back(more(5000 - 19));
    Keys keys = default_keys();
    keys.code[size_t(KeyAction::stay)] = 0x51;
    want.push_back(info_line(keys));
    want.push_back(pad_info_line());
    EXPECT_EQ(take_lines(), want);

    // Exactly 20 problems: all listed, no count.
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "menu = bad\n";
    log_keys(parse_keys(twenty));
    std::vector<std::string> lines = take_lines();
    // 20 WARN lines and the two INFO lines. A count line would make it 23, and the line at index
    // 19 being a bad name shows that the twentieth problem keeps its own place.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[19], not_a_key("menu", "bad"));
}

TEST(ParseKeys, DisplayShowsEveryActionInDecimal) {
    EXPECT_EQ(keys_display(default_keys()),
              "Keys { menu: 114, up: 38, down: 40, left: 37, right: 39, choose: 13, "
              "back: 8, stay: 84, follow: 71, weapon: 89, post: 72 }");
    Keys k = default_keys();
    // 0 and 255 have no key name. They must still appear as numbers, which also shows that a code
    // is not printed as a character.
    k.code[size_t(KeyAction::menu)] = 0;
    k.code[size_t(KeyAction::post)] = 255;
    EXPECT_EQ(keys_display(k),
              "Keys { menu: 0, up: 38, down: 40, left: 37, right: 39, choose: 13, "
              "back: 8, stay: 84, follow: 71, weapon: 89, post: 255 }");
}

TEST(ParseKeys, DefaultFileReadsBackAsDefaults) {
    EXPECT_EQ(default_keys_text(), kDefaultFile);
    KeysResult r = parse_keys(default_keys_text());
    EXPECT_TRUE(r.warnings.empty());
    // Written out in KeyAction order instead of taken from default_keys(), so a changed default
    // shows up here even if the default text changes along with it.
    const uint8_t defaults[] = {0x72, 0x26, 0x28, 0x25, 0x27, 0x0D, 0x08, 0x54, 0x47, 0x59, 0x48};
    // Stops the test when an action is added without a code in the list, since the loop would
    // otherwise read past the end of the array.
    ASSERT_EQ(kKeyActionCount, std::size(defaults));
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        EXPECT_EQ(r.keys.code[i], defaults[i]) << i;
        EXPECT_EQ(default_keys().code[i], defaults[i]) << i;
    }
}

// ---------------------------------------------------------------------------
// The pad's lines

struct PadCase {
    const char* name;
    std::string_view file;
    // A plain pointer, so a string built at run time must outlive the case list.
    const char* shown;  // the "pad keys" display; null: the defaults
    bool on;
    // The WARN lines alone; the test adds the pad's INFO line itself.
    std::vector<std::string> warnings;
};

std::string pad_shown(std::string_view menu, std::string_view rest_after_menu = {}) {
    std::string s = std::string("PadKeys { menu: ") + std::string(menu);
    // Cuts the first 26 characters, "PadKeys { menu: RS+DPAD_UP", off the default display and puts
    // the rest after the new menu binding. The literal must match the start of kDefaultPadKeys, or
    // the cut falls in the wrong place.
    s += rest_after_menu.empty()
             ? std::string(kDefaultPadKeys).substr(std::string_view("PadKeys { menu: RS+DPAD_UP").size())
             : std::string(rest_after_menu);
    return s;
}

TEST(ParsePadKeys, Cases) {
    // Kept as named strings because the cases store their c_str(); a temporary would be gone
    // before the loop reads it.
    const std::string chord_menu = pad_shown("LB+A");
    const std::string plain_menu = pad_shown("START");
    const std::string trigger_menu = pad_shown("RT+LT");
    // Within a group a plain button clashes with a chord that holds it first, because holding the
    // button for the chord would also press the plain binding. "pad_stay = LT" meets LT+DPAD_RIGHT
    // of pad_follow and both are reset; stay is then LT+DPAD_LEFT again, so weapon and post, which
    // also hold LT, add no warnings. A chord's second button alone is no clash, and pad_menu
    // belongs to both groups.
    const PadCase cases[] = {
        {"a file without pad lines keeps the defaults", "menu = F5\nstay = Q\n", nullptr, true, {}},
        {"a plain button", "pad_menu = START", plain_menu.c_str(), true, {}},
        {"a chord, any letter case, blanks around the plus", "PAD_Menu = lb + a", chord_menu.c_str(), true, {}},
        {"triggers are buttons", "pad_menu = rt+lt", trigger_menu.c_str(), true, {}},
        {"bad names keep the current binding",
         "pad_menu = START\npad_menu = Z\npad_menu = A+\npad_menu = +A\npad_menu = A+B+X\npad_menu = A+A\n"
         "pad_menu = DPAD UP\npad_menu =\n",
         plain_menu.c_str(),
         true,
         {not_a_key("pad_menu", "Z"), not_a_key("pad_menu", "A+"), not_a_key("pad_menu", "+A"),
          not_a_key("pad_menu", "A+B+X"), not_a_key("pad_menu", "A+A"), not_a_key("pad_menu", "DPAD UP"),
          not_a_key("pad_menu", "")}},
        {"a key name is no button",
         "pad_stay = T\npad_ = A\npadmenu = A\n",
         nullptr,
         true,
         {not_a_key("pad_stay", "T")}},
        {"pad = off", "pad = off\n", nullptr, false, {}},
        {"pad = OFF then On", "PAD = OFF\npad = On\n", nullptr, true, {}},
        {"pad takes only on and off", "pad = no\n", nullptr, true, {not_a_key("pad", "no")}},
        {"two menu buttons clash", "pad_back = DPAD_UP", nullptr, true, {twice("pad_up", "pad_back", "DPAD_UP")}},
        {"the same chord twice clashes",
         "pad_stay = LB+X\npad_follow = LB+X",
         nullptr,
         true,
         {twice("pad_stay", "pad_follow", "LB+X")}},
        {"pad_menu is in the order group",
         "pad_post = RS+DPAD_UP",
         nullptr,
         true,
         {twice("pad_menu", "pad_post", "RS+DPAD_UP")}},
        {"a plain button that a chord of the group holds first clashes",
         "pad_back = RS",
         nullptr,
         true,
         {twice("pad_menu", "pad_back", "RS")}},
        {"... either way round",
         "pad_choose = LB\npad_up = LB+X\n",
         nullptr,
         true,
         {twice("pad_up", "pad_choose", "LB")}},
        {"... in the order group too", "pad_stay = LT", nullptr, true, {twice("pad_stay", "pad_follow", "LT")}},
        {"... not across the groups",
         "pad_choose = LT\n",
         "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, down: DPAD_DOWN, left: DPAD_LEFT, right: DPAD_RIGHT, choose: LT, "
         "back: B, stay: LT+DPAD_LEFT, follow: LT+DPAD_RIGHT, weapon: LT+DPAD_DOWN, post: LT+RS }",
         true,
         {}},
        {"a chord and its second button alone differ",
         "pad_choose = LT+DPAD_LEFT\npad_stay = DPAD_LEFT\n",
         "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, down: DPAD_DOWN, left: DPAD_LEFT, right: DPAD_RIGHT, "
         "choose: LT+DPAD_LEFT, back: B, stay: DPAD_LEFT, follow: LT+DPAD_RIGHT, weapon: LT+DPAD_DOWN, post: LT+RS }",
         true,
         {}},
        {"a held and a pressed button swapped differ",
         "pad_stay = DPAD_LEFT+LT",
         "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, down: DPAD_DOWN, left: DPAD_LEFT, right: DPAD_RIGHT, choose: A, "
         "back: B, stay: DPAD_LEFT+LT, follow: LT+DPAD_RIGHT, weapon: LT+DPAD_DOWN, post: LT+RS }",
         true,
         {}},
        {"menu button and order button may share",
         "pad_stay = A",
         "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, down: DPAD_DOWN, left: DPAD_LEFT, right: DPAD_RIGHT, choose: A, "
         "back: B, stay: A, follow: LT+DPAD_RIGHT, weapon: LT+DPAD_DOWN, post: LT+RS }",
         true,
         {}},
        {"keys and pad clash apart",
         "stay = Y\npad_stay = LT+DPAD_RIGHT\nweapon = Y\n",
         nullptr,
         true,
         {twice("stay", "weapon", "Y"), twice("pad_stay", "pad_follow", "LT+DPAD_RIGHT")}},
    };
    take_lines();
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeysResult got = parse_keys(c.file);
        const std::string want = c.shown ? c.shown : kDefaultPadKeys;
        EXPECT_EQ(pad_keys_display(got.pad), want);
        // Checked by itself because the display does not tell: with "pad = off" the bindings shown
        // are still the defaults.
        EXPECT_EQ(got.pad.on, c.on);
        log_keys(got);
        std::vector<std::string> lines = take_lines();
        // Must stop the test on a mismatch, since the erase below needs at least the two INFO
        // lines to be there.
        ASSERT_EQ(lines.size(), c.warnings.size() + 2);
        lines.erase(lines.end() - 2);  // the keys' own line, checked by the key cases
        std::vector<std::string> expected = c.warnings;
        expected.push_back(pad_info_line(want));
        EXPECT_EQ(lines, expected);
    }
}

// The report key: unbound by default, any key name binds it, and a key that
// another action has leaves it unbound with its own WARN.
TEST(ParseKeys, ReportKeyLine) {
    // A taken key is reported through report_taken and not through warnings, so those rows expect
    // 0 warnings. Whether a key is taken is decided on the final bindings: in "report = T"
    // followed by "stay = K" the report line comes first, yet T is free once the whole text is
    // read.
    const struct {
        const char* file;
        uint8_t report;
        bool taken;
        size_t warnings;
    } cases[] = {
        {"", 0, false, 0},
        {"report =\n", 0, false, 0},
        {"report = F9\n", 0x78, false, 0},
        {"Report = q\n", 'Q', false, 0},
        {"report = F9\nreport =\n", 0, false, 0},
        {"report = T\n", 0, true, 0},              // stay's key
        {"report = T\nstay = K\n", 'T', false, 0}, // stay moved away first
        {"report = F3\n", 0, true, 0},             // the menu's key
        {"report = nokey\n", 0, false, 1},
    };
    for (const auto& c : cases) {
        KeysResult r = parse_keys(c.file);
        EXPECT_EQ(r.report, c.report) << c.file;
        EXPECT_EQ(r.report_taken, c.taken) << c.file;
        EXPECT_EQ(r.warnings.size(), c.warnings) << c.file;
        // The report key yields to an action and never pushes one off its key, so the actions keep
        // their defaults in each row that sets nothing but the report.
        EXPECT_EQ(r.keys.code, (c.taken || c.report != 'T' ? default_keys().code : r.keys.code)) << c.file;
    }
}

// The default file has no "pad = on" line, so this also shows that the pad is on unless a line
// turns it off.
TEST(ParsePadKeys, DefaultFileReadsBackAsThePadDefaults) {
    KeysResult r = parse_keys(kDefaultFile);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(pad_keys_display(r.pad), kDefaultPadKeys);
    EXPECT_TRUE(r.pad.on);
}

// ---------------------------------------------------------------------------
// Loading through the OS stand-in. bound_keys() loads once per process; CTest
// runs each test in a process of its own.

class BoundKeys : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded_before = false;
        // The exchange returns false for the first test of the process and true for later ones,
        // which would get the keys already loaded from an earlier folder. They are skipped instead
        // of failing.
        if (std::exchange(loaded_before, true)) GTEST_SKIP() << "needs a fresh process: run it through ctest";
        // A writable array, because mkdtemp puts the name it made in place of the X's.
        char name[] = "/tmp/wk-keys-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        set_module_folder(dir_);
        // Puts the sink in place before the test body makes the load, whose lines would otherwise
        // be lost.
        take_lines();
    }
    void TearDown() override {
        // dir_ is still empty when the test was skipped or the folder could not be made, and then
        // there is nothing to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string module_path() const { return join_path(data_folder(), kKeyFileName); }
    // The same file as module_path(), but under the path where the test's own streams find it.
    std::string local() const { return sim::local_path(module_path()); }

    // Has to come before the first bound_keys(), as a later change to the file is not read. Binary
    // mode keeps the \r\n of a test file as given.
    void put(std::string_view bytes) const {
        std::filesystem::create_directories(sim::local_path(data_folder()));
        std::ofstream(local(), std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so comparing with the expected text also checks
    // that the file exists.
    std::string contents() const {
        std::ifstream in(local(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

TEST_F(BoundKeys, MissingFileIsWrittenAndLoadedOnce) {
    std::vector<const Keys*> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element of a vector that does not grow, and the results are
    // read after the joins, so the test itself needs no lock.
    for (auto& s : seen) threads.emplace_back([&s] { s = &bound_keys(); });
    for (auto& t : threads) t.join();
    for (const Keys* k : seen) EXPECT_EQ(k, seen[0]);
    EXPECT_EQ(&bound_keys(), seen[0]);

    EXPECT_EQ(keys_display(*seen[0]), keys_display(default_keys()));
    EXPECT_EQ(contents(), kDefaultFile);
    // Five calls of bound_keys(), four of them at the same time, lead to a single read, and below
    // to a single pair of log lines.
    EXPECT_EQ(sim::file_reads(module_path()), 1u);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{info_line(default_keys()), pad_info_line()}));
    EXPECT_EQ(pad_keys_display(bound_pad_keys()), kDefaultPadKeys);
    EXPECT_TRUE(bound_pad_keys().on);
}

TEST_F(BoundKeys, ExistingFileIsReadAndLeftAlone) {
    const std::string file = "menu = F5\r\nfollow = nope\r\n";
    put(file);
    Keys want = default_keys();
    want.code[size_t(KeyAction::menu)] = 0x74;
    EXPECT_EQ(keys_display(bound_keys()), keys_display(want));
    // The file names two actions, one with a bad value, and still is neither completed nor
    // corrected: the player's text stays byte for byte.
    EXPECT_EQ(contents(), file);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{not_a_key("follow", "nope"), info_line(want), pad_info_line()}));
}

TEST_F(BoundKeys, LinesThatAreNotUtf8AreSkippedAndTheFileStaysAsItWas) {
    const std::string file = "menu = F5\n\xFF\xFEstay = Q\n";
    put(file);
    Keys want = default_keys();
    want.code[size_t(KeyAction::menu)] = 0x74;
    EXPECT_EQ(keys_display(bound_keys()), keys_display(want));
    // The skipped bytes must also survive on disk, since they may be text the player saved in
    // another code page.
    EXPECT_EQ(contents(), file);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{not_utf8(1), info_line(want), pad_info_line()}));
}

TEST_F(BoundKeys, FailedWriteStillGivesDefaults) {
    // Both faults are set before the first bound_keys(), so neither the data folder nor the file
    // in it can be made.
    sim::FileFaults faults;
    faults.writes_fail = true;
    faults.folders_fail = true;
    sim::set_file_faults(faults);
    EXPECT_EQ(keys_display(bound_keys()), keys_display(default_keys()));
    // Shows that the faults really stopped the write; without this the test could pass on an
    // ordinary load.
    EXPECT_FALSE(std::filesystem::exists(local()));
    // The list is exact, so a failed write adds no line of its own to the two INFO lines.
    EXPECT_EQ(take_lines(), (std::vector<std::string>{info_line(default_keys()), pad_info_line()}));
}

}  // namespace
