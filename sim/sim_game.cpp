#include "sim/sim_game.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "sim/sim_pad.h"
#include "sim/sim_platform.h"
#include "src/lib/start_up.h"

namespace wk::sim {

namespace fs = std::filesystem;

namespace {

char g_module_tag;  // its address is the module's instance handle
// Set by the first SimGame and not reset by its destructor, so a second one throws even after the
// first is gone.
std::atomic<bool> g_made{false};

// The clock starts well away from zero, so that a time point of 0 means nothing special.
constexpr Duration kClockStart = seconds(1000);

std::string fresh_folder() {
    std::random_device rd;
    std::mt19937_64 gen(rd() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("wardkeep-game-" + std::to_string(gen() % 100000000));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so a name already taken
        // just leads to another number.
        if (fs::create_directory(p, ec)) return p.generic_string();
    }
    throw std::runtime_error("cannot make a game folder");
}

// The shipped data folder of this source tree, when there is one.
std::optional<fs::path> shipped_assets() {
    fs::path here = fs::path(__FILE__);
    // A build that passes relative source paths gives a relative __FILE__, which says nothing
    // reliable about where the tree is.
    if (!here.is_absolute()) return std::nullopt;
    // Two steps up from the source: /work/sim/sim_game.cpp leads to /work/assets/Wardkeep.
    fs::path assets = here.parent_path().parent_path() / "assets" / "Wardkeep";
    std::error_code ec;
    if (!fs::is_directory(assets, ec)) return std::nullopt;
    return assets;
}

// Turns each byte into one UTF-16 unit, which is right for ASCII only.
std::u16string widen(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(char16_t(c));  // temp paths are ASCII
    return out;
}

void write_text(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the bytes exactly as given, line ends included.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

std::optional<std::string> read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

SimGame::SimGame(GameSetup setup) : frame_time_(setup.frame_time), game_folder_(fresh_folder()), world_(setup.world) {
    if (g_made.exchange(true)) throw std::logic_error("one SimGame per process: the module's cells are set once");
    set_now(TimePoint{kClockStart});
    lay_out(setup);
    if (setup.image) image_ = std::make_unique<GameImage>(*setup.image);
    world_.install_answerer();
    install_xinput(setup.xinput_libraries);

    HostOptions host;
    host.missing_exports = setup.missing_exports;
    host.hook_version = setup.hook_version;
    // An explicit base wins, then the image's own, and 0 when there is neither; the image must
    // therefore exist by now.
    host.game_base = setup.game_base ? *setup.game_base : (image_ ? image_->base() : 0);
    host_ = std::make_unique<SimHost>(host);
    // The callback keeps this pointer, one reason a SimGame must not be copied or moved.
    host_->set_spawn([this](uint64_t model, const float* pos4, float heading, EntityHandle* out) {
        return world_.spawn_ped(model, pos4, heading, out);
    });
    host_->install();
    set_module_file_name(&g_module_tag, widen(game_folder_ + "/Wardkeep.dll"));
    if (setup.load) load();
}

SimGame::~SimGame() {
    // The script thread stays parked in the host for the rest of the process;
    // it never runs again, so the folder can go.
    set_native_answer(nullptr, nullptr);
    // The error code form keeps a failed delete from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(game_folder_, ec);
}

// Later steps win over earlier ones: the shipped assets come first, then the set-up's data files
// replace or remove single ones, and game files, named from the game folder, come last.
void SimGame::lay_out(const GameSetup& setup) {
    fs::path data = fs::path(game_folder_) / "Wardkeep";
    check_data_folder(setup);
    if (setup.data_folder) fs::create_directories(data);
    if (setup.copy_assets && setup.data_folder) {
        if (std::optional<fs::path> assets = shipped_assets()) {
            std::error_code ec;
            // A failed copy is not reported; the set-up's files are still laid over whatever
            // arrived.
            fs::copy(*assets, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
    }
    for (auto& [name, text] : setup.data_files) {
        // An entry without text means the file must be absent, which is how a set-up takes away a
        // shipped file.
        if (text)
            write_text(data / name, *text);
        else
            fs::remove(data / name);
    }
    for (auto& [name, text] : setup.game_files) write_text(fs::path(game_folder_) / name, text);
}

void SimGame::load() {
    if (loaded_) return;
    // Set before the call, so a repeated load does not attach twice; unload clears it, which
    // allows another attach.
    loaded_ = true;
    on_dll_main(&g_module_tag, kProcessAttach, nullptr);
}

void SimGame::unload() {
    if (!loaded_) return;
    loaded_ = false;
    on_dll_main(&g_module_tag, kProcessDetach, nullptr);
}

void SimGame::frame() {
    world_.tick(frame_time_);
    advance(frame_time_);
    host_->run_frame();
}

void SimGame::frames(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) frame();
}

void SimGame::run_for(Duration d) {
    // Whole frames only, so the clock can pass the end: 25 ms at 10 ms a frame runs three frames.
    // The loop relies on the frames moving the clock on, so the frame time must be positive.
    TimePoint end = sim::now() + d;
    while (sim::now() < end) frame();
}

TimePoint SimGame::now() const { return sim::now(); }

std::string SimGame::data_folder() const { return game_folder_ + "/Wardkeep"; }

void SimGame::write_data_file(const std::string& name, std::string_view text) {
    write_text(fs::path(data_folder()) / name, text);
}

void SimGame::remove_data_file(const std::string& name) {
    std::error_code ec;
    // Removing a file that is not there is no error.
    fs::remove(fs::path(data_folder()) / name, ec);
}

std::optional<std::string> SimGame::read_data_file(const std::string& name) const {
    return read_text(fs::path(data_folder()) / name);
}

std::optional<std::string> SimGame::read_game_file(const std::string& name) const {
    return read_text(fs::path(game_folder_) / name);
}

void SimGame::key_down(uint8_t vk) { host_->key_event(vk, false); }
void SimGame::key_up(uint8_t vk) { host_->key_event(vk, true); }
void SimGame::set_async_key(uint8_t vk, bool down) { sim::set_async_key(vk, down); }
void SimGame::set_pad(int32_t result, std::array<uint8_t, 12> bytes) { host_->set_pad(result, bytes); }

std::vector<std::string> SimGame::log_lines() const {
    return log_file_lines(read_game_file("Wardkeep.log"));
}

std::vector<LogLine> SimGame::log() const {
    std::vector<LogLine> out;
    for (const std::string& line : log_lines())
        if (std::optional<LogLine> l = parse_log_line(line)) out.push_back(std::move(*l));
    return out;
}

const std::vector<std::string>& SimGame::host_log() const { return host_->log_lines(); }
const std::vector<DrawCall>& SimGame::draws() const { return host_->draws(); }
std::vector<RecordedCall> SimGame::calls() const { return recorded_calls(); }
std::vector<RecordedCall> SimGame::calls_of(Native n) const { return recorded_calls_of(n); }
void SimGame::clear_calls() { clear_recorded_calls(); }

}  // namespace wk::sim
