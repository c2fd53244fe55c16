/*
 * Runs a scenario against the real module inside this process, with real files and real time.
 * start lays out the folders, builds the game image, world and host, installs the host and, if
 * asked, loads the DLL; it has to come before frames, keys and pad input, which use the objects it
 * makes. Each frame waits for its due time, moves the world on, then lets the host run. Checks
 * read back what the host, the module's log file and the recorders gathered. Replaced imports
 * belong to one load of the module, so unloading forgets them and the next use puts them in again.
 */
#include "sim/windows/scenario_windows.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>

#include "sim/windows/game_process.h"
#include "sim/windows/game_windows.h"
#include "sim/windows/kernel32_stand_in.h"
#include "src/platform/platform.h"

namespace wk::sim::win {

namespace {

TimePoint clock_now() { return platform::monotonic_now(); }

// Data-folder names use '/' in scenario files.
std::string windows_name(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// Cuts at the last backslash: "a\b\c.txt" gives "a\b". A path with no backslash has no parent and
// gives an empty string, so names must have been through windows_name first.
std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Makes the parent folders first, so a scenario may name a file in a subfolder that does not exist
// yet.
void write_text(const std::string& path, std::string_view text) {
    platform::create_folders(parent_of(path));
    if (!platform::write_file(path, text)) throw std::runtime_error("cannot write " + path);
}

// The asynchronous key state the module sees once a scenario sets it: the
// test bed stands in for the module's own GetAsyncKeyState import, so that a
// press can show there frames before the host reports it, as it does in a
// real game.
std::atomic<bool> g_async_down[256];

SHORT WINAPI stand_in_async_key_state(int vk) {
    // The top bit of the result is how GetAsyncKeyState says a key is down now. The range check
    // keeps a key code outside 0 to 255 from reading past the array; such a key reads as up.
    return vk >= 0 && vk < 256 && g_async_down[vk].load() ? SHORT(0x8000) : SHORT(0);
}

class WindowsTarget final : public ScenarioTarget {
public:
    explicit WindowsTarget(WindowsTargetOptions o) : options_(std::move(o)), folder_(utf8(options_.game_folder)) {}

    void start(const GameSetup& setup) override {
        // host_ is never set back to null, so once a start has got as far as making the host, a
        // second one throws, even after unload.
        if (host_ != nullptr) throw std::logic_error("one game per process: the module's cells are set once");
        frame_time_ = setup.frame_time > 0 ? setup.frame_time : kDefaultFrameTime;
        // The files, their ages and their locks must be in place before the module loads, since it
        // may look at them from its first moment.
        lay_out(setup);
        if (setup.image) image_ = std::make_unique<GameImage>(*setup.image);
        world_ = std::make_unique<World>(setup.world);
        world_->install_answerer();

        HostOptions host;
        host.missing_exports = setup.missing_exports;
        host.hook_version = setup.hook_version;
        // A base given in the set-up wins over that of the image; with neither, the host is told
        // 0.
        host.game_base = setup.game_base ? *setup.game_base : (image_ ? image_->base() : 0);
        // Never deleted: the module unregisters through it while the process ends.
        host_ = new SimHost(host);
        host_->set_spawn([this](uint64_t model, const float* pos4, float heading, EntityHandle* out) {
            return world_->spawn_ped(model, pos4, heading, out);
        });
        host_->install();
        if (setup.load) load();
        // Taken after loading, so the time spent there is not counted in the first world tick, and
        // the first frame is due at once.
        last_tick_ = next_frame_ = clock_now();
    }

    World& world() override { return *world_; }

    void frame() override {
        // Frames start at a fixed real rate; one that ran late moves the
        // schedule on rather than being caught up in a burst.
        for (TimePoint now = clock_now(); now < next_frame_; now = clock_now()) {
            // Sleeps whole milliseconds, then looks at the clock again. With 16.4 ms left it
            // sleeps 16, and with 0.4 ms left it sleeps 1, never 0, so the loop does not spin.
            Duration left = elapsed(next_frame_, now);
            Sleep(DWORD(left >= ms(2) ? left / ms(1) : 1));
        }
        TimePoint now = clock_now();
        // The next due time counts from the last due time, not from now, so small oversleeps do
        // not add up. With 20 ms frames and a frame due at 100 that wakes at 101, the next is due
        // at 120. If it only wakes at 130, 120 has already passed and the next is due at 130, at
        // once.
        next_frame_ = next_frame_ + frame_time_;
        if (next_frame_ < now) next_frame_ = now;
        // The world moves by the time that really passed, not by frame_time_, and does so before
        // the host runs, so the script meets the world as it is in this frame.
        world_->tick(elapsed(now, last_tick_));
        last_tick_ = now;
        host_->run_frame();
        note_frame(*host_, *world_);
        pump_window_messages();
    }

    void run_for(Duration d) override {
        // The end is checked only between frames, so the last frame may finish after it; a
        // duration of zero runs no frame.
        TimePoint end = clock_now() + d;
        while (clock_now() < end) frame();
    }

    void key(uint8_t vk, bool up) override { host_->key_event(vk, up); }

    void async_key(uint8_t vk, bool down) override {
        if (module_ == nullptr) throw std::runtime_error("async: the module is not loaded");
        if (!async_stand_in_) {
            if (!replace_import(module_, "user32.dll", "GetAsyncKeyState",
                                reinterpret_cast<void*>(&stand_in_async_key_state)))
                throw std::runtime_error("async: the module imports no GetAsyncKeyState to stand in for");
            async_stand_in_ = true;
        }
        g_async_down[vk].store(down);
    }

    void pad(int32_t result, std::array<uint8_t, 12> bytes) override { host_->set_pad(result, bytes); }

    // Through the stand-in XInput library in the system folder, the one the
    // module loads.
    void pad_slot(uint32_t slot, const PadSlotState& state) override {
        // The entry point is looked up at the first call and then kept. The library is not freed
        // here, so the pointer stays good when the module is unloaded.
        if (pad_set_ == nullptr) {
            wchar_t folder[MAX_PATH + 1];
            UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
            std::wstring path = std::wstring(folder, n) + L"\\xinput1_4.dll";
            HMODULE library = LoadLibraryW(path.c_str());
            void* set =
                library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, "WardkeepSimPadSet")) : nullptr;
            if (set == nullptr)
                throw std::runtime_error("no stand-in XInput library in " + utf8(path) +
                                         " (tests/wine/wine_env.sh installs it)");
            pad_set_ = reinterpret_cast<PadSet>(set);
        }
        pad_set_(slot, state.connected ? TRUE : FALSE, state.buttons, state.left_trigger, state.right_trigger);
    }

    void unload() override {
        if (module_ == nullptr) return;
        if (!FreeLibrary(module_)) throw std::runtime_error("FreeLibrary failed");
        module_ = nullptr;
        async_stand_in_ = false;
        disk_stand_in_ = false;
    }

    void load_again() override {
        if (module_ == nullptr) load();
    }

    void restart_script() override { host_->restart_script(); }

    void set_readiness(uint64_t value) override {
        if (image_) image_->set_readiness(value);
    }

    std::string game_folder() override { return folder_; }
    std::string data_folder() override { return folder_ + "\\Wardkeep"; }
    uint64_t game_base() override { return image_ ? image_->base() : 0; }

    void write_data_file(const std::string& name, std::string_view text) override { write_text(data_path(name), text); }
    void remove_data_file(const std::string& name) override { platform::remove_file(data_path(name)); }
    std::optional<std::string> read_data_file(const std::string& name) override {
        return platform::read_file(data_path(name));
    }
    // The way another program holds a file it has open: a lock shares
    // nothing, a hold shares reading and writing but not deletion.
    void lock_data_file(const std::string& name, bool locked) override {
        open_by_other(name, locked, GENERIC_READ | GENERIC_WRITE, 0);
    }
    // A reader such as an editor or a sync tool: the module may still read and
    // write the file, but not replace it.
    void hold_data_file(const std::string& name, bool held) override {
        open_by_other(name, held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
    void age_data_file(const std::string& name, Duration d) override {
        std::wstring path = wide(data_path(name));
        HANDLE h =
            CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        FILETIME written;
        bool ok = h != INVALID_HANDLE_VALUE && GetFileTime(h, nullptr, nullptr, &written);
        if (ok) {
            // File times count units of 100 ns, hence the division: one second is 1,000,000,000
            // ns, or 10,000,000 units. The two halves are joined before subtracting so that a
            // borrow from the low half reaches the high one.
            uint64_t t = (uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime) - uint64_t(d / 100);
            written.dwLowDateTime = DWORD(t);
            written.dwHighDateTime = DWORD(t >> 32);
            ok = SetFileTime(h, nullptr, nullptr, &written) != FALSE;
        }
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!ok)
            throw std::runtime_error("cannot age " + data_path(name) + " (" + std::to_string(GetLastError()) + ")");
    }

    std::vector<std::string> log_lines() override {
        return log_file_lines(platform::read_file(folder_ + "\\Wardkeep.log"));
    }

    std::vector<std::string> host_log() override { return host_->log_lines(); }
    std::vector<DrawCall> draws() override { return host_->draws(); }
    uint64_t block_input_calls() override { return host_->block_input_calls(); }
    std::vector<std::string> texture_paths() override { return host_->textures(); }
    std::vector<RecordedCall> calls() override { return recorded_calls(); }
    void clear_calls() override { clear_recorded_calls(); }
    // Through a stand-in for the module's own kernel32 imports, put in at
    // the first ask.
    std::vector<std::string> disk_calls() override { return recorded_disk_calls(); }
    // Recording starts here: disk_calls only reads the list. After each load a scenario has to
    // clear once before the calls it wants to see.
    void clear_disk_calls() override {
        if (module_ == nullptr) throw std::runtime_error("disk-calls: the module is not loaded");
        if (!disk_stand_in_) {
            if (!stand_in_for_disk_calls(module_, wide(data_folder())))
                throw std::runtime_error("disk-calls: the module does not import its file calls from kernel32.dll");
            disk_stand_in_ = true;
        }
        clear_recorded_disk_calls();
    }

private:
    void open_by_other(const std::string& name, bool open, DWORD access, DWORD share) {
        // One handle is kept per name, and an old one is closed first, so a hold on a locked file
        // replaces the lock instead of clashing with it. Releasing a name that is not held does
        // nothing. The key is the name as the scenario wrote it, so a release must spell it the
        // same way.
        auto held = locks_.find(name);
        if (held != locks_.end()) {
            CloseHandle(held->second);
            locks_.erase(held);
        }
        if (!open) return;
        std::wstring path = wide(data_path(name));
        // OPEN_ALWAYS makes an empty file when there is none, so a name can be locked before the
        // module has written it.
        HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + data_path(name) + " (" + std::to_string(GetLastError()) + ")");
        locks_[name] = h;
    }

    std::string data_path(const std::string& name) { return data_folder() + "\\" + windows_name(name); }

    void lay_out(const GameSetup& setup) {
        std::wstring data = options_.game_folder + L"\\Wardkeep";
        check_data_folder(setup);
        const std::wstring& first = setup.data_folder ? data : options_.game_folder;
        if (!make_folder(first)) throw std::runtime_error("cannot make " + utf8(first));
        if (setup.data_folder && setup.copy_assets && !options_.assets.empty() && !copy_tree(options_.assets, data))
            throw std::runtime_error("cannot copy the shipped data folder from " + utf8(options_.assets));
        // Comes after the shipped files are copied, so a set-up can replace one of them by giving
        // text, or take it away by naming it without text.
        for (auto& [name, text] : setup.data_files) {
            if (text)
                write_data_file(name, *text);
            else if (setup.data_folder)
                remove_data_file(name);
        }
        for (auto& [name, text] : setup.game_files) write_text(folder_ + "\\" + windows_name(name), text);
        // Ages are set after all the writing, because a write would renew the file time. Locks and
        // holds come last: a locked file shares nothing, so writing to it afterwards would fail.
        for (const auto& [name, d] : setup.aged_files) age_data_file(name, d);
        for (const std::string& name : setup.locked_files) lock_data_file(name, true);
        for (const std::string& name : setup.held_files) hold_data_file(name, true);
    }

    // The game loads the module the way the real host would: from its folder.
    void load() {
        std::wstring dll = options_.game_folder + L"\\Wardkeep.dll";
        if (!place_dll(options_.dll, dll))
            throw std::runtime_error("cannot put " + utf8(options_.dll) + " into the game folder (" +
                                     std::to_string(GetLastError()) + ")");
        // On failure module_ is null, the same as not loaded, so load_again can try once more.
        module_ = LoadLibraryW(dll.c_str());
        if (module_ == nullptr)
            throw std::runtime_error("cannot load " + utf8(dll) + " (" + std::to_string(GetLastError()) + ")");
    }

    WindowsTargetOptions options_;
    // The UTF-8 form of options_.game_folder. It must stay declared after options_, because
    // members are initialised in that order and the constructor reads options_ to fill it.
    std::string folder_;
    Duration frame_time_ = kDefaultFrameTime;
    std::unique_ptr<GameImage> image_;
    std::unique_ptr<World> world_;
    SimHost* host_ = nullptr;
    HMODULE module_ = nullptr;
    bool async_stand_in_ = false;  // the module's GetAsyncKeyState reads g_async_down
    bool disk_stand_in_ = false;   // the module's file calls are recorded
    TimePoint last_tick_, next_frame_;
    std::map<std::string, HANDLE> locks_;  // data files held open, by name
    using PadSet = void(WINAPI*)(DWORD, BOOL, WORD, BYTE, BYTE);
    PadSet pad_set_ = nullptr;
};

}  // namespace

std::unique_ptr<ScenarioTarget> make_windows_target(WindowsTargetOptions options) {
    return std::make_unique<WindowsTarget>(std::move(options));
}

}  // namespace wk::sim::win
