// Inside the scenario runner: the tokens of a line, the value readers, and
// the runner that carries the commands out. scenario.cpp runs set-up and
// action lines, scenario_world.cpp world lines, scenario_expect.cpp checks
// expectations.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"

namespace wk::sim::scn {

struct Token {
    std::string text;
    bool quoted = false;
};

// A line that cannot be read: what was expected there and what was seen.
struct Unreadable : std::runtime_error {
    Unreadable(const std::string& expected, const std::string& saw)
        : std::runtime_error(expected), expected(expected), saw(saw) {}
    std::string expected, saw;
};

// Splits a line into words; "double quoted" words may hold blanks and the
// escapes \" \\ \n \t \xHH (any other is Unreadable). An unquoted # starts
// a comment.
std::vector<Token> tokenize(std::string_view line);

// --- value readers (throw Unreadable) -------------------------------------------
int64_t read_int(const Token& t);  // decimal or 0x hex, may be negative
uint64_t read_u64(const Token& t);
float read_float(const Token& t);
bool read_switch(const Token& t);        // on/off, yes/no, true/false
Duration read_duration(const Token& t);  // 2s, 2.5s, 300ms
uint8_t read_key(const Token& t);        // a key name (F3, ENTER, A) or a code
uint64_t read_model(const Token& t);     // hire0..hire7, player, civilian, car, or a number
Native read_native(const Token& t);
uint32_t read_hash(const Token& t);  // a number, or a name hashed as the game hashes names
NearbyLayout read_layout(const Token& t);

// The tokens of one command, read from the left.
class Words {
public:
    Words(std::vector<Token> tokens, size_t from = 0) : t_(std::move(tokens)), at_(from) {}
    bool done() const { return at_ >= t_.size(); }
    const Token& next(const char* what);  // throws when there is none
    bool take(std::string_view word);     // consumes the word when it is next
    const Token* peek() const { return done() ? nullptr : &t_[at_]; }
    void finish() const;  // throws when words are left
    Vec3 vec3();

private:
    std::vector<Token> t_;
    size_t at_;
};

class Runner {
public:
    Runner(ScenarioTarget& target, std::ostream& out, const ScenarioOptions& options);
    ScenarioResult run(std::string_view text);

private:
    // One command with its line number and here-document body (if any).
    struct Command {
        size_t line = 0;
        std::string source;
        std::vector<Token> tokens;
        std::optional<std::string> body;
    };
    std::vector<Command> read_commands(std::string_view text);
    void execute(const Command& c);
    bool setup_command(const std::string& verb, Words& w, const Command& c);
    bool world_command(const std::string& verb, Words& w);
    bool action_command(const std::string& verb, Words& w);
    void pad_command(Words& w);
    void expect(const Command& c, Words& w);
    void ped_properties(EntityHandle h, Words& w);
    bool property(EntityHandle h, Words& w);  // one property; false when the next word is none
    void make_ped(Words& w);
    void make_vehicle(Words& w);

    void start();
    void report_at_end();
    void set_window(int32_t width, int32_t height);
    void copy_log();
    World& world();
    EntityHandle entity(const Token& name);
    Ped& ped(const Token& name);
    std::string substitute(std::string_view text);
    // {pid} (the game's process id) and {ped:NAME} (the ped's handle as the
    // save files write it) in a data file's text.
    std::string fill_in_file(std::string_view text);
    void report(const std::string& what, bool pass, const std::string& expected, const std::string& saw);

    ScenarioTarget& target_;
    std::ostream& out_;
    ScenarioOptions options_;
    GameSetup setup_;
    bool started_ = false;
    bool report_key_bound_ = false;  // report_at_end laid out its key file
    // The game window's client size: what the module finds and what shots show.
    int32_t window_width_ = 1920;
    int32_t window_height_ = 1080;
    ScenarioResult result_;
    // The controller slots as the file has set them so far.
    std::array<PadSlotState, 4> pads_{};
};

}  // namespace wk::sim::scn
